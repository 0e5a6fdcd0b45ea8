#pragma once
// A client who signed in by SMS code sets a new password here. There is no
// way back; a save that could not be confirmed leaves a cross to go on.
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
    // On to the home screen, or the plan chooser when the account has no
    // plan: where a saved password leads, and the close cross that a save
    // whose outcome could not be confirmed leaves the client.
    void goOn();
};

}  // namespace trevalyne
