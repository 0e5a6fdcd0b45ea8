/*
 * Draws one dot per page, centred in the bounds, and turns a tap left or right of the current
 * dot's centre into a one-page step that sends ValueChanged. Every setter and tap clamps the
 * current page to 0 through pages minus 1. With no pages, the current page stays at 0.
 */
#include "ui/PageControl.h"

#include <algorithm>

#include "ui/Draw.h"

namespace ui {

namespace {
constexpr double kDot = 7;
constexpr double kPitch = 16;  // dot plus gap
}  // namespace

PageControl::PageControl() = default;

PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    invalidateIntrinsicContentSize();
}

void PageControl::setCurrentPage(int page) { current_ = std::clamp(page, 0, std::max(0, pages_ - 1)); }

Color PageControl::pageIndicatorTintColor() const { return pageTint_.value_or(Color::white(1, 0.2)); }

Color PageControl::currentPageIndicatorTintColor() const { return currentTint_.value_or(Color::white()); }

Size PageControl::sizeForNumberOfPages(int pages) const {
    // Width runs from the first dot's left edge to the last dot's right edge: for 5 pages, 4 × 16
    // + 7 = 71 points.
    return {pages > 0 ? (pages - 1) * kPitch + kDot : 0, 37};
}

Rect PageControl::dotRect(int page) const {
    const Rect b = bounds();
    const double total = sizeForNumberOfPages(pages_).width;
    // The row is centred, so with 5 pages the first dot starts 35.5 points left of the middle and
    // page 2 starts 32 points after that.
    const double x0 = b.midX() - total / 2;
    return {x0 + page * kPitch, b.midY() - kDot / 2, kDot, kDot};
}

void PageControl::userTap(bool forward) {
    if (!isEnabled() || pages_ == 0) return;
    // At the first or last page the clamp returns the current page, so the check below sends no
    // event.
    const int next = std::clamp(current_ + (forward ? 1 : -1), 0, pages_ - 1);
    if (next == current_) return;
    current_ = next;
    sendActionsForControlEvents(ControlEvents::ValueChanged);
}

void PageControl::touchesEnded(Point p) {
    Control::touchesEnded(p);
    if (!bounds().contains(p) || pages_ == 0) return;
    userTap(p.x > dotRect(current_).midX());
}

void PageControl::draw(DrawContext& context) const {
    // Hiding for a single page applies only when there is exactly one page.
    if (pages_ == 0 || (pages_ == 1 && hidesForSinglePage_)) return;
    for (int i = 0; i < pages_; ++i)
        context.fillEllipse(dotRect(i), i == current_ ? currentPageIndicatorTintColor() : pageIndicatorTintColor());
}

}  // namespace ui
