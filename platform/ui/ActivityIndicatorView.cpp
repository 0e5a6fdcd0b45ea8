/*
 * Builds the busy wheel. It starts hidden, startAnimating shows it, and stopAnimating hides it
 * again only while hidesWhenStopped is on. Its size follows the style: 37 points square for
 * WhiteLarge and 20 for the others. draw reads the run loop's clock, so the bright spoke's
 * position depends on when the view is drawn.
 */
#include "ui/ActivityIndicatorView.h"

#include <cmath>

#include "foundation/RunLoop.h"
#include "ui/Draw.h"

namespace ui {

// Takes its frame from the style's intrinsic size, and stays hidden until startAnimating is
// called.
ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style) : style_(style) {
    const Size s = intrinsicContentSize();
    setFrame({0, 0, s.width, s.height});
    setHidden(true);
}

// Keeps the given frame rather than the style's size.
ActivityIndicatorView::ActivityIndicatorView(const Rect& frame)
    : View(frame), style_(ActivityIndicatorViewStyle::White) {
    setHidden(true);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
    style_ = style;
    invalidateIntrinsicContentSize();
}

Color ActivityIndicatorView::color() const {
    if (color_) return *color_;
    return style_ == ActivityIndicatorViewStyle::Gray ? Color::gray() : Color::white();
}

void ActivityIndicatorView::setColor(std::optional<Color> color) { color_ = color; }

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // While animating, the flag is only stored, and the wheel stays visible until stopAnimating.
    if (!animating_) setHidden(hides);
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicatorView::intrinsicContentSize() const {
    return style_ == ActivityIndicatorViewStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::draw(DrawContext& context) const {
    const Rect b = bounds();
    // The spokes fit the shorter side, and an empty bounds draws nothing.
    const double radius = std::min(b.width(), b.height()) / 2;
    if (radius <= 0) return;
    const Point c{b.midX(), b.midY()};
    // The brightest spoke turns with the clock, twelve steps a second.
    const int lead = animating_ ? static_cast<int>(std::fmod(foundation::clock().now() * 12, 12)) : 0;
    const Color base = color();
    // At least 1.5 wide; a 20-point wheel (radius 10) gets 2.
    const double width = std::max(1.5, radius / 5);
    for (int i = 0; i < 12; ++i) {
        const double a = 2 * M_PI * i / 12;
        // Angle 0 points straight up (y minus cosine), and each spoke runs from 45% to 90% of the
        // radius.
        const Point from{c.x + radius * 0.45 * std::sin(a), c.y - radius * 0.45 * std::cos(a)};
        const Point to{c.x + radius * 0.9 * std::sin(a), c.y - radius * 0.9 * std::cos(a)};
        // Counts how far spoke i trails the lead: with lead 3, spoke 4 has age 11 and is drawn at
        // 3/14 of the base alpha, the faintest.
        const int age = (lead - i + 12) % 12;
        context.strokeLine(from, to, base.withAlpha(base.a * (1.0 - age / 14.0)), width);
    }
}

}  // namespace ui
