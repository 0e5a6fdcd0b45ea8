/*
 * Lets the signed-in client set a new password. viewDidLoad builds from the bottom up: the save
 * button near the keyboard, the password field 68 above it, and the e-mail label 25 above the
 * field. savePassword sends the change with the busy state shown. The reply either leaves a close
 * cross when the outcome could not be confirmed, shows an error, or calls goOn. goOn pushes the
 * next screen and is also the cross's action.
 */
#include "auth/ResetPassword.h"

#include "auth/AuthSupport.h"
#include "backend/Request.h"
#include "backend/AppState.h"
#include "backend/Password.h"
#include "backend/User.h"
#include "payment/PaymentOptions.h"
#include "search/TrainerFilter.h"
#include "ui/CloseItem.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"
#include "ui/Presentation.h"

namespace trevalyne {

ResetPassword::ResetPassword()
    : email(std::make_shared<ui::Label>()),
      password(std::make_shared<InfoTextField>(ui::Rect{})),
      saveButton(std::make_shared<RoundedRectangleButton>(ui::Rect{})) {
    // These are the action names used by addTarget and by the close cross.
    defineAction("savePassword", [this](foundation::Object*) { savePassword(); });
    defineAction("goOn", [this](foundation::Object*) { goOn(); });
}

void ResetPassword::viewDidLoad() {
    auto root = view();
    // Screens under 375 wide get a 30-high field instead of 40.
    if (screenWidth() < 375) textFieldHeight = 30;
    setTitle("Reset Password");
    root->setBackgroundColor(ui::Color::white());

    // Added first because the password field is placed relative to it.
    root->addSubview(saveButton);
    saveButton->setEnabled(true);
    saveButton->setTitle("Save", ui::ControlState::Normal);
    saveButton->setBackgroundColor(trevalyneGreen());
    saveButton->addTarget(this, "savePassword", ui::ControlEvents::TouchUpInside);
    ui::setSize(*saveButton, {screenWidth() - 30, 50});
    ui::centerHorizontallyInParent(*saveButton);
    ui::alignToParent(*saveButton, ui::Edge::Bottom, aboveKeyboard());

    password->setPlaceholder("New Password");
    password->setSecureTextEntry(true);
    password->autocapitalizationType = ui::TextAutocapitalizationType::None;
    password->returnKeyType = ui::ReturnKeyType::Done;
    root->addSubview(password);
    ui::setSize(*password, {screenWidth() - 40, textFieldHeight});
    ui::centerHorizontallyInParent(*password);
    ui::placeAbove(*password, *saveButton, 68);

    email->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The address is read once, when the view loads.
    email->setText("Email: " + user()->email);
    email->setTextColor(mediumGray());
    email->setFont(ui::Font::named("SourceSansPro-Light", 20));
    root->addSubview(email);
    ui::setSize(*email, {screenWidth() - 40, 20});
    ui::centerHorizontallyInParent(*email);
    ui::placeAbove(*email, *password, 25);
}

void ResetPassword::viewWillAppear(bool) {
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false);
    navigationItem().setHidesBackButton(true, false);
    // Opens the keyboard on arrival.
    password->becomeFirstResponder();
}

void ResetPassword::savePassword() {
    // Off until a reply comes, so the change cannot be sent twice.
    saveButton->setEnabled(false);
    if (password->text().empty()) {
        saveButton->setEnabled(true);
        showOKAlert(*this, "Error", "Please enter a new password");
        return;
    }
    // Held weakly so the leave handler does not keep the button alive; lock yields nothing once it
    // is gone.
    std::weak_ptr<ui::Button> button = saveButton;
    auto request = Request(*this).busy(*view()).ifLeft([button] {
        if (auto b = button.lock()) b->setEnabled(true);
    });
    Password::changePassword(password->text(), request.then([](ResetPassword& self,
                                                               const std::optional<std::string>& result,
                                                               const std::optional<net::Error>& error) {
        // Re-enabled whatever the reply says.
        self.saveButton->setEnabled(true);
        // The cross calls goOn, so the client can still move on even though the save could not be
        // confirmed.
        if (Reply::isUnconfirmed(error)) {
            // The client is signed in all the same: a backend that never
            // answers so that it can be read must not keep them here.
            self.navigationItem().setRightBarButtonItem(closeCross(&self, "goOn"));
            showOKAlert(self, unconfirmedTitle, unconfirmedText(Unconfirmed::Password));
            return;
        }
        if (!Reply::isSuccess(result)) {
            // Chooses the no-answer message when the backend gave none, and asks to check the
            // password otherwise.
            showOKAlert(self, "Error",
                        failedWithoutAnswer(result, error) ? noAnswerMessage(error)
                                                           : "Please check the password you entered and try again");
            return;
        }
        self.goOn();
    }));
}

void ResetPassword::goOn() {
    auto* navigation = navigationController();
    // goOn pushes only while this screen is on top. After one push, a second cross tap or a late
    // call does nothing.
    if (!navigation || navigation->topViewController() != this) return;
    // A nonzero passport goes to TrainerFilter; zero goes to PaymentOptions.
    if (user()->passport != 0)
        navigation->pushViewController(std::make_shared<TrainerFilter>(), true);
    else
        navigation->pushViewController(std::make_shared<PaymentOptions>(), true);
}

}  // namespace trevalyne
