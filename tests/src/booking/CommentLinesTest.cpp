// A comment whose lines fall back to other faces (emoji) is drawn whole: in
// the editor as it is typed and on the booking review once taken over, the
// last line the client typed shows.
#include <gtest/gtest.h>

#include "BookingFixture.h"
#include "support/DrawnLines.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

class CommentLinesTest : public BookingTest {};

// The middle half of a line: where its letters are, clear of its neighbours'.
ui::Rect core(const ui::Rect& line) {
    return {line.minX(), line.minY() + line.height() / 4, std::max(line.width(), 20.0), line.height() / 2};
}

TEST_F(CommentLinesTest, EveryLineShowsInTheEditorAndOnTheReview) {
    const std::string& comment = screentest::emojiLinesComment();
    for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
        SCOPED_TRACE(sizeName(size));
        start(size);
        auto review = openReview();
        scrollToEnd(*review);
        driver->tapText("Additional Comments");
        driver->settle();
        auto* editor = presentedScreen<AdditionalComments>();
        ASSERT_TRUE(editor);
        driver->tap(*editor->comments);
        driver->runUntilIdle();
        editor->comments->insertText(comment);
        driver->layout();

        // The box follows the caret to the last line, which it shows whole.
        ui::TextView& box = *editor->comments;
        const auto typed = screentest::textViewLines(box);
        ASSERT_EQ(typed.size(), 4u);
        const ui::Rect boxFrame = box.convertRect(box.bounds(), nullptr);
        EXPECT_GE(box.contentSize().height, typed.back().maxY() - boxFrame.minY() + box.contentOffset().y);
        EXPECT_GE(typed.back().minY(), boxFrame.minY());
        EXPECT_LE(typed.back().maxY(), boxFrame.maxY());
        EXPECT_GT(screentest::lettersIn(driver->window(), box, core(typed.back())), 20);
        gallery("comment-lines-editor");

        driver->tap(*editor->doneButton);
        driver->settle();
        ASSERT_FALSE(presentedByStack());
        ui::Label& shown = *review->reviewInfo->comments;
        ASSERT_EQ(shown.text(), comment);
        scrollToEnd(*review);
        const auto lines = screentest::labelLines(shown);
        ASSERT_EQ(lines.size(), 4u);
        // As tall as its lines draw, and every one of them drawn, above
        // "Confirm Booking" once scrolled to the end.
        const ui::Rect label = shown.convertRect(shown.bounds(), nullptr);
        EXPECT_GE(label.height() + 1e-6, lines.back().maxY() - lines.front().minY());
        const ui::Rect area = review->scrollView->convertRect(review->scrollView->bounds(), nullptr);
        for (const ui::Rect& line : lines) {
            EXPECT_GE(line.minY(), area.minY());
            EXPECT_LE(line.maxY(), area.maxY());
        }
        EXPECT_GT(screentest::lettersIn(driver->window(), shown, core(lines.back())), 20) << "\"Room 14 at 7 pm\" is not drawn";
        gallery("comment-lines-review");
    }
}

}  // namespace
}  // namespace bookingtest
