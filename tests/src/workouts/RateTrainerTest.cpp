// The rating screen and its comment editor.
#include "WorkoutsFixture.h"
#include "backend/ReadBack.h"
#include "ui/ColorPalette.h"
#include "ui/Image.h"
#include "ui/TrevalyneAssets.h"
#include "workouts/RateTrainer.h"

using namespace workoutstest;
using namespace trevalyne;
using ::testing::ElementsAre;

namespace {

class RateTrainerTest : public WorkoutsTest {
protected:
    // Presented as the home screen does, with a workout awaiting a rating.
    std::shared_ptr<RateTrainer> present(std::shared_ptr<RateTrainer> rate = std::make_shared<RateTrainer>()) {
        if (!home) {
            home = std::make_shared<ui::ViewController>();
            navigation = driver->showInNavigation(home);
        }
        rate->event_id = "ev-7";
        rate->rateTrainerHeader->name->setText("Sam");
        rate->rateTrainerHeader->photo->setImage(ui::Image::named("trevalyne_trainerPhoto"));
        home->presentViewController(ui::NavigationController::make(rate), true);
        driver->settle();
        return rate;
    }
    void tapStar(RateTrainer& rate, int tag) {
        StarButton* stars[] = {rate.star1.get(), rate.star2.get(), rate.star3.get(), rate.star4.get(),
                               rate.star5.get()};
        driver->tap(*stars[tag - 1]);
    }
    static std::string starImages(RateTrainer& rate) {
        std::string out;
        for (auto* s : {rate.star1.get(), rate.star2.get(), rate.star3.get(), rate.star4.get(), rate.star5.get()})
            out += s->imageForState(ui::ControlState::Normal)->assetName() == "star_gold" ? 'G' : '-';
        return out;
    }
    // Opens the editor from the rating screen.
    TrainerRatingComments& openEditor(RateTrainer& rate) {
        driver->tap(rate.leaveComment->isHidden() ? static_cast<ui::View&>(*rate.commentsButton)
                                                  : static_cast<ui::View&>(*rate.leaveComment));
        driver->settle();
        return *rate.ratingCommentsPage;
    }
    // Five stars sent, kept by the backend, with the reply and the read back
    // both lost: "Not Confirmed", the stars kept.
    void sendRatingUnconfirmed(RateTrainer& rate) {
        backend->queue("POST", "review", FakeBackend::drop());
        backend->queue("GET", "workouts", FakeBackend::drop());
        tapStar(rate, 5);
        driver->tap(*rate.doneButton);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        EXPECT_EQ(driver->presentedAlert()->title, "Not Confirmed");
        driver->tapAlertAction("OK");
        driver->settle();
        EXPECT_EQ(rate.rating, 5);
    }
    std::shared_ptr<ui::ViewController> home;
};

TEST_F(RateTrainerTest, StarsFollowTheLastTap) {
    struct Case {
        std::vector<int> taps;
        const char* shown;
        int rating;
    };
    const Case cases[] = {
        {{}, "-----", 0}, {{3}, "GGG--", 3}, {{4, 2}, "GG---", 2}, {{1, 5}, "GGGGG", 5}, {{5, 1}, "G----", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        auto rate = present();
        for (int t : c.taps) tapStar(*rate, t);
        EXPECT_EQ(starImages(*rate), c.shown);
        EXPECT_EQ(rate->rating, c.rating);
        rate->dismissViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(RateTrainerTest, DoneWithoutStarsAsksForOne) {
    auto rate = present();
    driver->tap(*rate->doneButton);
    driver->settle();
    auto alert = driver->presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Please rate your Trainer for your latest Training Session");
    EXPECT_EQ(alert->message, "(leaving a comment is optional)");
    EXPECT_THAT(alert->actions, ElementsAre("OK"));
    EXPECT_TRUE(backend->requests("POST", "review").empty());
}

TEST_F(RateTrainerTest, EditorPlaceholderRules) {
    auto rate = present();
    auto& editor = openEditor(*rate);
    auto& text = *editor.comments;
    EXPECT_TRUE(text.isFirstResponder());
    EXPECT_EQ(text.text(), ratingCommentsPlaceholder);
    EXPECT_EQ(text.textColor(), trevalyneLightGray());
    EXPECT_EQ(text.selectedRange(), (ui::Range{0, 0}));

    // Backspace on the placeholder does nothing; a tap into it keeps the caret at the start.
    EXPECT_FALSE(text.deleteBackward());
    text.userSelectRange({10, 0});
    EXPECT_EQ(text.selectedRange(), (ui::Range{0, 0}));
    text.userSelectRange({5, 12});
    EXPECT_EQ(text.selectedRange(), (ui::Range{0, 0}));
    EXPECT_EQ(text.text(), ratingCommentsPlaceholder);

    // The first key replaces the placeholder.
    driver->typeText("G");
    EXPECT_EQ(text.text(), "G");
    EXPECT_EQ(text.textColor(), mediumGray());
    // Deleting the last character brings the placeholder back.
    EXPECT_FALSE(text.deleteBackward());
    EXPECT_EQ(text.text(), ratingCommentsPlaceholder);
    EXPECT_EQ(text.textColor(), trevalyneLightGray());
    EXPECT_EQ(text.selectedRange(), (ui::Range{0, 0}));

    // A paste replaces it too.
    EXPECT_TRUE(text.insertText("Great session, thanks!"));
    EXPECT_EQ(text.text(), "Great session, thanks!");
    EXPECT_EQ(text.textColor(), mediumGray());
    gallery("rating-comments");
}

TEST_F(RateTrainerTest, EditorDoneShowsTheCommentAndTheCrossKeepsTheScreenAsItWas) {
    auto rate = present();
    auto& editor = openEditor(*rate);
    driver->typeText("Loved it");
    // The cross keeps the text in the editor and changes nothing here.
    driver->tapBarButton(*editor.navigationItem().rightBarButtonItem());
    driver->settle();
    EXPECT_EQ(rate->comments->text(), "");
    EXPECT_EQ(rate->commentsLabel->alpha(), 0);
    EXPECT_FALSE(rate->leaveComment->isHidden());
    openEditor(*rate);
    EXPECT_EQ(editor.comments->text(), "Loved it");
    driver->tap(*editor.doneButton);
    driver->settle();
    EXPECT_EQ(rate->comments->text(), "Loved it");
    EXPECT_EQ(rate->commentsLabel->alpha(), 1);
    EXPECT_EQ(rate->commentsButton->alpha(), 1);
    EXPECT_TRUE(rate->leaveComment->isHidden());
    EXPECT_EQ(rate->presentedViewController(), nullptr);

    // "Edit Comments" reopens it with the text; an emptied editor means no comment.
    openEditor(*rate);
    EXPECT_EQ(editor.comments->text(), "Loved it");
    for (int i = 0; i < 8; ++i) editor.comments->deleteBackward();
    driver->tap(*editor.doneButton);
    driver->settle();
    EXPECT_EQ(rate->comments->text(), "");
    EXPECT_EQ(rate->commentsLabel->alpha(), 0);
    EXPECT_FALSE(rate->leaveComment->isHidden());
}

TEST_F(RateTrainerTest, SuccessSendsReloadsReportsClosesAndStartsAfresh) {
    backend->on("POST", "review", FakeBackend::json({{"result", "success"}}).heldBack());
    backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
    load({item("u1", "2024-03-11", "09:00:00")});
    auto rate = present();
    tapStar(*rate, 4);
    openEditor(*rate);
    driver->typeText("Strong coach");
    driver->tap(*rate->ratingCommentsPage->doneButton);
    driver->settle();
    driver->tap(*rate->doneButton);
    EXPECT_FALSE(rate->doneButton->isEnabled());
    driver->tap(*rate->doneButton);  // ignored while sending
    ASSERT_TRUE(backend->releaseHeld("POST", "review"));
    ASSERT_TRUE(pump([&] { return !backend->requests("GET", "workouts").empty(); }));
    driver->settle();
    auto posts = backend->requests("POST", "review");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].names(), (std::vector<std::string>{"access_token", "eventId", "comments", "rating"}));
    EXPECT_EQ(posts[0].value("access_token"), std::optional<std::string>("tok"));
    EXPECT_EQ(posts[0].value("eventId"), std::optional<std::string>("ev-7"));
    EXPECT_EQ(posts[0].value("comments"), std::optional<std::string>("Strong coach"));
    EXPECT_EQ(posts[0].value("rating"), std::optional<std::string>("4"));
    // The reload's reply replaces the lists.
    EXPECT_TRUE(pump([&] { return upcomingWorkouts().empty(); }));
    EXPECT_THAT(events(), ElementsAre("Analytics.send(event, category=User, action=Trainer Rated)"));
    EXPECT_EQ(home->presentedViewController(), nullptr);
    // The next workout starts with no stars and no comment.
    EXPECT_EQ(rate->rating, 0);
    EXPECT_EQ(starImages(*rate), "-----");
    EXPECT_EQ(rate->comments->text(), "");
    EXPECT_EQ(rate->ratingCommentsPage->comments->text(), ratingCommentsPlaceholder);
    EXPECT_TRUE(rate->doneButton->isEnabled());
    present(rate);
    EXPECT_FALSE(rate->leaveComment->isHidden());
}

// A rating whose reply says neither yes nor no is told as the workouts read
// back show it: rated, the screen closes as on a success; the read failing
// too, it could not be confirmed, the rating is kept and the cross leaves.
TEST_F(RateTrainerTest, ASendWithoutAnAnswerIsToldAsTheWorkoutsReadBackShow) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        bool rated;  // the read back shows the session rated; else it fails
    };
    const Case cases[] = {{"dropped", FakeBackend::drop(), false},
                          {"web page", FakeBackend::raw("<html>down</html>", "text/html", 502), false},
                          {"Success, rated", FakeBackend::json({{"result", "Success"}}), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        home.reset();
        backend->clearRequests();
        backend->queue("POST", "review", c.reply.heldBack());
        if (c.rated) {
            ordered_json rated = item("ev-7", "2024-03-09", "10:00:00");
            rated["rating"] = 2;
            backend->queue("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", {rated}}}));
        } else {
            backend->queue("GET", "workouts", FakeBackend::drop());
        }
        auto rate = present();
        auto cross = rate->navigationItem().rightBarButtonItem();
        ASSERT_TRUE(cross);
        tapStar(*rate, 2);
        driver->tap(*rate->doneButton);
        // Nothing changes the rating on its way, nor closes the screen under it.
        EXPECT_FALSE(cross->isEnabled());
        tapStar(*rate, 5);
        EXPECT_EQ(rate->rating, 2);
        ASSERT_TRUE(backend->releaseHeld("POST", "review"));
        ASSERT_TRUE(requested("GET", "workouts"));
        if (c.rated) {
            ASSERT_TRUE(pump([&] { return home->presentedViewController() == nullptr; }));
            EXPECT_FALSE(driver->presentedAlert().has_value());
            EXPECT_FALSE(events().empty());
            continue;
        }
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        auto alert = driver->presentedAlert();
        EXPECT_EQ(alert->title, "Not Confirmed");
        EXPECT_EQ(alert->message, "We could not confirm your rating. Please check My Workouts before rating again.");
        EXPECT_EQ(rate->rating, 2);
        EXPECT_TRUE(rate->doneButton->isEnabled());
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(backend->requests("GET", "workouts").size(), 1u);
        driver->tapAlertAction("OK");
        driver->settle();
        EXPECT_NE(home->presentedViewController(), nullptr);
        EXPECT_TRUE(cross->isEnabled());
        driver->tapBarButton(*cross);
        driver->settle();
        EXPECT_EQ(home->presentedViewController(), nullptr);
        // Kept for the next time the home screen asks.
        EXPECT_EQ(rate->rating, 2);
    }
}

// A rating that never reached what the backend keeps (its reply lost and
// the session read back unrated, or no connection at all) was neither
// refused nor judged: the screen stays with its stars and comment, says it
// could not be sent, and sending again works.
TEST_F(RateTrainerTest, ARatingThatCouldNotBeSentStaysWithItsStarsAndComment) {
    struct Case {
        const char* name;
        bool connects;  // else the backend cannot be reached at all
        FakeBackend::Response reply;
    };
    const Case cases[] = {{"lost, read back unrated", true, FakeBackend::drop()},
                          {"web page, read back unrated", true, FakeBackend::raw("<html>down</html>", "text/html", 502)},
                          {"no connection", false, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        home.reset();
        backend->clearRequests();
        if (c.connects) {
            backend->queue("POST", "review", c.reply);
            backend->queue("GET", "workouts", FakeBackend::json({{"result", "success"},
                                                                 {"data", {item("ev-7", "2024-03-09", "10:00:00")}}}));
        }
        auto rate = present();
        tapStar(*rate, 4);
        auto& editor = openEditor(*rate);
        driver->typeText("Strong coach");
        driver->tap(*editor.doneButton);
        driver->settle();
        const std::string backendURL = url();
        if (!c.connects) url() = "http://127.0.0.1:1/";
        driver->tap(*rate->doneButton);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        url() = backendURL;
        auto alert = driver->presentedAlert();
        EXPECT_EQ(alert->title, "Not Sent");
        EXPECT_EQ(alert->message, "Your rating could not be sent; please check your connection and try again.");
        driver->tapAlertAction("OK");
        driver->settle();
        // Still here, as the client left it.
        EXPECT_NE(home->presentedViewController(), nullptr);
        EXPECT_EQ(rate->rating, 4);
        EXPECT_EQ(starImages(*rate), "GGGG-");
        EXPECT_EQ(rate->comments->text(), "Strong coach");
        EXPECT_EQ(editor.comments->text(), "Strong coach");
        EXPECT_FALSE(rate->leftUnrated);
        EXPECT_TRUE(rate->doneButton->isEnabled());
        EXPECT_TRUE(events().empty());

        // Sent again, it goes through with what was typed.
        backend->queue("POST", "review", FakeBackend::json({{"result", "success"}}));
        backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
        driver->tap(*rate->doneButton);
        ASSERT_TRUE(pump([&] { return home->presentedViewController() == nullptr; }));
        auto posts = backend->requests("POST", "review");
        ASSERT_FALSE(posts.empty());
        EXPECT_EQ(posts.back().value("comments"), std::optional<std::string>("Strong coach"));
        EXPECT_EQ(posts.back().value("rating"), std::optional<std::string>("4"));
        EXPECT_FALSE(driver->presentedAlert().has_value());
        EXPECT_THAT(events(), ElementsAre("Analytics.send(event, category=User, action=Trainer Rated)"));
    }
}

// A rating kept by the backend whose reply and read back were both lost is
// "Not Confirmed"; sent again, the backend refuses it as rated already, and
// the session read back rated settles it as done: no "not accepted".
TEST_F(RateTrainerTest, ARetryRefusedAsRatedAlreadyAfterALostReplyIsDone) {
    auto rate = present();
    ASSERT_NO_FATAL_FAILURE(sendRatingUnconfirmed(*rate));

    backend->queue("POST", "review",
                   FakeBackend::json({{"result", "error"}, {"message", "This workout is rated already."}}, 400));
    ordered_json rated = item("ev-7", "2024-03-09", "10:00:00");
    rated["rating"] = 5;
    backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", {rated}}}));
    driver->tap(*rate->doneButton);
    ASSERT_TRUE(pump([&] { return home->presentedViewController() == nullptr; }));
    driver->settle();
    EXPECT_FALSE(driver->presentedAlert().has_value());
    EXPECT_FALSE(rate->leftUnrated);
    EXPECT_EQ(rate->rating, 0);
    EXPECT_THAT(events(), ElementsAre("Analytics.send(event, category=User, action=Trainer Rated)"));
    EXPECT_EQ(backend->requests("POST", "review").size(), 2u);
}

// A rating kept by the backend whose reply and read back were both lost,
// sent again and refused as rated already: that refusal of the same session
// says the first was kept, even while the read back still fails (or shows a
// copy behind the write). A refusal of another session, or in other words,
// stays a refusal.
TEST_F(RateTrainerTest, ARetryRefusedAsRatedAlreadyIsRatedWhileTheReadStillFails) {
    struct Case {
        const char* name;
        const char* retried;  // the session the second send rates
        const char* words;    // of the refusal
        bool readWorks;       // the read back shows the session unrated; else it fails
        bool rated;           // told as rated; else a refusal
    };
    const Case cases[] = {
        {"same session, read lost", "ev-7", "This workout is rated already.", false, true},
        {"same session, other wording", "ev-7", "You have already rated this session.", false, true},
        {"same session, read behind", "ev-7", "This workout is rated already.", true, true},
        {"another session", "ev-8", "This workout is rated already.", false, false},
        {"other words", "ev-7", "Ratings for this workout are closed.", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        home.reset();
        backend->clearRequests();
        backend->on("GET", "workouts",
                    c.readWorks ? FakeBackend::json({{"result", "success"},
                                                     {"data", {item("ev-7", "2024-03-09", "10:00:00"),
                                                               item("ev-8", "2024-03-10", "10:00:00")}}})
                                : FakeBackend::drop());
        auto rate = present();
        ASSERT_NO_FATAL_FAILURE(sendRatingUnconfirmed(*rate));
        if (std::string(c.retried) != rate->event_id) {
            // Left, and another session rated later.
            driver->tapBarButton(*rate->navigationItem().rightBarButtonItem());
            driver->settle();
            ASSERT_EQ(home->presentedViewController(), nullptr);
            rate = present();
            rate->event_id = c.retried;
            tapStar(*rate, 5);
        }

        backend->queue("POST", "review", FakeBackend::json({{"result", "error"}, {"message", c.words}}, 400));
        driver->tap(*rate->doneButton);
        if (c.rated) {
            ASSERT_TRUE(pump([&] { return home->presentedViewController() == nullptr; }));
            drain();
            EXPECT_FALSE(driver->presentedAlert().has_value());
            EXPECT_FALSE(rate->leftUnrated);
            EXPECT_EQ(rate->rating, 0);
            EXPECT_THAT(events(), ElementsAre("Analytics.send(event, category=User, action=Trainer Rated)"));
        } else {
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            EXPECT_EQ(driver->presentedAlert()->title, "Rating Not Accepted");
            EXPECT_EQ(driver->presentedAlert()->message, c.words);
            driver->tapAlertAction("OK");
            driver->settle();
            EXPECT_EQ(home->presentedViewController(), nullptr);
            EXPECT_TRUE(rate->leftUnrated);
            EXPECT_TRUE(events().empty());
        }
        auto posts = backend->requests("POST", "review");
        ASSERT_EQ(posts.size(), 2u);
        EXPECT_EQ(posts[1].value("eventId"), std::optional<std::string>(c.retried));
    }
}

// Another phone of the account rated the session while this one showed the
// prompt: this rating is refused as rated already, and the read back shows
// the other phone's stars or words, not these. It was not kept, so it is
// told as refused; only the very rating sent, read back, settles it as done.
TEST_F(RateTrainerTest, ARatingRefusedAfterAnotherPhoneRatedIsNotToldAsKept) {
    struct Case {
        const char* name;
        int storedStars;
        const char* storedWords;
        bool done;
    };
    const Case cases[] = {
        {"other stars", 5, "", false},
        {"same stars, other words", 2, "Loved it", false},
        {"the same rating", 2, "Slow start", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        home.reset();
        backend->clearRequests();
        ordered_json rated = item("ev-7", "2024-03-09", "10:00:00");
        rated["rating"] = c.storedStars;
        rated["rating_comments"] = c.storedWords;
        backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", {rated}}}));
        backend->queue("POST", "review",
                       FakeBackend::json({{"result", "error"}, {"message", "This workout is rated already."}}, 400));
        auto rate = present();
        tapStar(*rate, 2);
        auto& editor = openEditor(*rate);
        driver->typeText("Slow start");
        driver->tap(*editor.doneButton);
        driver->settle();
        driver->tap(*rate->doneButton);
        if (c.done) {
            ASSERT_TRUE(pump([&] { return home->presentedViewController() == nullptr; }));
            drain();
            EXPECT_FALSE(driver->presentedAlert().has_value());
            EXPECT_THAT(events(), ElementsAre("Analytics.send(event, category=User, action=Trainer Rated)"));
        } else {
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            EXPECT_EQ(driver->presentedAlert()->title, "Rating Not Accepted");
            EXPECT_EQ(driver->presentedAlert()->message, "This workout is rated already.");
            EXPECT_TRUE(events().empty());
            driver->tapAlertAction("OK");
            driver->settle();
            EXPECT_EQ(home->presentedViewController(), nullptr);
        }
        EXPECT_EQ(backend->requests("POST", "review").size(), 1u);
    }
}

// A rating is kept only when the backend says "success": any other answer
// is a refusal, told as one, and the prompt comes back later.
TEST_F(RateTrainerTest, ARefusalSaysSoAndClosesTheScreen) {
    struct Case {
        const char* name;
        ordered_json reply;
        const char* message;
        int status = 400;
    };
    // Its words only when they are a plain sentence (the rule every refusal
    // shown follows).
    const Case cases[] = {
        {"rated already", {{"result", "error"}, {"message", "This workout is rated already."}},
         "This workout is rated already."},
        {"bare", {{"result", "error"}}, "Trevalyne did not accept this rating."},
        {"JSON", {{"result", "error"}, {"message", R"({"rating":["must be 1-5"]})"}}, "Trevalyne did not accept this rating."},
        {"server fault", {{"result", "error"}, {"message", "Server exploded"}}, "Trevalyne did not accept this rating.", 500},
        // Without the text "result" "success" nothing was stored, whatever the status.
        {"no result", ordered_json::object(), "Trevalyne did not accept this rating.", 200},
        {"null result", {{"result", nullptr}}, "Trevalyne did not accept this rating.", 200},
        {"false result", {{"result", false}}, "Trevalyne did not accept this rating.", 200},
        {"number result", {{"result", 1}}, "Trevalyne did not accept this rating.", 200},
        {"errors only", {{"errors", {"This workout is rated already."}}}, "This workout is rated already.", 200},
        {"success with 422", {{"result", "success"}}, "Trevalyne did not accept this rating.", 422},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        home.reset();
        backend->clearRequests();
        backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
        backend->queue("POST", "review", FakeBackend::json(c.reply, c.status));
        auto rate = present();
        tapStar(*rate, 3);
        driver->tap(*rate->doneButton);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        auto alert = driver->presentedAlert();
        EXPECT_EQ(alert->title, "Rating Not Accepted");
        EXPECT_EQ(alert->message, c.message);
        EXPECT_THAT(alert->actions, ElementsAre("OK"));
        driver->tapAlertAction("OK");
        driver->settle();
        EXPECT_EQ(home->presentedViewController(), nullptr);
        EXPECT_EQ(rate->rating, 0);
        EXPECT_TRUE(events().empty());
        // Left unrated: the home screen asks again at its next appearance.
        EXPECT_TRUE(rate->leftUnrated);
        ASSERT_TRUE(pump([&] { return !backend->requests("GET", "workouts").empty(); }));
    }
}

TEST_F(RateTrainerTest, NarrowScreenSizes) {
    for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
        SCOPED_TRACE(size.width);
        start(size);
        home.reset();
        auto rate = present();
        driver->layout();
        const bool narrow = size.width < 375;
        EXPECT_EQ(rate->star2->frame().maxX() + (narrow ? 5 : 10), rate->star3->frame().x());
        EXPECT_EQ(rate->comments->font()->pointSize(), narrow ? 12 : 15);
        EXPECT_EQ(rate->commentsLabel->font()->pointSize(), narrow ? 14 : 16);
        auto& editor = openEditor(*rate);
        driver->layout();
        EXPECT_EQ(editor.comments->frame().size, narrow ? ui::Size(280, 101) : ui::Size(335, 257.5));
        EXPECT_EQ(editor.comments->font()->pointSize(), narrow ? 18.5 : 22);
        EXPECT_FALSE(editor.automaticallyAdjustsScrollViewInsets);
        EXPECT_EQ(editor.comments->contentInset().top, 0);
    }
}

// The editor's box and its "Done" never overlap; the box keeps its size where
// both fit, and on the smallest phone ends above "Done".
TEST_F(RateTrainerTest, EditorDoneLiesClearOfTheTextBoxOnEveryPhone) {
    const auto inWindow = [](const ui::View& v) { return v.superview()->convertRect(v.frame(), nullptr); };
    const std::pair<ui::Size, ui::Size> cases[] = {{{320, 480}, {280, 101}},
                                                   {{320, 568}, {280, 170}},
                                                   {{375, 667}, {335, 257.5}},
                                                   {{414, 736}, {374, 277}}};
    for (const auto& [screen, box] : cases) {
        SCOPED_TRACE(screentest::sizeName(screen));
        start(screen);
        home.reset();
        auto rate = present();
        auto& editor = openEditor(*rate);
        driver->layout();
        const ui::Rect text = inWindow(*editor.comments);
        const ui::Rect done = inWindow(*editor.doneButton);
        EXPECT_EQ(text, (ui::Rect{20, 84, box.width, box.height}));
        // 250 above the bottom, clear of the widest phones' taller keyboard.
        const double above = screen.width >= 414 ? 261 : 250;
        EXPECT_EQ(done, (ui::Rect{screen.width / 4, screen.height - above - 35, screen.width / 2, 35}));
        EXPECT_FALSE(text.intersects(done));
        for (double y = text.minY() + 1; y < text.maxY(); y += 5) {
            SCOPED_TRACE(y);
            editor.comments->resignFirstResponder();
            driver->tap(ui::Point{text.midX(), y});
            driver->runUntilIdle();
            EXPECT_TRUE(editor.comments->isFirstResponder());
            ASSERT_TRUE(rate->presentedViewController());
        }
        driver->typeText("Loved it");
        driver->tap(*editor.doneButton);
        driver->settle();
        EXPECT_EQ(rate->comments->text(), "Loved it");
        EXPECT_EQ(rate->presentedViewController(), nullptr);
    }
}

// A 500-character comment is read whole above "Done": the screen scrolls to
// it, and says so when it comes back from the editor.
TEST_F(RateTrainerTest, ALongCommentScrollsIntoViewAboveDone) {
    std::string comment;
    while (comment.size() < 500) comment += "Great energy and clear cues, and a plan for next week. ";
    comment.resize(500);
    for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
        SCOPED_TRACE(screentest::sizeName(size));
        start(size);
        home.reset();
        auto rate = present();
        tapStar(*rate, 5);
        auto& editor = openEditor(*rate);
        editor.comments->setText(comment);
        driver->tap(*editor.doneButton);
        driver->settle();
        ASSERT_EQ(rate->comments->text(), comment);
        ui::ScrollView* scroll = nullptr;
        for (auto* v : driver->findViews<ui::ScrollView>())
            if (v->isDescendantOf(rate->view().get())) scroll = v;
        ASSERT_TRUE(scroll);
        EXPECT_EQ(scroll->flashScrollIndicatorsCount(), 1);
        const ui::Rect done = rate->doneButton->convertRect(rate->doneButton->bounds(), nullptr);
        EXPECT_TRUE(screentest::contentUnder(*driver, *scroll, done).empty());
        scroll->userScroll(scroll->maximumContentOffset());
        driver->layout();
        const ui::Rect area = scroll->convertRect(scroll->bounds(), nullptr);
        const ui::Rect text = rate->comments->convertRect(rate->comments->bounds(), nullptr);
        EXPECT_GT(text.height(), 100);
        EXPECT_GE(text.minY(), area.minY());
        EXPECT_LE(text.maxY(), area.maxY());
        EXPECT_LE(text.maxY(), done.minY());
        EXPECT_TRUE(screentest::contentUnder(*driver, *scroll, done).empty());
        // "Edit Comments" is still there to tap, and the stars above.
        scroll->userScroll({0, 0});
        driver->layout();
        tapStar(*rate, 3);
        EXPECT_EQ(rate->rating, 3);
    }
}

TEST_F(RateTrainerTest, Pictures) {
    for (ui::Size size : phoneSizes) {
        start(size);
        home.reset();
        auto rate = present();
        tapStar(*rate, 4);
        gallery("rating");
        auto& editor = openEditor(*rate);
        gallery("rating-editor");
        driver->typeText("Great energy and clear cues. Would book again.");
        driver->tap(*editor.doneButton);
        driver->settle();
        gallery("rating-with-comment");
    }
}

}  // namespace
