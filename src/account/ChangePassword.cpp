#include "account/ChangePassword.h"

#include <cmath>

#include "backend/Password.h"
#include "ui/BackArrow.h"
#include "ui/Layout.h"

namespace trevalyne {

void ChangePassword::viewDidLoad() {
    prepareView("Change Password");
    auto field = [&](InfoTextField& f, const std::string& placeholder, ui::ReturnKeyType returnKey) {
        f.setSecureTextEntry(true);
        f.setDelegate(this);
        f.returnKeyType = returnKey;
        addField(f, placeholder);
    };
    // Where the two fields do not fit above Save as laid out (the shortest
    // phone), Save sits just clear of the keys and the form closes up under
    // the bar, evenly spaced, so that no field or caption lies under Save.
    double top = margin, between = 60, saveBottom = aboveKeyboard();
    constexpr double captioned = 20 + 10;  // a caption and its gap above its field
    if (top + 2 * textFieldHeight + between + 8 > screenHeight() - saveBottom - saveHeight) {
        constexpr double barBottom = 64;
        saveBottom = clearOfKeyboard();
        const double room = screenHeight() - saveBottom - saveHeight - barBottom;
        const double gap = std::floor((room - 2 * (captioned + textFieldHeight)) / 3);
        top = barBottom + gap + captioned;
        between = gap + captioned;
    }
    field(*password, "Enter New Password", ui::ReturnKeyType::Next);
    ui::alignToParent(*password, ui::Edge::Top, top);
    addCaption(*headerPW, "New Password", *password);
    field(*confirmPassword, "Confirm New Password", ui::ReturnKeyType::Done);
    ui::placeBelow(*confirmPassword, *password, between);
    addCaption(*headerConfirm, "Confirm Password", *confirmPassword);
    addSaveButton(saveBottom);
}

void ChangePassword::viewWillAppear(bool) {
    installBackArrow(*this);
    password->becomeFirstResponder();
}

bool ChangePassword::textFieldShouldReturn(ui::TextField* textField) {
    if (textField == password.get()) confirmPassword->becomeFirstResponder();
    return true;
}

void ChangePassword::save() {
    unconfirmed = Unconfirmed::Password;
    std::optional<std::string> refusal;
    if (password->text().empty() || confirmPassword->text().empty())
        refusal = "Please enter and confirm a new password";
    else if (password->text() != confirmPassword->text())
        refusal = "Your passwords do not match.\nTry Again";
    sendSave(refusal, [this](Completion completion) { Password::changePassword(password->text(), std::move(completion)); },
             "Please check the password you entered and try again",
             {"Password Changed", "Your password was changed. Log in with your new password.", "Password Not Changed",
              "Your password was not changed. Log in with your current password."});
}

}  // namespace trevalyne
