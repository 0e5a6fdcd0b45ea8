// The profile at rest and scrolled, at every phone size: its rows end above
// "Start Booking" and a finger on a row never presses the button.
#include <gmock/gmock.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ProfileFixture.h"
#include "backend/User.h"
#include "profile/TrainerDetailsCell.h"
#include "profile/TrainerReviewsCell.h"
#include "support/DrawnLines.h"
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
        // On the shortest phone the second row is cut by the area's end:
        // what shows of it is tapped too.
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

namespace profiletest {
namespace {

// A review of 500 characters, as long as the rating screen lets a client
// write one.
std::string longestReview() {
    const std::string words[] = {"Maya", "listened", "to", "what", "I", "wanted", "and", "built", "every",
                                 "session", "around", "it;", "my", "squat", "form", "is", "finally", "right."};
    std::string text;
    for (int i = 0; text.size() < 500; ++i) {
        if (!text.empty()) text += ' ';
        text += words[i % std::size(words)];
    }
    text.resize(499);
    return text + ".";
}

class TrainerDetailsRowsScrollTest : public ProfileTest {
protected:
    void beforeWindow() override {
        ordered_json list = ordered_json::array();
        // Commented reviews come first: every one has a comment, so the
        // longest is the last.
        const char* comments[] = {"Great.", "Very patient and clear.", "Very patient and clear.", "Fun.",
                                  "Helped me fix my squat form.", "Great energy.", "Good.", "Tough but fun.",
                                  "Always on time."};
        int i = 0;
        for (const char* c : comments) list.push_back(review("Reviewer" + std::to_string(++i), c, "5"));
        list.push_back(review("Zoe", longestReview(), "5"));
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
    // The rows and headers the collection shows now, in window coordinates,
    // top to bottom; hidden ones say so.
    static std::vector<std::pair<ui::Rect, bool>> shownRows(const ui::CollectionView& collection) {
        std::vector<std::pair<ui::Rect, bool>> rows;
        for (const auto& view : collection.subviews())
            if (dynamic_cast<ui::CollectionReusableView*>(view.get()))
                rows.push_back({onScreen(*view), view->isHidden()});
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first.minY() < b.first.minY(); });
        return rows;
    }
};

// The rows scroll above "Start Booking" as in any list: at rest and at every
// step of a scroll the area above the button shows rows without a gap (a
// row may be cut by the area's end, and a finger on what shows of it is the
// row's), and scrolled to the end, the last line of a 500-character review
// is read above the button, which still books.
TEST_F(TrainerDetailsRowsScrollTest, RowsScrollAboveStartBookingAndALongReviewIsReadToItsLastLine) {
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

        // At rest the rows run on to the button: the last one shown is cut
        // by the area's end, and a finger on what shows of it stays there.
        const auto atRest = shownRows(*collection);
        ASSERT_FALSE(atRest.empty());
        const auto cut = std::find_if(atRest.begin(), atRest.end(), [&](const auto& row) {
            return row.first.minY() < rows.maxY() - 2 && row.first.maxY() > rows.maxY() + 2;
        });
        ASSERT_NE(cut, atRest.end()) << "no row runs on under the button at rest";
        EXPECT_FALSE(cut->second) << "the row the area's end cuts is hidden";
        driver->tap({size.width / 2, (std::max(cut->first.minY(), rows.minY()) + rows.maxY()) / 2});
        driver->settle();
        EXPECT_EQ(top(), screen.get()) << "a finger on what shows of a row booked";

        // Step by step to the end: from where the content starts on screen
        // to the area's end (or the content's), every point shows a row.
        const double end = collection->maximumContentOffset().y;
        for (double y = collection->minimumContentOffset().y;; y = std::min(end, y + 37)) {
            collection->userScroll({0, y});
            driver->layout();
            SCOPED_TRACE(y);
            const double contentTop = collection->convertPoint({0, 0}, nullptr).y;
            const double contentEnd = collection->convertPoint({0, collection->contentSize().height}, nullptr).y;
            double covered = std::max(rows.minY(), contentTop);
            const double until = std::min(rows.maxY(), contentEnd);
            for (const auto& [r, hidden] : shownRows(*collection)) {
                if (r.maxY() <= covered || r.minY() >= until) continue;
                EXPECT_FALSE(hidden) << "blank above the button: a row is hidden at " << r.minY();
                if (hidden) continue;
                EXPECT_LE(r.minY(), covered + 0.5) << "blank above the button from " << covered << " to " << r.minY();
                covered = std::max(covered, r.maxY());
            }
            EXPECT_GE(covered, until - 0.5) << "blank above the button from " << covered;
            if (y >= end) break;
        }

        // At the end the long review is there whole: as tall as its text,
        // which the row holds, its last line drawn above the button.
        auto last = std::dynamic_pointer_cast<TrainerReviewsCell>(
            collection->cellForItemAtIndexPath(ui::IndexPath::forItem(9, 1)));
        ASSERT_TRUE(last);
        ASSERT_FALSE(last->isHidden());
        EXPECT_EQ(last->info->text(), longestReview());
        const auto lines = screentest::labelLines(*last->info);
        ASSERT_GE(lines.size(), 5u);
        const ui::Rect row = onScreen(*last);
        EXPECT_GE(lines.front().minY(), onScreen(*last->title).maxY() - 0.5);
        EXPECT_LE(lines.back().maxY(), row.maxY() + 0.5) << "the row is shorter than its text";
        EXPECT_LE(row.maxY() - lines.back().maxY(), 11) << "the row runs on past its text";
        EXPECT_LE(lines.back().maxY(), button.minY() + 0.5);
        EXPECT_GE(lines.back().minY(), rows.minY());
        EXPECT_GT(screentest::lettersIn(driver->window(), *last->info, lines.back()), 0) << "its last line is not drawn";
        gallery("TrainerDetailsScreen-long-review-end");

        // Nothing lies under the button, which books.
        EXPECT_TRUE(screentest::contentUnder(*driver, *collection, button).empty());
        driver->tap({size.width / 2, button.midY()});
        driver->settle();
        EXPECT_NE(top(), screen.get()) << "the button books";
    }
}

}  // namespace
}  // namespace profiletest
