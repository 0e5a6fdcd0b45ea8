#include "ui/ContentScrollView.h"

#include <algorithm>

#include "ui/Layout.h"

namespace trevalyne {

// The content: when the marker moves (a row's text grew) the content is laid
// out again, and the scroll view fits it anew.
class ContentScrollView::Content : public ui::View {
public:
    void layoutSubviews() override {
        ui::View::layoutSubviews();
        if (auto* scroll = dynamic_cast<ContentScrollView*>(superview())) scroll->fitContent();
    }
    std::string className() const override { return "ContentView"; }
};

// A marker from the content's top down to the lowest element's bottom, read
// from the frames the last pass gave (transforms aside): the next pass then
// sizes it anew, and, a direct child of the content, it has the content laid
// out again. No rule ties it to the element (a rule to the element's bottom
// would give the element its height, which its text must give).
class ContentScrollView::End : public ui::View {
public:
    struct Lowest {
        std::weak_ptr<ui::View> view;
        double below = 0;
        std::function<bool()> applies;
    };
    std::vector<Lowest> lowest;
    ui::Size intrinsicContentSize() const override {
        double end = 0;
        for (const auto& entry : lowest) {
            auto view = entry.view.lock();
            if (!view || (entry.applies && !entry.applies())) continue;
            double bottom = view->frame().maxY();
            const ui::View* v = view->superview();
            for (; v && v != superview(); v = v->superview()) bottom += v->frame().y() - v->bounds().y();
            if (v) end = std::max(end, bottom + entry.below);
        }
        return {ui::NoIntrinsicMetric, end};
    }
};

ContentScrollView::ContentScrollView() : content_(std::make_shared<Content>()), end_(std::make_shared<End>()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::clear());
    setShowsHorizontalScrollIndicator(false);
    // The content keeps the frame fitContent gives it.
    addSubview(content_);
    end_->setTranslatesAutoresizingMaskIntoConstraints(false);
    content_->addSubview(end_);
    ui::setWidth(*end_, 0);
    ui::alignToParent(*end_, ui::Edge::Top);
}

void ContentScrollView::setContentEnd(ui::View& lowest) {
    end_->lowest = {{lowest.weak_from_this()}};
    end_->invalidateIntrinsicContentSize();
}

void ContentScrollView::addContentEnd(ui::View& lowest) {
    end_->lowest.push_back({lowest.weak_from_this()});
    end_->invalidateIntrinsicContentSize();
}

void ContentScrollView::addContentEnd(ui::View& lowest, double below, std::function<bool()> applies) {
    end_->lowest.push_back({lowest.weak_from_this(), below, std::move(applies)});
    end_->invalidateIntrinsicContentSize();
}

void ContentScrollView::fillParentAbove(double pinned) {
    pinned_ = covered_ = pinned;
    ui::alignToParent(*this, ui::Edge::Left);
    ui::alignToParent(*this, ui::Edge::Right);
    ui::alignToParent(*this, ui::Edge::Top);
    bottom_ = ui::alignToParent(*this, ui::Edge::Bottom, pinned);
    setNeedsLayout();
}

void ContentScrollView::setCoveredBottom(double covered) {
    if (covered == covered_) return;
    covered_ = covered;
    if (bottom_) bottom_->setConstant(-covered);
    setNeedsLayout();
}

void ContentScrollView::setMinimumContentHeight(double height) {
    if (height == minimumHeight_) return;
    minimumHeight_ = height;
    setNeedsLayout();
}

void ContentScrollView::setBottomReserve(double reserve) {
    if (reserve == reserve_) return;
    reserve_ = reserve;
    setNeedsLayout();
}

void ContentScrollView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    fitContent();
}

void ContentScrollView::fitContent() {
    const ui::Size visible = bounds().size;
    // The canvas: the screen's view, or the screen the layout was made for,
    // or what the lowest element needs above the pinned band.
    double height = std::max(visible.height + covered_, minimumHeight_);
    // A marker nobody placed stays at the top and asks for nothing.
    if (end_->frame().maxY() > 0) height = std::max(height, end_->frame().maxY() + reserve_ + pinned_);
    content_->setFrame({0, 0, visible.width, height});
    // What scrolls: down to the lowest element shown (placed from the top or
    // from the canvas's bottom), never into the pinned band.
    double shown = 0;
    for (const auto& sub : content_->subviews())
        if (sub && !sub->isHidden() && sub->alpha() >= 0.01) shown = std::max(shown, sub->frame().maxY());
    const double scrolling = std::max(visible.height, std::min(height - pinned_, shown + reserve_));
    setContentSize({visible.width, scrolling});
    const ui::Point end = maximumContentOffset();
    if (contentOffset().y > end.y) setContentOffset({contentOffset().x, end.y});
}

}  // namespace trevalyne
