#pragma once
// Sets a new password, typed twice; on success reloads the profile and goes
// back. The screen keeps no copy of the password.
#include <memory>

#include "account/ChangeScreen.h"
#include "ui/TextField.h"

namespace trevalyne {

class ChangePassword : public ChangeScreen, public ui::TextFieldDelegate {
public:
    std::shared_ptr<ui::Label> headerPW = std::make_shared<ui::Label>();
    std::shared_ptr<InfoTextField> password = std::make_shared<InfoTextField>();
    std::shared_ptr<ui::Label> headerConfirm = std::make_shared<ui::Label>();
    std::shared_ptr<InfoTextField> confirmPassword = std::make_shared<InfoTextField>();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool textFieldShouldReturn(ui::TextField* textField) override;
    void save() override;
};

}  // namespace trevalyne
