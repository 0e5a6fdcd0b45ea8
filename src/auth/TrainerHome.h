#pragma once
// A screen no code opens: the title "Add Your Info" and a screen report.
#include "ui/ViewController.h"

namespace trevalyne {

class TrainerHome : public ui::ViewController {
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
};

}  // namespace trevalyne
