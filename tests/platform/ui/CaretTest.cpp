// Editing as on a phone: a tap inside typed text places the caret between
// the nearest two characters, typing and deleting act there, and the caret
// and what is typed beside it stay in view in the text's own direction.
#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WindowFixture.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "render/Renderer.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"

// A named namespace: the test files are built together.
namespace caret_test {

using namespace ui;

constexpr double kScale = 2;

// The span of x, in points, of the columns holding a pixel for which `hit` holds.
std::optional<std::pair<double, double>> spanOf(const render::Surface& s,
                                                const std::function<bool(int x, int y)>& hit) {
    const int w = cairo_image_surface_get_width(s.get()), h = cairo_image_surface_get_height(s.get());
    std::optional<std::pair<double, double>> span;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            if (hit(x, y)) {
                if (!span) span = std::pair{x / kScale, (x + 1) / kScale};
                span->second = (x + 1) / kScale;
                break;
            }
    return span;
}

std::optional<std::pair<double, double>> caretColumns(const render::Surface& s) {
    const render::Pixel red = render::toPixel(Color::red());
    return spanOf(s, [&](int x, int y) { return render::near(render::pixelAt(s, x, y), red, 2); });
}

std::optional<std::pair<double, double>> changedColumns(const render::Surface& a, const render::Surface& b) {
    return spanOf(a, [&](int x, int y) { return !render::near(render::pixelAt(a, x, y), render::pixelAt(b, x, y), 8); });
}

// Dark pixels: the text's ink, not the caret's red.
std::optional<std::pair<double, double>> inkColumns(const render::Surface& s) {
    return spanOf(s, [&](int x, int y) {
        const render::Pixel p = render::pixelAt(s, x, y);
        return p.a > 100 && p.r < 120 && p.g < 120;
    });
}

struct Edit {
    Range range;
    std::string replacement;
    bool operator==(const Edit&) const = default;
};

class Recorder : public foundation::Object, public TextFieldDelegate, public TextViewDelegate {
public:
    bool textFieldShouldChangeCharactersInRange(TextField*, Range range, const std::string& replacement) override {
        edits.push_back({range, replacement});
        return true;
    }
    bool textViewShouldChangeTextInRange(TextView*, Range range, const std::string& replacement) override {
        edits.push_back({range, replacement});
        return true;
    }
    std::vector<Edit> edits;
};

class CaretTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        openWindow({414, 736}, true);
    }
    void TearDown() override {
        Application::shared().reset();
        foundation::NotificationCenter::defaultCenter().reset();
    }
    void tap(const View& view, Point p) {
        const Point at = view.convertPoint(p, nullptr);
        window->sendTouch(TouchPhase::Began, at);
        window->sendTouch(TouchPhase::Ended, at);
    }
    std::shared_ptr<TextField> field(const Rect& frame, double fontSize) {
        auto f = std::make_shared<TextField>(frame);
        f->setFont(Font::systemFont(fontSize));
        f->setTintColor(Color::red());
        f->setDelegate(&recorder);
        window->addSubview(f);
        return f;
    }
    void type(TextField& f, const std::string& text) {
        for (const std::string& g : foundation::graphemes(text)) ASSERT_TRUE(f.insertText(g));
    }
    Recorder recorder;
};

// A typo fixed where it is: the first tap begins editing with the caret
// after the text (as on a phone), a tap between two letters puts it there,
// and typing and deleting go through the delegate at that place; at every
// field size and font.
TEST_F(CaretTest, ATapInsideTypedTextPlacesTheCaretAndEditsActThere) {
    struct Case {
        double width, fontSize;
        std::string typed;
        std::string before;  // what lies before the tapped place
        int deletes;
        std::string insert;
        std::string reads;
    };
    const std::vector<Case> cases = {
        {280, 17, "gold@sandbox.tset", "", 0, "X", "Xgold@sandbox.tset"},
        {280, 17, "gold@sandbox.tset", "gold@sandbox.tse", 2, "es", "gold@sandbox.test"},
        {150, 14, "new@sandbox.tst", "new@sandbox.t", 0, "e", "new@sandbox.test"},
        {374, 20, "Ann Smiht", "Ann Smih", 1, "", "Ann Smit"},
        // A character of two UTF-16 units: the ranges count them.
        {200, 17, "a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80", 1, "c", "acb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reads);
        auto f = field({20, 100, c.width, 40}, c.fontSize);
        tap(*f, {c.width / 2, 20});
        ASSERT_TRUE(f->isFirstResponder());
        type(*f, c.typed);
        recorder.edits.clear();
        const double x = c.before.empty() ? 1 : boundingRect(c.before, *f->font(), 0, 1).width;
        tap(*f, {x, 20});
        const std::size_t at = foundation::utf16Length(c.before);
        EXPECT_EQ(f->caretOffset(), at);
        for (int i = 0; i < c.deletes; ++i) ASSERT_TRUE(f->deleteBackward());
        if (!c.insert.empty()) {
            ASSERT_TRUE(f->insertText(c.insert));
        }
        EXPECT_EQ(f->text(), c.reads);
        ASSERT_FALSE(recorder.edits.empty());
        // The first edit acts at the tapped place.
        const Edit& first = recorder.edits.front();
        EXPECT_EQ(c.deletes > 0 ? first.range.end() : first.range.location, at);
        f->removeFromSuperview();
    }
}

// The caret is drawn where the tap put it, in pixels, and after typing
// right after the letter typed; the same in a field of dots.
TEST_F(CaretTest, TheCaretIsDrawnWhereTheTapPutIt) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "secure" : "plain");
        auto f = field({20, 100, 280, 40}, 17);
        f->setSecureTextEntry(secure);
        tap(*f, {140, 20});
        type(*f, "sandbox-new");
        const std::string shownBefore = secure ? "\u2022\u2022\u2022\u2022" : "sand";
        const double x = boundingRect(shownBefore, *f->font(), 0, 1).width;
        tap(*f, {x + 1, 20});
        ASSERT_EQ(f->caretOffset(), 4u);
        const auto placed = render::renderView(*f, kScale);
        const auto caret = caretColumns(placed);
        ASSERT_TRUE(caret);
        EXPECT_NEAR(caret->first, x, 1.0);
        EXPECT_NEAR(caret->first, f->caretRect().minX(), 0.5);
        ASSERT_TRUE(f->insertText("X"));
        const auto typed = render::renderView(*f, kScale);
        const auto after = caretColumns(typed);
        ASSERT_TRUE(after);
        EXPECT_GT(after->first, caret->first + 3);  // moved past the new letter
        // The ink that changed starts where the caret was; the end of the
        // text moved on, the letters before the caret did not.
        const auto changed = changedColumns(placed, typed);
        ASSERT_TRUE(changed);
        EXPECT_GE(changed->first, caret->first - 0.5);
        f->removeFromSuperview();
    }
}

// In a long text scrolled in its field, a tap near its left edge places the
// caret there; deleting back from it scrolls the start into view, letter by
// letter, and typing then shows what is typed, caret beside it.
TEST_F(CaretTest, TheCaretStaysInViewWhereItIsMovedInALongText) {
    auto f = field({20, 100, 200, 40}, 17);
    tap(*f, {100, 20});
    const std::string address = "maximiliana.alexandrina.theodora@long-example.co";
    type(*f, address);
    tap(*f, {4, 20});
    const std::size_t at = f->caretOffset();
    ASSERT_GT(at, 5u);
    ASSERT_LT(at, foundation::utf16Length(address) - 10);
    const Rect placed = f->caretRect();
    EXPECT_LE(placed.minX(), 8);
    EXPECT_GE(placed.minX(), 0);
    for (std::size_t i = 0; i < at; ++i) {
        ASSERT_TRUE(f->deleteBackward());
        const Rect caret = f->caretRect();
        ASSERT_GE(caret.minX(), 0) << i;
        ASSERT_LE(caret.maxX(), f->bounds().width()) << i;
    }
    EXPECT_EQ(f->caretOffset(), 0u);
    EXPECT_EQ(f->text(), address.substr(at));
    // The start shows at the field's left edge, the caret before it.
    const auto shown = render::renderView(*f, kScale);
    const auto caret = caretColumns(shown);
    ASSERT_TRUE(caret);
    EXPECT_LT(caret->first, 1);
    ASSERT_TRUE(f->insertText("w"));
    const auto typed = render::renderView(*f, kScale);
    const auto last = changedColumns(shown, typed);
    ASSERT_TRUE(last);
    const auto now = caretColumns(typed);
    ASSERT_TRUE(now);
    EXPECT_LT(last->first, now->first);
    EXPECT_EQ(f->text(), "w" + address.substr(at));
}

// Right to left: while a long Arabic name is typed letter by letter, the
// letters just typed and the caret show at the text's end, its left; at
// rest the name's start shows, cut.
TEST_F(CaretTest, ALongRightToLeftNameShowsWhatIsTypedAndTheCaretAtItsLeft) {
    std::string name;
    const std::string words[] = {"محمد ", "عبد ", "الرحمن ", "بن ", "خالد ", "آل ", "سعود "};
    for (int i = 0; foundation::graphemeCount(name) < 59; ++i) name += words[i % 7];
    auto f = field({20, 100, 280, 40}, 17);
    tap(*f, {140, 20});
    type(*f, name);
    const auto before = render::renderView(*f, kScale);
    ASSERT_TRUE(f->insertText("ك"));
    const auto after = render::renderView(*f, kScale);
    const auto last = changedColumns(before, after);
    ASSERT_TRUE(last) << "the letter typed is not shown";
    const auto caret = caretColumns(after);
    ASSERT_TRUE(caret);
    EXPECT_GE(caret->first, 0);
    // The caret is on the left of the new letter, where the next one goes.
    EXPECT_LE(caret->second, last->second + 0.5);
    EXPECT_GE(caret->second, last->first - 1);
    EXPECT_LT(caret->first, 30);
    EXPECT_NEAR(f->caretRect().minX(), caret->first, 0.5);
    // The name's start is cut off on the right while it is edited.
    const auto ink = inkColumns(after);
    ASSERT_TRUE(ink);
    EXPECT_GT(ink->second, f->bounds().width() - 10);
}

// A short Hebrew word sits at the field's right and the caret right beside
// it on its left, drawn where the next letter goes; a tap on its right end
// puts the caret at the start.
TEST_F(CaretTest, AShortHebrewTextHasItsCaretBesideIt) {
    auto f = field({20, 100, 280, 40}, 17);
    tap(*f, {140, 20});
    type(*f, "שלום");
    const auto shown = render::renderView(*f, kScale);
    const auto ink = inkColumns(shown);
    const auto caret = caretColumns(shown);
    ASSERT_TRUE(ink);
    ASSERT_TRUE(caret);
    EXPECT_GT(ink->second, f->bounds().width() - 4);
    EXPECT_LE(caret->second, ink->first + 1);
    EXPECT_GE(caret->second, ink->first - 3);
    ASSERT_TRUE(f->insertText("ם"));
    const auto next = render::renderView(*f, kScale);
    const auto added = changedColumns(shown, next);
    ASSERT_TRUE(added);
    EXPECT_NEAR(added->first, caretColumns(next)->second, 3);
    tap(*f, {f->bounds().width() - 2, 20});
    EXPECT_EQ(f->caretOffset(), 0u);
    ASSERT_TRUE(f->insertText("א"));
    EXPECT_EQ(f->text(), "אשלוםם");
}

// A Hebrew comment sits at the right, the caret at its left end where the
// next letter goes; a tap on the right end puts the caret at the start.
TEST_F(CaretTest, AHebrewCommentHasItsCaretWhereTheNextLetterGoes) {
    auto view = std::make_shared<TextView>(Rect{20, 84, 280, 200});
    view->setFont(Font::systemFont(15));
    view->setTintColor(Color::red());
    view->setDelegate(&recorder);
    window->addSubview(view);
    window->layoutIfNeeded();
    tap(*view, {140, 100});
    ASSERT_TRUE(view->isFirstResponder());
    ASSERT_TRUE(view->insertText("שלום"));
    window->layoutIfNeeded();
    const auto shown = render::renderView(*view, kScale);
    const auto ink = inkColumns(shown);
    const auto caret = caretColumns(shown);
    ASSERT_TRUE(ink);
    ASSERT_TRUE(caret);
    EXPECT_GT(ink->second, view->bounds().width() - 12);
    EXPECT_LE(caret->second, ink->first + 1);
    EXPECT_GE(caret->second, ink->first - 3);
    tap(*view, {view->bounds().width() - 6, 8 + view->font()->lineHeight() / 2});
    EXPECT_EQ(view->selectedRange(), (Range{0, 0}));
}

// A comment: a tap on a word puts the caret there (the first tap too, as a
// phone's text view does), typing goes in there with its range, and a tap
// below the text puts the caret back at its end; at two widths.
TEST_F(CaretTest, ATapOnAWordOfACommentPlacesTheCaretThere) {
    const std::string text =
        "Please bring a yoga mat and resistence bands; my left knee is sore, so no jumping today. "
        "Meet me by the lockers on the second floor.";
    for (const double width : {280.0, 374.0}) {
        SCOPED_TRACE(width);
        auto view = std::make_shared<TextView>(Rect{20, 84, width, 200});
        view->setFont(Font::systemFont(15));
        view->setTintColor(Color::red());
        view->setDelegate(&recorder);
        view->setText(text);
        window->addSubview(view);
        window->layoutIfNeeded();
        // Where "resistence" has its wrong "e": after "resist".
        const std::size_t typo = text.find("resistence") + 6;
        const double inner = width - 10;  // the text's inset and line padding
        const Point at = caretPosition(text, *view->font(), inner, typo);
        const Point tapAt{5 + at.x + 1, 8 + at.y + view->font()->lineHeight() / 2};
        tap(*view, tapAt);
        ASSERT_TRUE(view->isFirstResponder());
        EXPECT_EQ(view->selectedRange(), (Range{typo, 0}));
        recorder.edits.clear();
        ASSERT_TRUE(view->insertText("a"));
        // The caret is drawn after the new letter, where the tap was.
        const Rect caret = view->caretRect();
        EXPECT_NEAR(caret.minY(), 8 + at.y, 1);
        EXPECT_GT(caret.minX(), tapAt.x);
        EXPECT_LT(caret.minX(), tapAt.x + 12);
        view->userSelectRange({typo + 2, 0});
        ASSERT_TRUE(view->deleteBackward());
        EXPECT_EQ(recorder.edits.front(), (Edit{{typo, 0}, "a"}));
        EXPECT_EQ(recorder.edits.back(), (Edit{{typo + 1, 1}, ""}));
        std::string fixed = text;
        fixed.replace(text.find("resistence"), 10, "resistance");
        EXPECT_EQ(view->text(), fixed);
        // Below the last line: the end.
        tap(*view, {20, view->bounds().height() - 4});
        EXPECT_EQ(view->selectedRange(), (Range{foundation::utf16Length(fixed), 0}));
        view->removeFromSuperview();
    }
}

}  // namespace caret_test
