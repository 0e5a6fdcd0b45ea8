#pragma once
// Stand-in until the cards and passports subsystem lands: the promo-code
// editor a review screen presents. It sends nothing itself; the presenter
// wires "Apply" and reads the field.
#include <memory>

#include "ui/InfoTextField.h"
#include "ui/SmallRectangleButton.h"
#include "ui/ViewController.h"

namespace trevalyne {

class AddPromoCode : public ui::ViewController {
public:
    AddPromoCode();

    std::shared_ptr<SmallRectangleButton> doneButton;
    double textSize = 22;
    std::shared_ptr<InfoTextField> promoCode;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void exit();
};

}  // namespace trevalyne
