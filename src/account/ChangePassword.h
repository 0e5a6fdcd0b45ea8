#pragma once
// Sets a new password, typed twice; on success reloads the profile and goes
// back. The screen keeps no copy of the password.
#include <memory>

#include "ui/InfoTextField.h"
#include "ui/Label.h"
#include "ui/RoundedRectangleButton.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

namespace trevalyne {

class ChangePassword : public ui::ViewController, public ui::TextFieldDelegate {
public:
    ChangePassword();

    std::shared_ptr<ui::Label> headerPW = std::make_shared<ui::Label>();
    std::shared_ptr<InfoTextField> password = std::make_shared<InfoTextField>();
    std::shared_ptr<ui::Label> headerConfirm = std::make_shared<ui::Label>();
    std::shared_ptr<InfoTextField> confirmPassword = std::make_shared<InfoTextField>();
    std::shared_ptr<RoundedRectangleButton> saveButton = std::make_shared<RoundedRectangleButton>();
    double textFieldHeight = 40;
    double headerSize = 20;
    double margin = 150;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool textFieldShouldReturn(ui::TextField* textField) override;
    void goBack();
    void save();
};

}  // namespace trevalyne
