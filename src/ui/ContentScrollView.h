#pragma once
// The part of a screen that scrolls when the screen is shorter than what it
// shows: a scroll view in the screen's view, with one content view in which
// the screen places its elements, with rules to the content's edges as it
// would to its own view's. Elements kept on screen whatever the scrolling (a
// bottom button) stay in the screen's view, in front; the scroll area ends
// above them (fillParentAbove), so that no content lies under them.
//
// The content is as wide as the scroll view and as tall as the largest of:
// the screen's view; the height of the screens the elements were placed for
// (setMinimumContentHeight); and the bottom of the lowest element placed from
// the top (setContentEnd) plus setBottomReserve and the pinned band. It is
// the canvas the elements were placed on, the pinned band at its bottom. The
// part that scrolls reaches setBottomReserve below the lowest element shown.
// Where the screen is tall enough, the content is exactly the screen's view:
// nothing moves, nothing scrolls. A screen whose elements are placed from its
// view's top, under the navigation bar, turns
// automaticallyAdjustsScrollViewInsets off, or the bar would push them down.
#include <functional>
#include <memory>
#include <vector>

#include "ui/Constraint.h"
#include "ui/ScrollView.h"

namespace trevalyne {

// The height of the shortest screen the fixed layouts were made for.
constexpr double laidOutScreenHeight = 568;

class ContentScrollView : public ui::ScrollView {
public:
    ContentScrollView();

    // Where the screen's elements go.
    const ui::ViewPtr& content() const { return content_; }
    // Fills the superview but for a band `pinned` tall at its bottom, which a
    // view pinned there (a bottom button) covers. The content is still placed
    // as if it reached the superview's bottom.
    void fillParentAbove(double pinned);
    // The band covered now, when the pinned view moves up (raised above a
    // keyboard): the scroll area ends above it, and what it hid can be
    // scrolled into view.
    void setCoveredBottom(double covered);
    double coveredBottom() const { return covered_; }
    // The content reaches below `lowest` (in the content, placed from the
    // top, never from the content's bottom), however tall its text makes it.
    void setContentEnd(ui::View& lowest);
    // One more such element (the lowest of them counts).
    void addContentEnd(ui::View& lowest);
    // One more, with `below` more room under it while `applies` holds (asked
    // at each pass): what an element placed from the canvas's bottom needs
    // once the elements above it grew into its place.
    void addContentEnd(ui::View& lowest, double below, std::function<bool()> applies);

    void setMinimumContentHeight(double height);
    double minimumContentHeight() const { return minimumHeight_; }
    void setBottomReserve(double reserve);
    double bottomReserve() const { return reserve_; }

    void layoutSubviews() override;
    std::string className() const override { return "ContentScrollView"; }

private:
    class Content;
    class End;
    // Sizes the content from the scroll view and the marker; an offset past
    // the new end comes back to it.
    void fitContent();

    ui::ViewPtr content_;
    std::shared_ptr<End> end_;
    ui::ConstraintPtr bottom_;
    double minimumHeight_ = 0;
    double reserve_ = 0;
    double pinned_ = 0;
    double covered_ = 0;
};

}  // namespace trevalyne
