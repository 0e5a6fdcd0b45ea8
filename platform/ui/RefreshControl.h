#pragma once
// Pull to refresh: added as a subview of a scroll view (table, collection),
// it sits above the content and sends ValueChanged when the user pulls.
#include <memory>
#include <string>

#include "ui/Control.h"

namespace ui {

class ScrollView;

class RefreshControl : public Control {
public:
    static constexpr double height = 60;
    // How far past the top a pull must go to start refreshing.
    static constexpr double pullThreshold = 80;

    RefreshControl();

    // The text under the spinner (attributes are not kept).
    const std::string& attributedTitle() const { return title_; }
    void setAttributedTitle(const std::string& title) { title_ = title; }

    void beginRefreshing();  // programmatic: no event
    void endRefreshing();
    bool isRefreshing() const { return refreshing_; }

    // The user pulls the content down: starts refreshing and sends
    // ValueChanged, unless it is refreshing already.
    void userPull();

    ScrollView* scrollView() const;

    void didMoveToSuperview() override;
    void draw(DrawContext& context) const override;
    std::string accessibilityText() const override { return title_; }
    std::string className() const override { return "RefreshControl"; }

private:
    void place();
    std::string title_;
    bool refreshing_ = false;
};

using RefreshControlPtr = std::shared_ptr<RefreshControl>;

}  // namespace ui
