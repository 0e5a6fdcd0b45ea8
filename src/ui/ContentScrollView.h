#pragma once
// The part of a screen that scrolls when the screen is shorter than what it
// shows: a scroll view filling its superview (the screen's view), with one
// content view in which the screen places its elements, with rules to the
// content's edges as it would to its own view's. Elements kept on screen
// whatever the scrolling (a bottom button) stay in the screen's view, in
// front.
//
// The content is as wide as the scroll view and as tall as the largest of:
// the scroll view; the height of the screens the elements were placed for
// (setMinimumContentHeight); and the bottom of the lowest element placed from
// the top (setContentEnd) plus setBottomReserve (room for what covers the
// scroll view's bottom). Where the screen is tall enough, the content is
// exactly the screen's view: nothing moves, nothing scrolls. A screen whose
// elements are placed from its view's top, under the navigation bar, turns
// automaticallyAdjustsScrollViewInsets off, or the bar would push them down.
#include <memory>

#include "ui/ScrollView.h"

namespace trevalyne {

// The height of the shortest screen the fixed layouts were made for.
constexpr double laidOutScreenHeight = 568;

class ContentScrollView : public ui::ScrollView {
public:
    ContentScrollView();

    // Where the screen's elements go.
    const ui::ViewPtr& content() const { return content_; }
    // The content reaches below `lowest` (in the content, placed from the
    // top, never from the content's bottom), however tall its text makes it.
    void setContentEnd(ui::View& lowest);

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
    double minimumHeight_ = 0;
    double reserve_ = 0;
};

}  // namespace trevalyne
