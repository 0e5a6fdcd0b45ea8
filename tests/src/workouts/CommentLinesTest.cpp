// A comment whose lines fall back to other faces (emoji) is drawn whole on
// Session Details, in the rating's editor and on the rating screen.
#include <gtest/gtest.h>

#include "WorkoutsFixture.h"
#include "support/DrawnLines.h"
#include "workouts/MyWorkouts.h"
#include "workouts/RateTrainer.h"
#include "workouts/TrainerRatingComments.h"
#include "workouts/WorkoutDetails.h"

using namespace workoutstest;
using namespace trevalyne;

namespace {

class CommentLinesTest : public WorkoutsTest {
protected:
    // Registers a canned success reply for POST "review" on top of the base fixture's setup, so
    // any review the rating screen sends while the test taps through it is answered.
    void beforeWindow() override {
        WorkoutsTest::beforeWindow();
        backend->on("POST", "review", FakeBackend::json({{"result", "success"}}));
    }
    // The lines of `label` show whole inside `scroll`'s area once it is
    // scrolled to its end, the last one drawn.
    void expectAllLinesDrawn(ui::Label& label, ui::ScrollView* scroll) {
        // The label must hold the comment exactly before it is measured; with other text, the
        // four-line count below would test something else.
        ASSERT_EQ(label.text(), screentest::emojiLinesComment());
        // With no scroll view, the whole window is the area every line must lie within.
        if (scroll) {
            scroll->userScroll(scroll->maximumContentOffset());
            // Layout after the scroll makes the converted frames below reflect the scrolled
            // position rather than the starting one.
            driver->layout();
        }
        const auto lines = screentest::labelLines(label);
        ASSERT_EQ(lines.size(), 4u);
        const ui::Rect frame = label.convertRect(label.bounds(), nullptr);
        // The label's frame must be at least as tall as the span from the first line's top to the
        // last line's bottom, or part of a line falls outside it; the 1e-6 absorbs rounding, so
        // lines spanning 0 to 80 still pass a frame 79.9999995 high.
        EXPECT_GE(frame.height() + 1e-6, lines.back().maxY() - lines.front().minY());
        const ui::Rect area = scroll ? scroll->convertRect(scroll->bounds(), nullptr) : driver->window().bounds();
        for (const ui::Rect& line : lines) {
            EXPECT_GE(line.minY(), area.minY());
            EXPECT_LE(line.maxY(), area.maxY());
        }
        const ui::Rect last = lines.back();
        // The middle half of the last line: a 20-point line at y 100 gives a band from y 105 to
        // 115 across its full width, so glyphs clipped at the line's top or bottom do not count as
        // drawn.
        const ui::Rect core{last.minX(), last.minY() + last.height() / 4, last.width(), last.height() / 2};
        EXPECT_GT(screentest::lettersIn(driver->window(), label, core), 20) << "\"Room 14 at 7 pm\" is not drawn";
    }
    // Returns the first scroll view inside `screen` that is not a text view, or null, in which
    // case expectAllLinesDrawn measures against the window.
    ui::ScrollView* scrollOf(ui::ViewController& screen) {
        for (auto* v : driver->findViews<ui::ScrollView>())
            if (v->isDescendantOf(screen.view().get()) && !dynamic_cast<ui::TextView*>(v)) return v;
        return nullptr;
    }
};

TEST_F(CommentLinesTest, SessionDetailsDrawEveryLineOfEitherComment) {
    // Both the smallest and a mid-size phone, each with an upcoming workout carrying the comment
    // as its session comment and an archived one carrying it as its rating comment.
    for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
        for (bool upcoming : {true, false}) {
            SCOPED_TRACE(screentest::sizeName(size) + (upcoming ? " upcoming" : " archived"));
            start(size);
            auto w = item("w1", upcoming ? "2024-03-12" : "2024-03-01", "09:00:00", "Sam");
            w[upcoming ? "session_comments" : "rating_comments"] = screentest::emojiLinesComment();
            w["rating"] = upcoming ? 0 : 4;
            load({w});
            auto list = show(std::make_shared<MyWorkouts>());
            driver->layout();
            // Upcoming workouts are in section 0 and archived ones in section 1, each here as row
            // 0.
            list->collectionView()->userTapItem(ui::IndexPath::forItem(0, upcoming ? 0 : 1));
            driver->settle();
            auto details = std::dynamic_pointer_cast<WorkoutDetails>(navigation->viewControllers().back());
            ASSERT_NE(details, nullptr);
            expectAllLinesDrawn(upcoming ? *details->additionalComments : *details->comments, scrollOf(*details));
            gallery(upcoming ? "comment-lines-session-upcoming" : "comment-lines-session-archived");
        }
    }
}

TEST_F(CommentLinesTest, TheRatingsEditorAndScreenDrawEveryLine) {
    for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
        SCOPED_TRACE(screentest::sizeName(size));
        start(size);
        auto rate = std::make_shared<RateTrainer>();
        rate->event_id = "ev-7";
        rate->rateTrainerHeader->name->setText("Sam");
        present(rate);
        driver->settle();
        // Choosing four stars and then the comment button opens the comment editor, whose text
        // view must already have focus before typing.
        driver->tap(*rate->star4);
        driver->tap(*rate->leaveComment);
        driver->settle();
        auto& editor = *rate->ratingCommentsPage;
        ASSERT_TRUE(editor.comments->isFirstResponder());
        editor.comments->insertText(screentest::emojiLinesComment());
        driver->layout();
        ui::TextView& box = *editor.comments;
        const auto typed = screentest::textViewLines(box);
        ASSERT_EQ(typed.size(), 4u);
        const ui::Rect boxFrame = box.convertRect(box.bounds(), nullptr);
        // Only the last typed line has to sit inside the box; earlier lines may have scrolled
        // above it.
        EXPECT_GE(typed.back().minY(), boxFrame.minY());
        EXPECT_LE(typed.back().maxY(), boxFrame.maxY());
        const ui::Rect last = typed.back();
        EXPECT_GT(screentest::lettersIn(driver->window(), box,
                                    {last.minX(), last.minY() + last.height() / 4, last.width(), last.height() / 2}),
                  20);
        gallery("comment-lines-rating-editor");

        // Done leaves the editor; the rating screen's comment label must then be fully visible
        // (alpha 1) before its lines are checked.
        driver->tap(*editor.doneButton);
        driver->settle();
        ASSERT_EQ(rate->comments->alpha(), 1);
        expectAllLinesDrawn(*rate->comments, scrollOf(*rate));
        gallery("comment-lines-rating");
    }
}

}  // namespace
