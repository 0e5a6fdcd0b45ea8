#pragma once
// Placeholder screen until the account subsystem lands: a side-menu host
// with its "Log Out" control.
#include <memory>

#include "app/SideMenuHost.h"
#include "ui/Button.h"
#include "ui/ViewController.h"

namespace trevalyne {

class MyAccount : public ui::ViewController {
public:
    MyAccount() = default;

    SideMenuHost sideMenu{*this, {.logoutEmptiesSearchResults = true}};
    std::shared_ptr<ui::Button> logoutButton = std::make_shared<ui::Button>(ui::ButtonType::Custom);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
};

}  // namespace trevalyne
