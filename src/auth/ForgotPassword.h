#pragma once
// Sign-in with a one-time code sent by SMS: page one asks for the phone
// number, page two for the code.
#include <memory>
#include <optional>

#include "net/Transport.h"

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/ExitButton.h"
#include "ui/InfoTextField.h"
#include "ui/RoundedRectangleButton.h"

namespace trevalyne {

class ForgotPassword : public ui::ViewController, public ui::TextFieldDelegate, public ui::ScrollViewDelegate {
public:
    ForgotPassword();

    std::shared_ptr<ui::Label> header;
    std::shared_ptr<ExitButton> backButton;
    std::shared_ptr<ui::ImageView> background;
    std::shared_ptr<ui::ImageView> logo;
    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<InfoTextField> phoneNumber;
    std::shared_ptr<RoundedRectangleButton> sendCodeButton;
    std::shared_ptr<ui::Label> sendCodeLabel;
    std::shared_ptr<InfoTextField> code;
    std::shared_ptr<RoundedRectangleButton> enterButton;
    std::shared_ptr<ui::View> screenOne;
    std::shared_ptr<ui::View> screenTwo;

    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void goBack();
    void sendSMS();
    void enter();
    void createScreenOne();
    void createScreenTwo();

    // The refused code: indicator off, "Let Me In" on, the code alert.
    void showCodeError();
    // No usable answer came: says the backend was not reached, or that its
    // reply could not be read (noAnswerMessage); the code stays as typed.
    void showUnreachableError(const std::optional<net::Error>& error = std::nullopt);
};

}  // namespace trevalyne
