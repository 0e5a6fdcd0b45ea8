/*
 * Tests for TextView editing, using a comment box whose PlaceholderEditor delegate fakes a
 * placeholder in the text itself. The grey text is replaced by dark text at the first edit and
 * comes back whenever an edit would leave the text empty. The fixture sets the placeholder text, a
 * caret at 0 and the light colour, but leaves the view outside the window. Each test adds it,
 * since becoming first responder needs a window. Other tests check UTF-16 edit ranges, and that
 * layout scrolls the view to keep the caret's line visible.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "render/Renderer.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/TextView.h"
#include "ui/Window.h"

using namespace ui;

namespace {

const char* const kPlaceholder = "Anything we should know?";
const Color kLight = Color::rgba(0.74, 0.74, 0.74, 1);
const Color kDark = Color::rgba(0.24, 0.24, 0.24, 1);

// A comment editor's delegate: a grey placeholder that the first typed text
// replaces and that comes back when the text would become empty.
class PlaceholderEditor : public foundation::Object, public TextViewDelegate {
public:
    // Works out the text the edit would leave. If that fails or is empty, the delegate restores
    // the placeholder itself and refuses, so the view keeps what was set here.
    bool textViewShouldChangeTextInRange(TextView* v, Range range, const std::string& replacement) override {
        edits.push_back({range.location, range.length});
        const auto after = foundation::replaceUTF16Range(v->text(), range.location, range.length, replacement);
        if (!after || after->empty()) {
            v->setText(kPlaceholder);
            v->setTextColor(kLight);
            v->setSelectedRange({0, 0});
            return false;
        }
        // The light colour is the only sign that the placeholder is showing. Clearing it before
        // returning true lets the typed text land in an empty view.
        if (v->textColor() == kLight && !replacement.empty()) {
            v->setText("");
            v->setTextColor(kDark);
        }
        return true;
    }
    void textViewDidChange(TextView*) override { ++changes; }
    // While the placeholder shows, any caret move snaps back to 0.
    void textViewDidChangeSelection(TextView* v) override {
        ++selections;
        if (v->textColor() == kLight) v->setSelectedRange({0, 0});
    }
    std::vector<std::pair<std::size_t, std::size_t>> edits;
    int changes = 0, selections = 0;
};

class TextViewTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        openWindow({375, 667}, true);
        comments = std::make_shared<TextView>(Rect{20, 84, 335, 257.5});
        comments->setText(kPlaceholder);
        comments->setSelectedRange({0, 0});
        comments->setTextColor(kLight);
        comments->setDelegate(&editor);
    }
    void TearDown() override { Application::shared().reset(); }
    PlaceholderEditor editor;
    std::shared_ptr<TextView> comments;
};

// Making the view not editable drops the focus it had and refuses it again.
TEST_F(TextViewTest, BecomingFirstResponderNeedsAWindow) {
    EXPECT_FALSE(comments->becomeFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    window->addSubview(comments);
    EXPECT_TRUE(comments->becomeFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    comments->setEditable(false);
    EXPECT_FALSE(comments->isFirstResponder());
    EXPECT_FALSE(comments->becomeFirstResponder());
}

TEST_F(TextViewTest, TypingOverThePlaceholderReplacesItAndDeletingAllBringsItBack) {
    window->addSubview(comments);
    comments->becomeFirstResponder();
    EXPECT_TRUE(comments->insertText("H"));
    EXPECT_EQ(comments->text(), "H");
    EXPECT_EQ(comments->textColor(), kDark);
    EXPECT_EQ(comments->selectedRange(), (Range{1, 0}));
    EXPECT_TRUE(comments->insertText("i"));
    EXPECT_TRUE(comments->pressReturn());
    EXPECT_EQ(comments->text(), "Hi\n");
    // One change each for "H", "i" and the return.
    EXPECT_EQ(editor.changes, 3);

    comments->deleteBackward();
    comments->deleteBackward();
    EXPECT_EQ(comments->text(), "H");
    // Deleting the last character would empty the text. The delegate refuses and puts the
    // placeholder back with the caret at 0.
    EXPECT_FALSE(comments->deleteBackward());  // would leave nothing: refused
    EXPECT_EQ(comments->text(), kPlaceholder);
    EXPECT_EQ(comments->textColor(), kLight);
    EXPECT_EQ(comments->selectedRange(), (Range{0, 0}));
}

TEST_F(TextViewTest, PastingOverThePlaceholderAndSelectingAllThenTyping) {
    window->addSubview(comments);
    comments->becomeFirstResponder();
    comments->insertText("Bring a mat");
    EXPECT_EQ(comments->text(), "Bring a mat");
    comments->userSelectRange({0, 11});
    // The selection covers all eleven units, so typing replaces it with text that is not empty and
    // is kept.
    comments->insertText("No");
    EXPECT_EQ(comments->text(), "No");
    EXPECT_EQ(comments->textColor(), kDark);
    comments->userSelectRange({0, 2});
    EXPECT_FALSE(comments->deleteBackward());  // a cut of everything: placeholder back
    EXPECT_EQ(comments->text(), kPlaceholder);
}

TEST_F(TextViewTest, TheCaretCannotMoveIntoThePlaceholder) {
    window->addSubview(comments);
    comments->becomeFirstResponder();
    comments->userSelectRange({5, 0});
    EXPECT_EQ(comments->selectedRange(), (Range{0, 0}));
    EXPECT_GE(editor.selections, 1);
}

TEST_F(TextViewTest, EditsInTheMiddleUseUtf16Ranges) {
    window->addSubview(comments);
    comments->setTextColor(kDark);
    // Set to the dark colour first so the delegate does not treat this text as the placeholder.
    comments->setText("a\xF0\x9F\x98\x80" "b");  // a, emoji (2 units), b
    comments->becomeFirstResponder();
    comments->userSelectRange({3, 0});          // after the emoji
    EXPECT_TRUE(comments->deleteBackward());
    // Deleting after the two-unit character removes range {1, 2} in one step.
    EXPECT_EQ(editor.edits.back(), (std::pair<std::size_t, std::size_t>{1, 2}));
    EXPECT_EQ(comments->text(), "ab");
    EXPECT_EQ(comments->selectedRange(), (Range{1, 0}));
    EXPECT_TRUE(comments->insertText("e\xCC\x81"));  // e + combining acute
    EXPECT_EQ(comments->text(), "ae\xCC\x81" "b");
    // The two-unit sequence moves the caret from 1 to 3.
    EXPECT_EQ(comments->selectedRange(), (Range{3, 0}));
    EXPECT_TRUE(comments->deleteBackward());
    EXPECT_EQ(editor.edits.back(), (std::pair<std::size_t, std::size_t>{1, 2}));
    EXPECT_EQ(comments->text(), "ab");
}

TEST_F(TextViewTest, NoTypingWithoutTheFocus) {
    window->addSubview(comments);
    EXPECT_FALSE(comments->insertText("x"));
    EXPECT_TRUE(editor.edits.empty());
    EXPECT_EQ(comments->text(), kPlaceholder);
}

// Whether the caret's colour shows anywhere in what the view shows now.
bool showsCaret(const TextView& view) {
    // Rendered at scale 2; tolerance 2 matches only the tint colour.
    const auto shown = render::renderView(view, 2);
    const render::Pixel caret = render::toPixel(view.tintColor());
    for (int y = 0; y < cairo_image_surface_get_height(shown.get()); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(shown.get()); ++x)
            if (render::near(render::pixelAt(shown, x, y), caret, 2)) return true;
    return false;
}

// Typing past the last visible line scrolls the text so that the caret's
// line stays in view; moving the caret scrolls to it; a drag away is left
// alone until the next edit brings the caret back.
TEST_F(TextViewTest, TheCaretStaysInViewAsTextIsTypedAndTheCaretMoves) {
    window->addSubview(comments);
    comments->setTintColor(Color::red());
    ASSERT_TRUE(comments->becomeFirstResponder());
    // The caret rect must lie within the visible band from the content offset down by one view
    // height.
    auto inView = [&] {
        const Rect caret = comments->caretRect();
        const double top = comments->contentOffset().y;
        return caret.minY() >= top && caret.maxY() <= top + comments->bounds().height();
    };
    const std::string words = "Please bring resistance bands, a mat and water; my left knee is sore. ";
    // Thirty sentences with a return after every sixth; after each layout the caret must be in
    // view.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(comments->insertText(words));
        if (i % 6 == 5) {
            ASSERT_TRUE(comments->pressReturn());
        }
        window->layoutIfNeeded();
        EXPECT_TRUE(inView()) << i;
    }
    // The text grows past twice the view height and ends scrolled to within 1 point of the maximum
    // offset.
    EXPECT_GT(comments->contentSize().height, 2 * comments->bounds().height());
    EXPECT_GT(comments->contentOffset().y, 0);
    EXPECT_NEAR(comments->contentOffset().y, comments->maximumContentOffset().y, 1);
    EXPECT_TRUE(showsCaret(*comments));

    // The caret moved to the start, then into the middle.
    comments->userSelectRange({0, 0});
    window->layoutIfNeeded();
    EXPECT_EQ(comments->contentOffset().y, 0);
    EXPECT_TRUE(inView());
    comments->userSelectRange({foundation::utf16Length(comments->text()) / 2, 0});
    window->layoutIfNeeded();
    EXPECT_TRUE(inView());
    EXPECT_GT(comments->contentOffset().y, 0);
    EXPECT_TRUE(showsCaret(*comments));

    // A drag stays where it was left, through layout passes.
    comments->userScroll({0, 0});
    comments->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(comments->contentOffset().y, 0);
    ASSERT_TRUE(comments->insertText("x"));
    window->layoutIfNeeded();
    EXPECT_TRUE(inView());
    EXPECT_TRUE(showsCaret(*comments));

    // Deleting lines scrolls back up with the caret.
    comments->userSelectRange({foundation::utf16Length(comments->text()), 0});
    window->layoutIfNeeded();
    const double bottom = comments->contentOffset().y;
    // Removing 200 units from the end shortens the text, so the offset moves up but never past the
    // new maximum.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(comments->deleteBackward());
    window->layoutIfNeeded();
    EXPECT_TRUE(inView());
    EXPECT_LT(comments->contentOffset().y, bottom);
    EXPECT_LE(comments->contentOffset().y, comments->maximumContentOffset().y);
}

}  // namespace
