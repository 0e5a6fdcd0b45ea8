#include "ui/TextField.h"

#include "foundation/Text.h"
#include "ui/Draw.h"
#include "ui/TextLayout.h"
#include "ui/Window.h"

namespace ui {

namespace {
constexpr double kCaretWidth = 2;
// More characters than the widest field shows on one line.
constexpr std::size_t kShownAtMost = 300;
const Color kDefaultPlaceholderColor = Color::rgba(199 / 255.0, 199 / 255.0, 205 / 255.0, 1);

// The range of the last user-perceived character of `text`.
std::optional<Range> lastCharacterRange(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const auto parts = foundation::graphemes(text);
    if (parts.empty()) return std::nullopt;
    const std::size_t total = foundation::utf16Length(text);
    const std::size_t last = foundation::utf16Length(parts.back());
    return Range{total - last, last};
}
}  // namespace

TextField::TextField() = default;

TextField::TextField(const Rect& frame) : Control(frame) {}

void TextField::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    invalidateIntrinsicContentSize();
}

void TextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    invalidateIntrinsicContentSize();
}

void TextField::setAttributedPlaceholder(const std::string& placeholder, std::optional<Color> color) {
    setPlaceholder(placeholder);
    placeholderColor_ = color;
}

Color TextField::placeholderColor() const { return placeholderColor_.value_or(kDefaultPlaceholderColor); }

void TextField::setPlaceholderColor(std::optional<Color> color) { placeholderColor_ = color; }

std::shared_ptr<Font> TextField::font() const { return font_ ? font_ : Font::systemFont(17); }

void TextField::setFont(std::shared_ptr<Font> font) {
    font_ = std::move(font);
    measured_.reset();
    invalidateIntrinsicContentSize();
}

void TextField::setTextColor(std::optional<Color> color) { textColor_ = color.value_or(Color::black()); }

void TextField::setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }

void TextField::setSecureTextEntry(bool secure) { secure_ = secure; }

// First responder -------------------------------------------------------------

bool TextField::canBecomeFirstResponder() const { return isEnabled() && window() != nullptr; }

bool TextField::isFirstResponder() const { return holdsFirstResponder(this); }

bool TextField::becomeFirstResponder() {
    return beginEditing(
        this,
        [this] {
            TextFieldDelegate* d = delegate();
            return !d || d->textFieldShouldBeginEditing(this);
        },
        [this] {
            if (TextFieldDelegate* d = delegate()) d->textFieldDidBeginEditing(this);
            sendActionsForControlEvents(ControlEvents::EditingDidBegin);
        });
}

bool TextField::resignFirstResponder() {
    return endEditing(
        this,
        [this] {
            TextFieldDelegate* d = delegate();
            return !d || d->textFieldShouldEndEditing(this);
        },
        [this] {
            if (TextFieldDelegate* d = delegate()) d->textFieldDidEndEditing(this);
            sendActionsForControlEvents(ControlEvents::EditingDidEnd);
        });
}

// A field leaving its window gives the keyboard up.
void TextField::willMoveToWindow(Window* newWindow) { endEditingOnLeavingWindow(this, newWindow); }

// Typing ------------------------------------------------------------------------

bool TextField::applyEdit(const std::function<std::optional<Range>()>& rangeOf, const std::string& replacement) {
    if (!isFirstResponder()) return false;
    std::optional<Range> range = rangeOf();
    if (!range) return false;
    const std::string before = text_;
    if (TextFieldDelegate* d = delegate(); d && !d->textFieldShouldChangeCharactersInRange(this, *range, replacement))
        return false;
    if (text_ != before) {
        range = rangeOf();
        if (!range) return false;
    }
    auto edited = foundation::replaceUTF16Range(text_, range->location, range->length, replacement);
    if (!edited) return false;
    text_ = std::move(*edited);
    invalidateIntrinsicContentSize();
    sendActionsForControlEvents(ControlEvents::EditingChanged);
    return true;
}

bool TextField::insertText(const std::string& text) {
    if (text.empty()) return false;
    return applyEdit([this]() -> std::optional<Range> { return Range{foundation::utf16Length(text_), 0}; }, text);
}

bool TextField::deleteBackward() {
    return applyEdit([this]() { return lastCharacterRange(text_); }, "");
}

void TextField::pressReturn() {
    if (!isFirstResponder()) return;
    const bool allowed = delegate() ? delegate()->textFieldShouldReturn(this) : true;
    if (allowed) sendActionsForControlEvents(ControlEvents::EditingDidEndOnExit);
}

// Display -------------------------------------------------------------------------

std::string TextField::displayText() const {
    if (text_.empty()) return placeholder_;
    if (!secure_) return text_;
    std::string dots;
    for (std::size_t i = 0, n = foundation::graphemeCount(text_); i < n; ++i) dots += "\u2022";
    return dots;
}

Size TextField::intrinsicContentSize() const {
    auto f = font();
    if (!f) return {NoIntrinsicMetric, NoIntrinsicMetric};
    const std::string shown = displayText();
    const Size s = boundingRect(shown.empty() ? std::string(" ") : shown, *f, 0, 1);
    return {std::ceil(s.width), std::ceil(f->lineHeight())};
}

void TextField::touchesEnded(Point p) {
    Control::touchesEnded(p);
    if (isEnabled() && bounds().contains(p)) becomeFirstResponder();
}

std::string TextField::editedText() const {
    std::string shown = displayText();
    if (shown.size() <= text::kShortText) return shown;
    // Of a long text only the end can show while it is edited (layouts of
    // one line stop after their first thousand characters).
    const auto parts = foundation::graphemes(shown);
    std::string tail;
    for (std::size_t i = parts.size() > kShownAtMost ? parts.size() - kShownAtMost : 0; i < parts.size(); ++i)
        tail += parts[i];
    return tail;
}

double TextField::shownWidth() const {
    const std::string shown = editedText();
    if (measured_ && measured_->first == shown) return measured_->second;
    auto f = font();
    double width = 0;
    if (f && !shown.empty()) {
        std::lock_guard guard(text::lock());
        text::LayoutOptions one;
        one.lines = 1;
        width = text::layoutSize(text::makeLayout(shown, *f, one).get(), 1).width;
    }
    measured_ = {shown, width};
    return width;
}

std::optional<TextField::Scrolled> TextField::scrolledText() const {
    if (text_.empty() || !isFirstResponder() || !font()) return std::nullopt;
    const Rect area = bounds();
    const double width = shownWidth();
    // Room for the text and the caret after it.
    if (width + kCaretWidth <= area.width()) return std::nullopt;
    return Scrolled{area.maxX() - kCaretWidth - width, width};
}

Rect TextField::caretRect() const {
    auto f = font();
    const Rect area = bounds();
    const double h = f ? f->lineHeight() : 0;
    double x = area.minX();
    if (auto scrolled = scrolledText()) {
        x = scrolled->x + scrolled->width;
    } else if (!text_.empty()) {
        // After the text, where drawing puts its end.
        const double width = shownWidth();
        if (alignment_ == TextAlignment::Center) x = area.minX() + (area.width() + width) / 2;
        else if (alignment_ == TextAlignment::Right) x = area.maxX();
        else x = area.minX() + width;
    } else if (alignment_ == TextAlignment::Center) {
        x = area.midX();  // before the placeholder
    } else if (alignment_ == TextAlignment::Right) {
        x = area.maxX() - kCaretWidth;
    }
    return {x, area.midY() - h / 2, kCaretWidth, h};
}

void TextField::draw(DrawContext& context) const {
    auto f = font();
    if (!f) return;
    const Rect area = bounds();
    const bool placeholder = text_.empty();
    const std::string shown = displayText();
    if (auto scrolled = scrolledText()) {
        // Being edited and too long: the end is shown, the start runs out
        // of the field on the left.
        context.save();
        context.clip(area);
        context.drawText(editedText(), *f, textColor_, {scrolled->x, area.minY(), area.maxX() - scrolled->x, area.height()},
                         TextAlignment::Left, 1, LineBreakMode::Clip, VerticalTextAlignment::Center);
        context.restore();
    } else if (!shown.empty()) {
        context.drawText(shown, *f, placeholder ? placeholderColor() : textColor_, area, alignment_, 1,
                         LineBreakMode::TruncateTail, VerticalTextAlignment::Center);
    }
    if (isFirstResponder()) context.fillRect(caretRect(), tintColor());
}

// What a reader of the screen gets is what the screen shows: a secure
// field gives its dots, never the typed text.
std::string TextField::accessibilityText() const { return displayText(); }

}  // namespace ui
