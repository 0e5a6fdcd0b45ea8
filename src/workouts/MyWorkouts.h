#pragma once
// Placeholder screen until the workouts subsystem lands: a side-menu host and nothing more.
#include "app/SideMenuHost.h"
#include "ui/ViewController.h"

namespace trevalyne {

class MyWorkouts : public ui::ViewController {
public:
    MyWorkouts() = default;

    SideMenuHost sideMenu{*this};

    void viewWillAppear(bool animated) override;
};

}  // namespace trevalyne
