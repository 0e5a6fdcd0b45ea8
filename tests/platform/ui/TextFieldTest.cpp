/*
 * Tests for TextField focus, typing, the return key and drawing, in a 320x568 window holding email
 * and password fields told apart by their placeholders. FieldDelegate logs begin, end and return
 * by placeholder and records every proposed edit. Its flags refuse beginning, changes or return,
 * or cap the length in UTF-16 units. Events records the control events it is wired to by
 * target-action. The drawing tests render a field at kScale and compare pixels: differingColumns
 * finds where two renders differ and columnsOf where the caret colour shows, both in points.
 * TearDown resets the shared Application and the default notification centre, so focus and
 * observers do not leak between tests.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "foundation/Text.h"
#include "render/Renderer.h"
#include "ui/Keyboard.h"
#include "ui/SearchBar.h"
#include "ui/TextField.h"
#include "ui/Window.h"

using namespace ui;

namespace {

// One proposed change as the delegate saw it: a UTF-16 range and its replacement. The defaulted ==
// lets tests compare it whole.
struct Edit {
    Range range;
    std::string replacement;
    bool operator==(const Edit&) const = default;
};

class FieldDelegate : public foundation::Object, public TextFieldDelegate {
public:
    bool textFieldShouldBeginEditing(TextField*) override { return allowBegin; }
    void textFieldDidBeginEditing(TextField* f) override { log.push_back("begin:" + f->placeholder()); }
    void textFieldDidEndEditing(TextField* f) override { log.push_back("end:" + f->placeholder()); }
    // A nonzero maxLength takes precedence over allowChange. The result length is current units
    // plus replacement units minus removed units. With "12" and maxLength 2, inserting "3" gives 2
    // + 1 - 0 = 3 and is refused. After one delete, inserting "9" gives 1 + 1 - 0 = 2 and is
    // allowed.
    bool textFieldShouldChangeCharactersInRange(TextField* f, Range range, const std::string& replacement) override {
        edits.push_back({range, replacement});
        if (maxLength) {
            const auto length = foundation::utf16Length(f->text()) + foundation::utf16Length(replacement) - range.length;
            return length <= maxLength;
        }
        return allowChange;
    }
    // Moves the focus to next before returning allowReturn, so a test sees the focus move whatever
    // the answer.
    bool textFieldShouldReturn(TextField* f) override {
        log.push_back("return:" + f->placeholder());
        if (next) next->becomeFirstResponder();
        return allowReturn;
    }
    bool allowBegin = true, allowChange = true, allowReturn = true;
    std::size_t maxLength = 0;
    TextField* next = nullptr;
    std::vector<std::string> log;
    std::vector<Edit> edits;
};

class Events : public foundation::Object {
public:
    // One action per control event, each appending its own name. The captured name points to a
    // string literal, so it stays valid.
    Events() {
        for (const char* name : {"didBegin", "changed", "didEnd", "onExit"})
            defineAction(name, [this, name](Object*) { log.push_back(name); });
    }
    void watch(TextField& f) {
        f.addTarget(this, "didBegin", ControlEvents::EditingDidBegin);
        f.addTarget(this, "changed", ControlEvents::EditingChanged);
        f.addTarget(this, "didEnd", ControlEvents::EditingDidEnd);
        f.addTarget(this, "onExit", ControlEvents::EditingDidEndOnExit);
    }
    std::vector<std::string> log;
};

// Renders use 2 pixels per point; the helpers divide by it to report spans in points.
constexpr double kScale = 2;

// The span of x, in points, of the pixels where two pictures differ.
std::optional<std::pair<double, double>> differingColumns(const render::Surface& a, const render::Surface& b) {
    // Takes its size from a, so b must be at least as large.
    const int w = cairo_image_surface_get_width(a.get()), h = cairo_image_surface_get_height(a.get());
    // The sentinels stay put when no pixel matches, and x1 < 0 then reports nothing.
    int x0 = w, x1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!render::near(render::pixelAt(a, x, y), render::pixelAt(b, x, y), 8)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
    if (x1 < 0) return std::nullopt;
    // Uses x1 + 1 so the span covers the last pixel's right edge. Pixels 40 to 41 at scale 2
    // become 20 to 21 points.
    return std::pair{x0 / kScale, (x1 + 1) / kScale};
}

// The span of x, in points, of the pixels of one colour (the caret's).
std::optional<std::pair<double, double>> columnsOf(const render::Surface& s, const Color& color) {
    // Tolerance 2 here, tighter than for differences, because the caret is filled with one known
    // colour.
    const render::Pixel want = render::toPixel(color);
    const int w = cairo_image_surface_get_width(s.get()), h = cairo_image_surface_get_height(s.get());
    int x0 = w, x1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (render::near(render::pixelAt(s, x, y), want, 2)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
    if (x1 < 0) return std::nullopt;
    return std::pair{x0 / kScale, (x1 + 1) / kScale};
}

class TextFieldTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        openWindow({320, 568}, true);
        email = std::make_shared<TextField>(Rect{20, 100, 280, 40});
        password = std::make_shared<TextField>(Rect{20, 160, 280, 40});
        email->setPlaceholder("Email");
        password->setPlaceholder("Password");
        window->addSubview(email);
        window->addSubview(password);
    }
    void TearDown() override {
        Application::shared().reset();
        foundation::NotificationCenter::defaultCenter().reset();
    }
    std::shared_ptr<TextField> email, password;
};

// Events watches only email, so its log holds email's begin and end. The delegate log shows email
// ending before password begins.
TEST_F(TextFieldTest, OneFirstResponderPerWindowAndBecomingResignsThePrevious) {
    FieldDelegate d;
    Events events;
    email->setDelegate(&d);
    password->setDelegate(&d);
    events.watch(*email);
    EXPECT_TRUE(email->becomeFirstResponder());
    EXPECT_EQ(window->firstResponder(), email.get());
    EXPECT_TRUE(password->becomeFirstResponder());
    EXPECT_EQ(window->firstResponder(), password.get());
    EXPECT_FALSE(email->isFirstResponder());
    EXPECT_EQ(d.log, (std::vector<std::string>{"begin:Email", "end:Email", "begin:Password"}));
    EXPECT_EQ(events.log, (std::vector<std::string>{"didBegin", "didEnd"}));
    EXPECT_TRUE(password->resignFirstResponder());
    EXPECT_EQ(window->firstResponder(), nullptr);
}

// Three refusals: no window, disabled, and a delegate saying no. None leaves a first responder or
// raises the keyboard.
TEST_F(TextFieldTest, FieldsThatCannotBecomeFirstResponder) {
    auto loose = std::make_shared<TextField>();
    EXPECT_FALSE(loose->becomeFirstResponder());  // in no window
    email->setEnabled(false);
    EXPECT_FALSE(email->becomeFirstResponder());
    FieldDelegate refusing;
    refusing.allowBegin = false;
    password->setDelegate(&refusing);
    EXPECT_FALSE(password->becomeFirstResponder());
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

// Ranges count UTF-16 units, so a two-unit character shifts later positions by two. Deleting
// backward removes the whole character the case comments name, not a single unit.
TEST_F(TextFieldTest, TypingGoesThroughShouldChangeWithUtf16RangesAtTheEnd) {
    struct Case {
        std::string start;
        std::string typed;       // empty: delete backward
        Edit edit;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"", "a", {{0, 0}, "a"}, "a"},
        {"a", "\xF0\x9F\x98\x80", {{1, 0}, "\xF0\x9F\x98\x80"}, "a\xF0\x9F\x98\x80"},          // emoji: 2 units
        {"a\xF0\x9F\x98\x80", "b", {{3, 0}, "b"}, "a\xF0\x9F\x98\x80" "b"},
        {"a\xF0\x9F\x98\x80", "", {{1, 2}, ""}, "a"},                                           // whole emoji goes
        {"xe\xCC\x81", "", {{1, 2}, ""}, "x"},                                                  // e + combining acute
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "", {{0, 4}, ""}, ""},                              // flag: 4 units
        {"caf\xC3\xA9", "", {{3, 1}, ""}, "caf"},
    };
    for (const Case& c : cases) {
        // A fresh delegate per case means edits holds only that case's edit. Resigning at the end
        // lets the next case begin editing again.
        FieldDelegate d;
        email->setDelegate(&d);
        email->setText(c.start);
        ASSERT_TRUE(email->becomeFirstResponder());
        EXPECT_TRUE(c.typed.empty() ? email->deleteBackward() : email->insertText(c.typed)) << c.start;
        ASSERT_EQ(d.edits.size(), 1u) << c.start;
        EXPECT_EQ(d.edits[0], c.edit) << c.start;
        EXPECT_EQ(email->text(), c.result) << c.start;
        email->resignFirstResponder();
    }
}

TEST_F(TextFieldTest, ARefusingDelegateKeepsTheTextAndSendsNoChange) {
    FieldDelegate d;
    Events events;
    email->setDelegate(&d);
    email->setText("12");
    email->becomeFirstResponder();
    // Watching starts after focus is taken, so no didBegin is logged; only the two accepted edits
    // send changed.
    events.watch(*email);
    d.maxLength = 2;
    EXPECT_FALSE(email->insertText("3"));
    EXPECT_EQ(email->text(), "12");
    EXPECT_TRUE(email->deleteBackward());
    EXPECT_TRUE(email->insertText("9"));
    EXPECT_EQ(email->text(), "19");
    d.maxLength = 0;
    d.allowChange = false;
    // A refused delete returns false and sends no changed event.
    EXPECT_FALSE(email->deleteBackward());
    EXPECT_EQ(email->text(), "19");
    EXPECT_EQ(events.log, (std::vector<std::string>{"changed", "changed"}));
}

TEST_F(TextFieldTest, TypingNeedsTheFocusAndNothingIsDeletedFromAnEmptyField) {
    FieldDelegate d;
    email->setDelegate(&d);
    EXPECT_FALSE(email->insertText("x"));
    email->becomeFirstResponder();
    // Deleting from an empty field is refused before the delegate is asked, so no edit is
    // recorded.
    EXPECT_FALSE(email->deleteBackward());
    EXPECT_TRUE(d.edits.empty());
    EXPECT_EQ(email->text(), "");
}

// Return on email lets the delegate move the focus to password. Email then logs didEnd, followed
// by onExit. The keyboard stays up and no will-hide notification is posted, since focus only moved
// between fields.
TEST_F(TextFieldTest, ReturnKeyAsksTheDelegateWhichMayMoveTheFocus) {
    FieldDelegate d;
    Events events;
    email->setDelegate(&d);
    password->setDelegate(&d);
    d.next = password.get();
    events.watch(*email);
    int hides = 0;
    foundation::Object observer;
    foundation::NotificationCenter::defaultCenter().addObserver(
        &observer, KeyboardWillHideNotification, [&](const foundation::Notification&) { ++hides; });
    email->becomeFirstResponder();
    email->pressReturn();
    EXPECT_EQ(window->firstResponder(), password.get());
    EXPECT_EQ(events.log, (std::vector<std::string>{"didBegin", "didEnd", "onExit"}));
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(hides, 0);

    // The last field's Done only returns true: the keyboard stays up.
    d.next = nullptr;
    // A delegate answering false to return still leaves the field first responder.
    d.allowReturn = false;
    password->pressReturn();
    EXPECT_EQ(window->firstResponder(), password.get());
    EXPECT_EQ(d.log.back(), "return:Password");
}

TEST_F(TextFieldTest, ATapMakesTheFieldFirstResponder) {
    // Window point (50, 170) lies inside password's frame, which spans y 160 to 200.
    window->sendTouch(TouchPhase::Began, {50, 170});
    window->sendTouch(TouchPhase::Ended, {50, 170});
    EXPECT_EQ(window->firstResponder(), password.get());
    EXPECT_TRUE(Keyboard::shared().isVisible());
}

TEST_F(TextFieldTest, DisplayShowsPlaceholderOrTextOrDots) {
    // An empty field reports its placeholder as accessibility text.
    EXPECT_EQ(email->accessibilityText(), "Email");
    EXPECT_TRUE(email->isShowingPlaceholder());
    email->setText("ann@example.com");
    EXPECT_EQ(email->accessibilityText(), "ann@example.com");
    password->setSecureTextEntry(true);
    password->setText("p\xC3\xA4ss");
    // Secure entry shows one dot per character, not per byte: the five-byte text shows four dots.
    EXPECT_EQ(password->displayText(), "\u2022\u2022\u2022\u2022");
    email->setAttributedPlaceholder("Email", Color::white());
    EXPECT_EQ(email->placeholderColor(), Color::white());
}

TEST_F(TextFieldTest, LeavingTheWindowGivesUpTheKeyboard) {
    email->becomeFirstResponder();
    ASSERT_TRUE(Keyboard::shared().isVisible());
    email->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(email->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

// A field being edited scrolls a text longer than itself so that its end,
// what was just typed, and the caret after it are seen inside the field; at
// rest the tail is cut with an ellipsis.
TEST_F(TextFieldTest, AFieldBeingEditedShowsTheEndOfALongTextAndTheCaret) {
    // Long enough to overflow every field under test, including the 200-point centred one.
    const std::string address = "maximiliana.alexandrina.theodora.evangeline@a-long-domain-example.co";
    auto bar = std::make_shared<SearchBar>(Rect{0, 300, 320, 44});
    window->addSubview(bar);
    auto centred = std::make_shared<TextField>(Rect{20, 400, 200, 30});
    centred->setTextAlignment(TextAlignment::Center);
    window->addSubview(centred);
    std::string pasted;
    while (pasted.size() < 1500) pasted += "1600 Amphitheatre Parkway, ";
    struct Case {
        const char* name;
        TextField* field;
        std::string start;
    };
    for (const Case& c : {Case{"form field", email.get(), address}, Case{"search bar", bar->searchField().get(), address},
                          Case{"centred", centred.get(), address}, Case{"long paste", email.get(), pasted}}) {
        SCOPED_TRACE(c.name);
        TextField& f = *c.field;
        const std::string& start = c.start;
        // A red tint makes the caret the only red pixels, so columnsOf can find it.
        f.setTintColor(Color::red());
        f.setText(start + "m");
        ASSERT_TRUE(f.becomeFirstResponder());
        // The two renders differ only in the last glyph, m then w, so their differing span shows
        // where the text's end is drawn.
        const auto typedM = render::renderView(f, kScale);
        ASSERT_TRUE(f.deleteBackward());
        ASSERT_TRUE(f.insertText("w"));
        const auto typedW = render::renderView(f, kScale);
        // The last character typed is drawn, right before the caret.
        const auto last = differingColumns(typedM, typedW);
        ASSERT_TRUE(last) << "the end of the text is not shown";
        const auto caret = columnsOf(typedW, Color::red());
        ASSERT_TRUE(caret);
        EXPECT_GE(caret->first, 0);
        EXPECT_LE(caret->second, f.bounds().width());
        // The last glyph must end no more than 0.5 points past the caret's left edge and within 15
        // points of it, so it sits right before the caret.
        EXPECT_LE(last->second, caret->first + 0.5);
        EXPECT_GE(last->second, caret->first - 15);
        EXPECT_NEAR(f.caretRect().minX(), caret->first, 0.5);
        EXPECT_LE(f.caretRect().maxX(), f.bounds().maxX());
        // At rest the end is cut: what the two texts show is the same.
        f.resignFirstResponder();
        const auto restW = render::renderView(f, kScale);
        // At rest the ellipsis hides the tail, so texts ending in m and in w render identically.
        f.setText(start + "m");
        EXPECT_FALSE(differingColumns(render::renderView(f, kScale), restW));
    }
}

// A short text is drawn where it always was, the caret right after it.
TEST_F(TextFieldTest, AShortTextKeepsItsPlaceWhileEdited) {
    email->setTintColor(Color::red());
    email->setText("ann@example.com");
    // Rendered before and after focus; any difference should be the caret alone.
    const auto rest = render::renderView(*email, kScale);
    ASSERT_TRUE(email->becomeFirstResponder());
    const auto editing = render::renderView(*email, kScale);
    const auto caret = differingColumns(rest, editing);
    ASSERT_TRUE(caret);  // only the caret was added
    EXPECT_NEAR(caret->first, email->caretRect().minX(), 0.5);
    EXPECT_NEAR(caret->second, email->caretRect().maxX(), 0.5);
    // The caret stays in the field's left half, so the short text was not moved to show its end.
    EXPECT_LT(email->caretRect().maxX(), email->bounds().width() / 2);
}

}  // namespace
