// The comment editor: its placeholder sentence, its sizes and its close item,
// opened from the booking review as a client would.
#include <gtest/gtest.h>

#include <functional>

#include "BookingFixture.h"
#include "foundation/Text.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

// This is the editor's own placeholder sentence; a box whose text equals it is showing the
// placeholder unless the client typed it, as one case below does.
const std::string placeholder = AdditionalComments::placeholder;

// Opening the editor leaves the caret outside the box. tapInto is kept separate so
// LaysItselfOutForEachWidth can check the state before any tap.
class CommentEditorTest : public BookingTest {
protected:
    // Opens the editor from a review screen and puts the caret in it.
    AdditionalComments& openEditor() {
        // The review is kept so the tests can check what "Done" or the close item handed back to
        // it.
        review = openReview();
        scrollToEnd(*review);
        driver->tapText("Additional Comments");
        driver->settle();
        auto* editor = presentedScreen<AdditionalComments>();
        EXPECT_TRUE(editor);
        return *editor;
    }
    void tapInto(AdditionalComments& editor) {
        driver->tap(*editor.comments);
        // Running until idle lets the tap make the box first responder before a case's edit runs.
        driver->runUntilIdle();
    }
    std::shared_ptr<ReviewDetails> review;
};

struct EditCase {
    const char* name;
    // The edit is applied to the focused box. Text, placeholderShows and selection are what must
    // hold afterward. The selection is {location, length} in UTF-16 units; for example, pasting
    // "Bring water" leaves {11, 0}.
    std::function<void(ui::TextView&, testing::Driver&)> edit;
    std::string text;
    bool placeholderShows;
    ui::Range selection;
};

TEST_F(CommentEditorTest, PlaceholderComesAndGoesAsTheClientEdits) {
    // This is the caret's position after the placeholder itself is typed in full.
    const std::size_t whole = foundation::utf16Length(placeholder);
    // While the placeholder shows, the caret is held at 0 wherever the client taps or selects.
    // Emptying the box by deletion or cut brings the placeholder back, and typing the
    // placeholder's words counts as real text.
    const EditCase cases[] = {
        {"nothing typed", [](ui::TextView&, testing::Driver&) {}, placeholder, true, {0, 0}},
        {"type", [](ui::TextView&, testing::Driver& d) { d.typeText("H"); }, "H", false, {1, 0}},
        {"paste", [](ui::TextView& t, testing::Driver&) { t.insertText("Bring water"); }, "Bring water", false, {11, 0}},
        {"delete the last character",
         [](ui::TextView& t, testing::Driver& d) {
             d.typeText("Hi");
             t.deleteBackward();
             // The second deletion empties the two-letter text, which makes the placeholder show
             // again.
             t.deleteBackward();
         },
         placeholder, true, {0, 0}},
        {"cut all",
         [](ui::TextView& t, testing::Driver& d) {
             d.typeText("Hello");
             t.userSelectRange({0, 5});
             t.deleteBackward();
         },
         placeholder, true, {0, 0}},
        {"select all and type",
         [](ui::TextView& t, testing::Driver& d) {
             d.typeText("Hello");
             t.userSelectRange({0, 5});
             // Typing over the five selected letters replaces them, leaving "X" with the caret at
             // 1.
             d.typeText("X");
         },
         "X", false, {1, 0}},
        {"tap inside the placeholder", [](ui::TextView& t, testing::Driver&) { t.userSelectRange({10, 0}); },
         placeholder, true, {0, 0}},
        {"select part of the placeholder", [](ui::TextView& t, testing::Driver&) { t.userSelectRange({4, 8}); },
         placeholder, true, {0, 0}},
        {"return",
         [](ui::TextView&, testing::Driver& d) {
             d.typeText("a");
             // Return adds a line break and leaves the caret at 2; the check for a presented
             // editor below shows it does not close the editor.
             d.pressReturn();
         },
         "a\n", false, {2, 0}},
        {"type the placeholder itself", [](ui::TextView&, testing::Driver& d) { d.typeText(placeholder); }, placeholder,
         false, {whole, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& editor = openEditor();
        tapInto(editor);
        ASSERT_TRUE(editor.comments->isFirstResponder());
        c.edit(*editor.comments, *driver);
        EXPECT_EQ(editor.comments->text(), c.text);
        EXPECT_EQ(editor.comments->textColor(), c.placeholderShows ? trevalyneLightGray() : mediumGray());
        EXPECT_EQ(editor.showsPlaceholder(), c.placeholderShows);
        EXPECT_EQ(editor.comments->selectedRange(), c.selection);
        EXPECT_EQ(presentedScreen<AdditionalComments>(), &editor);  // nothing closed it
        // Each case closes the editor and pops its review, because openEditor opens a new review
        // every time.
        editor.exit();
        driver->settle();
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

// A comment holds at most 500 characters as people count them: typing or
// pasting past that puts in only what fits, never half a character.
TEST_F(CommentEditorTest, ACommentHoldsAtMostWhatTheBackendTakes) {
    const std::size_t most = CommentEditor::maxLength;
    // The 8 bytes are 4 UTF-16 units. In the emoji case the caret ends after most - 1 letters and
    // one thumb, at most - 1 + 4.
    const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // a thumb with its skin tone: one character, 8 bytes
    const std::string cyrillic = "\xD0\x94";                       // 2 bytes, one character
    const EditCase cases[] = {
        {"paste 5,000 characters", [](ui::TextView& t, testing::Driver&) { t.insertText(std::string(5000, 'a')); },
         std::string(most, 'a'), false, {most, 0}},
        {"type past the end",
         [&](ui::TextView& t, testing::Driver& d) {
             t.insertText(std::string(most - 1, 'a'));
             // With one slot left, only "b" of "bcd" goes in, and the caret stops at most.
             d.typeText("bcd");
         },
         std::string(most - 1, 'a') + "b", false, {most, 0}},
        {"a letter of two bytes counts one",
         [&](ui::TextView& t, testing::Driver& d) {
             t.insertText(std::string(most - 1, 'a'));
             d.typeText(cyrillic);
         },
         std::string(most - 1, 'a') + cyrillic, false, {most, 0}},
        {"an emoji past the bound",
         [&](ui::TextView& t, testing::Driver&) { t.insertText(std::string(most - 1, 'a') + thumb + thumb); },
         std::string(most - 1, 'a') + thumb, false, {most - 1 + 4, 0}},
        {"paste over a selection at the start",
         [&](ui::TextView& t, testing::Driver&) {
             t.insertText(std::string(most - 10, 'a'));
             // Replacing the 5 selected letters leaves most - 15 letters and 15 free slots, so
             // only 15 of the 40 b's go in, with the caret after them at 15.
             t.userSelectRange({0, 5});
             t.insertText(std::string(40, 'b'));
         },
         std::string(15, 'b') + std::string(most - 15, 'a'), false, {15, 0}},
        {"full: deleting still works",
         [&](ui::TextView& t, testing::Driver& d) {
             t.insertText(std::string(most, 'a'));
             // On a full box the typed "b" is dropped, and the deletion then takes away one 'a'.
             d.typeText("b");
             t.deleteBackward();
         },
         std::string(most - 1, 'a'), false, {most - 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& editor = openEditor();
        tapInto(editor);
        ASSERT_TRUE(editor.comments->isFirstResponder());
        c.edit(*editor.comments, *driver);
        EXPECT_EQ(editor.comments->text(), c.text);
        // The bound is checked in characters as graphemeCount counts them, not in bytes.
        EXPECT_LE(foundation::graphemeCount(editor.comments->text()), most);
        EXPECT_EQ(editor.comments->textColor(), mediumGray());
        EXPECT_EQ(editor.comments->selectedRange(), c.selection);
        editor.exit();
        driver->settle();
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(CommentEditorTest, LaysItselfOutForEachWidth) {
    struct Case {
        ui::Size screen;
        double font;
        ui::Size textView, done;
    };
    // The box is the screen width less 40 (320 gives 280, 414 gives 374), and "Done" is half the
    // screen width. Narrow phones get 18.5 point text and wider ones 22 point.
    const Case cases[] = {
        {{320, 480}, 18.5, {280, 101}, {160, 35}},  // ends 10 above "Done"
        {{320, 568}, 18.5, {280, 170}, {160, 35}},
        {{375, 667}, 22, {335, 257.5}, {187.5, 35}},
        {{414, 736}, 22, {374, 277}, {207, 35}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sizeName(c.screen));
        start(c.screen);
        auto& editor = openEditor();
        driver->layout();
        EXPECT_EQ(editor.title(), "Additional Comments");
        EXPECT_FALSE(editor.automaticallyAdjustsScrollViewInsets);
        EXPECT_DOUBLE_EQ(editor.comments->font()->pointSize(), c.font);
        EXPECT_EQ(editor.comments->font()->name(), "SourceSansPro-Light");
        const ui::Rect text = frameInWindow(*editor.comments);
        EXPECT_EQ(text.size, c.textView);
        // The box's top is the same on every size; only its height changes.
        EXPECT_DOUBLE_EQ(text.minY(), 84);
        EXPECT_DOUBLE_EQ(text.midX(), c.screen.width / 2);
        const ui::Rect done = frameInWindow(*editor.doneButton);
        EXPECT_EQ(done.size, c.done);
        // 250 above the bottom, clear of the widest phones' taller keyboard.
        EXPECT_DOUBLE_EQ(done.maxY(), c.screen.height - (c.screen.width >= 414 ? 261 : 250));
        EXPECT_EQ(editor.doneButton->titleForState(ui::ControlState::Normal), "Done");
        EXPECT_EQ(editor.doneButton->titleColorForState(ui::ControlState::Normal), lightGrayLine());
        EXPECT_EQ(editor.comments->textColor(), trevalyneLightGray());
        // Before any tap, the caret sits at 0 and the placeholder's colour shows.
        EXPECT_EQ(editor.comments->selectedRange(), (ui::Range{0, 0}));
        auto close = editor.navigationItem().rightBarButtonItem();
        ASSERT_TRUE(close);
        EXPECT_EQ(close->systemItem(), ui::BarButtonSystemItem::Stop);
        EXPECT_EQ(close->style(), ui::BarButtonItemStyle::Done);
    }
}

// On the smallest phone "Done" keeps its place above the keyboard and the text
// box ends above it: every point of the box puts the caret in it, none closes
// the editor, and "Done" takes the comment over.
TEST_F(CommentEditorTest, OnTheSmallestPhoneDoneLiesClearOfTheTextBox) {
    start({320, 480});
    auto& editor = openEditor();
    driver->layout();
    const ui::Rect text = frameInWindow(*editor.comments);
    const ui::Rect done = frameInWindow(*editor.doneButton);
    EXPECT_FALSE(text.intersects(done));
    EXPECT_LE(text.maxY(), done.minY());
    // Taps run every 5 points down the box, starting 1 inside its top. The box resigns first, so
    // each tap has to make it first responder again on its own.
    for (double y = text.minY() + 1; y < text.maxY(); y += 5) {
        SCOPED_TRACE(y);
        editor.comments->resignFirstResponder();
        driver->tap(ui::Point{text.midX(), y});
        driver->runUntilIdle();
        EXPECT_TRUE(editor.comments->isFirstResponder());
        // This stops the test at the first tap that closes or replaces the editor.
        ASSERT_EQ(presentedScreen<AdditionalComments>(), &editor);
    }
    driver->typeText("Knee injury");
    driver->tap(*editor.doneButton);
    driver->settle();
    EXPECT_FALSE(presentedByStack());
    EXPECT_EQ(review->question->comments, "Knee injury");
    EXPECT_EQ(review->reviewInfo->comments->text(), "Knee injury");
}

// A long comment typed on a small and a mid-size phone: the box scrolls
// along, so the caret and the words just typed stay inside it.
TEST_F(CommentEditorTest, TheBoxFollowsTheCaretAsALongCommentIsTyped) {
    std::string comment;
    while (comment.size() < 500) comment += "Please bring resistance bands and a mat; my left knee is sore. ";
    comment.resize(500);
    for (const ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
        SCOPED_TRACE(size.width);
        start(size);
        auto& editor = openEditor();
        tapInto(editor);
        driver->typeText(comment);
        driver->layout();
        EXPECT_EQ(editor.comments->text(), comment);
        const ui::Rect box = frameInWindow(*editor.comments);
        // A nullptr target converts the caret into window coordinates, matching the box frame it
        // is compared with.
        const ui::Rect caret = editor.comments->convertRect(editor.comments->caretRect(), nullptr);
        EXPECT_GE(caret.minY(), box.minY());
        EXPECT_LE(caret.maxY(), box.maxY());
        EXPECT_GE(caret.minX(), box.minX());
        EXPECT_LE(caret.maxX(), box.maxX());
        // A positive offset proves the box scrolled to keep the caret in view rather than the text
        // merely fitting.
        EXPECT_GT(editor.comments->contentOffset().y, 0);
        // Back to the start: the box scrolls back with the caret.
        editor.comments->userSelectRange({0, 0});
        driver->layout();
        EXPECT_EQ(editor.comments->contentOffset().y, 0);
    }
}

TEST_F(CommentEditorTest, CloseItemKeepsTheTextAndTakesNothingOver) {
    auto& editor = openEditor();
    // The review's comment is cleared first, so the empty checks below show that nothing was taken
    // over, whatever the review held before.
    review->question->comments.clear();
    tapInto(editor);
    driver->typeText("Knee injury");
    // The right bar item closes the editor; unlike "Done", it hands nothing to the review.
    driver->tapBarButton(*editor.navigationItem().rightBarButtonItem());
    driver->settle();
    EXPECT_FALSE(presentedByStack());
    EXPECT_FALSE(editor.comments->isFirstResponder());
    EXPECT_EQ(review->question->comments, "");
    EXPECT_EQ(review->reviewInfo->comments->text(), "");
    // Zero alpha and a visible add button are how the review looks with no comment.
    EXPECT_EQ(review->reviewInfo->comments->alpha(), 0);
    EXPECT_FALSE(review->addCommentsButton->isHidden());

    driver->tapText("Additional Comments");
    driver->settle();
    // Reopening presents the same editor object, which still holds the unsaved text in the
    // typed-text colour.
    ASSERT_EQ(presentedScreen<AdditionalComments>(), &editor);
    EXPECT_EQ(editor.comments->text(), "Knee injury");
    EXPECT_EQ(editor.comments->textColor(), mediumGray());
}

}  // namespace
}  // namespace bookingtest
