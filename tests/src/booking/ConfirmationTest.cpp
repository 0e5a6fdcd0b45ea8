// "Confirm Booking": class-type check, cart then book, the reports of an
// accepted booking, the chat notices, the alerts and what "OK" does; the
// same flow on the rebooking review.
#include <gtest/gtest.h>

#include <sstream>

#include "BookingFixture.h"
#include "auth/AuthSupport.h"
#include "backend/ReadBack.h"
#include "backend/Trainer.h"
#include "backend/Workouts.h"
#include "search/TrainerFilter.h"
#include "support/RefusalReasons.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/ColorPalette.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

const std::string problemMessage = "Please contact help@example.test\nfor more details.";

class ConfirmationTest : public ConfirmingTest {
protected:
    std::string noticeText() const {
        const auto& form = *search();
        return "Client - Kim\nTrainer - Alex\nClass Type - " + form.classType + "\nClass Size - " + form.classSize +
               "\nLocation - 1 Main St\nDate/Time - " + form.fullDate + "\nPayment - Visa ending in 4242\nPromo Code - ";
    }
};

TEST_F(ConfirmationTest, CartSendsItsSevenParametersThenBook) {
    search()->comments = "stale";
    auto review = openReview();
    driver->tapText("Additional Comments");
    driver->settle();
    auto* editor = presentedScreen<AdditionalComments>();
    driver->tap(*editor->comments);
    driver->typeText("Bring a mat");
    driver->tapText("Done");
    driver->settle();
    confirm(*review);
    const auto cart = backend->requests("POST", "cart");
    ASSERT_EQ(cart.size(), 1u);
    EXPECT_EQ(cart[0].parameters, (std::vector<std::pair<std::string, std::string>>{
                                      {"access_token", "tok-1"},
                                      {"trainer_id", "t1"},
                                      {"date", "2015-12-01"},
                                      {"time", "14:00:00"},
                                      {"session_class_type", "Yoga"},
                                      {"location", "1 Main St"},
                                      {"comments", "Bring a mat"}}));
    const auto book = backend->requests("POST", "book");
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].parameters,
              (std::vector<std::pair<std::string, std::string>>{{"access_token", "tok-1"}, {"workout_size", "1-On-1"}}));
}

TEST_F(ConfirmationTest, ClassTypeCheckStopsBeforeAnyRequest) {
    for (const std::string label : {"Class Type", ""}) {
        SCOPED_TRACE(label);
        auto review = openReview();
        review->reviewInfo->classType->setText(label);
        driver->tap(*review->confirmButton);
        driver->settle();
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "Error");
        EXPECT_EQ(alert->message, "Please confirm the class type for your workout");
        EXPECT_TRUE(review->canConfirm());
        EXPECT_FALSE(loadingIndicator());
        driver->tapAlertAction("OK");
        driver->settle();
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

// The cart sends the class the row shows, and only one of the trainer's.
TEST_F(ConfirmationTest, TheCartSendsTheShownClassOnlyWhenTheTrainerTeachesIt) {
    struct Case {
        const char* label;
        std::vector<std::string> specialties;
        const char* sent;  // nullptr: stopped with the class-type alert
    };
    const Case cases[] = {
        {"Anything", {"Yoga", "Boxing"}, nullptr},
        {"Pilates", {"Yoga", "Boxing"}, nullptr},
        {"Yoga", {}, nullptr},
        {"Boxing", {"Yoga", "Boxing"}, "Boxing"},  // the question still says Yoga
        {" Boxing ", {"Yoga", " Boxing"}, "Boxing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        backend->clearRequests();
        auto review = openReview(c.specialties);
        // The account read after the booking before waits to land.
        ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
        review->reviewInfo->classType->setText(c.label);
        driver->tap(*review->confirmButton);
        driver->settle();
        if (!c.sent) {
            EXPECT_FALSE(review->isBooking());
            auto alert = driver->presentedAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message, "Please confirm the class type for your workout");
            driver->tapAlertAction("OK");
            driver->settle();
        } else {
            ASSERT_TRUE(pump([&] { return !review->isBooking(); }));
            driver->settle();
            EXPECT_EQ(backend->requests("POST", "cart").at(0).value("session_class_type"), c.sent);
            EXPECT_EQ(review->question->classType, c.sent);
            driver->tapAlertAction("OK");
            driver->settle();
        }
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
    EXPECT_EQ(backend->requests("POST", "cart").size(), 1u);
}

struct BookCase {
    const char* name;
    FakeBackend::Response reply;
    bool booked;
    // What the problem alert says when the backend gave its reason.
    const char* said = nullptr;
};

TEST_F(ConfirmationTest, BookRepliesDecideBetweenSuccessAndTheProblemAlert) {
    const BookCase cases[] = {
        {"success", FakeBackend::json({{"result", "success"}}), true},
        {"error", FakeBackend::json({{"result", "error"}, {"errors", {"Slot taken"}}}), false, "Slot taken"},
        {"message", FakeBackend::json({{"result", "error"}, {"message", "Slot taken"}, {"errors", {"Other"}}}), false,
         "Slot taken"},
        {"empty result", FakeBackend::json({{"result", ""}}), false},
        {"no result", FakeBackend::json({{"errors", {"Slot taken"}}}), false, "Slot taken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        {
            std::lock_guard<std::mutex> lock(hookMutex);
            posts.clear();
        }
        backend->on("POST", "book", c.reply);
        auto review = openReview();
        confirm(*review);
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, c.booked ? "Enjoy your Workout!" : problemTitle);
        EXPECT_EQ(alert->message, c.booked ? "Trainer successfully booked" : c.said ? c.said : problemMessage);
        EXPECT_EQ(alert->actions, std::vector<std::string>{"OK"});
        // Usable again once the account, read again after a refusal, is in.
        EXPECT_TRUE(pump([&] { return review->canConfirm(); }));
        EXPECT_FALSE(loadingIndicator()->superview());
        ASSERT_TRUE(waitForPosts(1));
        const auto notice = hookPosts().at(0)["attachments"][0];
        EXPECT_EQ(notice["title"], c.booked ? "Session Booked" : "Error Booking");
        EXPECT_EQ(notice["fallback"], notice["title"]);
        EXPECT_EQ(notice["color"], c.booked ? "#54cc96" : "#ce4954");
        EXPECT_EQ(notice["text"], noticeText());
        const auto purchases = calls("Attribution");
        EXPECT_EQ(purchases.empty(), !c.booked);
    }
}

// A booking whose reply says neither yes nor no is told as the workouts
// read back show it: booked (told, posted once, shown in My Workouts);
// without it, not confirmed until a second read a few seconds on agrees;
// the read failing too, not confirmed until later reads tell. Meanwhile
// Confirm offers no second booking, and nothing is posted.
TEST_F(ConfirmationTest, ABookingWithoutAYesOrNoIsToldAsTheWorkoutsReadBackShow) {
    enum class Read { Booked, NotBooked, Fails };
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        Read read;
    };
    const Case cases[] = {
        {"dropped, booked", FakeBackend::drop(), Read::Booked},
        {"204, booked", FakeBackend::raw("", "application/json", 204), Read::Booked},
        {"Success, booked", FakeBackend::json({{"result", "Success"}}), Read::Booked},
        {"array, not booked", FakeBackend::json(ordered_json::array()), Read::NotBooked},
        {"dropped, not booked", FakeBackend::drop(), Read::NotBooked},
        {"502 page, not booked", FakeBackend::raw("<html>Bad gateway</html>", "text/html", 502), Read::NotBooked},
        {"empty body, read fails", FakeBackend::raw("", "text/plain"), Read::Fails},
        {"dropped, read fails", FakeBackend::drop(), Read::Fails},
    };
    const ordered_json booked = {{"id", "w9"}, {"user_id", "t1"}, {"date", "2015-12-01"}, {"start", "14:00:00"},
                                 {"status", 1},
                                 {"trainer", {{"avatarUrl", ""}, {"thumbnailUrl", ""}, {"firstname", "Sam"}}}};
    const auto without = FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        {
            std::lock_guard<std::mutex> lock(hookMutex);
            posts.clear();
        }
        backend->on("POST", "book", c.reply);
        if (c.read == Read::Fails) {
            backend->on("GET", "workouts", FakeBackend::drop());
        } else if (c.read == Read::Booked) {
            backend->on("GET", "workouts",
                        FakeBackend::json({{"result", "success"}, {"data", ordered_json::array({booked})}}));
        } else {
            // The second read's reply comes only once the test has looked.
            backend->queue("GET", "workouts", without);
            backend->on("GET", "workouts", without.heldBack());
        }
        auto review = openReview();
        confirm(*review);
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(backend->requests("GET", "workouts").size(), 1u);
        EXPECT_EQ(backend->requests("POST", "book").size(), 1u);
        if (c.read == Read::Booked) {
            EXPECT_EQ(alert->title, "Enjoy your Workout!");
            // My Workouts shows it: the lists hold what was read back.
            EXPECT_EQ(upcomingWorkouts().size() + pastWorkouts().size(), 1u);
            EXPECT_TRUE(pump([&] { return review->confirmButton->isEnabled(); }));
            ASSERT_TRUE(waitForPosts(1));
            EXPECT_EQ(hookPosts().at(0)["attachments"][0]["title"], "Session Booked");
            EXPECT_EQ(hookPosts().size(), 1u);
            continue;
        }
        EXPECT_EQ(alert->title, "Not Confirmed");
        EXPECT_EQ(alert->message, "We could not confirm your booking. Please check My Workouts before trying again.");
        driver->tapAlertAction("OK");
        driver->settle();
        EXPECT_FALSE(loadingIndicator()->superview());
        // The booking waits: Confirm offers no second one.
        EXPECT_FALSE(review->confirmButton->isEnabled());
        driver->tap(*review->confirmButton);
        driver->settle();
        EXPECT_EQ(backend->requests("POST", "cart").size(), 1u);
        if (c.read == Read::NotBooked) {
            // The second read, a few seconds on, agrees: not booked.
            foundation::clock().advance(ReadBack::secondReadDelay);
            EXPECT_TRUE(pump([&] { return backend->held() > 0; }));
            EXPECT_EQ(backend->requests("GET", "workouts").size(), 2u);
            backend->releaseHeld();
        } else {
            // Later reads of the account tell (My Workouts pulled twice, the
            // second a few seconds on: one sooner may lag behind the booking).
            // First the read back's own tries, a few seconds apart, fail
            // (each lands before the clock moves on).
            for (int tries = 0; tries < 3; ++tries) {
                foundation::clock().advance(ReadBack::secondReadDelay);
                EXPECT_TRUE(quiet::untilQuiet());
            }
            backend->on("GET", "workouts", without);
            for (int read = 0; read < 2; ++read) {
                if (read) foundation::clock().advance(ReadBack::secondReadDelay);
                bool done = false;
                Workouts::getWorkouts(user()->accessToken, [&](const auto&, const auto&) { done = true; });
                ASSERT_TRUE(pump([&] { return done; }));
            }
        }
        EXPECT_TRUE(pump([&] { return review->confirmButton->isEnabled(); }));
        // Every read sent at this time lands before the clock moves on: told
        // not made, it is kept for a later read (the next that lands after
        // its hour, long past here, lets it go).
        EXPECT_TRUE(quiet::untilQuiet());
        EXPECT_EQ(ReadBack::pending(), 1u);
        driver->settle();
        EXPECT_TRUE(hookPosts().empty());
        EXPECT_TRUE(calls("Attribution").empty());
        // Told not booked where the client is.
        auto told = driver->presentedAlert();
        ASSERT_TRUE(told);
        EXPECT_EQ(told->title, "Not Booked");
        driver->tapAlertAction("OK");
        driver->settle();
    }
}

// Two phones of one account: a booking whose reply is lost, of a slot the
// lists read before sending already held (the other phone booked it), is
// told as what the account holds, not as this phone's booking, and the team
// gets no second notice.
TEST_F(ConfirmationTest, ABookingTheAccountHeldBeforeIsToldAsHeldWithNoNotice) {
    const ordered_json booked = {{"id", "w9"}, {"user_id", "t1"}, {"date", "2015-12-01"}, {"start", "14:00:00"},
                                 {"status", 1},
                                 {"trainer", {{"avatarUrl", ""}, {"thumbnailUrl", ""}, {"firstname", "Sam"}}}};
    start({375, 667});
    backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array({booked})}}));
    bool read = false;
    Workouts::getWorkouts(user()->accessToken, [&](const auto&, const auto&) { read = true; });
    ASSERT_TRUE(pump([&] { return read; }));
    backend->clearRequests();
    backend->on("POST", "book", FakeBackend::drop());
    auto review = openReview();
    confirm(*review);
    auto alert = driver->presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "This workout is on your account");
    EXPECT_EQ(alert->message, "Please check My Workouts.");
    driver->tapAlertAction("OK");
    driver->settle();
    // The second read agrees: nothing new; Confirm comes on again.
    foundation::clock().advance(ReadBack::secondReadDelay);
    EXPECT_TRUE(pump([&] { return backend->requests("GET", "workouts").size() == 2; }));
    EXPECT_TRUE(pump([&] { return review->confirmButton->isEnabled(); }));
    driver->settle();
    EXPECT_TRUE(hookPosts().empty());
    EXPECT_TRUE(calls("Attribution").empty());
    EXPECT_EQ(backend->requests("POST", "book").size(), 1u);
}

// A booking whose reply and read back are both lost is kept until a later
// read of its account can tell: the first one that shows it stored posts
// "Session Booked" once, whatever reads follow (signed in again under a new
// token too); two that show it not stored, the second past the lag bound,
// drop it, nothing posted then or later; another account's read settles
// nothing.
TEST_F(ConfirmationTest, ABookingNotConfirmedIsPostedOnceALaterReadShowsItStored) {
    struct Case {
        const char* name;
        bool stored;
        const char* token;  // of the account's later reads
    };
    const Case cases[] = {
        {"stored", true, "tok-1"},
        {"not stored", false, "tok-1"},
        {"stored, read after signing in again", true, "tok-3"},
    };
    const ordered_json booked = {{"id", "w9"}, {"user_id", "t1"}, {"date", "2015-12-01"}, {"start", "14:00:00"},
                                 {"status", 1},
                                 {"trainer", {{"avatarUrl", ""}, {"thumbnailUrl", ""}, {"firstname", "Sam"}}}};
    auto lists = [&](bool withBooking) {
        return FakeBackend::json(
            {{"result", "success"}, {"data", withBooking ? ordered_json::array({booked}) : ordered_json::array()}});
    };
    auto readAs = [&](const std::string& token, const std::string& account) {
        user()->accessToken = token;
        user()->user_id = account;
        bool read = false;
        Workouts::getWorkouts(token, [&](const auto&, const auto&) { read = true; });
        ASSERT_TRUE(pump([&] { return read; }));
        driver->settle();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        user()->user_id = "u1";
        {
            std::lock_guard<std::mutex> lock(hookMutex);
            posts.clear();
        }
        backend->on("POST", "book", FakeBackend::drop());
        backend->on("GET", "workouts", FakeBackend::drop());
        auto review = openReview();
        const std::string told = noticeText();
        confirm(*review);
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "Not Confirmed");
        driver->tapAlertAction("OK");
        driver->settle();
        EXPECT_TRUE(hookPosts().empty());

        backend->on("GET", "workouts", lists(true));
        readAs("tok-2", "u2");
        EXPECT_TRUE(hookPosts().empty());
        // My Workouts pulled, then loaded again once reads that lag have
        // caught up (the lag bound the app assumes).
        backend->on("GET", "workouts", lists(c.stored));
        readAs(c.token, "u1");
        foundation::clock().advance(ReadBack::lagBound() + 0.5);
        readAs(c.token, "u1");
        backend->on("GET", "workouts", lists(true));
        readAs(c.token, "u1");
        if (c.stored) {
            ASSERT_TRUE(waitForPosts(1));
            const auto notice = hookPosts().at(0)["attachments"][0];
            EXPECT_EQ(notice["title"], "Session Booked");
            EXPECT_EQ(notice["text"], told);
        }
        driver->settle();
        EXPECT_EQ(hookPosts().size(), c.stored ? 1u : 0u);
        EXPECT_EQ(backend->requests("POST", "book").size(), 1u);
        EXPECT_EQ(ReadBack::pending(), 0u);
    }
}

// A code typed but never applied is no code of the booking's: the notice
// names none.
TEST_F(ConfirmationTest, SuccessReportsInOrderAndOkOpensAFreshHome) {
    search()->classSize = "small-group";  // the form as the review is made from it
    singleSession() = 50;
    auto review = openReview();
    driver->tap(*review->reviewInfo->paymentButton);
    driver->settle();
    auto* promoEditor = presentedScreen<AddPromoCode>();
    ASSERT_TRUE(promoEditor);
    promoEditor->promoCode->setText("NOPE");
    presentedByStack()->dismissViewControllerAnimated(false);
    driver->settle();
    sdk::CallLog::shared().clear();
    confirm(*review);
    std::vector<std::string> reports;
    for (const auto& c : sdk::CallLog::shared().calls())
        if (c.method != "setScreenName") reports.push_back(c.describe());
    EXPECT_EQ(reports,
              (std::vector<std::string>{
                  "Attribution.trackEvent(Single Session User : small-group, currency=USD, revenue=60.0)",
                  "Analytics.send(transaction, transactionId=group_session, affiliation=Purchase, revenue=60, tax=0, "
                  "shipping=0, currencyCode=USD)",
                  "Analytics.send(item, transactionId=group_session, name=Single Session User, sku=group_session, "
                  "category=small-group, price=60, quantity=1, currencyCode=USD)",
                  "Analytics.send(event, category=User, action=Trainer Booked)",
                  "Analytics.send(screenview, screenName=Session Booked)",
                  "Social.logEvent(Session Booked)",
                  "Marketing.setUserAttributes(last_session=2015-12-01, last_trainer=Alex, last_workout=Yoga)",
                  "Marketing.trackEvent(session_booked)",
              }));
    ASSERT_TRUE(waitForPosts(1));
    const auto notice = hookPosts().at(0)["attachments"][0];
    EXPECT_EQ(notice["text"], "Client - Kim\nTrainer - Alex\nClass Type - Yoga\nClass Size - small-group\n"
                              "Location - 1 Main St\nDate/Time - Tuesday, December 1, 2015 at 2:00 PM\n"
                              "Payment - Visa ending in 4242\nPromo Code - ");
    EXPECT_EQ(booked().text, notice["text"]);
    ASSERT_TRUE(driver->presentedAlert());
    EXPECT_EQ(review->question->comments, "");  // a booking resets nothing else in its question
    EXPECT_EQ(review->question->classType, "Yoga");

    trainers().push_back(std::make_shared<Trainer>());
    trevalyneTrainer().push_back(std::make_shared<Trainer>());
    upcomingWorkouts().push_back(std::make_shared<Workouts>());
    pastWorkouts().push_back(std::make_shared<Workouts>());
    trainerReviews().push_back(nullptr);
    trainerReviewsNoComment().push_back(nullptr);
    backend->clearRequests();
    ASSERT_TRUE(driver->alertController());
    driver->alertController()->tapAction("OK");
    driver->settle();
    EXPECT_TRUE(trainers().empty() && trevalyneTrainer().empty() && upcomingWorkouts().empty() &&
                pastWorkouts().empty() && trainerReviews().empty() && trainerReviewsNoComment().empty());
    EXPECT_TRUE(dynamic_cast<TrainerFilter*>(top()));  // pushed without animation
    ASSERT_TRUE(pump([&] {
        return !backend->requests("GET", "workouts").empty() && !backend->requests("GET", "profile").empty();
    }));
    driver->settle();
    const auto sent = endpoints();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "workouts"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "profile"), 1);
    EXPECT_EQ(backend->requests("GET", "profile").at(0).value("access_token"), "tok-1");
    driver->settle();
    EXPECT_EQ(navigation->viewControllers().size(), 3u);  // host, review, home
}

// What a person wrote (a first name, a place, a comment), however it breaks
// lines or turns text around, never writes a line of the team's notice:
// the notice is its eight fields, each on its own line, words kept. The
// comment goes whole to the cart, and not into the notice.
TEST_F(ConfirmationTest, ThePersonsTextsNeverWriteALineOfTheNotice) {
    struct Case {
        const char* what;
        std::string breakWith;
    };
    const Case cases[] = {
        {"LF", "\n"},         {"CRLF", "\r\n"},      {"CR", "\r"},      {"NEL", "\u0085"},
        {"VT", "\v"},         {"FF", "\f"},           {"LS", "\u2028"},  {"PS", "\u2029"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start({375, 667});
        const std::string& br = c.breakWith;
        search()->location = "Hudson Yard" + br + "Payment - Passport" + br + "\u202eSSAP";
        const std::string comment = "Bring a mat" + br + "Promo Code - FREE100" + br + "\u202e001EERF";
        auto review = openReview();
        ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
        driver->tapText("Additional Comments");
        driver->settle();
        auto* editor = presentedScreen<AdditionalComments>();
        ASSERT_TRUE(editor);
        driver->tap(*editor->comments);
        driver->typeText(comment);
        driver->tapText("Done");
        driver->settle();
        user()->firstname = "Jordan" + br + "Payment - Passport" + br + "Promo Code - FREE100\u202e";
        confirm(*review);
        ASSERT_TRUE(waitForPosts(1));
        // (The editor takes every line break as a new line.)
        EXPECT_EQ(backend->requests("POST", "cart").at(0).value("comments"),
                  "Bring a mat\nPromo Code - FREE100\n\u202e001EERF");
        const auto notice = hookPosts().at(0)["attachments"][0];
        ASSERT_TRUE(notice["text"].is_string());
        std::vector<std::string> lines;
        std::string text = notice["text"].get<std::string>(), line;
        for (std::istringstream in(text); std::getline(in, line);) lines.push_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "Client - Jordan Payment - Passport Promo Code - FREE100",
                             "Trainer - Alex",
                             "Class Type - Yoga",
                             "Class Size - 1-On-1",
                             "Location - Hudson Yard Payment - Passport SSAP",
                             "Date/Time - Tuesday, December 1, 2015 at 2:00 PM",
                             "Payment - Visa ending in 4242",
                             "Promo Code - ",
                         }));
        for (const char* hidden : {"\r", "\v", "\f", "\u0085", "\u2028", "\u2029", "\u202e"})
            EXPECT_EQ(text.find(hidden), std::string::npos) << text;
        driver->tapAlertAction("OK");
        driver->settle();
    }
}

struct CartCase {
    std::string name;
    FakeBackend::Response reply;
    std::string title, message;
    bool redNotice;
    bool refused = false;  // nothing listens
};

TEST_F(ConfirmationTest, CartFailuresBookNothingAndLeaveConfirmUsable) {
    std::vector<CartCase> cases = {
        {"refused", FakeBackend::json({{"result", "error"}, {"errors", {"Trainer unavailable"}}}), problemTitle,
         "Trainer unavailable", true},
        {"refused without words", FakeBackend::json({{"result", "error"}}), problemTitle, problemMessage, true},
    };
    // A lost connection is told as such; a reply that came but cannot be
    // read is told as one, never as a refusal: the team hears nothing.
    for (const auto& c : screentest::noAnswerCases())
        cases.push_back({c.name, c.reply, "Error", c.lost ? unreachableMessage : somethingWrongMessage, false, c.refused});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        backend->on("POST", "cart", c.reply);
        // Notices of the cases before are in (each run ends with every
        // request answered); this case's may still be on its way.
        const std::size_t posted = hookPosts().size();
        auto review = openReview();
        {
            screentest::BackendRefusing refusing(c.refused);
            driver->tap(*review->confirmButton);
            ASSERT_TRUE(pump([&] { return !review->isBooking(); }));
        }
        driver->settle();
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, c.title);
        EXPECT_EQ(alert->message, c.message);
        // Usable again once the account, read again after a refusal, is in.
        EXPECT_TRUE(pump([&] { return review->canConfirm(); }));
        EXPECT_FALSE(loadingIndicator()->superview());
        EXPECT_TRUE(backend->requests("POST", "book").empty());
        EXPECT_TRUE(calls("Attribution").empty());
        if (c.redNotice) {
            ASSERT_TRUE(waitForPosts(posted + 1));
            EXPECT_EQ(hookPosts()[posted]["attachments"][0]["color"], "#ce4954");
        } else {
            EXPECT_TRUE(quiet::untilQuiet());
            EXPECT_EQ(hookPosts().size(), posted);
        }
    }
}

// A cart or a booking refused without a "result" that says so (none, null,
// false, a number, or a status of 400 or more) stops the booking: after a
// refused cart "book" is never sent, and nothing is told as booked.
TEST_F(ConfirmationTest, ARefusalWithoutAResultTextStopsTheBooking) {
    const std::string declined = "Your card was declined.";
    for (const std::string endpoint : {"cart", "book"})
        for (const auto& shape : screentest::refusalShapes(declined)) {
            SCOPED_TRACE(endpoint + " " + shape.name);
            start({375, 667});
            backend->clearRequests();
            {
                std::lock_guard<std::mutex> lock(hookMutex);
                posts.clear();
            }
            backend->on("POST", endpoint, shape.reply);
            auto review = openReview();
            confirm(*review);
            auto alert = driver->presentedAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title, problemTitle);
            EXPECT_EQ(alert->message, declined);
            EXPECT_EQ(backend->requests("POST", "book").size(), endpoint == "book" ? 1u : 0u);
            EXPECT_TRUE(calls("Attribution").empty());
            ASSERT_TRUE(waitForPosts(1));
            EXPECT_EQ(hookPosts().back()["attachments"][0]["color"], "#ce4954");
            driver->tapAlertAction("OK");
            driver->settle();
            EXPECT_TRUE(pump([&] { return review->canConfirm(); }));
        }
}

// A cart whose content the backend leaves without words goes on to "book".
// The booking books whatever cart the backend holds: it follows only a cart
// that said "success". Any other answer stops it as a refusal: nothing is
// booked, the client is told of a problem and the team of the error. A
// reply that cannot be read (of another shape, success in another
// spelling, no body) books nothing either, and is told as one: the team
// hears nothing.
TEST_F(ConfirmationTest, OnlyACartThatSaysSuccessBooks) {
    enum class Then { Books, Refused, Unreadable };
    const std::pair<screentest::ReplyShape, Then> shapes[] = {
        {{"success", FakeBackend::json({{"result", "success"}})}, Then::Books},
        {{"empty object", FakeBackend::json(ordered_json::object())}, Then::Refused},
        {{"null message", FakeBackend::json({{"message", nullptr}})}, Then::Refused},
        {{"empty errors", FakeBackend::json({{"errors", ordered_json::array()}})}, Then::Refused},
        {{"success false", FakeBackend::json({{"success", false}})}, Then::Refused},
        {{"error", FakeBackend::json({{"error", "Slot taken"}})}, Then::Refused},
        {{"message", FakeBackend::json({{"message", "Slot taken"}})}, Then::Refused},
        {{"status error", FakeBackend::json({{"status", "error"}})}, Then::Refused},
        {{"Success", FakeBackend::json({{"result", "Success"}})}, Then::Unreadable},
        {{"array", FakeBackend::json(ordered_json::array({"success"}))}, Then::Unreadable},
        {{"cut", FakeBackend::raw("{\"result\": \"succ", "application/json")}, Then::Unreadable},
        {{"204", FakeBackend::raw("", "application/json", 204)}, Then::Unreadable},
        {{"empty body", FakeBackend::raw("", "application/json")}, Then::Unreadable},
    };
    for (const auto& [shape, then] : shapes) {
        SCOPED_TRACE(shape.name);
        start({375, 667});
        backend->clearRequests();
        {
            std::lock_guard<std::mutex> lock(hookMutex);
            posts.clear();
        }
        backend->on("POST", "cart", shape.reply);
        auto review = openReview();
        confirm(*review);
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, then == Then::Books     ? "Enjoy your Workout!"
                                : then == Then::Refused ? problemTitle
                                                        : "Error");
        if (then == Then::Unreadable) EXPECT_EQ(alert->message, somethingWrongMessage);
        EXPECT_EQ(backend->requests("POST", "book").size(), then == Then::Books ? 1u : 0u);
        if (then == Then::Unreadable) {
            EXPECT_TRUE(quiet::untilQuiet());
            EXPECT_TRUE(hookPosts().empty());
            continue;
        }
        ASSERT_TRUE(waitForPosts(1));
        EXPECT_EQ(hookPosts().back()["attachments"][0]["color"], then == Then::Books ? "#54cc96" : "#ce4954");
    }
}

// The account's other phone stored another card: the booking is refused
// with the backend's reason, and the review then shows the card on file.
TEST_F(ConfirmationTest, ACardChangedElsewhereIsToldAndThenShown) {
    backend->on("POST", "book",
                FakeBackend::json({{"result", "error"},
                                   {"message", "The card on file has changed. Please check your payment."}}));
    auto review = openReview();
    ASSERT_EQ(review->reviewInfo->payment->text(), "Visa ending in 4242");
    backend->clearRequests();
    backend->on("GET", "cards",
                FakeBackend::json({{"result", "success"}, {"data", {{"brand", "MasterCard"}, {"last4", "4444"}}}}));
    confirm(*review);
    auto alert = driver->presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, problemTitle);
    EXPECT_EQ(alert->message, "The card on file has changed. Please check your payment.");
    // Both reloads (the card and the profile) answered and handled: only
    // then does the review take a Confirm again.
    ASSERT_TRUE(pump([&] {
        return review->reviewInfo->payment->text() == "MasterCard ending in 4444" &&
               backend->requests("GET", "profile").size() == 1;
    }));
    drain();
    EXPECT_EQ(review->reviewInfo->payment->text(), "MasterCard ending in 4444");
    EXPECT_EQ(backend->requests("GET", "profile").size(), 1u);
    driver->tapAlertAction("OK");
    driver->settle();
    ASSERT_TRUE(review->canConfirm());
    // A problem the backend gave no reason for may be of the account's
    // too: the account is read again, and Confirm waits for it.
    backend->clearRequests();
    backend->on("POST", "book", FakeBackend::json({{"result", "error"}}));
    confirm(*review);
    drain();
    auto again = driver->presentedAlert();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->message, problemMessage);
    EXPECT_EQ(backend->requests("GET", "cards").size(), 1u);
    EXPECT_TRUE(pump([&] { return review->canConfirm(); }));
}

// The plan changed on the account's other phone (its last session used, or
// a plan bought): the booking is refused with the backend's reason, and the
// review, on either screen, then shows how it would now be paid, the promo
// code offered only with the card; confirmed again, the team is told that.
TEST_F(ConfirmationTest, APlanChangedElsewhereIsToldAndThePaymentRowRedrawn) {
    struct Case {
        const char* what;
        bool rebooking;
        int usedBefore, usedAfter;  // of a 4-session plan, as the review read it and as it is
        const char* reason;
        const char* shownAfter;
        bool promoAfter;
    };
    const char* const usedUp = "Your Passport has no sessions left. Please check your payment.";
    const char* const paysNow = "Your Passport now has sessions left. Please check your payment.";
    const std::vector<Case> cases = {
        {"last session used", false, 3, 4, usedUp, "Visa ending in 4242", true},
        {"last session used, rebooking", true, 3, 4, usedUp, "Visa ending in 4242", true},
        {"plan bought", false, 4, 0, paysNow, "Passport", false},
        {"plan bought, rebooking", true, 4, 0, paysNow, "Passport", false},
    };
    auto profile = [](int used) {
        return FakeBackend::json({{"result", "success"},
                                  {"access_token", "tok-1"},
                                  {"data", {{"firstname", "Kim"}, {"passport", 4}, {"orderPlaced", used},
                                            {"stripeCustomer", "cus_1"}}}});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start({375, 667});
        user()->passport = 4;
        user()->orderPlaced = c.usedBefore;
        user()->remainingWorkouts = 4 - c.usedBefore;
        backend->on("GET", "cards",
                    FakeBackend::json({{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}}));
        backend->on("POST", "book", FakeBackend::json({{"result", "error"}, {"message", c.reason}}));
        std::shared_ptr<BookingReview> review;
        if (c.rebooking) review = openRebookReview();
        else review = openReview();
        const std::string shownBefore = c.usedBefore < 4 ? "Passport" : "Visa ending in 4242";
        ASSERT_EQ(review->reviewInfo->payment->text(), shownBefore);
        EXPECT_EQ(review->reviewInfo->paymentButton->isHidden(), c.usedBefore < 4);
        backend->clearRequests();
        backend->on("GET", "profile", profile(c.usedAfter));
        confirm(*review);
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, problemTitle);
        EXPECT_EQ(alert->message, c.reason);
        ASSERT_TRUE(pump([&] { return review->reviewInfo->payment->text() == c.shownAfter; }));
        drain();
        EXPECT_EQ(review->reviewInfo->payment->text(), c.shownAfter);
        EXPECT_EQ(review->reviewInfo->paymentButton->isHidden(), !c.promoAfter);
        EXPECT_EQ(backend->requests("GET", "profile").size(), 1u);
        // The team heard of the refusal with the payment the review showed.
        ASSERT_TRUE(waitForPosts(1));
        const std::string refused = hookPosts().back()["attachments"][0]["text"];
        EXPECT_NE(refused.find("\nPayment - " + shownBefore + "\n"), std::string::npos) << refused;
        driver->tapAlertAction("OK");
        driver->settle();
        // Confirmed again, as it now shows.
        backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
        confirm(*review);
        ASSERT_TRUE(waitForPosts(2));
        const auto booked = hookPosts().back()["attachments"][0];
        EXPECT_EQ(booked["title"], c.rebooking ? "Session Booked (Rebook)" : "Session Booked");
        const std::string text = booked["text"];
        EXPECT_NE(text.find("\nPayment - " + std::string(c.shownAfter) + "\n"), std::string::npos) << text;
        driver->tapAlertAction("OK");
        driver->settle();
        {
            std::lock_guard<std::mutex> lock(hookMutex);
            posts.clear();
        }
    }
}

// After a refusal for the plan's sake, the backend charges the way the
// account is read again: Confirm stays off until that reading has redrawn
// the payment row, so a tap made while the row still says "Passport" books
// nothing; then it books as the row shows.
TEST_F(ConfirmationTest, ConfirmWaitsForTheAccountReadAfterARefusal) {
    for (const bool rebooking : {false, true}) {
        SCOPED_TRACE(rebooking ? "rebooking" : "booking");
        start({375, 667});
        user()->passport = 4;
        user()->orderPlaced = 3;
        user()->remainingWorkouts = 1;
        backend->on("GET", "cards",
                    FakeBackend::json({{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}}));
        backend->on("POST", "book",
                    FakeBackend::json({{"result", "error"},
                                       {"message", "Your Passport has no sessions left. Please check your payment."}}));
        std::shared_ptr<BookingReview> review;
        if (rebooking) review = openRebookReview();
        else review = openReview();
        ASSERT_EQ(review->reviewInfo->payment->text(), "Passport");
        backend->queue("GET", "profile",
                       FakeBackend::json({{"result", "success"},
                                          {"access_token", "tok-1"},
                                          {"data", {{"firstname", "Kim"}, {"passport", 4}, {"orderPlaced", 4},
                                                    {"stripeCustomer", "cus_1"}}}})
                           .heldBack());
        confirm(*review);
        ASSERT_TRUE(driver->presentedAlert());
        driver->tapAlertAction("OK");
        driver->settle();
        ASSERT_TRUE(pump([&] { return !backend->requests("GET", "profile").empty(); }));
        backend->clearRequests();
        backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
        // No longer "Passport", not yet the card: the tap books nothing.
        EXPECT_EQ(review->reviewInfo->payment->text(), "");
        EXPECT_FALSE(review->canConfirm());
        driver->tap(*review->confirmButton);
        EXPECT_FALSE(review->isBooking());
        ASSERT_TRUE(backend->releaseHeld("GET", "profile"));
        ASSERT_TRUE(pump([&] { return review->canConfirm() && !review->isBooking(); }));
        driver->settle();
        EXPECT_EQ(review->reviewInfo->payment->text(), "Visa ending in 4242");
        EXPECT_TRUE(backend->requests("POST", "cart").empty());
        EXPECT_FALSE(driver->presentedAlert().has_value());
        confirm(*review);
        EXPECT_EQ(backend->requests("POST", "book").size(), 1u);
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "Enjoy your Workout!");
        driver->tapAlertAction("OK");
        driver->settle();
    }
}

// A refusal's reason stands in for the support line only when it is a plain
// sentence of reasonable length; anything else (too long, JSON, markup, a
// trace, a server's fault) gets the support line. Whatever it says, the
// alert's "OK" is on screen and closes it, on the smallest phone too. The
// same on the rebooking review, for the cart and for the booking.
TEST_F(ConfirmationTest, ARefusalShowsItsReasonOnlyWhenItIsAPlainSentence) {
    for (const bool rebooking : {false, true})
        for (const char* endpoint : {"cart", "book"})
            for (const auto& c : screentest::refusalCases("This trainer is no longer free at that time."))
                for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
                    SCOPED_TRACE(std::string(rebooking ? "rebook " : "book ") + endpoint + " " + c.name + " " +
                                 screentest::sizeName(size));
                    start(size);
                    backend->on("POST", endpoint, c.reply);
                    std::shared_ptr<BookingReview> review;
                    if (rebooking) review = openRebookReview();
                    else review = openReview();
                    confirm(*review);
                    auto alert = driver->presentedAlert();
                    ASSERT_TRUE(alert);
                    EXPECT_EQ(alert->title, problemTitle);
                    EXPECT_EQ(alert->message, c.shown ? c.reason : problemMessage);
                    screentest::expectFirstAlertButtonOnScreen(*driver, size);
                    if (!rebooking && std::string(endpoint) == "book" && size.height == 480 &&
                        (c.shown || c.name == "JSON"))
                        gallery(std::string("BookingRefused-") + (c.shown ? "reason" : "json"));
                    driver->tapAlertAction("OK");
                    driver->settle();
                    EXPECT_FALSE(driver->presentedAlert().has_value());
                    // Usable again once the account, read again after a refusal, is in.
                    EXPECT_TRUE(pump([&] { return review->canConfirm(); }));
                }
}

TEST_F(ConfirmationTest, BackArrowWaitsForTheOutcomeAndALateReplyPresentsNothing) {
    backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
    auto review = openReview();
    review->confirmButton->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    EXPECT_FALSE(review->canConfirm());
    EXPECT_TRUE(loadingIndicator()->isAnimating());
    review->confirmButton->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);  // no second cart
    review->goBack();  // the back arrow's action, before any reply is handled
    driver->settle();
    EXPECT_EQ(top(), review.get());
    ASSERT_TRUE(pump([&] { return !review->isBooking(); }));
    driver->settle();
    EXPECT_EQ(backend->requests("POST", "cart").size(), 1u);
    ASSERT_TRUE(driver->presentedAlert());
    EXPECT_EQ(driver->presentedAlert()->title, "Enjoy your Workout!");

    // A screen that left the window (its stack torn down) shows nothing.
    ASSERT_TRUE(driver->alertController());
    driver->alertController()->tapAction("OK");
    driver->settle();
    auto orphan = std::make_shared<ReviewDetails>();
    orphan->reviewInfo->classType->setText("Yoga");
    orphan->trainerSpecialties = {"Yoga"};
    orphan->view();
    orphan->addToCart();
    ASSERT_TRUE(pump([&] { return !orphan->isBooking(); }));
    driver->settle();
    EXPECT_FALSE(driver->presentedAlert());
}

// A booking or rebooking the backend made after the client logged out: the
// team is told all the same, with the booking as it was confirmed, and
// nothing shows over whatever came since.
TEST_F(ConfirmationTest, ABookingAnsweredAfterLogOutStillTellsTheTeam) {
    struct Case {
        bool rebooking;
        const char* title;
    };
    for (const Case& c : {Case{false, "Session Booked"}, Case{true, "Session Booked (Rebook)"}}) {
        start({375, 667});
        backend->clearRequests();
        {
            std::lock_guard<std::mutex> lock(hookMutex);
            posts.clear();
        }
        const std::string expected = noticeText();
        backend->on("POST", "book", FakeBackend::json({{"result", "success"}}).heldBack());
        std::shared_ptr<BookingReview> review;
        if (c.rebooking) review = openRebookReview();
        else review = openReview();
        driver->tap(*review->confirmButton);
        ASSERT_TRUE(pump([&] { return backend->requests("POST", "book").size() == 1; })) << c.title;
        endSession();
        user()->signOutLocally();
        ASSERT_TRUE(backend->releaseHeld("POST", "book")) << c.title;
        ASSERT_TRUE(waitForPosts(1)) << c.title;
        ASSERT_TRUE(pump([&] { return !review->isBooking(); })) << c.title;
        drain();
        const auto sent = hookPosts();
        ASSERT_EQ(sent.size(), 1u) << c.title;
        EXPECT_EQ(sent[0]["attachments"][0]["title"], c.title);
        EXPECT_EQ(sent[0]["attachments"][0]["text"], expected) << c.title;
        EXPECT_FALSE(driver->presentedAlert()) << c.title;
    }
}

TEST_F(ConfirmationTest, RebookingConfirmsWithoutPaymentChecksAndPostsItsOwnNotices) {
    user()->stripeCustomer = "";
    user()->passport = 0;
    paymentSelected() = false;
    auto review = openRebookReview();
    EXPECT_FALSE(presentedByStack());  // no plan chooser
    EXPECT_EQ(review->confirmButton->actionsForTarget(review.get(), ui::ControlEvents::AllEvents),
              std::vector<std::string>{"addToCart"});
    EXPECT_EQ(screenViews(), std::vector<std::string>{"screenName=Rebook Session Details"});
    sdk::CallLog::shared().clear();
    confirm(*review);
    EXPECT_EQ(backend->requests("POST", "cart").size(), 1u);
    EXPECT_EQ(calls("Social"), (std::vector<std::string>{"Social.logEvent(Session Booked)",
                                                         "Social.logEvent(Session Rebooked)"}));
    EXPECT_TRUE(screenViews().empty());
    ASSERT_TRUE(waitForPosts(1));
    EXPECT_EQ(hookPosts().back()["attachments"][0]["title"], "Session Booked (Rebook)");
    ASSERT_TRUE(driver->alertController());
    driver->alertController()->tapAction("OK");
    driver->settle();

    navigation->popToRootViewControllerAnimated(false);
    driver->settle();
    backend->on("POST", "book", FakeBackend::json({{"result", "error"}}));
    review = openRebookReview();
    review->reviewInfo->classType->setText("Class Type");
    driver->tap(*review->confirmButton);
    driver->settle();
    ASSERT_TRUE(driver->presentedAlert());
    EXPECT_EQ(driver->presentedAlert()->message, "Please choose a class type for your workout");
    driver->tapAlertAction("OK");
    driver->settle();
    review->reviewInfo->classType->setText("Yoga");
    confirm(*review);
    ASSERT_TRUE(waitForPosts(2));
    EXPECT_EQ(hookPosts().back()["attachments"][0]["title"], "Error Booking (Rebook)");
    EXPECT_EQ(driver->presentedAlert()->title, problemTitle);
}

TEST_F(ConfirmationTest, RebookingChooserCountsOneChoice) {
    auto review = openRebookReview();
    EXPECT_EQ(review->reviewInfo->classType->text(), "Yoga");
    driver->tapText("Edit Class Type");
    driver->advance(0.6);
    EXPECT_TRUE(review->classTypesTable->allowsMultipleSelection());
    EXPECT_EQ(review->reviewInfo->classType->text(), "Class Type");  // nothing chosen yet
    driver->tapText("Boxing");
    driver->advance(0.6);
    EXPECT_EQ(review->cellsSelected, 1);
    EXPECT_EQ(review->reviewInfo->classType->text(), "Boxing");
    EXPECT_EQ(review->question->classType, "Boxing");

    driver->tapText("Edit Class Type");
    driver->advance(0.6);
    EXPECT_EQ(review->reviewInfo->classType->text(), "Boxing");
    driver->tapText("Yoga");  // refused while one is chosen
    EXPECT_EQ(review->cellsSelected, 1);
    EXPECT_TRUE(review->classIsOpen);
    EXPECT_EQ(review->question->classType, "Boxing");
    driver->tapText("Boxing");  // released; the list stays open
    EXPECT_EQ(review->cellsSelected, 0);
    EXPECT_TRUE(review->classIsOpen);
    EXPECT_EQ(review->reviewInfo->classType->text(), "Boxing");
    driver->tapText("Edit Class Type");
    driver->advance(0.6);
    EXPECT_EQ(review->reviewInfo->classType->text(), "Class Type");
    EXPECT_EQ(review->question->classType, "Boxing");
}

// A lost reply, then a read that lags: "Not Confirmed"; the second read a
// few seconds on shows the session: the review says so as the accepted
// reply would ("Enjoy your Workout!"), Confirm is gone, and the team hears
// once (the backend's pick named as the trainer it chose).
TEST_F(ConfirmationTest, ABookingALaterReadShowsIsToldOnTheReviewAndConfirmIsGone) {
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "the backend's pick" : "a listed trainer");
        start({375, 667});
        backend->clearRequests();
        {
            std::lock_guard<std::mutex> lock(hookMutex);
            posts.clear();
        }
        if (pick) {
            auto choice = std::make_shared<Trainer>();
            choice->host_id = "t1";
            choice->firstname = "Trevalyne's Choice";
            trevalyneTrainer().push_back(choice);
        }
        const ordered_json booked = {{"id", "w9"}, {"user_id", pick ? "t4" : "t1"}, {"date", "2015-12-01"},
                                     {"start", "14:00:00"}, {"status", 1},
                                     {"trainer", {{"avatarUrl", ""}, {"thumbnailUrl", ""},
                                                  {"firstname", pick ? "Robin" : "Sam"}}}};
        backend->on("POST", "book", FakeBackend::drop());
        backend->queue("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
        backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array({booked})}}));
        auto review = openReview();
        if (pick) review->reviewHeader->name->setText("Trevalyne's Choice");
        confirm(*review);
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "Not Confirmed");
        driver->tapAlertAction("OK");
        driver->settle();
        EXPECT_FALSE(review->confirmButton->isEnabled());

        foundation::clock().advance(ReadBack::secondReadDelay + 0.5);
        ASSERT_TRUE(pump([&] { return backend->requests("GET", "workouts").size() >= 2; }));
        ASSERT_TRUE(pump([&] {
            auto shown = driver->presentedAlert();
            return shown && shown->title == "Enjoy your Workout!";
        }));
        ASSERT_TRUE(waitForPosts(1));
        EXPECT_EQ(hookPosts().at(0)["attachments"][0]["title"], "Session Booked");
        const auto text = hookPosts().at(0)["attachments"][0]["text"].get<std::string>();
        EXPECT_NE(text.find(pick ? "Trainer - Robin\n" : "Trainer - Alex\n"), std::string::npos) << text;
        EXPECT_EQ(calls("Attribution").size(), 1u);
        // Confirm stays off: nothing books it again.
        EXPECT_FALSE(review->confirmButton->isEnabled());
        driver->tap(*review->confirmButton);
        driver->settle();
        EXPECT_EQ(backend->requests("POST", "cart").size(), 1u);
        driver->tapAlertAction("OK");
        driver->settle();
        EXPECT_EQ(hookPosts().size(), 1u);
        EXPECT_EQ(backend->requests("POST", "book").size(), 1u);
        EXPECT_EQ(ReadBack::pending(), 0u);
    }
}

// A booking whose reply is cut and whose first read back is lost: "Not
// Confirmed" (and, when the account read fails too, its "Try Again" before
// or behind it) is still up when a later read shows the session made, or
// not made. The settlement's alert takes their place: it shows alone, and
// after its OK nothing of the review is left, at every phone size.
TEST_F(ConfirmationTest, TheSettlementsAlertReplacesWhatTheReviewToldWhileItWaited) {
    const ordered_json booked = {{"id", "w9"}, {"user_id", "t1"}, {"date", "2015-12-01"}, {"start", "14:00:00"},
                                 {"status", 1},
                                 {"trainer", {{"avatarUrl", ""}, {"thumbnailUrl", ""}, {"firstname", "Sam"}}}};
    const auto none = FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}});
    for (const auto size : phoneSizes) {
        for (const bool made : {true, false}) {
            for (const bool accountFails : {true, false}) {
                SCOPED_TRACE(sizeName(size) + (made ? " made" : " not made") +
                             (accountFails ? ", account read failed" : ""));
                start(size);
                backend->on("POST", "book", FakeBackend::drop());
                if (accountFails) backend->on("GET", "profile", FakeBackend::drop());
                // The second read's reply comes only once the test has looked.
                backend->queue("GET", "workouts", made ? FakeBackend::drop() : none);
                backend->on("GET", "workouts",
                            (made ? FakeBackend::json({{"result", "success"}, {"data", ordered_json::array({booked})}})
                                  : none)
                                .heldBack());
                auto review = openReview();
                confirm(*review);
                ASSERT_TRUE(pump([&] { return ReadBack::bookingWaits(); }));
                const auto shown = toldInPlaceOfWaiting(accountFails);
                ASSERT_TRUE(shown);
                EXPECT_EQ(shown->title, made ? "Enjoy your Workout!" : "Not Booked");
                // Alone: nothing stands under it to come back.
                EXPECT_EQ(navigation->presentedViewController()->presentedViewController(), nullptr);
                driver->tapAlertAction("OK");
                drain();
                driver->advance(1);
                driver->settle();
                auto left = driver->presentedAlert();
                EXPECT_FALSE(left) << left->title << " " << left->message;
            }
        }
    }
}

}  // namespace
}  // namespace bookingtest
