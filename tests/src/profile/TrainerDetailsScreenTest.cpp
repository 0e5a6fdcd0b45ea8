/*
 * Tests TrainerDetailsScreen, a collection of four text rows in section 0 and reviews in section
 * 1, with "Start Booking" along the bottom. Each test pushes a profile built by profileOf and
 * waits for its GET reviews request, whose reply comes from the fake backend. The tests cover
 * measured row heights, reviews that arrive late, fail, hold bad fields or are overtaken, and
 * reloading on each appearance. They also cover photos that land after opening and the booking
 * review filled from the search state. beforeWindow gives every screen an empty reply by default;
 * tests that need reviews install their own reply before showing the screen.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "ProfileFixture.h"
#include "backend/Reviews.h"
#include "backend/Search.h"
#include "backend/User.h"
#include "booking/ReviewDetails.h"
#include "profile/TrainerDetailsCell.h"
#include "profile/TrainerReviewsCell.h"
#include "profile/TrainerReviewsHeader.h"
#include "sdk/CallLog.h"
#include "ui/CollectionView.h"
#include "support/DrawnLines.h"
#include "ui/Image.h"

using namespace trevalyne;
using ::testing::ElementsAre;

namespace profiletest {
namespace {

class TrainerDetailsScreenTest : public ProfileTest {
protected:
    // Runs before the window exists, so even a test that sets no reply gets an answer to the
    // screen's first reviews request.
    void beforeWindow() override { backend->on("GET", "reviews", FakeBackend::json(reviewsReply(ordered_json::array()))); }

    // Reads the height from the layout's frame for the index path; the item must exist there.
    double rowHeight(TrainerDetailsScreen& screen, int section, int item) {
        return screen.collectionView()->frameForItemAtIndexPath(ui::IndexPath::forItem(item, section))->height();
    }
    // Pushes the profile and lets its reviews load.
    std::shared_ptr<TrainerDetailsScreen> open(const std::shared_ptr<Trainer>& t) {
        // Forgets earlier requests, so waitForRequests(1) waits for this profile's own reviews
        // request.
        backend->clearRequests();
        auto screen = show(profileOf(t));
        EXPECT_TRUE(backend->waitForRequests(1));
        drain();
        return screen;
    }
};

TEST_F(TrainerDetailsScreenTest, SpecialtiesRowByTrainer) {
    struct Case {
        const char* name;
        const char* specialities;
        const char* searched;
        const char* shown;
        double height;
    };
    // A trainer whose list is just "Any" shows the searched class types instead, split one per
    // line. "Any" among other types keeps the trainer's own list. classTypes holds the same text
    // the row shows.
    const Case cases[] = {
        {"Ana", "Yoga,Boxing,Pilates", "Yoga", "Yoga\nBoxing\nPilates", 100},
        {"Trevalyne's Choice", "Any", "Yoga,Boxing", "Yoga\nBoxing", 140},
        {"Let Us Choose", "Any,Strength", "Yoga,Boxing", "Any\nStrength", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        search()->classType = c.searched;
        auto screen = open(trainer(c.name, c.specialities));
        auto cell = std::dynamic_pointer_cast<TrainerDetailsCell>(
            screen->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->title->text(), "Specialties");
        EXPECT_EQ(cell->info->text(), c.shown);
        EXPECT_EQ(screen->classTypes, c.shown);
        EXPECT_EQ(rowHeight(*screen, 0, 0), c.height);
        // The experience row stays at 60 whatever the specialties row measures.
        EXPECT_EQ(rowHeight(*screen, 0, 2), 60);
    }
}

TEST_F(TrainerDetailsScreenTest, MeasuredRowsCountLines) {
    struct Case {
        std::string text;
        double about, past;
    };
    auto lines = [](int n) {
        std::string text = "line";
        for (int i = 1; i < n; ++i) text += "\nline";
        return text;
    };
    // About Me grows by 20 per line up to seven lines (1→60, 2→80, 7→180), then 8 lines jump to
    // 220. In every case, Past/Current measures 40 more than About Me.
    const Case cases[] = {{lines(1), 60, 100}, {lines(2), 80, 120}, {lines(7), 180, 220}, {lines(8), 220, 260}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.about);
        start({375, 667});
        auto t = trainer("Ana");
        t->accolades = c.text;
        t->past = c.text;
        auto screen = open(t);
        EXPECT_EQ(rowHeight(*screen, 0, 1), c.about);
        EXPECT_EQ(rowHeight(*screen, 0, 3), c.past);
        EXPECT_EQ(rowHeight(*screen, 0, 2), 60);
    }
}

TEST_F(TrainerDetailsScreenTest, ReviewsShowAfterTheReplyWithMeasuredRows) {
    // The reply is held back, so the screen can be checked while its request is still running.
    backend->on("GET", "reviews",
                FakeBackend::json(reviewsReply({review("Bo", "Great\nsession\nagain", "4"), review("Cy", "", "2"),
                                                review("Di", "Fine", "4.5")}))
                    .heldBack());
    auto screen = show(profileOf(trainer("Ana")));
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(1), 0);  // emptied while the request runs
    ASSERT_TRUE(backend->releaseHeld("GET", "reviews"));
    ASSERT_TRUE(pump([&] { return trainerReviews().size() == 3; }));
    driver->layout();
    auto* collection = screen->collectionView();
    // Scrolls to the end so the review rows are laid out on screen before their cells are asked
    // for.
    collection->userScroll(collection->maximumContentOffset());
    driver->layout();
    ASSERT_EQ(collection->numberOfItemsInSection(1), 3);
    // A commented row is as tall as its comment's lines, below the name and
    // with 10 points under them.
    auto drawnHeight = [](const std::string& comment) {
        // Uses a fresh row's comment font and the 20-point margins on both sides (375 - 40), as
        // the row lays out its text.
        auto font = TrainerReviewsCell().info->font();
        return std::ceil(screentest::laidOutLines(comment, *font, 375 - 40).back().maxY());
    };
    // Height is 40 for the name line, plus the comment's drawn lines rounded up, plus 10 below
    // them.
    EXPECT_EQ(rowHeight(*screen, 1, 0), 40 + drawnHeight("Great\nsession\nagain") + 10);
    EXPECT_EQ(rowHeight(*screen, 1, 1), 40 + drawnHeight("Fine") + 10);
    EXPECT_LT(rowHeight(*screen, 1, 1), rowHeight(*screen, 1, 0));
    // Cy was sent second, yet it is row 2: commented reviews are listed before uncommented ones.
    EXPECT_EQ(rowHeight(*screen, 1, 2), 50);  // the uncommented one comes last: no lines
    auto header = std::dynamic_pointer_cast<TrainerReviewsHeader>(collection->supplementaryViewForElementKind(
        ui::CollectionElementKindSectionHeader, ui::IndexPath::forItem(0, 1)));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->label->text(), "Reviews");
    EXPECT_EQ(header->frame().size, (ui::Size{375, 20}));
    auto first = std::dynamic_pointer_cast<TrainerReviewsCell>(collection->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 1)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title->text(), "Bo L.");
    // Rating "4" lights stars 1 to 4 gold and leaves the fifth gray.
    EXPECT_EQ(first->stars->star4->image(), ui::Image::named("star_gold"));
    EXPECT_EQ(first->stars->star5->image(), ui::Image::named("star_gray"));
    auto fraction = std::dynamic_pointer_cast<TrainerReviewsCell>(
        screen->collectionViewCellForItemAtIndexPath(collection, ui::IndexPath::forItem(1, 1)));
    ASSERT_TRUE(fraction);
    EXPECT_EQ(fraction->title->text(), "Di L.");
    EXPECT_EQ(fraction->stars->star1->image(), nullptr);  // 4.5 is not a whole number: no stars
    gallery("TrainerDetailsScreen-reviews");
}

// A reviewer's name wider than half the screen is cut there, as a trainer's
// name is, and the review's stars stay on screen right after it; a short
// name keeps its own width with the stars just after it.
TEST_F(TrainerDetailsScreenTest, ALongReviewerNameIsCutAndItsStarsStayOnScreen) {
    std::string longName;
    while (longName.size() < 200) longName += "Bartholomew ";
    longName.resize(200);
    for (const ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
        SCOPED_TRACE(size.width);
        start(size);
        backend->on("GET", "reviews",
                    FakeBackend::json(reviewsReply({review(longName, "Great", "5"), review("Bo", "Fine", "4")})));
        auto screen = show(profileOf(trainer("Ana")));
        ASSERT_TRUE(pump([] { return trainerReviews().size() == 2; }));
        driver->layout();
        auto* collection = screen->collectionView();
        collection->userScroll(collection->maximumContentOffset());
        driver->layout();
        auto windowFrame = [](const ui::View& v) { return v.convertRect(v.bounds(), nullptr); };
        for (int item : {0, 1}) {
            SCOPED_TRACE(item);
            auto row = std::dynamic_pointer_cast<TrainerReviewsCell>(
                collection->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 1)));
            ASSERT_TRUE(row);
            const ui::Rect title = windowFrame(*row->title);
            const ui::Rect stars = windowFrame(*row->stars);
            // Only the 200-character name exceeds 100 characters, so this picks out the row that
            // should be cut at half the screen width.
            const bool cut = row->title->text().size() > 100;
            if (cut) EXPECT_EQ(title.width(), size.width / 2);
            else EXPECT_EQ(title.width(), row->title->textSize(0).width);
            EXPECT_EQ(title.x(), 20);
            EXPECT_EQ(stars.x(), title.maxX() + 5);
            // The five 15-point stars, 2 points apart, end inside the screen.
            ASSERT_TRUE(row->stars->star5);
            const ui::Rect fifth = windowFrame(*row->stars->star5);
            // Five 15-point stars with four 2-point gaps: 5 × 15 + 4 × 2 = 83.
            EXPECT_EQ(fifth.maxX(), stars.x() + 83);
            EXPECT_LE(fifth.maxX(), size.width - 20);
        }
    }
}

TEST_F(TrainerDetailsScreenTest, FailedOrEmptyReviewsShowNoneAndAZeroHeader) {
    // Three replies: a dropped connection, a body that is not JSON, and an empty list. All must
    // leave section 1 empty.
    for (const auto& reply : {FakeBackend::drop(), FakeBackend::raw("oops"), FakeBackend::json(reviewsReply(ordered_json::array()))}) {
        start({375, 667});
        backend->on("GET", "reviews", reply);
        auto screen = open(trainer("Ana"));
        EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(1), 0);
        // The layout argument is passed as null. A zero header size means the "Reviews" header
        // takes no room when there are no reviews.
        auto size = screen->collectionViewLayoutReferenceSizeForHeaderInSection(screen->collectionView(), nullptr, 1);
        EXPECT_EQ(*size, (ui::Size{0, 0}));
    }
}

// A review's text that comes null, missing or of another kind (a backend
// that sends every "" as null) costs only itself: the review is listed,
// with an empty comment where none came, and so are the others.
TEST_F(TrainerDetailsScreenTest, AReviewsNullTextCostsOnlyThatText) {
    struct Case {
        const char* name;
        const char* key;
        ordered_json value;  // null: the key is left out
        bool erase = false;
    };
    // A null value writes JSON null into the field; erase removes the key altogether. "number
    // rating" sends 4 as a number where the other reviews send a string.
    const Case cases[] = {
        {"null comment", "comments", nullptr},
        {"missing comment", "comments", nullptr, true},
        {"null last name", "lastname", nullptr},
        {"null first name", "firstname", nullptr},
        {"number rating", "rating", 4},
        {"null rating", "rating", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        ordered_json spoiled = review("Bo", "Great");
        if (c.erase) spoiled.erase(c.key);
        else spoiled[c.key] = c.value;
        backend->on("GET", "reviews", FakeBackend::json(reviewsReply({review("Cy", "Fine"), spoiled})));
        auto screen = open(trainer("Ana"));
        ASSERT_TRUE(pump([&] { return trainerReviews().size() == 2; }));
        driver->layout();
        EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(1), 2);
        // The intact review keeps its place ahead of the spoiled one.
        EXPECT_EQ(trainerReviews()[0]->firstname, "Cy");
    }
}

TEST_F(TrainerDetailsScreenTest, ElevenReviewsShowTenAndEachAppearanceReloadsOnce) {
    ordered_json list = ordered_json::array();
    // Eleven reviews are sent, but the screen lists ten.
    for (int i = 0; i < 11; ++i) list.push_back(review("R" + std::to_string(i), "Nice", "5"));
    backend->on("GET", "reviews", FakeBackend::json(reviewsReply(list)));
    auto screen = show(profileOf(trainer("Ana", "Yoga", "77")));
    ASSERT_TRUE(pump([] { return trainerReviews().size() == 10; }));
    driver->layout();
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(1), 10);
    auto sent = backend->requests("GET", "reviews");
    ASSERT_EQ(sent.size(), 1u);
    // The request carries the trainer's host_id as its id parameter.
    EXPECT_EQ(sent[0].value("id"), "77");

    // Back from the booking review: emptied, reloaded, each review once. (A
    // client with a card and a plan: the review presents no chooser.)
    user()->stripeCustomer = "c1";
    user()->passport = 4;
    driver->tapText("Start Booking");
    driver->settle();
    // Popping back makes the profile appear again, which sends a second reviews request.
    navigation->popViewControllerAnimated(false);
    driver->settle();
    // Waits for the second request and a count of 10, not 20: the lists are emptied before the
    // reload fills them.
    ASSERT_TRUE(pump([&] { return backend->requests("GET", "reviews").size() == 2 && trainerReviews().size() == 10; }));
    drain();
    EXPECT_EQ(trainerReviews().size(), 10u);
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(1), 10);
}

TEST_F(TrainerDetailsScreenTest, AnOvertakenReviewLoadAddsNothing) {
    // The first load answers late, after a second appearance started its own.
    backend->queue("GET", "reviews", FakeBackend::json(reviewsReply(ordered_json::array({review("Old", "From before")}))).heldBack());
    backend->queue("GET", "reviews", FakeBackend::json(reviewsReply(ordered_json::array({review("New", "Current")}))));
    auto screen = show(profileOf(trainer("Ana")));
    ASSERT_TRUE(backend->waitForRequests(1));
    // A direct viewWillAppear starts the second load while the first is still held.
    screen->viewWillAppear(false);
    ASSERT_TRUE(backend->waitForRequests(2));
    ASSERT_TRUE(pump([] { return !trainerReviews().empty(); }));
    // Releases the stale first reply only after the fresh one has filled the list; the drained
    // result must still hold only "New".
    ASSERT_TRUE(backend->releaseHeld("GET", "reviews"));
    drain();
    ASSERT_EQ(trainerReviews().size(), 1u);
    EXPECT_EQ(trainerReviews()[0]->firstname, "New");
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(1), 1);
}

TEST_F(TrainerDetailsScreenTest, AReusedReviewRowDropsStarsForARatingWithoutStars) {
    auto screen = show(profileOf(trainer("Ana")));
    drain();
    auto cell = std::make_shared<TrainerReviewsCell>(ui::Rect{});
    cell->stars->rating = 5;
    cell->stars->displayStars();
    auto r = std::make_shared<Reviews>();
    r->comments = "ok";
    // A rating of "0" must clear the stars on the row that shows it.
    r->rating = "0";
    trainerReviews().push_back(r);
    screen->collectionView()->reloadData();
    driver->layout();
    screen->collectionView()->userScroll(screen->collectionView()->maximumContentOffset());
    driver->layout();
    auto shown = std::dynamic_pointer_cast<TrainerReviewsCell>(
        screen->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 1)));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->stars->star1->image(), nullptr);
    // Asked about a row the list no longer holds: an empty row, no crash.
    trainerReviews().clear();
    // After clearing, item 3 no longer exists, yet the data source still returns a cell. The
    // layout gives it 50, the same height as an uncommented row.
    EXPECT_TRUE(screen->collectionViewCellForItemAtIndexPath(screen->collectionView(), ui::IndexPath::forItem(3, 1)));
    EXPECT_EQ(screen->collectionViewLayoutSizeForItemAtIndexPath(screen->collectionView(), nullptr,
                                                                  ui::IndexPath::forItem(3, 1))->height, 50);
}

// A 100-character name and many class types read whole or visibly
// shortened at every size (the pictures' check).
TEST_F(TrainerDetailsScreenTest, TheLongestNameAtEverySize) {
    const std::string name = testsupport::longestName();
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(screentest::sizeName(size));
        start(size);
        open(trainer(name, "Yoga,HIIT,Boxing,Pilates,Strength,Kickboxing,Barre,Spin"));
        gallery("TrainerDetailsScreen-longest");
    }
}

TEST_F(TrainerDetailsScreenTest, HeaderAreaBySize) {
    struct Case {
        ui::Size screen;
        double area;
    };
    // The area is the height of the header's container: 195 at 320×480, while the header view laid
    // out alone measured 230.
    for (const auto& c : {Case{{320, 480}, 195}, Case{{320, 568}, 239}, Case{{375, 667}, 268.5}, Case{{414, 736}, 303}}) {
        SCOPED_TRACE(c.screen.width * 1000 + c.screen.height);
        start(c.screen);
        auto screen = open(trainer("Ana"));
        auto size = screen->collectionViewLayoutReferenceSizeForHeaderInSection(screen->collectionView(), nullptr, 0);
        EXPECT_EQ(*size, (ui::Size{c.screen.width, c.area}));
        EXPECT_EQ(screen->trainerHeader->superview()->frame().height(), c.area);
        EXPECT_EQ(screen->title(), "Trainer Details");
        EXPECT_TRUE(screen->navigationItem().hidesBackButton());
        gallery("TrainerDetailsScreen");
    }
}

// The header starts below the bar; scrolled to its end, the profile shows
// its last review whole above "Start Booking", which stays along the bottom
// of the screen and takes the tap there.
TEST_F(TrainerDetailsScreenTest, ScrollsToTheLastReviewAboveStartBooking) {
    ordered_json list = ordered_json::array();
    for (int i = 0; i < 10; ++i) list.push_back(review("R" + std::to_string(i), "Nice session", "5"));
    for (const ui::Size size : {ui::Size{320, 480}, ui::Size{320, 568}, ui::Size{375, 667}, ui::Size{414, 736}}) {
        SCOPED_TRACE(size.width * 1000 + size.height);
        start(size);
        backend->on("GET", "reviews", FakeBackend::json(reviewsReply(list)));
        auto screen = show(profileOf(trainer("Ana")));
        ASSERT_TRUE(pump([] { return trainerReviews().size() == 10; }));
        driver->layout();
        auto* collection = screen->collectionView();
        auto windowFrame = [](const ui::View& v) { return v.convertRect(v.bounds(), nullptr); };
        const ui::Rect bottom{0, size.height - 60, size.width, 60};
        // The header's container starts at y 64, below the bar.
        EXPECT_EQ(windowFrame(*screen->trainerHeader->superview()).y(), 64);
        EXPECT_EQ(windowFrame(*screen->bookButton), bottom);

        collection->userScroll(collection->maximumContentOffset());
        driver->layout();
        EXPECT_EQ(windowFrame(*screen->bookButton), bottom);
        auto last = collection->cellForItemAtIndexPath(ui::IndexPath::forItem(9, 1));
        ASSERT_TRUE(last);
        // Scrolled to the end, the last review's bottom meets the button's top exactly: e.g. 667 -
        // 60 = 607.
        EXPECT_EQ(windowFrame(*last).maxY(), size.height - 60);

        user()->stripeCustomer = "c1";
        user()->passport = 4;
        // Taps the middle of the button, 30 points above the screen's bottom, with a card and a
        // plan set.
        driver->tap({size.width / 2, size.height - 30});
        driver->settle();
        EXPECT_TRUE(dynamic_cast<ReviewDetails*>(top()));
    }
}

// A slow network: the booking review opened before the trainer's photo
// landed shows it once it does, whether the list's download is still on
// its way or was dropped when the list was left.
TEST_F(TrainerDetailsScreenTest, TheBookingReviewShowsAPhotoLandingAfterItOpened) {
    static const char pngBytes[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00"
        "\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x44\x0c\x10\x0a\x00\x1f"
        "\xee\x03\xfd\x8b\x5f\x14\xd4\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    // The length argument drops the literal's terminating zero and keeps the embedded zero bytes
    // that a plain C-string copy would cut off.
    const std::string png(pngBytes, sizeof pngBytes - 1);
    for (const bool listStillLoading : {true, false}) {
        SCOPED_TRACE(listStillLoading ? "the list's download on its way" : "no download on its way");
        start({375, 667});
        backend->clearRequests();
        // Both the full photo and the thumbnail are held, so the booking review opens before
        // either lands.
        backend->servePhoto("/photos/ana.png", FakeBackend::raw(png, "image/png").heldBack());
        backend->servePhoto("/photos/ana-t.png", FakeBackend::raw(png, "image/png").heldBack());
        auto t = trainer("Ana", "Yoga,Boxing", "42");
        t->avatarUrl = backend->origin() + "/photos/ana.png";
        t->thumbnailUrl = backend->origin() + "/photos/ana-t.png";
        // The list's request is seen before the profile opens: opening it
        // starts a new record of requests.
        std::size_t sentBeforeOpen = 0;
        if (listStillLoading) {
            // Starts the download as the list's row would, with a callback that does nothing.
            t->fetchImage([](const auto&, const auto&) {});
            ASSERT_TRUE(pump([&] { return !backend->requests("GET", "/photos/ana.png").empty(); }));
            // That request was recorded before open() cleared the record, so it is counted here.
            sentBeforeOpen = 1;
        }
        auto screen = open(t);
        driver->tapText("Start Booking");
        driver->settle();
        auto* review = dynamic_cast<ReviewDetails*>(top());
        ASSERT_TRUE(review);
        EXPECT_EQ(review->reviewHeader->photo->image(), nullptr);
        if (!listStillLoading) {
            // With no download started by the list, the booking path itself must request the full
            // photo before it is released.
            ASSERT_TRUE(pump([&] { return !backend->requests("GET", "/photos/ana.png").empty(); }));
        }
        backend->releaseHeld();
        ASSERT_TRUE(pump([&] { return review->reviewHeader->photo->image() != nullptr; }));
        EXPECT_EQ(review->reviewHeader->photo->image(), t->thumbnailImage);
        // Across both records there is exactly one request for the full photo, so opening the
        // profile and the booking review never downloads it twice.
        EXPECT_EQ(sentBeforeOpen + backend->requests("GET", "/photos/ana.png").size(), 1u);
    }
}

// A slow network: the photo the list is still downloading and the reviews
// (with the average rating) both land after the profile opened, in either
// order. The photo shows in the header as soon as it lands, without a second
// request; the stars appear with the rating; the reviews extend what can be
// scrolled, down to the last one above "Start Booking".
TEST_F(TrainerDetailsScreenTest, APhotoAndReviewsLandingLateAreShownAndCanBeScrolledTo) {
    static const char pngBytes[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00"
        "\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x44\x0c\x10\x0a\x00\x1f"
        "\xee\x03\xfd\x8b\x5f\x14\xd4\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    const std::string png(pngBytes, sizeof pngBytes - 1);
    ordered_json list = ordered_json::array();
    for (int i = 0; i < 10; ++i) list.push_back(review("R" + std::to_string(i), "Nice session", "5"));
    for (const bool photoFirst : {true, false}) {
        SCOPED_TRACE(photoFirst ? "photo first" : "reviews first");
        start({320, 480});
        backend->clearRequests();
        backend->servePhoto("/photos/ana.png", FakeBackend::raw(png, "image/png").heldBack());
        backend->servePhoto("/photos/ana-t.png", FakeBackend::raw(png, "image/png").heldBack());
        backend->on("GET", "reviews", FakeBackend::json(reviewsReply(list)).heldBack());
        auto t = trainer("Ana");
        // With rating 0, the header starts with no stars until the reviews' average arrives.
        t->rating = 0;  // its rating request has not answered either
        t->avatarUrl = backend->origin() + "/photos/ana.png";
        t->thumbnailUrl = backend->origin() + "/photos/ana-t.png";
        // The list's row started the downloads.
        t->fetchImage([](const auto&, const auto&) {});
        auto screen = show(profileOf(t));
        auto* collection = screen->collectionView();
        auto& header = *screen->trainerHeader;
        // Waits for the held reviews request, so all three replies are pending before the check.
        ASSERT_TRUE(pump([&] { return backend->requests("GET", "reviews").size() == 1; }));
        driver->layout();
        EXPECT_EQ(header.photo->image(), nullptr);
        EXPECT_EQ(header.stars->star1->image(), nullptr);

        auto photoLands = [&] {
            // Releases only the thumbnail. The header must show it as t->image, with the full
            // photo and the reviews still held.
            ASSERT_TRUE(backend->releaseHeldOnly("GET", "/photos/ana-t.png"));
            ASSERT_TRUE(pump([&] { return header.photo->image() != nullptr; }));
            EXPECT_EQ(header.photo->image(), t->image);
            EXPECT_EQ(header.photo->image()->assetName(), "");
        };
        auto reviewsLand = [&] {
            ASSERT_TRUE(backend->releaseHeldOnly("GET", "reviews"));
            // Waits for both the ten reviews and the first star image, since the stars come from
            // the reply's average.
            ASSERT_TRUE(pump([&] { return trainerReviews().size() == 10 && header.stars->star1->image(); }));
            // 4.2 on average: four gold stars.
            EXPECT_EQ(header.stars->star4->image(), ui::Image::named("star_gold"));
            EXPECT_EQ(header.stars->star5->image(), ui::Image::named("star_gray"));
        };
        if (photoFirst) {
            photoLands();
            driver->layout();
            reviewsLand();
        } else {
            reviewsLand();
            driver->layout();
            photoLands();
        }
        driver->layout();
        collection->userScroll(collection->maximumContentOffset());
        driver->layout();
        auto windowFrame = [](const ui::View& v) { return v.convertRect(v.bounds(), nullptr); };
        auto last = collection->cellForItemAtIndexPath(ui::IndexPath::forItem(9, 1));
        ASSERT_TRUE(last);
        // The last review ends at 420, the top of the 60-point button on a 480-tall screen.
        EXPECT_EQ(windowFrame(*last).maxY(), 480 - 60);
        EXPECT_EQ(windowFrame(*screen->bookButton), (ui::Rect{0, 420, 320, 60}));
        // The list's downloads were all it took.
        EXPECT_EQ(backend->requests("GET", "/photos/ana-t.png").size(), 1u);
        EXPECT_EQ(backend->requests("GET", "/photos/ana.png").size(), 1u);
        // Releases the full photo, which is still held, before the next order is tried.
        backend->releaseHeld();
    }
}

TEST_F(TrainerDetailsScreenTest, AppearanceClearsTheDismissedChooserAndReports) {
    // The flag is set before appearance, so the check shows that appearing resets it.
    paymentDismissed() = true;
    auto screen = show(profileOf(trainer("Ana")));
    EXPECT_FALSE(paymentDismissed());
    // Exactly these two calls, in this order.
    EXPECT_THAT(calls("Analytics"), ElementsAre("Analytics.setScreenName(Trainer Details)", "Analytics.send(screenview, screenName=Trainer Details)"));
}

TEST_F(TrainerDetailsScreenTest, BackEmptiesTheReviews) {
    backend->on("GET", "reviews", FakeBackend::json(reviewsReply({review("Bo", "Hi"), review("Cy", "")})));
    auto screen = show(profileOf(trainer("Ana")));
    ASSERT_TRUE(pump([] { return trainerReviews().size() == 2; }));
    // goBack empties both review lists at once, before the pop has settled.
    screen->goBack();
    EXPECT_TRUE(trainerReviews().empty());
    EXPECT_TRUE(trainerReviewsNoComment().empty());
    driver->settle();
    EXPECT_EQ(top(), host.get());
}

TEST_F(TrainerDetailsScreenTest, StartBookingFillsTheBookingReview) {
    struct Case {
        const char* single;
        const char* classType;
    };
    // With singleClassSelected "true", the booking review shows the searched "Yoga"; with an empty
    // string it shows the placeholder "Class Type".
    for (const auto& c : {Case{"true", "Yoga"}, Case{"", "Class Type"}}) {
        SCOPED_TRACE(c.classType);
        start({375, 667});
        search()->classType = "Yoga";
        search()->singleClassSelected = c.single;
        search()->fullDate = "Mon, Mar 11 at 9:00 AM";
        search()->location = "1 Main St";
        search()->classSize = "1-On-1";
        auto t = trainer("Ana", "Yoga,Boxing", "42");
        // A named image stands in as the thumbnail, so no download is needed, and the booking
        // review must show that same image.
        t->thumbnailImage = ui::Image::named("trevalyne_trainerPhoto");
        auto screen = open(t);
        driver->tapText("Start Booking");
        driver->settle();
        auto* review = dynamic_cast<ReviewDetails*>(top());
        ASSERT_TRUE(review);
        EXPECT_THAT(review->trainerSpecialties, ElementsAre("Yoga", "Boxing"));
        EXPECT_EQ(review->trainerID, "42");
        EXPECT_EQ(review->reviewHeader->name->text(), "Ana");
        EXPECT_EQ(review->reviewHeader->photo->image(), t->thumbnailImage);
        EXPECT_EQ(review->reviewInfo->date->text(), "Mon, Mar 11 at 9:00 AM");
        EXPECT_EQ(review->reviewInfo->location->text(), "1 Main St");
        EXPECT_EQ(review->reviewInfo->classSize->text(), "1-On-1");
        EXPECT_EQ(review->reviewInfo->classType->text(), c.classType);
    }
}

}  // namespace
}  // namespace profiletest
