/*
 * Signs a user in with a one-time SMS code across two pages side by side in a paging scroll view
 * that the user cannot scroll. Only a number accepted by the backend moves it to the code page.
 * enter verifies the code and passes the returned token to the shared sign-in completion, which
 * loads the profile. Each request disables its button and shows a busy indicator on the view. The
 * button comes back on a reply, a failure, or when the screen is left first. A code log-in runs in
 * a session of its own, so a token arriving after the user left is abandoned or revoked.
 */
#include "auth/ForgotPassword.h"

#include "auth/AuthSupport.h"
#include "auth/SignInCompletion.h"
#include "backend/Request.h"
#include "backend/AppState.h"
#include "backend/Password.h"
#include "backend/User.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/StartBackdrop.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

// Page two's frame starts one screen width to the right: on a 375-point screen the pages sit at x
// 0 and 375 in a 750-wide content area.
ForgotPassword::ForgotPassword()
    : header(std::make_shared<ui::Label>()),
      backButton(std::make_shared<ExitButton>(ui::Rect{})),
      background(std::make_shared<ui::ImageView>()),
      logo(std::make_shared<ui::ImageView>()),
      scrollView(std::make_shared<ui::ScrollView>(screenSize())),
      phoneNumber(std::make_shared<InfoTextField>(ui::Rect{})),
      sendCodeButton(std::make_shared<RoundedRectangleButton>(ui::Rect{})),
      sendCodeLabel(std::make_shared<ui::Label>()),
      code(std::make_shared<InfoTextField>(ui::Rect{})),
      enterButton(std::make_shared<RoundedRectangleButton>(ui::Rect{})),
      screenOne(std::make_shared<ui::View>(ui::Rect{0, 0, screenWidth(), screenHeight()})),
      screenTwo(std::make_shared<ui::View>(ui::Rect{screenWidth(), 0, screenWidth(), screenHeight()})) {
    // These action names must match the ones passed to addTarget in the layout code.
    defineAction("goBack", [this](foundation::Object*) { goBack(); });
    defineAction("sendSMS", [this](foundation::Object*) { sendSMS(); });
    defineAction("enter", [this](foundation::Object*) { enter(); });
}

void ForgotPassword::viewDidLoad() {
    auto root = view();

    addStartPhoto(*root, background);

    // On a screen 320 points wide or narrower the logo is never added to the view, so nothing may
    // be laid out against it.
    if (screenWidth() > 320) {
        logo->setTranslatesAutoresizingMaskIntoConstraints(false);
        logo->setImage(ui::Image::named("logoWithText"));
        root->addSubview(logo);
        ui::setSize(*logo, {130, 100});
        ui::centerHorizontallyInParent(*logo);
        ui::alignToParent(*logo, ui::Edge::Top, 74);
    }

    addBackdropTitle(*root, header, "Forgot Password");

    scrollView->setBackgroundColor(ui::Color::clear());
    scrollView->setContentSize({2 * screenWidth(), screenHeight()});
    scrollView->setShowsHorizontalScrollIndicator(false);
    // Paging is on but scrolling is off: a swipe cannot reach the code page, only the animated
    // content offset set after a successful send.
    scrollView->setPagingEnabled(true);
    scrollView->setScrollEnabled(false);
    scrollView->setDelegate(this);
    root->addSubview(scrollView);

    backButton->setImage(ui::Image::named("left_arrow_white"), ui::ControlState::Normal);
    backButton->accessibilityLabel = "Back";
    backButton->addTarget(this, "goBack", ui::ControlEvents::TouchUpInside);
    root->addSubview(backButton);
    ui::setSize(*backButton, {24, 38});
    // addBackdropTitle has already put the header in the view, and this vertical centring on it
    // relies on that.
    ui::centerVerticallyOn(*backButton, *header);
    ui::alignToParent(*backButton, ui::Edge::Left, 10);

    // Both pages are built after the scroll view is in place, and each adds itself to it.
    createScreenOne();
    createScreenTwo();
}

void ForgotPassword::createScreenOne() {
    screenOne->setBackgroundColor(ui::Color::clear());

    // The button goes into the page first, because the label and the phone field are both
    // positioned above it.
    screenOne->addSubview(sendCodeButton);
    sendCodeButton->setEnabled(true);
    sendCodeButton->setTitle("Send Code", ui::ControlState::Normal);
    sendCodeButton->setBackgroundColor(trevalyneGreen());
    sendCodeButton->addTarget(this, "sendSMS", ui::ControlEvents::TouchUpInside);
    ui::setSize(*sendCodeButton, {screenWidth() - 30, 50});
    ui::centerHorizontallyInParent(*sendCodeButton);
    ui::alignToParent(*sendCodeButton, ui::Edge::Bottom, aboveKeyboard());

    sendCodeLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    sendCodeLabel->setText("You'll receive a verification CODE through SMS");
    sendCodeLabel->setTextAlignment(ui::TextAlignment::Center);
    sendCodeLabel->setTextColor(ui::Color::white());
    sendCodeLabel->setFont(ui::Font::named("SourceSansPro-Regular", 14));
    screenOne->addSubview(sendCodeLabel);
    ui::setSize(*sendCodeLabel, {screenWidth(), 20});
    ui::centerHorizontallyInParent(*sendCodeLabel);
    ui::placeAbove(*sendCodeLabel, *sendCodeButton, 15);

    phoneNumber->setAttributedPlaceholder("Enter Phone Number", ui::Color::white());
    phoneNumber->setDelegate(this);
    phoneNumber->autocorrectionType = ui::TextAutocorrectionType::No;
    phoneNumber->autocapitalizationType = ui::TextAutocapitalizationType::None;
    phoneNumber->keyboardType = ui::KeyboardType::PhonePad;
    phoneNumber->setTextColor(ui::Color::white());
    phoneNumber->line->setBackgroundColor(ui::Color::white());
    screenOne->addSubview(phoneNumber);
    ui::setSize(*phoneNumber, {screenWidth() - 40, 40});
    ui::centerHorizontallyInParent(*phoneNumber);
    // A gap of 68 points over the button leaves room for the 20-point label placed 15 points above
    // it.
    ui::placeAbove(*phoneNumber, *sendCodeButton, 68);

    scrollView->addSubview(screenOne);
}

void ForgotPassword::createScreenTwo() {
    screenTwo->setBackgroundColor(ui::Color::clear());

    screenTwo->addSubview(enterButton);
    enterButton->setEnabled(true);
    enterButton->setTitle("Let Me In", ui::ControlState::Normal);
    enterButton->setBackgroundColor(trevalyneGreen());
    enterButton->addTarget(this, "enter", ui::ControlEvents::TouchUpInside);
    ui::setSize(*enterButton, {screenWidth() - 30, 50});
    ui::centerHorizontallyInParent(*enterButton);
    ui::alignToParent(*enterButton, ui::Edge::Bottom, aboveKeyboard());

    code->setAttributedPlaceholder("Enter Code Here", ui::Color::white());
    code->setDelegate(this);
    code->autocorrectionType = ui::TextAutocorrectionType::No;
    code->autocapitalizationType = ui::TextAutocapitalizationType::None;
    code->keyboardType = ui::KeyboardType::NumberPad;
    code->setTextColor(ui::Color::white());
    code->line->setBackgroundColor(ui::Color::white());
    screenTwo->addSubview(code);
    ui::setSize(*code, {screenWidth() - 40, 40});
    ui::centerHorizontallyInParent(*code);
    ui::placeAbove(*code, *enterButton, 68);

    scrollView->addSubview(screenTwo);
}

// The keyboard opens on the phone field whenever the screen appears, including on a return from a
// later screen.
void ForgotPassword::viewWillAppear(bool) { phoneNumber->becomeFirstResponder(); }

void ForgotPassword::goBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void ForgotPassword::sendSMS() {
    // Disabled so a second tap cannot send another code while one is pending.
    sendCodeButton->setEnabled(false);
    auto request = Request(*this).busy(*view());
    // Left meanwhile: the button is ready again when the screen comes back.
    std::weak_ptr<ui::Button> button = sendCodeButton;
    request.ifLeft([button] {
        if (auto b = button.lock()) b->setEnabled(true);
    });
    Password::generateCode("generate", phoneNumber->text(),
                           request.then([](ForgotPassword& self, const std::optional<std::string>& result,
                                           const std::optional<net::Error>& error) {
                               // The button is re-enabled on any reply before the outcome is
                               // judged, so a retry is possible either way.
                               self.sendCodeButton->setEnabled(true);
                               if (Reply::isSuccess(result)) {
                                   // Offset equal to one screen width shows page two exactly.
                                   self.scrollView->setContentOffset({screenWidth(), 0}, true);
                                   self.code->becomeFirstResponder();
                                   return;
                               }
                               // A reply that arrived but did not succeed is blamed on the number.
                               // Only a request with no answer at all gets the connection or
                               // unreadable-reply message.
                               showOKAlert(self, "Error",
                                           failedWithoutAnswer(result, error)
                                               ? noAnswerMessage(error)
                                               : "Please check the number you entered and try again");
                           }));
}

void ForgotPassword::enter() {
    enterButton->setEnabled(false);
    // A code log-in is a sign-in attempt with a session of its own.
    const auto attempt = beginSession();
    std::weak_ptr<ui::Button> button = enterButton;
    auto request = Request(*this).busy(*view()).ifLeft([attempt, button] {
        // Left before any reply, so there is no token to hand over.
        abandonSignIn(attempt, std::nullopt);
        if (auto b = button.lock()) b->setEnabled(true);
    });
    // Left before the reply: the token it brings is no one's and is revoked,
    // as a password log-in's is.
    auto told = request.anyway([attempt, owner = request.owner()](const std::optional<std::string>& result,
                                                                  const std::optional<std::string>& token,
                                                                  const std::optional<net::Error>&) {
        // Only a successful reply with a non-empty token whose owner is no longer current goes on.
        // If this attempt is still the session, the token is abandoned with it; if another sign-in
        // replaced it, the token is only revoked.
        if (!(Reply::isSuccess(result) && token && !token->empty()) || owner.isCurrent()) return;
        if (isCurrentSession(attempt)) abandonSignIn(attempt, *token);
        else User::revoke(*token);
    });
    Password::verifyCode(
        "verify", phoneNumber->text(), code->text(),
        told.then([](ForgotPassword& self, const std::optional<std::string>& result,
                     const std::optional<std::string>& token, const std::optional<net::Error>& error) {
                // The same test as the leave-time handler, so a token counts as usable in both
                // places or in neither.
                if (Reply::isSuccess(result) && token && !token->empty()) {
                    user()->getUserProfile(
                        *token, signInCompletion(SignInVariant::SMSLogin, self.shared_from_this(), *token));
                    return;
                }
                if (failedWithoutAnswer(result, error)) return self.showUnreachableError(error);
                // Any other answer, including a success without a token, is treated as a refused
                // code.
                self.showCodeError();
            }));
}

// Re-enables "Let Me In" so the same code can be sent again once the connection returns.
void ForgotPassword::showUnreachableError(const std::optional<net::Error>& error) {
    enterButton->setEnabled(true);
    showOKAlert(*this, "Error", noAnswerMessage(error));
}

void ForgotPassword::showCodeError() {
    enterButton->setEnabled(true);
    showOKAlert(*this, "Error", "Please check the code you entered and try again");
}

}  // namespace trevalyne
