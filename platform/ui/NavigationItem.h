#pragma once
// What a controller shows in a navigation bar while it is on top: title or
// title view, left and right items, and its back button settings.
#include <functional>
#include <memory>
#include <string>

#include "ui/View.h"

namespace ui {

class BarButtonItem;
using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

class NavigationItem {
public:
    NavigationItem() = default;
    NavigationItem(const NavigationItem&) = delete;
    NavigationItem& operator=(const NavigationItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; changed(); }
    // Shown instead of the title when set.
    ViewPtr titleView() const { return titleView_; }
    void setTitleView(ViewPtr view) { titleView_ = std::move(view); changed(); }

    BarButtonItemPtr leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(BarButtonItemPtr item, bool animated = false) { (void)animated; left_ = std::move(item); changed(); }
    BarButtonItemPtr rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(BarButtonItemPtr item, bool animated = false) { (void)animated; right_ = std::move(item); changed(); }

    // The standard back button to the controller below; a left item replaces it.
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool hides, bool animated = false) { (void)animated; hidesBack_ = hides; changed(); }
    // What the controller above shows as its back button (title only).
    BarButtonItemPtr backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(BarButtonItemPtr item) { back_ = std::move(item); changed(); }

    // The bar that shows this item listens here.
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

private:
    void changed() { if (onChange_) { auto f = onChange_; f(); } }

    std::string title_;
    ViewPtr titleView_;
    BarButtonItemPtr left_, right_, back_;
    bool hidesBack_ = false;
    std::function<void()> onChange_;
};

}  // namespace ui
