#pragma once
// A view whose bounds origin is its content offset: subviews are laid out in
// content coordinates and the offset moves them under the frame.
#include <memory>

#include "foundation/Object.h"
#include "ui/View.h"

namespace ui {

class ScrollView;
class RefreshControl;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView*) {}
    virtual void scrollViewWillBeginDragging(ScrollView*) {}
    virtual void scrollViewDidEndDragging(ScrollView*, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView*) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView*) {}
};

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    // Programmatic scrolling is not clamped (as on the phone); the delegate
    // hears didScroll, and didEndScrollingAnimation when animated.
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& inset);
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const EdgeInsets& inset) { indicatorInsets_ = inset; }

    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool on) { paging_ = on; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVertical_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontal_ = on; }
    // Shows the indicators of the directions the content scrolls in for a
    // moment, then fades them out (on the clock). Counted, for tests.
    void flashScrollIndicators();
    int flashScrollIndicatorsCount() const { return flashCount_; }
    // How opaque the indicators are at `now` (0 once the flash has faded).
    double scrollIndicatorAlpha(double now) const;
    // The vertical indicator's rectangle in this view's bounds (empty when
    // the content does not scroll vertically or it is turned off).
    Rect verticalScrollIndicatorFrame() const;
    // Whether the content is taller than the area between the insets.
    bool scrollsVertically() const;
    static constexpr double IndicatorShownDuration = 0.5;
    static constexpr double IndicatorFadeDuration = 0.3;
    static constexpr double IndicatorThickness = 2.5;
    // Draws the indicators as they are now, over the content (the renderer
    // calls it after the subviews), in bounds coordinates.
    void drawIndicators(DrawContext& ctx) const;

    ScrollViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }

    // The smallest and largest offsets a user can scroll to.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    // A user's drag that comes to rest at `offset` (clamped; snapped to whole
    // pages when paging): willBeginDragging, didScroll, didEndDragging,
    // didEndDecelerating. Ignored while scrolling is off. Pulling past the
    // top starts an attached refresh control.
    virtual void userScroll(Point offset);
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    // The refresh control added as a subview, if any.
    RefreshControl* refreshControl() const;

    // Touch dragging: moves the content with the finger.
    void touchesBegan(Point p) override;
    void touchesMoved(Point p) override;
    void touchesEnded(Point p) override;
    void touchesCancelled() override;
    // Touches on plain content (labels, images, cells) go to the scroll view
    // itself so that it can drag; controls, gesture owners and nested scroll
    // views keep theirs.
    View* hitTest(Point point) override;
    void didAddSubview(View* view) override;
    void willRemoveSubview(View* view) override;
    void layoutSubviews() override;
    std::string className() const override { return "ScrollView"; }

protected:
    // Subclasses (tables, collections) lay out what came into view.
    virtual void contentOffsetDidChange() {}
    // A touch that ended without dragging, in this view's coordinates.
    virtual void tapAt(Point) {}
private:
    void setOffsetNotifying(Point offset);

    Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets indicatorInsets_;
    bool paging_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    int flashCount_ = 0;
    double flashStart_ = -1;          // clock time of the last flash, -1 for none
    bool dragging_ = false;
    bool decelerating_ = false;
    foundation::Weak<ScrollViewDelegate> delegate_;
    foundation::Weak<RefreshControl> refreshControl_;

    void finishDrag(Point offset);

    bool tracking_ = false;
    Point trackStart_;        // window coordinates
    Point trackStartOffset_;
};

using ScrollViewPtr = std::shared_ptr<ScrollView>;

}  // namespace ui
