#include "ui/TextField.h"

#include <algorithm>
#include <cstring>

#include "foundation/Text.h"
#include "ui/Draw.h"
#include "ui/TextLayout.h"
#include "ui/Window.h"

namespace ui {

namespace {
constexpr double kCaretWidth = 2;
// Of a very long text, the part laid out while it is edited starts at a
// multiple of this many characters, two steps before the caret's, and holds
// five steps: more than the widest field shows on either side of the caret.
constexpr std::size_t kPartStep = 150;
constexpr std::size_t kPartSteps = 5;
const Color kDefaultPlaceholderColor = Color::rgba(199 / 255.0, 199 / 255.0, 205 / 255.0, 1);
const std::string kDot = "\u2022";

// The boundaries between the user-perceived characters of a text, the start
// and the end included, in UTF-16 units and in bytes.
struct Boundaries {
    std::vector<std::size_t> units{0}, bytes{0};
    explicit Boundaries(const std::string& text) {
        for (const std::string& g : foundation::graphemes(text)) {
            units.push_back(units.back() + foundation::utf16Length(g));
            bytes.push_back(bytes.back() + g.size());
        }
    }
    std::size_t count() const { return units.size() - 1; }
    // The character boundary at or before the UTF-16 offset.
    std::size_t indexOf(std::size_t offset) const {
        auto it = std::upper_bound(units.begin(), units.end(), offset);
        return static_cast<std::size_t>(it - units.begin()) - 1;
    }
};
}  // namespace

struct TextField::LaidOut {
    std::string text;
    std::string fontKey;
    text::LayoutPtr layout;
    double width = 0;
    bool rightToLeft = false;
};

TextField::TextField() = default;

TextField::TextField(const Rect& frame) : Control(frame) {}

TextField::~TextField() = default;

void TextField::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    caret_ = foundation::utf16Length(text_);
    invalidateIntrinsicContentSize();
    followCaret();
}

void TextField::setCaretOffset(std::size_t offset) {
    const Boundaries b(text_);
    caret_ = b.units[b.indexOf(offset)];
    followCaret();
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
    invalidateIntrinsicContentSize();
}

void TextField::setTextColor(std::optional<Color> color) { textColor_ = color.value_or(Color::black()); }

void TextField::setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }

void TextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    followCaret();
}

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
            // Editing begins with the caret after the text, as on a phone.
            caret_ = foundation::utf16Length(text_);
            lineX_.reset();
            followCaret();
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
            lineX_.reset();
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
    caret_ = std::min(range->location + foundation::utf16Length(replacement), foundation::utf16Length(text_));
    invalidateIntrinsicContentSize();
    followCaret();
    sendActionsForControlEvents(ControlEvents::EditingChanged);
    return true;
}

bool TextField::insertText(const std::string& text) {
    if (text.empty()) return false;
    return applyEdit([this]() -> std::optional<Range> { return Range{caret_, 0}; }, text);
}

bool TextField::deleteBackward() {
    return applyEdit(
        [this]() -> std::optional<Range> {
            const Boundaries b(text_);
            const std::size_t at = b.indexOf(caret_);
            if (at == 0) return std::nullopt;
            return Range{b.units[at - 1], b.units[at] - b.units[at - 1]};
        },
        "");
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
    if (!isEnabled() || !bounds().contains(p)) return;
    // The tap that begins editing leaves the caret after the text (what
    // was cut at rest moves when editing shows the caret's end); a tap
    // while editing places it.
    if (isFirstResponder()) setCaretOffset(caretOffsetAt(p));
    else becomeFirstResponder();
}

TextField::Line TextField::line() const {
    const Boundaries b(text_);
    const std::size_t caretAt = b.indexOf(caret_);
    std::size_t first = 0, last = b.count();
    if (text_.size() > text::kShortText) {
        // Layouts of one line stop after their first thousand characters.
        const std::size_t step = caretAt / kPartStep;
        first = step >= 2 ? (step - 2) * kPartStep : 0;
        last = std::min(last, first + kPartSteps * kPartStep);
    }
    std::string part;
    std::size_t caretByte = 0;
    if (secure_) {
        for (std::size_t i = first; i < last; ++i) part += kDot;
        caretByte = (caretAt - first) * kDot.size();
    } else {
        part = text_.substr(b.bytes[first], b.bytes[last] - b.bytes[first]);
        caretByte = b.bytes[caretAt] - b.bytes[first];
    }
    auto f = font();
    std::lock_guard guard(text::lock());
    const std::string fontKey = f ? f->name() + '\0' + std::to_string(f->pointSize()) : std::string();
    if (!laid_ || laid_->text != part || laid_->fontKey != fontKey) {
        auto laid = std::make_unique<LaidOut>();
        laid->text = part;
        laid->fontKey = fontKey;
        if (f) {
            text::LayoutOptions one;
            one.lines = 1;
            laid->layout = text::makeLayout(part, *f, one);
            laid->width = part.empty() ? 0 : text::layoutSize(laid->layout.get(), 1).width;
            laid->rightToLeft = text::isRightToLeft(laid->layout.get());
        }
        laid_ = std::move(laid);
    }
    double caretX = 0;
    if (laid_->layout) {
        const int length = static_cast<int>(std::strlen(pango_layout_get_text(laid_->layout.get())));
        PangoRectangle strong;
        pango_layout_get_cursor_pos(laid_->layout.get(), std::min(static_cast<int>(caretByte), length), &strong, nullptr);
        caretX = strong.x / double(PANGO_SCALE);
    }
    return {laid_.get(), first, laid_->width, caretX, laid_->rightToLeft};
}

double TextField::lineX(const Line& l) const {
    const Rect area = bounds();
    const bool rtl = l.rightToLeft;
    const bool fits = l.width + kCaretWidth <= area.width();
    if (fits || !isFirstResponder()) {
        // At rest: as aligned, natural alignment following the text's
        // direction, with room for the caret at the end the text runs to.
        if (alignment_ == TextAlignment::Center) return area.minX() + (area.width() - l.width) / 2;
        const bool right = alignment_ == TextAlignment::Right ||
                           (rtl && (alignment_ == TextAlignment::Natural || alignment_ == TextAlignment::Justified));
        if (right) return area.maxX() - l.width - (rtl ? 0 : kCaretWidth);
        return area.minX() + (rtl ? kCaretWidth : 0);
    }
    // Scrolled: from where it stood (a new part of a long text keeps the
    // caret where it was), else with the end in view.
    double x = rtl ? area.minX() + kCaretWidth : area.maxX() - kCaretWidth - l.width;
    if (lineX_) x = lineFirst_ == l.first ? *lineX_ : caretX_ - l.caretX;
    // No room left at either end but the caret's...
    const double lowest = rtl ? area.maxX() - l.width : area.maxX() - kCaretWidth - l.width;
    const double highest = rtl ? area.minX() + kCaretWidth : area.minX();
    x = std::clamp(x, lowest, highest);
    // ...and the caret inside the field.
    const double caretLeft = l.caretX - (rtl ? kCaretWidth : 0);
    return std::clamp(x, area.minX() - caretLeft, area.maxX() - kCaretWidth - caretLeft);
}

void TextField::followCaret() {
    if (!isFirstResponder()) {
        lineX_.reset();
        return;
    }
    const Line l = line();
    const double x = lineX(l);
    lineX_ = x;
    caretX_ = x + l.caretX;
    lineFirst_ = l.first;
}

std::size_t TextField::caretOffsetAt(Point p) const {
    auto f = font();
    if (text_.empty() || !f) return 0;
    const Line l = line();
    const double x = lineX(l);
    std::size_t byte = 0;
    {
        std::lock_guard guard(text::lock());
        if (!l.laid->layout) return caret_;
        byte = text::indexAt(l.laid->layout.get(), p.x - x, f->lineHeight() / 2);
    }
    const Boundaries b(text_);
    std::size_t at = l.first;
    if (secure_) {
        at += byte / kDot.size();
    } else {
        const auto it = std::lower_bound(b.bytes.begin(), b.bytes.end(), b.bytes[l.first] + byte);
        at = static_cast<std::size_t>(it - b.bytes.begin());
    }
    return b.units[std::min(at, b.count())];
}

Rect TextField::caretRect() const {
    auto f = font();
    const Rect area = bounds();
    const double h = f ? f->lineHeight() : 0;
    double x = area.minX();
    if (!text_.empty() && f) {
        const Line l = line();
        x = lineX(l) + l.caretX - (l.rightToLeft ? kCaretWidth : 0);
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
    if (text_.empty()) {
        if (!placeholder_.empty())
            context.drawText(placeholder_, *f, placeholderColor(), area, alignment_, 1, LineBreakMode::TruncateTail,
                             VerticalTextAlignment::Center);
    } else {
        const Line l = line();
        const bool fits = l.width + kCaretWidth <= area.width();
        if (!fits && !isFirstResponder()) {
            // At rest a text too long is cut with an ellipsis.
            context.drawText(displayText(), *f, textColor_, area, alignment_, 1, LineBreakMode::TruncateTail,
                             VerticalTextAlignment::Center);
        } else {
            // Being edited and too long, it runs out of the field at one end.
            const double x = lineX(l);
            if (!fits) {
                context.save();
                context.clip(area);
            }
            context.drawText(l.laid->text, *f, textColor_, {x, area.minY(), l.width + 2 * kCaretWidth, area.height()},
                             TextAlignment::Left, 1, LineBreakMode::Clip, VerticalTextAlignment::Center);
            if (!fits) context.restore();
        }
    }
    if (isFirstResponder()) context.fillRect(caretRect(), tintColor());
}

// What a reader of the screen gets is what the screen shows: a secure
// field gives its dots, never the typed text.
std::string TextField::accessibilityText() const { return displayText(); }

}  // namespace ui
