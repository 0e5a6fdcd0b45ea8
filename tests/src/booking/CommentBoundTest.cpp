// The booking comment's bound, counted in characters and told where the
// comment is typed, and a comment of nothing but line breaks taken as none.
#include <gtest/gtest.h>

#include "BookingFixture.h"
#include "foundation/Text.h"
#include "support/CharacterSamples.h"
#include "ui/ColorPalette.h"
#include "ui/Keyboard.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

const std::string grin = "\xF0\x9F\x98\x80";  // one character, 4 bytes of UTF-8

class CommentBoundTest : public BookingTest {
protected:
    AdditionalComments& openEditor() {
        review = openReview();
        scrollToEnd(*review);
        driver->tapText("Additional Comments");
        driver->settle();
        auto* editor = presentedScreen<AdditionalComments>();
        EXPECT_TRUE(editor);
        driver->tap(*editor->comments);
        driver->runUntilIdle();
        EXPECT_TRUE(editor->comments->isFirstResponder());
        return *editor;
    }
    // The count line as a client sees it: its text when it shows, else "".
    std::string countShown(AdditionalComments& editor) {
        driver->layout();
        return driver->findText(editor.countLabel->text()) == editor.countLabel.get() ? editor.countLabel->text() : "";
    }
    std::shared_ptr<ReviewDetails> review;
};

// The bound is counted in characters: as many emoji (4 bytes each) go in as
// letters, and "Done" takes over exactly what the box shows.
TEST_F(CommentBoundTest, EmojiCountOneCharacterEach) {
    const std::size_t most = CommentEditor::maxLength;
    for (const std::string& one : {std::string("a"), std::string("\xD0\x94"), grin}) {
        SCOPED_TRACE(one);
        auto& editor = openEditor();
        std::string full;
        for (std::size_t i = 0; i < most; ++i) full += one;
        editor.comments->insertText(full);
        driver->typeText("b");
        EXPECT_TRUE(editor.comments->text() == full) << editor.comments->text().size() << " bytes";
        EXPECT_EQ(foundation::graphemeCount(editor.comments->text()), most);
        driver->tap(*editor.doneButton);
        driver->settle();
        EXPECT_TRUE(review->question->comments == full);
        EXPECT_TRUE(review->reviewInfo->comments->text() == full);
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

// Near the bound a line under the box counts what is left; at the bound it
// says the comment is full. It shows on every phone, clear of the box, of
// "Done" and of the keyboard.
TEST_F(CommentBoundTest, TheCountShowsNearTheBoundAndSaysWhenTheCommentIsFull) {
    const std::size_t most = CommentEditor::maxLength;
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(sizeName(size));
        start(size);
        auto& editor = openEditor();
        EXPECT_EQ(countShown(editor), "");
        editor.comments->insertText(std::string(most - 101, 'a'));
        EXPECT_EQ(countShown(editor), "");
        driver->typeText("b");
        EXPECT_EQ(countShown(editor), "100 characters left");
        EXPECT_EQ(editor.countLabel->textColor(), mediumGray());
        std::string more;
        for (int i = 0; i < 99; ++i) more += grin;
        editor.comments->insertText(more);
        EXPECT_EQ(countShown(editor), "1 character left");
        // The last emoji goes in; what is typed after it does not, and the
        // line says why.
        driver->typeText(grin + "cd");
        const std::string full = std::string(most - 101, 'a') + "b" + more + grin;
        EXPECT_TRUE(editor.comments->text() == full);
        EXPECT_EQ(countShown(editor), "The comment is full (500 characters)");
        EXPECT_EQ(editor.countLabel->textColor(), trevalyneRed());

        const ui::Rect count = frameInWindow(*editor.countLabel);
        const ui::Rect box = frameInWindow(*editor.comments);
        const ui::Rect done = frameInWindow(*editor.doneButton);
        EXPECT_FALSE(count.intersects(box));
        EXPECT_FALSE(count.intersects(done));
        EXPECT_LE(count.maxY(), ui::Keyboard::shared().frame().minY());
        EXPECT_GE(count.minX(), 0);
        EXPECT_LE(count.maxX(), size.width);
        // The whole sentence fits its line.
        EXPECT_LE(editor.countLabel->intrinsicContentSize().width, count.width());
        gallery("AdditionalComments-full");

        // A deletion makes room again.
        editor.comments->deleteBackward();
        EXPECT_EQ(countShown(editor), "1 character left");
        driver->tap(*editor.doneButton);
        driver->settle();
        EXPECT_TRUE(review->question->comments == editor.comments->text());
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

// Characters are counted as people count them: an emoji family, a flag, a
// letter with its accent, a syllable of jamo each cost one of the 500, and
// what a paste past the bound keeps ends between two of them.
TEST_F(CommentBoundTest, TheCountAndTheBoundAreInCharactersAsPeopleCountThem) {
    const std::size_t most = CommentEditor::maxLength;
    for (const auto& sample : screentest::characterSamples()) {
        SCOPED_TRACE(sample.name);
        const std::string& one = sample.character;
        auto& editor = openEditor();
        editor.comments->insertText(screentest::repeated(one, most - 100));
        EXPECT_EQ(countShown(editor), "100 characters left");
        editor.comments->insertText(screentest::repeated(one, 99));
        EXPECT_EQ(countShown(editor), "1 character left");
        // Three more pasted: one goes in, whole.
        editor.comments->insertText(screentest::repeated(one, 3));
        const std::string full = screentest::repeated(one, most);
        EXPECT_TRUE(editor.comments->text() == full) << foundation::graphemeCount(editor.comments->text());
        EXPECT_EQ(countShown(editor), "The comment is full (500 characters)");
        EXPECT_EQ(editor.comments->selectedRange(), (ui::Range{foundation::utf16Length(full), 0}));
        // Typed one at a time past the bound: nothing more goes in.
        driver->typeText(one);
        EXPECT_TRUE(editor.comments->text() == full);
        // A deletion takes one whole character away.
        editor.comments->deleteBackward();
        EXPECT_TRUE(editor.comments->text() == screentest::repeated(one, most - 1));
        EXPECT_EQ(countShown(editor), "1 character left");
        driver->tap(*editor.doneButton);
        driver->settle();
        EXPECT_TRUE(review->question->comments == screentest::repeated(one, most - 1));
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

// Only line breaks and blanks: no comment is taken over, the review offers
// "Additional Comments" again and the editor shows its sentence.
TEST_F(CommentBoundTest, ACommentOfOnlyLineBreaksIsNoComment) {
    struct Case {
        const char* name;
        std::string typed;
        std::string taken;
    };
    const Case cases[] = {
        {"line breaks", "\n\n\n", ""},
        {"blanks and line breaks", " \n \t\r\n ", ""},
        {"words between line breaks", "\n\nKnee\n", "\n\nKnee\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& editor = openEditor();
        editor.comments->insertText(c.typed);
        driver->tap(*editor.doneButton);
        driver->settle();
        EXPECT_EQ(review->question->comments, c.taken);
        EXPECT_EQ(review->reviewInfo->comments->text(), c.taken);
        EXPECT_EQ(review->reviewInfo->comments->alpha(), c.taken.empty() ? 0 : 1);
        EXPECT_EQ(review->addCommentsButton->isHidden(), !c.taken.empty());
        EXPECT_EQ(editor.showsPlaceholder(), c.taken.empty());
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

}  // namespace
}  // namespace bookingtest
