/*
 * Scrolls its content by moving its bounds origin, which is the content offset, within limits set
 * by content size and insets. A touch is tracked from touchesBegan and becomes a drag once it has
 * moved ten points. On release or cancel, a drag goes through finishDrag, which may start a pull
 * to refresh, clamps, snaps to pages and tells the delegate that dragging and deceleration ended.
 * It also keeps the refresh control among its subviews and draws a vertical indicator that fades
 * after a flash.
 */
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "foundation/RunLoop.h"
#include "ui/Control.h"
#include "ui/Draw.h"
#include "ui/GestureRecognizer.h"
#include "ui/RefreshControl.h"

namespace ui {

namespace {
constexpr double kDragSlop = 10;             // points a touch moves before it drags
constexpr double kScrollAnimationDuration = 0.3;
}  // namespace

ScrollView::ScrollView() { setClipsToBounds(true); }

ScrollView::ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

ScrollView::~ScrollView() = default;

void ScrollView::setContentSize(Size size) {
    if (size == contentSize_) return;
    contentSize_ = size;
    setNeedsLayout();
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    // The offset always changes at once; animated only delays the end-of-animation call, and the
    // weak life token drops that call if the view is gone.
    setOffsetNotifying(offset);
    if (!animated) return;
    std::weak_ptr<char> alive = lifeToken();
    foundation::RunLoop::main().schedule(kScrollAnimationDuration, [this, alive] {
        if (alive.expired()) return;
        if (ScrollViewDelegate* d = delegate()) d->scrollViewDidEndScrollingAnimation(this);
    });
}

void ScrollView::setOffsetNotifying(Point offset) {
    if (offset == contentOffset()) return;
    setBounds({offset, frame().size});
    contentOffsetDidChange();
    if (ScrollViewDelegate* d = delegate()) d->scrollViewDidScroll(this);
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
    if (inset == contentInset_) return;
    contentInset_ = inset;
    setNeedsLayout();
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
    const Point min = minimumContentOffset();
    const Size b = bounds().size;
    // With content 1000 high, bounds 600 high and a bottom inset of 50, max y is 450. Content that
    // fits keeps max equal to min.
    return {std::max(min.x, contentSize_.width + contentInset_.right - b.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - b.height)};
}

RefreshControl* ScrollView::refreshControl() const { return refreshControl_.get(); }

void ScrollView::userScroll(Point target) {
    if (!scrollEnabled_) return;
    dragging_ = true;
    if (ScrollViewDelegate* d = delegate()) d->scrollViewWillBeginDragging(this);
    finishDrag(target);
}

void ScrollView::finishDrag(Point target) {
    const Point min = minimumContentOffset();
    const Point max = maximumContentOffset();
    // The pull is judged on the unclamped target, since the clamp below brings any overshoot back
    // to the minimum.
    if (RefreshControl* rc = refreshControl(); rc && target.y < min.y - RefreshControl::pullThreshold) rc->userPull();
    Point p{std::clamp(target.x, min.x, max.x), std::clamp(target.y, min.y, max.y)};
    if (paging_) {
        const Size page = bounds().size;
        // Snaps to the nearest whole page: with a page width of 320, x 500 is 1.56 pages, so it
        // becomes 640, which is then clamped to the maximum.
        if (page.width > 0) p.x = std::clamp(std::round(p.x / page.width) * page.width, min.x, max.x);
        if (page.height > 0) p.y = std::clamp(std::round(p.y / page.height) * page.height, min.y, max.y);
    }
    setOffsetNotifying(p);
    dragging_ = false;
    if (ScrollViewDelegate* d = delegate()) d->scrollViewDidEndDragging(this, true);
    // No deceleration is simulated; decelerating_ is set only for the length of the delegate call.
    decelerating_ = true;
    if (ScrollViewDelegate* d = delegate()) d->scrollViewDidEndDecelerating(this);
    decelerating_ = false;
}

// Touches -------------------------------------------------------------------------

View* ScrollView::hitTest(Point point) {
    View* hit = View::hitTest(point);
    if (!hit || hit == this) return hit;
    // Touches on plain subviews, with no control, scroll view or recognizer up to this view, go to
    // the scroll view so it can be dragged by its content.
    for (View* v = hit; v && v != this; v = v->superview()) {
        if (dynamic_cast<Control*>(v) || dynamic_cast<ScrollView*>(v) || !v->gestureRecognizers().empty()) return hit;
    }
    return this;
}

void ScrollView::touchesBegan(Point p) {
    tracking_ = true;
    dragging_ = false;
    // Converted with a nullptr target rather than kept in the view's own coordinates, which shift
    // as the bounds origin moves during the drag.
    trackStart_ = convertPoint(p, nullptr);
    trackStartOffset_ = contentOffset();
}

void ScrollView::touchesMoved(Point p) {
    if (!tracking_ || !scrollEnabled_) return;
    const Point w = convertPoint(p, nullptr);
    // Start minus current: moving the finger up gives a positive dy and a larger offset, so the
    // content follows the finger.
    const double dx = trackStart_.x - w.x, dy = trackStart_.y - w.y;
    if (!dragging_) {
        if (std::hypot(dx, dy) < kDragSlop) return;
        dragging_ = true;
        if (ScrollViewDelegate* d = delegate()) d->scrollViewWillBeginDragging(this);
    }
    const Point min = minimumContentOffset();
    const Point max = maximumContentOffset();
    // A pull past the top may overshoot when a refresh control waits there.
    const double overshoot = (refreshControl() && bounces_) ? RefreshControl::pullThreshold + 20 : 0;
    const bool horizontal = contentSize_.width > bounds().width() || alwaysBounceHorizontal;
    const bool vertical = contentSize_.height > bounds().height() || alwaysBounceVertical || overshoot > 0;
    Point target = trackStartOffset_;
    if (horizontal) target.x = std::clamp(trackStartOffset_.x + dx, min.x, max.x);
    if (vertical) target.y = std::clamp(trackStartOffset_.y + dy, min.y - overshoot, max.y);
    setOffsetNotifying(target);
}

void ScrollView::touchesEnded(Point p) {
    if (!tracking_) return;
    tracking_ = false;
    if (dragging_) {
        finishDrag(contentOffset());
        return;
    }
    tapAt(p);
}

void ScrollView::touchesCancelled() {
    tracking_ = false;
    // A cancelled touch settles a drag like a release but never taps.
    if (dragging_) finishDrag(contentOffset());
}

void ScrollView::didAddSubview(View* view) {
    // A later refresh control replaces the kept one; removal clears only the kept one.
    if (auto* rc = dynamic_cast<RefreshControl*>(view)) refreshControl_ = rc;
}

void ScrollView::willRemoveSubview(View* view) {
    if (refreshControl_.get() == view) refreshControl_ = nullptr;
}

void ScrollView::layoutSubviews() { View::layoutSubviews(); }

// Indicators ------------------------------------------------------------------------

bool ScrollView::scrollsVertically() const {
    // Half a point of tolerance keeps content that fits to within rounding from counting as
    // scrollable.
    return contentSize_.height > bounds().height() - contentInset_.top - contentInset_.bottom + 0.5;
}

void ScrollView::flashScrollIndicators() {
    ++flashCount_;
    flashStart_ = foundation::clock().now();
    // A turn of the loop when the fade has ended, so that a host that draws
    // on change draws the indicator gone.
    foundation::RunLoop::main().schedule(IndicatorShownDuration + IndicatorFadeDuration, [] {});
}

double ScrollView::scrollIndicatorAlpha(double now) const {
    // A negative start reads as never flashed, and a time before the start reads as not yet shown.
    if (flashStart_ < 0 || now < flashStart_) return 0;
    const double t = now - flashStart_;
    if (t <= IndicatorShownDuration) return 1;
    return std::max(0.0, 1 - (t - IndicatorShownDuration) / IndicatorFadeDuration);
}

Rect ScrollView::verticalScrollIndicatorFrame() const {
    if (!showsVertical_ || !scrollsVertically()) return {};
    const Rect b = bounds();
    constexpr double edge = 3;  // from the view's right edge and the track's ends
    const double trackTop = b.minY() + indicatorInsets_.top + edge;
    const double track = b.height() - indicatorInsets_.top - indicatorInsets_.bottom - 2 * edge;
    const double range = contentSize_.height + contentInset_.top + contentInset_.bottom;
    if (track <= 0 || range <= 0) return {};
    const double visible = b.height() - contentInset_.top - contentInset_.bottom;
    // Length is the visible share of the track, at least 36 points unless the track is shorter: a
    // 594-point track with 600 of 1200 visible gives 297.
    const double length = std::clamp(track * visible / range, std::min(track, 36.0), track);
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    // An offset halfway through its range gives 0.5. trackTop includes the bounds origin, so the
    // bar sits in content coordinates inside the visible area.
    const double progress = max.y > min.y ? std::clamp((b.minY() - min.y) / (max.y - min.y), 0.0, 1.0) : 0;
    return {b.maxX() - edge - IndicatorThickness, trackTop + (track - length) * progress, IndicatorThickness, length};
}

void ScrollView::drawIndicators(DrawContext& ctx) const {
    const double alpha = scrollIndicatorAlpha(foundation::clock().now());
    if (alpha <= 0) return;
    const Rect bar = verticalScrollIndicatorFrame();
    if (bar.isEmpty()) return;
    ctx.fillRoundedRect(bar, IndicatorThickness / 2, Color{0, 0, 0, 0.35 * alpha});
}

}  // namespace ui
