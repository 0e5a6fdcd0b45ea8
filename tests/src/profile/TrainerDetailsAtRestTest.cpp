// The profile at rest and scrolled, at every phone size: its rows end above
// "Start Booking" and a finger on a row never presses the button.
#include <gmock/gmock.h>

#include <algorithm>

#include "ProfileFixture.h"
#include "backend/User.h"
#include "profile/TrainerDetailsCell.h"
#include "ui/CollectionView.h"

using namespace trevalyne;

namespace profiletest {
namespace {

class TrainerDetailsAtRestTest : public ProfileTest {
protected:
    void beforeWindow() override {
        backend->on("GET", "reviews", FakeBackend::json(reviewsReply(ordered_json::array())));
        user()->stripeCustomer = "c1";
        user()->passport = 4;
    }
    static ui::Rect onScreen(const ui::View& v) { return v.convertRect(v.bounds(), nullptr); }
    // A trainer whose texts are as long as the sandbox's.
    static std::shared_ptr<Trainer> wordyTrainer() {
        auto t = trainer("Lena", "Running,Boxing,Yoga");
        t->accolades = "Patient, upbeat and big on good form before heavy weights.";
        t->experience = "5";
        t->past = "Hudson Yard Athletics, Chelsea Strength Club and a season with a college rowing team.";
        return t;
    }
};

TEST_F(TrainerDetailsAtRestTest, NoRowLiesUnderStartBookingAndTheLastRowsScrollAboveIt) {
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(screentest::sizeName(size));
        start(size);
        auto screen = show(profileOf(wordyTrainer()));
        ASSERT_TRUE(backend->waitForRequests(1));
        drain();
        auto* collection = screen->collectionView();
        const ui::Rect button = onScreen(*screen->bookButton);
        EXPECT_EQ(button, (ui::Rect{0, size.height - 60, size.width, 60}));
        EXPECT_TRUE(screentest::contentUnder(*driver, *collection, button).empty())
            << ::testing::PrintToString(screentest::contentUnder(*driver, *collection, button));
        // A page that holds more than it shows tells so as it comes.
        EXPECT_EQ(collection->flashScrollIndicatorsCount(), collection->scrollsVertically() ? 1 : 0);
        EXPECT_TRUE(collection->scrollsVertically() || size.height >= 667);

        // A finger on any row title where it is drawn (what the rows' area
        // shows of it) touches the row: nothing is booked.
        const ui::Rect rows = onScreen(*collection);
        int tapped = 0;
        for (const char* title : {"Specialties", "About Me", "Years of Experience", "Past/Current"}) {
            ui::View* label = driver->findText(title);
            if (!label) continue;
            const ui::Rect r = onScreen(*label);
            const double y0 = std::max(r.minY(), rows.minY()), y1 = std::min(r.maxY(), rows.maxY());
            if (y1 - y0 < 1) continue;
            ++tapped;
            driver->tap({r.midX(), (y0 + y1) / 2});
            driver->settle();
            EXPECT_EQ(top(), screen.get()) << title;
        }
        // On the shortest phone the second row would be cut: it is not shown at rest.
        EXPECT_GE(tapped, size.height > 480 ? 2 : 1);

        // Scrolled to its end, the last row is read whole above the button.
        collection->userScroll(collection->maximumContentOffset());
        driver->layout();
        EXPECT_EQ(onScreen(*screen->bookButton), button);
        auto last = std::dynamic_pointer_cast<TrainerDetailsCell>(
            collection->cellForItemAtIndexPath(ui::IndexPath::forItem(3, 0)));
        ASSERT_TRUE(last);
        EXPECT_EQ(last->title->text(), "Past/Current");
        EXPECT_LE(onScreen(*last->info).maxY(), button.minY());
        EXPECT_GE(onScreen(*last->title).minY(), 64);
        EXPECT_TRUE(screentest::contentUnder(*driver, *collection, button).empty());
        gallery("TrainerDetailsScreen-end");

        // The button itself still books.
        driver->tap({size.width / 2, size.height - 30});
        driver->settle();
        EXPECT_NE(top(), screen.get());
    }
}

}  // namespace
}  // namespace profiletest

namespace profiletest {
namespace {

class TrainerDetailsWholeRowsTest : public ProfileTest {
protected:
    void beforeWindow() override {
        ordered_json list = ordered_json::array();
        const char* comments[] = {"", "Very patient and clear.", "Very patient and clear.", "",
                                  "Helped me fix my squat form.", "Great energy.", "", "Tough but fun.",
                                  "Always on time.", "Very patient and clear."};
        int i = 0;
        for (const char* c : comments) list.push_back(review("Reviewer" + std::to_string(++i), c, "5"));
        backend->on("GET", "reviews", FakeBackend::json(reviewsReply(list)));
        user()->stripeCustomer = "c1";
        user()->passport = 4;
    }
    static ui::Rect onScreen(const ui::View& v) { return v.convertRect(v.bounds(), nullptr); }
    // A trainer as the sandbox holds them, with ten reviews.
    static std::shared_ptr<Trainer> seededTrainer() {
        auto t = trainer("Maya", "Yoga,Strength Training,Running,Boxing");
        t->accolades = "Former college athlete; I build programmes around what you enjoy.";
        t->experience = "5";
        t->past = "CorePower Yoga";
        return t;
    }
};

// At rest the rows above "Start Booking" are whole or not shown: none is cut
// by the end of the rows' area, where a finger on half a row would meet the
// button; scrolled to the end, the button still books.
TEST_F(TrainerDetailsWholeRowsTest, AtRestTheProfileEndsWithWholeRowsAboveStartBooking) {
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(screentest::sizeName(size));
        start(size);
        auto screen = show(profileOf(seededTrainer()));
        ASSERT_TRUE(backend->waitForRequests(1));
        ASSERT_TRUE(pump([] { return trainerReviews().size() == 10; }));
        drain();
        gallery("TrainerDetailsScreen-rest");
        auto* collection = screen->collectionView();
        const ui::Rect rows = onScreen(*collection);
        const ui::Rect button = onScreen(*screen->bookButton);
        EXPECT_EQ(rows.maxY(), button.minY());
        int whole = 0;
        double lastShown = rows.minY();
        for (const auto& cell : collection->visibleCells()) {
            const ui::Rect r = onScreen(*cell);
            // What the rows' area shows of it.
            if (cell->isHidden() || std::min(r.maxY(), rows.maxY()) - std::max(r.minY(), rows.minY()) <= 0) continue;
            SCOPED_TRACE(::testing::PrintToString(r));
            EXPECT_GE(r.minY(), rows.minY() - 0.5);
            EXPECT_LE(r.maxY(), rows.maxY() + 0.5) << "a row is cut above the button";
            lastShown = std::max(lastShown, r.maxY());
            ++whole;
        }
        EXPECT_GE(whole, 1);
        // Below the last whole row a finger meets nothing that books.
        if (rows.maxY() - lastShown >= 2) {
            driver->tap({size.width / 2, (lastShown + rows.maxY()) / 2});
            driver->settle();
            EXPECT_EQ(top(), screen.get());
        }
        // Scrolled to the end, nothing lies under the button, which books.
        collection->userScroll(collection->maximumContentOffset());
        driver->layout();
        EXPECT_TRUE(screentest::contentUnder(*driver, *collection, button).empty());
        driver->tap({size.width / 2, button.midY()});
        driver->settle();
        EXPECT_NE(top(), screen.get()) << "the button books";
    }
}

}  // namespace
}  // namespace profiletest
