#pragma once
// Placeholder screen until the trainer search lands: a side-menu host and nothing more.
#include "app/SideMenuHost.h"
#include "ui/ViewController.h"

namespace trevalyne {

class Trainers : public ui::ViewController {
public:
    Trainers() = default;

    SideMenuHost sideMenu{*this};

    void viewWillAppear(bool animated) override;
};

}  // namespace trevalyne
