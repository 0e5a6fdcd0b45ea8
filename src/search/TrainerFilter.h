#pragma once
// Placeholder screen until the trainer search lands: a side-menu host and nothing more.
#include "app/SideMenuHost.h"
#include "ui/ViewController.h"

namespace trevalyne {

class TrainerFilter : public ui::ViewController {
public:
    TrainerFilter() = default;

    SideMenuHost sideMenu{*this, {.homeEmptiesSearchResults = false}};

    void viewWillAppear(bool animated) override;
};

}  // namespace trevalyne
