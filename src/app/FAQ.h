#pragma once
// The FAQ web page, a side-menu host.
#include <memory>

#include "app/SideMenuHost.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"

namespace trevalyne {

class FAQ : public ui::ViewController {
public:
    FAQ();

    SideMenuHost sideMenu{*this};
    std::shared_ptr<ui::WebView> faq = std::make_shared<ui::WebView>();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
};

}  // namespace trevalyne
