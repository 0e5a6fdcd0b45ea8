#include "account/ChangePassword.h"

#include "auth/AuthSupport.h"
#include "backend/AppState.h"
#include "backend/Password.h"
#include "backend/User.h"
#include "ui/BackArrow.h"
#include "ui/ColorPalette.h"
#include "ui/FlowIndicator.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

ChangePassword::ChangePassword() {
    defineAction("save", [this](foundation::Object*) { save(); });
    defineAction("goBack", [this](foundation::Object*) { goBack(); });
}

void ChangePassword::viewDidLoad() {
    ui::View& root = *view();
    setTitle("Change Password");
    root.setBackgroundColor(ui::Color::white());
    if (screenWidth() < 375) {
        margin = 130;
        textFieldHeight = 30;
        headerSize = 16;
    }
    auto field = [&](InfoTextField& f, const std::string& placeholder, ui::ReturnKeyType returnKey) {
        f.setAttributedPlaceholder(placeholder, lightGray());
        f.autocorrectionType = ui::TextAutocorrectionType::No;
        f.autocapitalizationType = ui::TextAutocapitalizationType::None;
        f.setSecureTextEntry(true);
        f.setDelegate(this);
        f.returnKeyType = returnKey;
        root.addSubview(f.sharedSelf());
        ui::setSize(f, {screenWidth() - 40, textFieldHeight});
        ui::centerHorizontallyInParent(f);
    };
    auto caption = [&](ui::Label& label, const std::string& text, ui::View& above) {
        label.setTranslatesAutoresizingMaskIntoConstraints(false);
        label.setText(text);
        label.setTextColor(mediumGray());
        label.setFont(ui::Font::named("SourceSansPro-Light", headerSize));
        root.addSubview(label.sharedSelf());
        ui::setSize(label, {screenWidth() - 40, 20});
        ui::centerHorizontallyInParent(label);
        ui::placeAbove(label, above, 10);
    };
    field(*password, "Enter New Password", ui::ReturnKeyType::Next);
    ui::alignToParent(*password, ui::Edge::Top, margin);
    caption(*headerPW, "New Password", *password);
    field(*confirmPassword, "Confirm New Password", ui::ReturnKeyType::Done);
    ui::placeBelow(*confirmPassword, *password, 60);
    caption(*headerConfirm, "Confirm Password", *confirmPassword);

    saveButton->setEnabled(true);
    saveButton->setTitle("Save", ui::ControlState::Normal);
    saveButton->setBackgroundColor(trevalyneGreen());
    saveButton->addTarget(this, "save", ui::ControlEvents::TouchUpInside);
    root.addSubview(saveButton);
    ui::setSize(*saveButton, {screenWidth() - 30, 50});
    ui::centerHorizontallyInParent(*saveButton);
    ui::alignToParent(*saveButton, ui::Edge::Bottom, 250);
}

void ChangePassword::viewWillAppear(bool) {
    installBackArrow(*this);
    password->becomeFirstResponder();
}

bool ChangePassword::textFieldShouldReturn(ui::TextField* textField) {
    if (textField == password.get()) confirmPassword->becomeFirstResponder();
    return true;
}

void ChangePassword::goBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void ChangePassword::save() {
    saveButton->setEnabled(false);
    FlowSpinner spinner = startFlowIndicator(*view());
    auto refuse = [&](const char* message) {
        stopFlowIndicator(spinner);
        saveButton->setEnabled(true);
        showOKAlert(*this, "Error", message);
    };
    if (password->text().empty() || confirmPassword->text().empty())
        return refuse("Please enter and confirm a new password");
    if (password->text() != confirmPassword->text()) return refuse("Your passwords do not match.\nTry Again");
    auto self = std::static_pointer_cast<ChangePassword>(shared_from_this());
    Password::changePassword(password->text(), [self, spinner](const std::optional<std::string>& result,
                                                               const std::optional<net::Error>&) {
        stopFlowIndicator(spinner);
        self->saveButton->setEnabled(true);
        if (result != "success") {
            showOKAlert(*self, "Error", "Please check the password you entered and try again");
            return;
        }
        user()->getUserProfile(user()->accessToken,
                               [self](const std::optional<std::string>&, const std::optional<net::Error>&) {
                                   self->goBack();
                               });
    });
}

}  // namespace trevalyne
