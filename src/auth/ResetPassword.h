#pragma once
// A client who signed in by SMS code sets a new password here.
#include <memory>

#include "ui/Label.h"
#include "ui/ViewController.h"
#include "ui/InfoTextField.h"
#include "ui/RoundedRectangleButton.h"

namespace trevalyne {

class ResetPassword : public ui::ViewController {
public:
    ResetPassword();

    std::shared_ptr<ui::Label> email;
    std::shared_ptr<InfoTextField> password;
    std::shared_ptr<RoundedRectangleButton> saveButton;
    double textFieldHeight = 40;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void savePassword();
};

}  // namespace trevalyne
