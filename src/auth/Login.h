#pragma once
// Sign-in with e-mail and password.
#include <memory>
#include <optional>

#include "net/Transport.h"

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/ExitButton.h"
#include "ui/InfoTextField.h"
#include "ui/RoundedRectangleButton.h"

namespace trevalyne {

class Login : public ui::ViewController, public ui::TextFieldDelegate {
public:
    Login();

    std::shared_ptr<InfoTextField> email;
    std::shared_ptr<InfoTextField> password;
    std::shared_ptr<ui::ImageView> background;
    std::shared_ptr<ui::ImageView> logo;
    std::shared_ptr<RoundedRectangleButton> loginButton;
    // Made and never shown.
    std::shared_ptr<RoundedRectangleButton> getStartedButton;
    std::shared_ptr<ExitButton> backButton;
    std::shared_ptr<ui::Button> forgotPasswordButton;
    bool loginActive = false;
    double buttonPosition = 120;
    double logoPosition = 114;
    double textMargin = 15;

    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void goBack();
    void login();
    void createLoginFields();
    bool textFieldShouldReturn(ui::TextField* field) override;
    void forgotPassword();
    void exitLogin();
    void animateLoginButton();
    void animateTextFields();

    // The refused sign-in: indicator off, button on, both fields emptied and
    // "Username or Password is invalid".
    void showSignInError();
    // No usable answer came: says the backend was not reached, or that its
    // reply could not be read (noAnswerMessage), and keeps what was typed.
    void showUnreachableError(const std::optional<net::Error>& error = std::nullopt);
};

}  // namespace trevalyne
