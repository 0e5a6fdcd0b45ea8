// The workout list: sections and headers, rows and their buttons, photos,
// refresh, and the details screen a tap opens.
#include "WorkoutsFixture.h"
#include "ui/ColorPalette.h"
#include "ui/MyWorkoutsHeader.h"
#include "ui/RefreshControl.h"
#include "workouts/ArchivedWorkoutsCell.h"
#include "workouts/MyWorkouts.h"
#include "workouts/UpcomingWorkoutsCell.h"
#include "workouts/WorkoutDetails.h"

using namespace workoutstest;
using namespace trevalyne;
using ::testing::ElementsAre;

namespace {

class MyWorkoutsTest : public WorkoutsTest {
protected:
    // Shows a fresh list and lays it out once, so cells and headers exist before the tests query
    // them.
    std::shared_ptr<MyWorkouts> showList() {
        auto list = show(std::make_shared<MyWorkouts>());
        driver->layout();
        return list;
    }
    // Note the argument order of forItem: row first, then section. Yields null when no cell exists
    // there or it is not a `Cell`.
    template <class Cell>
    std::shared_ptr<Cell> cellAt(MyWorkouts& list, int section, int row) {
        return std::dynamic_pointer_cast<Cell>(
            list.collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(row, section)));
    }
    // The section's header view sits at item 0 of that section; null when the section shows no
    // header.
    std::shared_ptr<MyWorkoutsHeader> headerAt(MyWorkouts& list, int section) {
        return std::dynamic_pointer_cast<MyWorkoutsHeader>(list.collectionView()->supplementaryViewForElementKind(
            ui::CollectionElementKindSectionHeader, ui::IndexPath::forItem(0, section)));
    }
    // Ids of the shared upcoming list, in the order the list screen shows them.
    std::vector<std::string> upcomingIds() const {
        std::vector<std::string> ids;
        for (const auto& w : upcomingWorkouts()) ids.push_back(w->id);
        return ids;
    }
};

TEST_F(MyWorkoutsTest, SectionsHeadersAndRowsFollowTheLists) {
    load({item("u1", "2024-03-11", "09:00:00"), item("u2", "2024-03-12", "17:30:00"),
          item("u3", "2024-03-13", "08:00:00"), item("p1", "2024-03-09", "10:00:00")});
    EXPECT_EQ(upcomingIds(), (std::vector<std::string>{"u3", "u2", "u1"}));  // reversed after the load
    auto list = showList();
    EXPECT_EQ(list->title(), "My workouts");
    // Section 0 holds the three upcoming workouts, section 1 the single archived one, so the
    // no-history notice stays hidden.
    EXPECT_EQ(list->collectionView()->numberOfSections(), 2);
    EXPECT_EQ(list->collectionView()->numberOfItemsInSection(0), 3);
    EXPECT_EQ(list->collectionView()->numberOfItemsInSection(1), 1);
    EXPECT_TRUE(list->noHistoryLabel->isHidden());

    auto upcoming = headerAt(*list, 0);
    ASSERT_NE(upcoming, nullptr);
    EXPECT_EQ(upcoming->label->text(), "Upcoming Workouts");
    EXPECT_EQ(upcoming->label->textColor(), trevalyneGreen());
    // Headers span the full 375-point width and are 40 points high.
    EXPECT_EQ(upcoming->frame().size, ui::Size(375, 40));
    auto archived = headerAt(*list, 1);
    ASSERT_NE(archived, nullptr);
    EXPECT_EQ(archived->label->text(), "Archived Workouts");
    EXPECT_EQ(archived->label->textColor(), trevalyneRed());

    // The first row shows the latest upcoming workout, on two lines.
    auto first = cellAt<UpcomingWorkoutsCell>(*list, 0, 0);
    ASSERT_NE(first, nullptr);
    // u3, the latest, comes first; date and time sit on two lines, with the narrow no-break space
    // (U+202F) before AM that the en_US time format uses.
    EXPECT_EQ(first->workoutTime->text(), "Wednesday, March 13, 2024\nTime: 8:00\u202fAM");
    EXPECT_EQ(first->frame().size, ui::Size(375, 110));
    EXPECT_EQ(first->cancelButton->currentTitle(), "Cancel");
    EXPECT_EQ(first->cancelButton->currentTitleColor(), trevalyneRed());
    gallery("my-workouts-one-upcoming");
}

TEST_F(MyWorkoutsTest, EmptySectionsHaveNoHeaderAndTheNoticeShowsOnlyWhileBothListsAreEmpty) {
    // Nothing is loaded, so both lists are empty and the notice shows.
    auto list = showList();
    EXPECT_FALSE(list->noHistoryLabel->isHidden());
    EXPECT_EQ(list->noHistoryLabel->text(), "No Workout History");
    EXPECT_EQ(list->noHistoryLabel->textColor(), trevalyneRed());
    // An empty section gets a zero-size header, which is how it ends up with none.
    auto size = list->collectionViewLayoutReferenceSizeForHeaderInSection(list->collectionView(), nullptr, 0);
    EXPECT_EQ(size, ui::Size(0, 0));

    // A refresh that brings rows hides the notice.
    backend->queue("GET", "workouts",
                   FakeBackend::json({{"result", "success"}, {"data", {item("p1", "2024-03-01", "10:00:00")}}}));
    // Dragging 250 points down past the top starts the refresh control.
    list->collectionView()->userScroll({0, -250});
    EXPECT_TRUE(list->refreshControl->isRefreshing());
    ASSERT_TRUE(pump([&] { return !list->refreshControl->isRefreshing(); }));
    driver->layout();
    EXPECT_TRUE(list->noHistoryLabel->isHidden());
    // The refresh brought only p1: section 0 stays empty with a zero header, while section 1 now
    // has a 375 by 40 header.
    EXPECT_EQ(list->collectionView()->numberOfItemsInSection(0), 0);
    EXPECT_EQ(list->collectionView()->numberOfItemsInSection(1), 1);
    EXPECT_EQ(list->collectionViewLayoutReferenceSizeForHeaderInSection(list->collectionView(), nullptr, 0),
              ui::Size(0, 0));
    EXPECT_EQ(list->collectionViewLayoutReferenceSizeForHeaderInSection(list->collectionView(), nullptr, 1),
              ui::Size(375, 40));
    // Exactly one read was made, and it carried the user's access token "tok".
    ASSERT_EQ(backend->requests("GET", "workouts").size(), 1u);
    EXPECT_EQ(backend->requests("GET", "workouts")[0].value("access_token"), std::optional<std::string>("tok"));
}

// Lists left empty by a read that failed are no history: the screen says
// the workouts could not be read and the pull reads them again.
TEST_F(MyWorkoutsTest, AFailedReadSaysSoAndOffersThePullNotNoHistory) {
    // A dropped connection and a 503 HTML page are both failed reads.
    for (auto failure : {FakeBackend::drop(), FakeBackend::raw("<html>busy</html>", "text/html", 503)}) {
        start({320, 480});
        // The read runs through Workouts::getWorkouts before the list exists, so the list opens
        // with the failure already recorded.
        backend->queue("GET", "workouts", failure);
        bool done = false;
        Workouts::getWorkouts("tok", [&](const auto&, const auto&) { done = true; });
        ASSERT_TRUE(pump([&] { return done; }));
        auto list = showList();
        EXPECT_TRUE(list->noHistoryLabel->isHidden());
        EXPECT_FALSE(list->readFailedLabel->isHidden());
        EXPECT_TRUE(driver->showsText(MyWorkouts::readFailedText));
        EXPECT_FALSE(driver->showsText("No Workout History"));
        gallery("my-workouts-read-failed");

        // A pull that now succeeds hides the failure notice, and since it brought a row, no notice
        // remains.
        backend->queue("GET", "workouts",
                       FakeBackend::json({{"result", "success"}, {"data", {item("p1", "2024-03-01", "10:00:00")}}}));
        list->collectionView()->userScroll({0, -250});
        ASSERT_TRUE(list->refreshControl->isRefreshing());
        ASSERT_TRUE(pump([&] { return !list->refreshControl->isRefreshing(); }));
        driver->layout();
        EXPECT_TRUE(list->readFailedLabel->isHidden());
        EXPECT_TRUE(list->noHistoryLabel->isHidden());
        EXPECT_EQ(list->collectionView()->numberOfItemsInSection(1), 1);
    }
}

TEST_F(MyWorkoutsTest, RowTimesFollowTheDeviceLocale) {
    struct Case {
        const char* locale;
        const char* expected;
        const char* brief;  // the names abbreviated, for a row too narrow
    };
    const Case cases[] = {
        {"en_US", "Tuesday, March 12, 2024\nTime: 5:30\u202fPM", "Tue, Mar 12, 2024\nTime: 5:30\u202fPM"},
        {"de_DE", "Dienstag, 12. M\u00e4rz 2024 um 17:30", "Di., 12. M\u00e4rz 2024, 17:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // Sets the current locale before each case formats its dates.
        foundation::Locale::setCurrent(c.locale);
        Workouts w;
        w.date = "2024-03-12";
        w.start = "17:30:00";
        EXPECT_EQ(MyWorkouts::rowTimeText(w), c.expected);
        // rowTimeForms gives the full form first and then the brief one, for rows too narrow for
        // the full names.
        EXPECT_EQ(MyWorkouts::rowTimeForms(w), (std::vector<std::string>{c.expected, c.brief}));
    }
    // A date not in YYYY-MM-DD form and a time without seconds cannot be read, so "12/03/2024"
    // with "17:30" yields an empty row time.
    Workouts broken;
    broken.date = "12/03/2024";
    broken.start = "17:30";
    EXPECT_EQ(MyWorkouts::rowTimeText(broken), "");
}

TEST_F(MyWorkoutsTest, RowButtonsCarryPositionSessionAndTime) {
    load({item("u1", "2024-03-11", "09:00:00"), item("u2", "2024-03-12", "09:00:00"),
          item("u3", "2024-03-13", "09:00:00"), item("p1", "2024-03-09", "10:00:00"),
          item("p2", "2024-03-08", "10:00:00")});
    auto list = showList();
    auto third = cellAt<UpcomingWorkoutsCell>(*list, 0, 2);
    ASSERT_NE(third, nullptr);
    // The cancel button carries its row index and the id of the workout in that row; after the
    // reversal, row 2 holds u1.
    EXPECT_EQ(third->cancelButton->arrayPosition, 2);
    EXPECT_EQ(third->cancelButton->sessionId, std::optional<std::string>(upcomingWorkouts()[2]->id));
    // It also carries the time text its row shows.
    EXPECT_EQ(third->cancelButton->workoutTime, std::optional<std::string>(third->workoutTime->text()));
    auto archived = cellAt<ArchivedWorkoutsCell>(*list, 1, 1);
    ASSERT_NE(archived, nullptr);
    // Archived rows keep the load order, so row 1 is p2; the rebook button carries no time.
    EXPECT_EQ(archived->rebookButton->arrayPosition, 1);
    EXPECT_EQ(archived->rebookButton->sessionId, std::optional<std::string>("p2"));
    EXPECT_EQ(archived->rebookButton->workoutTime, std::nullopt);
    EXPECT_EQ(archived->rebookButton->currentTitle(), "Rebook");
    EXPECT_EQ(archived->rebookButton->currentTitleColor(), trevalyneGreen());
}

TEST_F(MyWorkoutsTest, RowLayoutAtEachWidth) {
    for (ui::Size size : {ui::Size{320, 568}, ui::Size{375, 667}}) {
        SCOPED_TRACE(size.width);
        start(size);
        load({item("u1", "2024-03-11", "09:00:00")});
        auto list = showList();
        auto cell = cellAt<UpcomingWorkoutsCell>(*list, 0, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->frame().size, ui::Size(size.width, 110));
        // Ends 10 points in from the row's right edge.
        EXPECT_EQ(cell->workoutTime->frame().width(), size.width - 123);
        EXPECT_EQ(cell->workoutTime->frame().x(), 113);
        // A 1-point separator runs along the row's bottom, at y 109 of a 110-point row.
        EXPECT_EQ(cell->line->frame(), ui::Rect(0, 109, size.width, 1));
        // The 75-point photo is centred vertically: (110 - 75) / 2 = 17.5.
        EXPECT_EQ(cell->trainerPhoto->frame(), ui::Rect(20, 17.5, 75, 75));
        // The button's bottom meets the row's: 75 + 35 = 110.
        EXPECT_EQ(cell->cancelButton->frame(), ui::Rect(size.width - 79.5, 75, 80, 35));
        // The list starts below the translucent bar.
        EXPECT_EQ(list->collectionView()->contentInset().top, 64);
        EXPECT_EQ(list->collectionView()->contentOffset().y, -64);
        // The first cell starts at 64 (the inset) plus the 40-point section header.
        EXPECT_EQ(frameOf(*cell).y(), 64 + 40);
    }
}

// A trainer's photo address or name that comes null, missing or of another
// kind costs only itself: every workout is listed and can be cancelled,
// with the placeholder photo where no address came.
TEST_F(MyWorkoutsTest, ATrainersNullFieldCostsOnlyThatField) {
    struct Case {
        const char* name;
        std::function<void(ordered_json& trainer)> spoil;
    };
    const Case cases[] = {
        {"null avatarUrl", [](ordered_json& t) { t["avatarUrl"] = nullptr; }},
        {"null thumbnailUrl", [](ordered_json& t) { t["thumbnailUrl"] = nullptr; }},
        {"both photos null", [](ordered_json& t) { t["avatarUrl"] = t["thumbnailUrl"] = nullptr; }},
        {"missing avatarUrl", [](ordered_json& t) { t.erase("avatarUrl"); }},
        {"number first name", [](ordered_json& t) { t["firstname"] = 7; }},
        {"null trainer", [](ordered_json& t) { t = nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        // Only u2's trainer is spoiled; u1 and p1 stay intact, which shows the damage stays with
        // that one workout.
        auto spoiled = item("u2", "2024-03-12", "17:30:00");
        c.spoil(spoiled["trainer"]);
        load({item("u1", "2024-03-11", "09:00:00"), spoiled, item("p1", "2024-03-09", "10:00:00")});
        // The spoiled workout is still listed, and in date order.
        EXPECT_EQ(upcomingIds(), (std::vector<std::string>{"u2", "u1"}));
        auto list = showList();
        EXPECT_EQ(list->collectionView()->numberOfItemsInSection(0), 2);
        EXPECT_EQ(list->collectionView()->numberOfItemsInSection(1), 1);
        EXPECT_TRUE(list->noHistoryLabel->isHidden());
        auto row = cellAt<UpcomingWorkoutsCell>(*list, 0, 0);
        ASSERT_NE(row, nullptr);
        // The row with the spoiled trainer can still be cancelled.
        EXPECT_TRUE(row->cancelButton->isEnabled());
        // Without an address the row keeps the placeholder photo.
        if (!spoiled["trainer"].is_object() || !spoiled["trainer"].value("avatarUrl", ordered_json()).is_string()) {
            // Wait for the thumbnail to be set (here, the placeholder) before looking at the row's
            // image.
            ASSERT_TRUE(pump([&] { return upcomingWorkouts()[0]->trainerThumbnailImage != nullptr; }));
            driver->layout();
            ASSERT_NE(row->trainerPhoto->image(), nullptr);
            EXPECT_EQ(row->trainerPhoto->image()->assetName(), "trevalyne_trainerPhoto");
        }
    }
}

TEST_F(MyWorkoutsTest, PhotoShowsThePlaceholderThenTheTrainerAndNeverAnotherRowsFace) {
    // Slow photos for the first rows, quick ones for the rows that reuse them.
    std::vector<ordered_json> items;
    for (int i = 0; i < 10; ++i) {
        auto w = item("w" + std::to_string(i), "2024-03-" + std::to_string(11 + i), "09:00:00");
        // Both photo addresses point to the same path, photoN, so each workout's avatar and
        // thumbnail come from one queued reply list.
        w["trainer"]["avatarUrl"] = backend->baseURL() + "photo" + std::to_string(i);
        w["trainer"]["thumbnailUrl"] = backend->baseURL() + "photo" + std::to_string(i);
        items.push_back(w);
    }
    load(items);
    // Rows 0.. show workouts w9.. (reversed); the first screenful's photos are
    // held until their cells show other rows.
    for (int i = 0; i < 10; ++i) {
        const auto photo = FakeBackend::raw(png, "image/png");
        // Eight queued replies per address, so repeated requests for the same photo each get one.
        for (int k = 0; k < 8; ++k)
            backend->queue("GET", "photo" + std::to_string(i), i >= 5 ? photo.heldBack() : photo);
    }
    auto list = showList();
    auto firstCell = cellAt<UpcomingWorkoutsCell>(*list, 0, 0);
    ASSERT_NE(firstCell, nullptr);
    // While its photo is held back, the first row shows the placeholder.
    ASSERT_NE(firstCell->trainerPhoto->image(), nullptr);
    EXPECT_EQ(firstCell->trainerPhoto->image()->assetName(), "trevalyne_trainerPhoto");

    // Scroll to the end: the first rows' cells come back for the last rows.
    auto* collection = list->collectionView();
    // Jumping straight to the end makes the collection reuse the first rows' cells for the last
    // rows while their slow photos are still pending.
    collection->setContentOffset({0, collection->maximumContentOffset().y});
    driver->layout();
    // True once every upcoming workout has both its avatar and its thumbnail.
    auto workoutsDone = [&] {
        for (const auto& w : upcomingWorkouts())
            if (!w->trainerImage || !w->trainerThumbnailImage) return false;
        return true;
    };
    // The slow photos land now, each held one as soon as it is asked for.
    ASSERT_TRUE(pump([&] {
        backend->releaseHeld();
        return workoutsDone();
    }));
    // Let the last completions run (one request per photo address).
    ASSERT_TRUE(pump([&] { return backend->requests().size() >= upcomingWorkouts().size(); }));
    drain();
    for (const auto& cell : collection->visibleCells()) {
        auto row = std::dynamic_pointer_cast<UpcomingWorkoutsCell>(cell);
        ASSERT_NE(row, nullptr);
        auto path = collection->indexPathForCell(row.get());
        ASSERT_TRUE(path);
        const auto& shown = upcomingWorkouts()[static_cast<std::size_t>(path->row)];
        // Each visible cell must show the thumbnail of the workout at its own index; a late reply
        // applied to a reused cell would show another row's face.
        EXPECT_EQ(row->trainerPhoto->image(), shown->trainerThumbnailImage) << shown->id;
    }
}

// On a slow network each photo is asked for once: rows redrawn and lists
// reloaded while it is on its way wait for the same reply, and every row
// shows it when it lands; once in, a reload does not ask for it again.
TEST_F(MyWorkoutsTest, APhotoOnItsWayIsAskedForOnceWhateverRedrawsAndReloadsCome) {
    std::vector<ordered_json> items;
    for (const char* id : {"u1", "u2", "u3"}) {
        // The date comes from the id's digit: "u1" gives "2024-03-11".
        auto w = item(id, std::string("2024-03-1") + id[1], "09:00:00");
        // All three workouts share one trainer's photo addresses (one path contains a space), so
        // one request each should serve every row.
        w["trainer"]["avatarUrl"] = backend->origin() + "/photos/sam face.png";
        w["trainer"]["thumbnailUrl"] = backend->origin() + "/photos/sam-t.png";
        items.push_back(w);
    }
    items.push_back(item("p1", "2024-03-09", "10:00:00"));
    // Both shared photos are held back, so they stay on their way through the redraws that follow.
    backend->servePhoto("/photos/sam face.png", FakeBackend::raw(png, "image/png").heldBack());
    backend->servePhoto("/photos/sam-t.png", FakeBackend::raw(png, "image/png").heldBack());
    backend->servePhoto("/photos/p1.png", png);
    backend->servePhoto("/photos/p1-t.png", png);
    load(items);
    // The pull returns the same workouts, so the trainer's photo addresses stay the same across
    // reloads.
    const ordered_json reply = {{"result", "success"}, {"data", items}};
    auto list = showList();
    auto* collection = list->collectionView();
    auto photoRequests = [&](const std::string& path) { return backend->requests("GET", path).size(); };
    // Three reloads of the collection, then a pull that replaces the lists while the photos are
    // still on their way.
    auto redraw = [&] {
        for (int i = 0; i < 3; ++i) {
            collection->reloadData();
            driver->layout();
        }
        // A pull: new workouts for the same trainer.
        backend->queue("GET", "workouts", FakeBackend::json(reply));
        collection->userScroll({0, -250});
        ASSERT_TRUE(pump([&] { return !list->refreshControl->isRefreshing(); }));
        driver->settle();
        driver->layout();
    };
    // Wait until each shared photo has been asked for at least once before redrawing.
    ASSERT_TRUE(pump([&] { return photoRequests("/photos/sam face.png") >= 1 && photoRequests("/photos/sam-t.png") >= 1; }));
    redraw();
    redraw();
    ASSERT_EQ(upcomingWorkouts().size(), 3u);
    ASSERT_TRUE(backend->releaseHeld("GET", "/photos/sam face.png"));
    auto rowsShowTheirPhoto = [&] {
        for (const auto& w : upcomingWorkouts())
            if (!w->trainerThumbnailImage || !w->trainerImage) return false;
        for (int row = 0; row < 3; ++row) {
            auto cell = cellAt<UpcomingWorkoutsCell>(*list, 0, row);
            auto image = cell ? cell->trainerPhoto->image() : nullptr;
            // An image still named after the placeholder means the trainer's photo has not reached
            // that row.
            if (!image || image->assetName() == "trevalyne_trainerPhoto") return false;
        }
        return true;
    };
    ASSERT_TRUE(pump([&] {
        driver->layout();
        return rowsShowTheirPhoto();
    }));
    // Two redraws and a pull while the photos were on their way still made only one request per
    // address.
    EXPECT_EQ(photoRequests("/photos/sam face.png"), 1u);
    EXPECT_EQ(photoRequests("/photos/sam-t.png"), 1u);
    // Each thumbnail has an empty asset name, unlike the placeholder's "trevalyne_trainerPhoto".
    for (const auto& w : upcomingWorkouts()) EXPECT_EQ(w->trainerThumbnailImage->assetName(), "") << w->id;

    // In already: a reload shows it without asking again.
    redraw();
    ASSERT_TRUE(pump([&] {
        driver->layout();
        return rowsShowTheirPhoto();
    }));
    EXPECT_EQ(photoRequests("/photos/sam face.png"), 1u);
    EXPECT_EQ(photoRequests("/photos/sam-t.png"), 1u);
}

TEST_F(MyWorkoutsTest, FailedOrDroppedRefreshPutsTheRowsBackAndSaysSo) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        const char* message;
    };
    // A reply that came but cannot be read is told as such, not as a lost connection.
    const Case cases[] = {
        {"html", FakeBackend::raw("<html>down</html>"), "Something went wrong. Please try again"},
        {"dropped", FakeBackend::drop(), "We could not reach Trevalyne. Please check your connection and try again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        load({item("u1", "2024-03-11", "09:00:00"), item("p1", "2024-03-09", "10:00:00")});
        auto list = showList();
        // The queued reply answers the pull that follows.
        backend->queue("GET", "workouts", c.reply);
        list->collectionView()->userScroll({0, -250});
        ASSERT_TRUE(list->refreshControl->isRefreshing());
        ASSERT_TRUE(pump([&] { return !list->refreshControl->isRefreshing(); }));
        driver->settle();
        // After the failed pull, the rows from before it are back: u1 upcoming and p1 archived.
        EXPECT_EQ(upcomingIds(), (std::vector<std::string>{"u1"}));
        EXPECT_EQ(pastWorkouts().size(), 1u);
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "Error");
        EXPECT_EQ(alert->message, c.message);
        // Dismissing the alert before layout checks that the row and the hidden notice survive it.
        driver->tapAlertAction("OK");
        driver->settle();
        driver->layout();
        EXPECT_EQ(list->collectionView()->numberOfItemsInSection(0), 1);
        EXPECT_TRUE(list->noHistoryLabel->isHidden());
    }
}

TEST_F(MyWorkoutsTest, ARefreshAnsweredAfterLogOutShowsNothingOfThatAccount) {
    load({item("u1", "2024-03-11", "09:00:00"), item("p1", "2024-03-09", "10:00:00")});
    auto list = showList();
    // The refresh's reply is held back, so it can land after the logout.
    backend->queue("GET", "workouts",
                   FakeBackend::json({{"result", "success"},
                                      {"data", {item("u1", "2024-03-11", "09:00:00"), item("p1", "2024-03-09", "10:00:00")}}})
                       .heldBack());
    list->collectionView()->userScroll({0, -250});
    ASSERT_TRUE(list->refreshControl->isRefreshing());
    ASSERT_TRUE(requested("GET", "workouts"));
    // Log out while that reply is still pending.
    list->sideMenu.logout();
    driver->settle();
    // The next account has no workouts; the old session's reply lands now.
    user()->accessToken = "tok-new";
    ASSERT_TRUE(backend->releaseHeld("GET", "workouts"));
    ASSERT_TRUE(pump([&] { return !list->refreshControl->isRefreshing(); }));
    driver->settle();
    // The old session's reply stores nothing and raises no alert.
    EXPECT_TRUE(upcomingWorkouts().empty());
    EXPECT_TRUE(pastWorkouts().empty());
    EXPECT_FALSE(driver->presentedAlert());
    auto next = showList();
    EXPECT_EQ(next->collectionView()->numberOfItemsInSection(0), 0);
    // A list opened now shows the empty state of the new account.
    EXPECT_FALSE(next->noHistoryLabel->isHidden());
}

TEST_F(MyWorkoutsTest, APullOverlappingAnotherReloadShowsEachWorkoutOnce) {
    const std::vector<ordered_json> items = {item("u1", "2024-03-11", "09:00:00"), item("u2", "2024-03-12", "09:00:00"),
                                             item("p1", "2024-03-09", "10:00:00")};
    load(items);
    auto list = showList();
    // Another screen's reload (a booking's) empties the lists and answers late.
    backend->queue("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", items}}).heldBack());
    upcomingWorkouts().clear();
    pastWorkouts().clear();
    bool otherDone = false;
    Workouts::getWorkouts("tok", [&](const auto&, const auto&) { otherDone = true; });
    ASSERT_TRUE(requested("GET", "workouts"));
    // The pull's reply is answered at once, so the pull finishes while the other reload is still
    // pending.
    backend->queue("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", items}}));
    list->collectionView()->userScroll({0, -250});
    ASSERT_TRUE(pump([&] { return !list->refreshControl->isRefreshing(); }));
    // Only then does the other reload's reply land.
    ASSERT_TRUE(backend->releaseHeld("GET", "workouts"));
    ASSERT_TRUE(pump([&] { return otherDone; }));
    driver->settle();
    driver->layout();
    // Both replies carried the same three workouts, yet each is listed once: two upcoming and one
    // archived.
    EXPECT_EQ(upcomingIds(), (std::vector<std::string>{"u2", "u1"}));
    EXPECT_EQ(pastWorkouts().size(), 1u);
    EXPECT_EQ(list->collectionView()->numberOfItemsInSection(0), 2);
    EXPECT_EQ(list->collectionView()->numberOfItemsInSection(1), 1);
    EXPECT_FALSE(driver->presentedAlert());
}

TEST_F(MyWorkoutsTest, AListOpenedWhileABookingsReloadRunsShowsTheRefill) {
    load({item("u1", "2024-03-11", "09:00:00"), item("p1", "2024-03-09", "10:00:00")});
    // The booking's reload: lists emptied at once, the reply slow.
    backend->queue("GET", "workouts",
                   FakeBackend::json({{"result", "success"},
                                      {"data", {item("u1", "2024-03-11", "09:00:00"), item("u2", "2024-03-12", "09:00:00"),
                                                item("p1", "2024-03-09", "10:00:00")}}})
                       .heldBack());
    // The lists are emptied and a read is started, with its reply held back, before the list
    // opens.
    upcomingWorkouts().clear();
    pastWorkouts().clear();
    Workouts::getWorkouts("tok", [](const auto&, const auto&) {});
    auto list = showList();
    // While that read runs, the empty lists must not show the no-history notice.
    EXPECT_TRUE(list->noHistoryLabel->isHidden());
    ASSERT_TRUE(backend->releaseHeld("GET", "workouts"));
    // Lay out on each pump until the refill's two upcoming rows show.
    ASSERT_TRUE(pump([&] {
        driver->layout();
        return list->collectionView()->numberOfItemsInSection(0) == 2;
    }));
    EXPECT_EQ(list->collectionView()->numberOfItemsInSection(1), 1);
    EXPECT_TRUE(list->noHistoryLabel->isHidden());
    // Opening the list started no read of its own; the booking's is the only one.
    EXPECT_EQ(backend->requests("GET", "workouts").size(), 1u);
}

TEST_F(MyWorkoutsTest, DetailsShowTheRowsThatApply) {
    struct Case {
        const char* name;
        bool upcoming;
        const char* comments;
        double rating;
        const char* ratingComments;
        bool additionalShown, ratingShown, commentsShown;
        const char* ratingText;
    };
    // A whole rating shows with one decimal (5 as "5.0"), and an archived workout's session
    // comment ("ignored") never shows.
    const Case cases[] = {
        {"upcoming with comments", true, "Bring mats", 0, "", true, false, false, ""},
        {"upcoming without comments", true, "", 0, "", false, false, false, ""},
        {"archived rated with comment", false, "ignored", 4.5, "Great", false, true, true, "4.5"},
        {"archived whole rating, no comment", false, "", 5, "", false, true, false, "5.0"},
        {"archived unrated with comment", false, "", 0, "Late", false, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        auto w = item("w1", c.upcoming ? "2024-03-12" : "2024-03-01", "09:00:00", "Sam");
        w["session_comments"] = c.comments;
        w["rating"] = c.rating;
        w["rating_comments"] = c.ratingComments;
        load({w});
        auto list = showList();
        // Upcoming workouts open from section 0, archived ones from section 1.
        list->collectionView()->userTapItem(ui::IndexPath::forItem(0, c.upcoming ? 0 : 1));
        driver->settle();
        auto details = std::dynamic_pointer_cast<WorkoutDetails>(navigation->viewControllers().back());
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->name->text(), "Sam");
        EXPECT_EQ(details->date->text(), c.upcoming ? "Tuesday, March 12, 2024 at 9:00\u202fAM"
                                                    : "Friday, March 1, 2024 at 9:00\u202fAM");
        // Rows that do not apply are faded out (alpha 0) rather than removed.
        EXPECT_EQ(details->additionalCommentsLabel->alpha(), c.additionalShown ? 1 : 0);
        EXPECT_EQ(details->additionalComments->alpha(), c.additionalShown ? 1 : 0);
        EXPECT_EQ(details->ratingLabel->alpha(), c.ratingShown ? 1 : 0);
        EXPECT_EQ(details->rating->alpha(), c.ratingShown ? 1 : 0);
        EXPECT_EQ(details->commentsLabel->alpha(), c.commentsShown ? 1 : 0);
        EXPECT_EQ(details->comments->alpha(), c.commentsShown ? 1 : 0);
        EXPECT_EQ(details->rating->text(), c.ratingText);
        if (c.additionalShown) {
            EXPECT_EQ(details->additionalComments->text(), c.comments);
        }
        // The back arrow returns to the list.
        EXPECT_EQ(navigation->navigationBar()->backButton(), nullptr);
        ASSERT_NE(navigation->navigationBar()->leftView(), nullptr);
        driver->tap(*navigation->navigationBar()->leftView());
        driver->settle();
        EXPECT_EQ(navigation->topViewController(), list.get());
    }
}

TEST_F(MyWorkoutsTest, DetailsLayoutAtEachWidth) {
    struct Case {
        ui::Size size;
        double photo, header, text, caption, value, address;
    };
    const Case cases[] = {
        {{320, 568}, 100, 16, 14, 80, 280, 180},
        {{375, 667}, 110, 18, 16, 93.75, 335, 207.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.width);
        start(c.size);
        auto details = std::make_shared<WorkoutDetails>();
        details->name->setText("Sam");
        details->location->setText("12 Pier St");
        show(details);
        driver->layout();
        // The photo is centred horizontally at y 80: at 320 points a 100-point photo sits at x
        // 110.
        EXPECT_EQ(details->photo->frame(), ui::Rect((c.size.width - c.photo) / 2, 80, c.photo, c.photo));
        // A corner radius of half the side makes the photo a circle.
        EXPECT_EQ(details->photo->layer().cornerRadius, c.photo / 2);
        EXPECT_EQ(details->name->font()->pointSize(), c.header);
        // Centred under the photo, with the rows' side margins.
        EXPECT_EQ(details->name->frame().x(), 20);
        EXPECT_EQ(details->name->frame().width(), c.size.width - 40);
        EXPECT_EQ(details->classType->font()->pointSize(), c.text);
        // The caption column is a quarter of the width (320 / 4 = 80, 375 / 4 = 93.75),
        // "Additional Comments" takes two of them, and values are the width less 40.
        EXPECT_EQ(details->classTypeLabel->frame().width(), c.caption);
        EXPECT_EQ(details->additionalCommentsLabel->frame().width(), c.caption * 2);
        EXPECT_EQ(details->classType->frame().width(), c.value);
        EXPECT_EQ(details->location->frame().width(), c.address);
        // "Additional Comments" starts where "Rating" does.
        EXPECT_EQ(details->additionalCommentsLabel->frame().y(), details->ratingLabel->frame().y());
        EXPECT_EQ(details->title(), "Session Details");
    }
}

// A 500-character comment, the session's or the rating's, is read whole:
// the details scroll to it, on the shortest phone too, and say so as they
// appear.
TEST_F(MyWorkoutsTest, DetailsScrollToTheWholeOfALongComment) {
    std::string comment;
    while (comment.size() < 500) comment += "Please bring resistance bands and a mat for stretching. ";
    comment.resize(500);
    for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
        for (bool upcoming : {true, false}) {
            SCOPED_TRACE(screentest::sizeName(size) + (upcoming ? " upcoming" : " archived"));
            start(size);
            auto w = item("w1", upcoming ? "2024-03-12" : "2024-03-01", "09:00:00", "Sam");
            w[upcoming ? "session_comments" : "rating_comments"] = comment;
            w["rating"] = upcoming ? 0 : 4;
            load({w});
            auto list = showList();
            list->collectionView()->userTapItem(ui::IndexPath::forItem(0, upcoming ? 0 : 1));
            driver->settle();
            auto details = std::dynamic_pointer_cast<WorkoutDetails>(navigation->viewControllers().back());
            ASSERT_NE(details, nullptr);
            const ui::Label& shown = upcoming ? *details->additionalComments : *details->comments;
            EXPECT_EQ(shown.text(), comment);
            ui::ScrollView* scroll = nullptr;
            // Takes the last scroll view found inside the details screen; text views are not
            // skipped here.
            for (auto* v : driver->findViews<ui::ScrollView>())
                if (v->isDescendantOf(details->view().get())) scroll = v;
            ASSERT_TRUE(scroll);
            // The scroll indicators flash once as the details appear, telling the reader there is
            // more.
            EXPECT_EQ(scroll->flashScrollIndicatorsCount(), 1);
            scroll->userScroll(scroll->maximumContentOffset());
            driver->layout();
            const ui::Rect area = scroll->convertRect(scroll->bounds(), nullptr);
            const ui::Rect text = shown.convertRect(shown.bounds(), nullptr);
            EXPECT_GT(text.height(), 100);  // many lines, none cut
            EXPECT_GE(text.minY(), area.minY());
            EXPECT_LE(text.maxY(), area.maxY());
            // The comment's bottom must also be on screen, within the phone's height.
            EXPECT_LE(text.maxY(), size.height);
            EXPECT_TRUE(driver->showsText(comment));
        }
    }
}

TEST_F(MyWorkoutsTest, Pictures) {
    for (ui::Size size : phoneSizes) {
        start(size);
        auto upcoming = item("u1", "2024-03-12", "09:00:00", "Sam");
        upcoming["session_comments"] = "Please bring two mats and a towel.";
        auto past = item("p1", "2024-03-01", "18:00:00", "Alex");
        past["rating"] = 4;
        past["rating_comments"] = "Tough but fun.";
        load({upcoming, item("u2", "2024-03-14", "07:30:00", "Rui"), past});
        auto list = showList();
        // The rows' photo downloads (the server has none: the placeholder)
        // end before a row is opened, which shows the photo its row has.
        ASSERT_TRUE(pump([] {
            return upcomingWorkouts()[0]->trainerThumbnailImage && pastWorkouts()[0]->trainerThumbnailImage;
        }));
        gallery("my-workouts");
        // Opens each section's first row, takes its picture, then pops without animation to return
        // to the list.
        for (int section : {0, 1}) {
            list->collectionView()->userTapItem(ui::IndexPath::forItem(0, section));
            driver->settle();
            gallery(section == 0 ? "workout-details-upcoming" : "workout-details-archived");
            navigation->popViewControllerAnimated(false);
            driver->settle();
        }
    }
}

// The longest dates (a Wednesday in September, a two-digit day) and
// 100-character names read whole or visibly shortened at every size: every
// date keeps its day and year, and the pictures' check finds no text cut at
// an edge.
TEST_F(MyWorkoutsTest, TheLongestDatesAndNamesFitAtEverySize) {
    const std::string name = testsupport::longestName();
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(screentest::sizeName(size));
        start(size);
        // A Wednesday in September with a two-digit day, for both an upcoming and an archived
        // workout.
        std::vector<ordered_json> items = {item("u1", "2024-09-25", "10:30:00", name),
                                           item("p1", "2021-09-29", "22:30:00", name)};
        // The longest name also fills location, type and size, so every details row is tested at
        // its longest.
        for (auto& w : items) {
            w["session_location"] = name;
            w["session_type"] = name;
            w["session_size"] = name;
        }
        // An archived workout with a rating also shows the rating row on its details.
        items[1]["rating"] = 4.5;
        load(items);
        auto list = showList();
        for (int section : {0, 1}) {
            auto cell = std::dynamic_pointer_cast<WorkoutCell>(
                list->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, section)));
            ASSERT_NE(cell, nullptr);
            const std::string& text = cell->workoutTime->text();
            // Each row keeps "Sep", its day and year, and "10:30"; the archived 22:30 shows as
            // 10:30 PM in 12-hour form.
            for (const char* part : {"Sep", section == 0 ? "25, 2024" : "29, 2021", "10:30"})
                EXPECT_NE(text.find(part), std::string::npos) << text << " lacks " << part;
        }
        gallery("my-workouts-longest");
        for (int section : {0, 1}) {
            list->collectionView()->userTapItem(ui::IndexPath::forItem(0, section));
            driver->settle();
            gallery(section == 0 ? "workout-details-longest-upcoming" : "workout-details-longest-archived");
            navigation->popViewControllerAnimated(false);
            driver->settle();
        }
    }
}

}  // namespace
