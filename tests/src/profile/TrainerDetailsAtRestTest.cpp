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
        EXPECT_GE(tapped, 2);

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
