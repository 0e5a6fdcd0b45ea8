#pragma once
// A single-line text input. Edits arrive through insertText / deleteBackward
// (the keyboard, or the test driver) and pass the delegate's should-change
// check with UTF-16 ranges; they act at the caret, which a tap inside the
// text being edited places between the nearest two characters. While
// editing, a text longer than the field scrolls so that the caret and what
// is typed beside it stay in view, in the text's own direction; the text is
// cut with an ellipsis only when not editing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Object.h"
#include "ui/Control.h"
#include "ui/Font.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"

namespace ui {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField*) { return true; }
    virtual void textFieldDidBeginEditing(TextField*) {}
    virtual bool textFieldShouldEndEditing(TextField*) { return true; }
    virtual void textFieldDidEndEditing(TextField*) {}
    // `range` in UTF-16 units of the current text; false refuses the edit.
    virtual bool textFieldShouldChangeCharactersInRange(TextField*, Range, const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField*) { return true; }
    virtual bool textFieldShouldReturn(TextField*) { return true; }
};

class TextField : public Control {
public:
    TextField();
    explicit TextField(const Rect& frame);
    ~TextField() override;

    const std::string& text() const { return text_; }
    // Programmatic: no delegate call, no event; the caret moves to the end.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    // A placeholder drawn in its own colour (nullopt: the platform's grey).
    void setAttributedPlaceholder(const std::string& placeholder, std::optional<Color> color);
    Color placeholderColor() const;
    void setPlaceholderColor(std::optional<Color> color);

    // Null: the default font at 17 points.
    std::shared_ptr<Font> font() const;
    void setFont(std::shared_ptr<Font> font);
    Color textColor() const { return textColor_; }
    void setTextColor(std::optional<Color> color);  // nullopt: black
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);

    KeyboardType keyboardType = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    TextAutocorrectionType autocorrectionType = TextAutocorrectionType::Default;
    TextAutocapitalizationType autocapitalizationType = TextAutocapitalizationType::Sentences;
    TextContentType textContentType = TextContentType::None;
    bool holdsCardData() const { return textContentType != TextContentType::None; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);

    TextFieldDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

    // First responder. Becoming needs a window, an enabled field and the
    // delegate's consent; it resigns the window's current first responder.
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    bool isEditing() const { return isFirstResponder(); }

    // The caret, in UTF-16 units of the text: always between two
    // user-perceived characters. Setting it calls no delegate.
    std::size_t caretOffset() const { return caret_; }
    void setCaretOffset(std::size_t offset);

    // Typing (keyboard or test driver); each does nothing unless editing.
    // Inserts at the caret after the should-change check; EditingChanged.
    bool insertText(const std::string& text);
    // Removes the user-perceived character before the caret after the check.
    bool deleteBackward();
    // Asks shouldReturn, then sends EditingDidEndOnExit.
    void pressReturn();

    // What the field shows: the text (dots when secure) or the placeholder.
    std::string displayText() const;
    bool isShowingPlaceholder() const { return text_.empty(); }
    // Where the caret is drawn while editing, in the field's coordinates.
    Rect caretRect() const;
    // The caret offset a tap at `p` (field coordinates) gives while editing.
    std::size_t caretOffsetAt(Point p) const;

    Size intrinsicContentSize() const override;
    void touchesEnded(Point p) override;
    void willMoveToWindow(Window* window) override;
    void draw(DrawContext& context) const override;
    std::string accessibilityText() const override;
    std::string className() const override { return "TextField"; }

private:
    struct LaidOut;
    // What is laid out of the shown text (dots when secure): all of it, or
    // of a very long one the part around the caret; measured.
    struct Line {
        const LaidOut* laid;
        std::size_t first;  // the part's first user-perceived character
        double width;
        double caretX;      // from the part's left end
        bool rightToLeft;
    };
    Line line() const;
    // The field x of the line's left end: where it stands at rest when it
    // fits, else where it was scrolled to, moved the least that shows the
    // caret and leaves no room at the end the text runs to.
    double lineX(const Line& line) const;
    // Keeps where the line now stands for the next edit (scrolls no more
    // than the caret needs).
    void followCaret();
    // `range` computes the edited range from the current text (asked again
    // when the delegate changed the text while it was consulted).
    bool applyEdit(const std::function<std::optional<Range>()>& range, const std::string& replacement);

    std::string text_;
    std::string placeholder_;
    std::optional<Color> placeholderColor_;
    std::shared_ptr<Font> font_;
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    bool secure_ = false;
    foundation::Weak<TextFieldDelegate> delegate_;
    std::size_t caret_ = 0;
    // Where the line stood (its left end and the caret, field x) and which
    // part of a long text it was; none until editing scrolls it.
    std::optional<double> lineX_;
    double caretX_ = 0;
    std::size_t lineFirst_ = 0;
    mutable std::unique_ptr<LaidOut> laid_;
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace ui
