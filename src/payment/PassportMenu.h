#pragma once
// Placeholder screen until the cards and passports subsystem lands: a side-menu host and nothing more.
#include "app/SideMenuHost.h"
#include "ui/ViewController.h"

namespace trevalyne {

class PassportMenu : public ui::ViewController {
public:
    PassportMenu() = default;

    SideMenuHost sideMenu{*this, {.slideOffset = 104, .passportEntry = true}};

    void viewWillAppear(bool animated) override;
};

}  // namespace trevalyne
