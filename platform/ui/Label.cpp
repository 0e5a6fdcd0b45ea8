#include "ui/Label.h"

#include <cmath>

#include "ui/Draw.h"
#include "ui/TextLayout.h"

namespace ui {

namespace {
std::shared_ptr<Font> defaultFont() {
    static std::shared_ptr<Font> font = Font::systemFont(17);
    return font;
}
Size ceilSize(Size s) { return {std::ceil(s.width), std::ceil(s.height)}; }
// A label of any number of lines sizes itself to at most this many: a text
// longer than that (outside input can be any length) is cut off, instead
// of making the label, and the work of laying it out, grow without bound.
constexpr int kMostLines = 250;
}  // namespace

Label::Label() { setUserInteractionEnabled(false); }

Label::Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    textKey_.reset();
    changed();
}

std::shared_ptr<Font> Label::font() const { return font_ ? font_ : defaultFont(); }

void Label::setFont(std::shared_ptr<Font> font) {
    // Owners often set the same font on every layout pass: only a real
    // change may trigger another pass.
    const bool same = font_ == font || (font_ && font && font_->name() == font->name() &&
                                        font_->pointSize() == font->pointSize());
    font_ = std::move(font);
    if (!same) changed();
}

void Label::setTextColor(std::optional<Color> color) { textColor_ = color.value_or(Color::black()); }

void Label::setTextAlignment(TextAlignment a) { alignment_ = a; }

void Label::setNumberOfLines(int lines) {
    if (lines == lines_) return;
    lines_ = lines < 0 ? 0 : lines;
    changed();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    breakMode_ = mode;
    changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool on) { adjustsFont_ = on; }
void Label::setMinimumScaleFactor(double f) { minimumScale_ = f; }

void Label::setPreferredMaxLayoutWidth(double w) {
    preferredMaxWidth_ = w;
    changed();
}

void Label::setEnabled(bool e) { enabled_ = e; }

void Label::changed() {
    measured_.reset();
    invalidateIntrinsicContentSize();
}

Size Label::textSize(double width) const {
    if (text_.empty()) return {0, 0};
    // Layout passes ask again at the same width; a long text need not even
    // be looked up again.
    if (measured_ && measured_->first == width) return measured_->second;
    auto f = font();
    if (!f) return {0, 0};
    // Multi-line labels wrap words; one-line labels never wrap.
    const bool multi = lines_ != 1;
    const LineBreakMode mode = multi && (breakMode_ == LineBreakMode::TruncateTail || breakMode_ == LineBreakMode::TruncateHead ||
                                         breakMode_ == LineBreakMode::TruncateMiddle || breakMode_ == LineBreakMode::Clip)
                                   ? LineBreakMode::WordWrap
                                   : breakMode_;
    const int lines = lines_ == 0 ? kMostLines : lines_;
    const Size size = ceilSize(boundingRect(text_, *f, multi ? width : 0, lines, multi ? mode : LineBreakMode::Clip));
    measured_.emplace(width, size);
    return size;
}

Size Label::intrinsicContentSize() const {
    if (lines_ != 1) {
        const double w = preferredMaxWidth_ > 0 ? preferredMaxWidth_ : frame().width();
        return textSize(w);
    }
    return textSize(0);
}

Size Label::intrinsicContentSizeForWidth(double width) const {
    if (lines_ == 1) return intrinsicContentSize();
    return textSize(preferredMaxWidth_ > 0 ? preferredMaxWidth_ : width);
}

Size Label::sizeThatFits(Size size) const {
    if (lines_ == 1) return textSize(0);
    return textSize(size.width);
}

std::shared_ptr<Font> Label::effectiveFont() const {
    auto f = font();
    if (!adjustsFont_ || lines_ != 1 || !f || bounds().width() <= 0) return f;
    const double natural = boundingRect(text_, *f, 0, 1).width;
    if (natural <= bounds().width()) return f;
    const double scale = std::max(minimumScale_ > 0 ? minimumScale_ : 0.0, bounds().width() / natural);
    if (auto smaller = Font::named(f->name(), f->pointSize() * scale)) return smaller;
    return f;
}

void Label::draw(DrawContext& context) const {
    auto f = effectiveFont();
    if (text_.empty() || !f) return;
    Color color = textColor_;
    if (highlighted_ && highlightedTextColor) color = *highlightedTextColor;
    if (!enabled_) color = color.withAlpha(color.a * 0.5);
    if (text_.size() > text::kShortText && !textKey_) textKey_ = text::textKey(text_);
    context.drawText(text_, *f, color, bounds(), alignment_, lines_, breakMode_, VerticalTextAlignment::Center, 0,
                     textKey_ ? &*textKey_ : nullptr);
}

}  // namespace ui
