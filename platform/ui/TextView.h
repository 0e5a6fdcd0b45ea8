#pragma once
// A multi-line, scrollable text input. Edits replace the selection (the
// caret is an empty selection) after the delegate's should-change check with
// UTF-16 ranges; return inserts a line break through the same check. A tap
// places the caret between the characters nearest it. While editing, the
// view scrolls to keep the caret in view as text is typed or the caret moves.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "ui/Font.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

namespace ui {

class TextView;

class TextViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView*) { return true; }
    virtual void textViewDidBeginEditing(TextView*) {}
    virtual bool textViewShouldEndEditing(TextView*) { return true; }
    virtual void textViewDidEndEditing(TextView*) {}
    // `range` in UTF-16 units of the current text; false refuses the edit.
    virtual bool textViewShouldChangeTextInRange(TextView*, Range, const std::string& /*replacement*/) { return true; }
    virtual void textViewDidChange(TextView*) {}
    virtual void textViewDidChangeSelection(TextView*) {}
};

class TextView : public ScrollView {
public:
    TextView();
    explicit TextView(const Rect& frame);

    const std::string& text() const { return text_; }
    // Programmatic: no delegate call; the caret moves to the end.
    void setText(const std::string& text);
    // Null: the default font at 12 points.
    std::shared_ptr<Font> font() const;
    void setFont(std::shared_ptr<Font> font);
    Color textColor() const { return textColor_; }
    void setTextColor(std::optional<Color> color);  // nullopt: black
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);

    // UTF-16 units; clamped to the text. Programmatic changes call no delegate.
    Range selectedRange() const { return selection_; }
    void setSelectedRange(Range range);

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    EdgeInsets textContainerInset() const { return textInset_; }
    void setTextContainerInset(const EdgeInsets& inset);

    KeyboardType keyboardType = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    TextAutocorrectionType autocorrectionType = TextAutocorrectionType::Default;
    TextAutocapitalizationType autocapitalizationType = TextAutocapitalizationType::Sentences;

    TextViewDelegate* delegate() const { return textDelegate_.get(); }
    void setDelegate(TextViewDelegate* delegate);

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    bool isEditing() const { return isFirstResponder(); }

    // Typing (keyboard or test driver); each does nothing unless editing.
    // Replaces the selection after the should-change check.
    bool insertText(const std::string& text);
    // Deletes the selection, or the character before the caret.
    bool deleteBackward();
    // Inserts "\n" like any other text.
    bool pressReturn() { return insertText("\n"); }
    // The user places the caret or selects (a tap, a drag): the delegate hears
    // of it. Needs a selectable view.
    void userSelectRange(Range range);

    // Where the caret before the selection is drawn, in content coordinates.
    Rect caretRect() const;
    // The caret offset a tap at `p` (content coordinates) gives: between
    // the nearest two characters; below the text, its end.
    std::size_t caretOffsetAt(Point p) const;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void touchesEnded(Point p) override;
    void willMoveToWindow(Window* window) override;
    void draw(DrawContext& context) const override;
    std::string accessibilityText() const override { return text_; }
    std::string className() const override { return "TextView"; }

private:
    void changeSelection(Range range, bool notify);
    Size textSize(double width) const;
    // The rectangle the text is laid out in, in content coordinates.
    Rect textArea() const;
    // Asks for the caret to be scrolled into view at the next layout pass.
    void followCaret();
    void scrollCaretIntoView();

    std::string text_;
    std::shared_ptr<Font> font_;
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    Range selection_;
    bool editable_ = true;
    bool selectable_ = true;
    EdgeInsets textInset_{8, 0, 8, 0};
    bool followsCaret_ = false;
    foundation::Weak<TextViewDelegate> textDelegate_;
};

using TextViewPtr = std::shared_ptr<TextView>;

}  // namespace ui
