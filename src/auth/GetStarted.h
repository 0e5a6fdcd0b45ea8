#pragma once
// The sign-up form of a new client.
#include <memory>

#include "ui/ImageView.h"
#include "ui/TextField.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/InfoTextField.h"
#include "ui/NextButton.h"

namespace trevalyne {

// Said when a sign-up is answered after the client left its form.
inline constexpr const char* accountCreatedTitle = "Account Created";
inline constexpr const char* accountCreatedMessage =
    "Your account was created. Log in with your email and password to use it.";

class GetStarted : public ui::ViewController, public ui::TextFieldDelegate {
public:
    GetStarted();

    // Held, never placed.
    std::shared_ptr<ui::View> photoMenuBackground;
    std::shared_ptr<ui::ImageView> logo;
    std::shared_ptr<NextButton> nextButton;
    std::shared_ptr<InfoTextField> firstName;
    std::shared_ptr<InfoTextField> lastName;
    std::shared_ptr<InfoTextField> email;
    std::shared_ptr<InfoTextField> password;
    std::shared_ptr<InfoTextField> phoneNumber;
    double margin = 30;
    double textFieldHeight = 40;
    double logoWidth = 130;
    double logoHeight = 100;
    double movePosition = 144;
    double logoPosition = 100;
    // The most a first or last name holds, in characters as people count
    // them (an emoji, a flag, a letter with its accents is one): what the
    // backend takes. Typing or pasting past it puts in only what fits.
    static constexpr std::size_t maxNameLength = 100;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void textFieldDidBeginEditing(ui::TextField* field) override;
    bool textFieldShouldReturn(ui::TextField* field) override;
    bool textFieldShouldChangeCharactersInRange(ui::TextField* field, ui::Range range,
                                                const std::string& replacement) override;
    void animateTextFields();
    void resetTextFields();
    void next();
};

}  // namespace trevalyne
