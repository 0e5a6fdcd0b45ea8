/*
 * Implements the multi-line text view on top of ScrollView. insertText and deleteBackward ask the
 * delegate, rewrite the text with foundation::replaceUTF16Range, then move the selection through
 * changeSelection, which clamps it and notifies. Caret following is deferred: followCaret only
 * sets followsCaret_ and marks layout. layoutSubviews then sets the content size from the measured
 * text and calls scrollCaretIntoView, so a burst of edits lays the text out and scrolls once. Taps
 * become a caret offset through caretOffsetAt, which works in the same text area that drawing and
 * caretRect use.
 */
#include "ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Text.h"
#include "ui/Draw.h"
#include "ui/Window.h"

namespace ui {

namespace {
// textArea subtracts this padding on both sides and textSize adds it back, so measuring and
// drawing agree on the line width.
constexpr double kLinePadding = 5;  // left and right of each line
constexpr double kTextCaretWidth = 2;

// The UTF-16 range of the user-perceived character that ends at `end`.
std::optional<Range> characterBefore(const std::string& text, std::size_t end) {
    std::size_t at = 0;
    for (const std::string& g : foundation::graphemes(text)) {
        const std::size_t len = foundation::utf16Length(g);
        if (at + len >= end) return Range{at, end - at};
        at += len;
    }
    return std::nullopt;
}
}  // namespace

TextView::TextView() { setBackgroundColor(Color::white()); }

TextView::TextView(const Rect& frame) : ScrollView(frame) { setBackgroundColor(Color::white()); }

void TextView::setText(const std::string& text) {
    text_ = text;
    // An empty selection at the end, counted in UTF-16 units rather than bytes.
    selection_ = {foundation::utf16Length(text_), 0};
    setNeedsLayout();
    followCaret();
}

// Falls back to a 12-point system font when no font has been set.
std::shared_ptr<Font> TextView::font() const { return font_ ? font_ : Font::systemFont(12); }

void TextView::setFont(std::shared_ptr<Font> font) {
    font_ = std::move(font);
    setNeedsLayout();
}

void TextView::setTextColor(std::optional<Color> color) { textColor_ = color.value_or(Color::black()); }

void TextView::setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }

void TextView::setSelectedRange(Range range) { changeSelection(range, false); }

void TextView::changeSelection(Range range, bool notify) {
    // Clamps the range to the text. With a total of 5, {7, 3} becomes {5, 0} and {3, 10} becomes
    // {3, 2}.
    const std::size_t total = foundation::utf16Length(text_);
    range.location = std::min(range.location, total);
    range.length = std::min(range.length, total - range.location);
    // An unchanged selection returns before notifying, so the delegate hears only real changes.
    if (range == selection_) return;
    selection_ = range;
    followCaret();
    if (notify)
        if (TextViewDelegate* d = delegate()) d->textViewDidChangeSelection(this);
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable && isFirstResponder()) resignFirstResponder();
}

void TextView::setTextContainerInset(const EdgeInsets& inset) {
    textInset_ = inset;
    setNeedsLayout();
}

void TextView::setDelegate(TextViewDelegate* delegate) {
    textDelegate_ = delegate;
    // Also passes the delegate to ScrollView, so it receives the scroll callbacks too.
    ScrollView::setDelegate(delegate);
}

// First responder -------------------------------------------------------------

bool TextView::canBecomeFirstResponder() const { return editable_ && window() != nullptr; }

bool TextView::isFirstResponder() const { return holdsFirstResponder(this); }

bool TextView::becomeFirstResponder() {
    return beginEditing(
        this,
        [this] {
            TextViewDelegate* d = delegate();
            return !d || d->textViewShouldBeginEditing(this);
        },
        [this] {
            // Runs once the view holds first responder, because followCaret does nothing before
            // that.
            followCaret();
            if (TextViewDelegate* d = delegate()) d->textViewDidBeginEditing(this);
        });
}

bool TextView::resignFirstResponder() {
    return endEditing(
        this,
        [this] {
            TextViewDelegate* d = delegate();
            return !d || d->textViewShouldEndEditing(this);
        },
        [this] {
            if (TextViewDelegate* d = delegate()) d->textViewDidEndEditing(this);
        });
}

void TextView::willMoveToWindow(Window* newWindow) { endEditingOnLeavingWindow(this, newWindow); }

// Typing ------------------------------------------------------------------------

bool TextView::insertText(const std::string& text) {
    // Empty input is refused before the delegate is asked.
    if (!isFirstResponder() || text.empty()) return false;
    const std::string before = text_;
    const Range asked = selection_;
    if (TextViewDelegate* d = delegate(); d && !d->textViewShouldChangeTextInRange(this, asked, text)) return false;
    // When the delegate rewrote the text while it was asked, the insertion
    // goes where the selection is now.
    const Range range = (text_ == before) ? asked : selection_;
    // When this gives no result, the text and selection stay as they were and the edit reports
    // false.
    auto edited = foundation::replaceUTF16Range(text_, range.location, range.length, text);
    if (!edited) return false;
    text_ = std::move(*edited);
    setNeedsLayout();
    // Requested here because changeSelection skips its own followCaret when the selection comes
    // out equal to the old one.
    followCaret();
    // The caret lands after the inserted text. Replacing {2, 3} with "ab" gives {4, 0}.
    changeSelection({range.location + foundation::utf16Length(text), 0}, true);
    if (TextViewDelegate* d = delegate()) d->textViewDidChange(this);
    return true;
}

bool TextView::deleteBackward() {
    if (!isFirstResponder()) return false;
    std::optional<Range> range;
    // A selection is deleted whole. With a bare caret at 0 there is nothing to delete.
    if (selection_.length > 0) range = selection_;
    else if (selection_.location > 0) range = characterBefore(text_, selection_.location);
    if (!range) return false;
    const std::string before = text_;
    if (TextViewDelegate* d = delegate(); d && !d->textViewShouldChangeTextInRange(this, *range, "")) return false;
    if (text_ != before) return false;  // the delegate took the edit over
    auto edited = foundation::replaceUTF16Range(text_, range->location, range->length, "");
    if (!edited) return false;
    text_ = std::move(*edited);
    setNeedsLayout();
    followCaret();
    // The caret goes to where the removed range began.
    changeSelection({range->location, 0}, true);
    if (TextViewDelegate* d = delegate()) d->textViewDidChange(this);
    return true;
}

void TextView::userSelectRange(Range range) {
    if (!selectable_) return;
    changeSelection(range, true);
}

// Layout and display ----------------------------------------------------------------

Size TextView::textSize(double width) const {
    auto f = font();
    if (!f) return {};
    // The room left for the text once the insets and the padding are taken off, kept at 1 or more.
    const double w = width - textInset_.left - textInset_.right - 2 * kLinePadding;
    // An empty text is measured as one space, so an empty view still has one line's height.
    const Size s = boundingRect(text_.empty() ? std::string(" ") : text_, *f, std::max(1.0, w), 0);
    return {s.width + 2 * kLinePadding, s.height};
}

Size TextView::sizeThatFits(Size size) const {
    const Size t = textSize(size.width);
    // The proposed width is kept as it is. The height is rounded up after adding the vertical
    // insets.
    return {size.width, std::ceil(t.height + textInset_.top + textInset_.bottom)};
}

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    const Size t = textSize(bounds().width());
    setContentSize({bounds().width(), t.height + textInset_.top + textInset_.bottom});
    // Runs after setContentSize because scrollCaretIntoView clamps to the offsets that content
    // size allows.
    if (followsCaret_) scrollCaretIntoView();
}

Rect TextView::textArea() const {
    return {textInset_.left + kLinePadding, textInset_.top,
            bounds().width() - textInset_.left - textInset_.right - 2 * kLinePadding,
            std::max(contentSize().height, bounds().height()) - textInset_.top - textInset_.bottom};
}

Rect TextView::caretRect() const {
    auto f = font();
    const Rect area = textArea();
    const double h = f ? f->lineHeight() : 0;
    if (!f || text_.empty()) return {area.minX(), area.minY(), kTextCaretWidth, h};
    const Point at = caretPosition(text_, *f, std::max(1.0, area.width()), selection_.location, alignment_);
    // A caret at the end of a full line stays on it, inside the text area.
    const double x = std::min(area.minX() + at.x, area.maxX() - kTextCaretWidth);
    // The max keeps the caret from sliding left of the area when the area is narrower than the
    // caret.
    return {std::max(area.minX(), x), area.minY() + at.y, kTextCaretWidth, h};
}

// At the next layout pass: a burst of edits lays the text out once.
void TextView::followCaret() {
    if (!isFirstResponder()) return;
    followsCaret_ = true;
    setNeedsLayout();
}

// Scrolls the least that shows the caret's line with the text's margin
// around it (the content size laid out already). A view with no size yet
// waits for the layout that gives it one.
void TextView::scrollCaretIntoView() {
    // Returns before clearing followsCaret_, so the next layout pass that gives the view a size
    // tries again.
    if (bounds().height() <= 0 || bounds().width() <= 0) return;
    followsCaret_ = false;
    if (!isFirstResponder()) return;
    const Rect caret = caretRect();
    const EdgeInsets inset = contentInset();
    const double shown = bounds().height() - inset.top - inset.bottom;
    const Point offset = contentOffset();
    double y = offset.y;
    // Example: a view 100 high with no content inset, offset 0, caret bottom 120 and text inset
    // bottom 8 gives y = 128 - 100 = 28. The top check runs second, so it wins when both apply.
    if (caret.maxY() + textInset_.bottom > offset.y + inset.top + shown)
        y = caret.maxY() + textInset_.bottom - inset.top - shown;
    if (caret.minY() - textInset_.top < y + inset.top) y = caret.minY() - textInset_.top - inset.top;
    y = std::max(minimumContentOffset().y, std::min(y, maximumContentOffset().y));
    if (y != offset.y) setContentOffset({offset.x, y});
}

void TextView::touchesEnded(Point p) {
    // Read before ScrollView handles the touch; a touch that scrolled places no caret.
    const bool dragged = isDragging();
    ScrollView::touchesEnded(p);
    if (dragged || !bounds().contains(p)) return;
    // A selectable view that is not editable still places the caret, without becoming first
    // responder.
    if (editable_) becomeFirstResponder();
    // The caret goes between the characters nearest the tap.
    userSelectRange({caretOffsetAt(p), 0});
}

std::size_t TextView::caretOffsetAt(Point p) const {
    auto f = font();
    if (!f || text_.empty()) return 0;
    const Rect area = textArea();
    // The tap is shifted into the text area's own coordinates before hit testing the laid-out
    // text.
    return ui::caretOffsetAt(text_, *f, std::max(1.0, area.width()), {p.x - area.minX(), p.y - area.minY()}, alignment_);
}

void TextView::draw(DrawContext& context) const {
    auto f = font();
    if (!f) return;
    const Rect area = textArea();
    if (!text_.empty())
        context.drawText(text_, *f, textColor_, area, alignment_, 0, LineBreakMode::WordWrap);
    // The caret is drawn only while editing with an empty selection, in the tint colour.
    if (isFirstResponder() && selection_.length == 0) context.fillRect(caretRect(), tintColor());
}

}  // namespace ui
