#pragma once
// A single-line text input. Edits arrive through insertText / deleteBackward
// (the keyboard, or the test driver) and pass the delegate's should-change
// check with UTF-16 ranges; the caret stays at the end of the text. While
// editing, a text longer than the field scrolls so that its end and the caret
// stay in view; the tail is cut with an ellipsis only when not editing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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

    const std::string& text() const { return text_; }
    // Programmatic: no delegate call, no event.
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

    // Typing (keyboard or test driver); each does nothing unless editing.
    // Inserts at the end after the should-change check; EditingChanged.
    bool insertText(const std::string& text);
    // Removes the last user-perceived character after the check.
    bool deleteBackward();
    // Asks shouldReturn, then sends EditingDidEndOnExit.
    void pressReturn();

    // What the field shows: the text (dots when secure) or the placeholder.
    std::string displayText() const;
    bool isShowingPlaceholder() const { return text_.empty(); }
    // Where the caret is drawn while editing, in the field's coordinates.
    Rect caretRect() const;

    Size intrinsicContentSize() const override;
    void touchesEnded(Point p) override;
    void willMoveToWindow(Window* window) override;
    void draw(DrawContext& context) const override;
    std::string accessibilityText() const override;
    std::string className() const override { return "TextField"; }

private:
    // Where the shown text lies while editing (x of its left end, its width)
    // when it is wider than the field and scrolled to its end; nullopt when
    // it is drawn in place (not editing, or it fits).
    struct Scrolled {
        double x;
        double width;
    };
    std::optional<Scrolled> scrolledText() const;
    // What is drawn of the shown text while it is edited: all of it, or
    // the end of a very long one.
    std::string editedText() const;
    // Its width on one line, unrounded, as drawn.
    double shownWidth() const;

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
    mutable std::optional<std::pair<std::string, double>> measured_;  // shown text, width
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace ui
