/*
 * Runs the e-mail and password sign-in screen. viewDidLoad picks the layout constants, lays out
 * the shared start backdrop and the back button, then adds the fields through createLoginFields.
 * viewDidAppear focuses the e-mail field and springs the button and fields upward. login() sends
 * the credentials in a new session. On success it asks for the profile with the Login completion.
 * On failure it shows one of two errors: one keeps what was typed, the other clears both fields.
 * loginButton's enabled state is the guard against a second submit; each failure path turns it
 * back on.
 */
#include "auth/Login.h"

#include "app/AppDelegate.h"
#include "auth/AuthSupport.h"
#include "auth/ForgotPassword.h"
#include "auth/SignInCompletion.h"
#include "backend/AppState.h"
#include "backend/Request.h"
#include "backend/User.h"
#include "sdk/Analytics.h"
#include "ui/Animation.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/StartBackdrop.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

// The strings are the action names that addTarget refers to: "goBack" and "forgotPassword" are
// attached below, and each lambda calls the member on this.
Login::Login()
    : email(std::make_shared<InfoTextField>(ui::Rect{})),
      password(std::make_shared<InfoTextField>(ui::Rect{})),
      background(std::make_shared<ui::ImageView>()),
      logo(std::make_shared<ui::ImageView>()),
      loginButton(std::make_shared<RoundedRectangleButton>(ui::Rect{})),
      getStartedButton(std::make_shared<RoundedRectangleButton>(ui::Rect{})),
      backButton(std::make_shared<ExitButton>(ui::Rect{})),
      forgotPasswordButton(std::make_shared<ui::Button>()) {
    defineAction("login", [this](foundation::Object*) { login(); });
    defineAction("goBack", [this](foundation::Object*) { goBack(); });
    defineAction("forgotPassword", [this](foundation::Object*) { forgotPassword(); });
}

void Login::viewDidLoad() {
    auto root = view();
    // Must run before the layout calls below, which read these values. On a screen under 568 tall,
    // the button moves from 120 to 80, the logo from 114 to 80, and the e-mail field's gap below
    // the logo from 15 to 50.
    if (screenHeight() < 568) {
        buttonPosition = 80;
        logoPosition = 80;
        textMargin = 50;
    }
    layOutStartBackdrop(*root, background, logo, loginButton, this, logoPosition, buttonPosition);

    backButton->setImage(ui::Image::named("left_arrow_white"), ui::ControlState::Normal);
    backButton->accessibilityLabel = "Back";
    backButton->addTarget(this, "goBack", ui::ControlEvents::TouchUpInside);
    root->addSubview(backButton);
    // A 24 by 38 button, 25 from the top and 10 from the left edge.
    ui::setSize(*backButton, {24, 38});
    ui::alignToParent(*backButton, ui::Edge::Top, 25);
    ui::alignToParent(*backButton, ui::Edge::Left, 10);

    // Comes after the backdrop because the e-mail field is placed below the logo that the backdrop
    // lays out.
    createLoginFields();
}

void Login::createLoginFields() {
    auto root = view();

    email->setAttributedPlaceholder("Email", ui::Color::white());
    email->setAlpha(1);
    // Needed for textFieldShouldReturn, which sends the focus on from the e-mail field to the
    // password field.
    email->setDelegate(this);
    email->autocorrectionType = ui::TextAutocorrectionType::No;
    email->autocapitalizationType = ui::TextAutocapitalizationType::None;
    email->keyboardType = ui::KeyboardType::EmailAddress;
    email->setTextColor(ui::Color::white());
    email->line->setBackgroundColor(ui::Color::white());
    root->addSubview(email);
    // Width is the screen less 40, so centring leaves 20 on each side; on a 375-wide screen the
    // field is 335.
    ui::setSize(*email, {screenWidth() - 40, 40});
    ui::centerHorizontallyInParent(*email);
    ui::placeBelow(*email, *logo, textMargin);

    password->setAttributedPlaceholder("Password", ui::Color::white());
    password->setAlpha(1);
    password->setDelegate(this);
    password->setSecureTextEntry(true);
    password->autocapitalizationType = ui::TextAutocapitalizationType::None;
    // Done only ends editing: textFieldShouldReturn returns true and does not call login.
    password->returnKeyType = ui::ReturnKeyType::Done;
    password->setTextColor(ui::Color::white());
    password->line->setBackgroundColor(ui::Color::white());
    root->addSubview(password);
    ui::setSize(*password, {screenWidth() - 40, 40});
    ui::centerHorizontallyInParent(*password);
    ui::placeBelow(*password, *email, 20);

    forgotPasswordButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    forgotPasswordButton->addTarget(this, "forgotPassword", ui::ControlEvents::TouchUpInside);
    forgotPasswordButton->setBackgroundColor(ui::Color::clear());
    forgotPasswordButton->setTitle("Forgot password?", ui::ControlState::Normal);
    forgotPasswordButton->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    forgotPasswordButton->titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", 14));
    forgotPasswordButton->setAlpha(1);
    root->addSubview(forgotPasswordButton);
    ui::setSize(*forgotPasswordButton, {100, 25});
    ui::placeBelow(*forgotPasswordButton, *password, 10);
    // Sits 10 below the password field and shares its right edge.
    ui::alignEdge(*forgotPasswordButton, ui::Edge::Right, *password);
}

void Login::viewDidAppear(bool) {
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true);
    // login() disables the button, and a successful sign-in leaves it off, so it is turned on
    // again each time the screen reappears.
    loginButton->setEnabled(true);
    // Raises the keyboard; the animation that follows moves the button to clear it.
    email->becomeFirstResponder();
    animateLoginButton();
    tracker()->setScreenName("Login");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

void Login::animateLoginButton() {
    ui::animateWithSpring(
        0.5, 0, 0.7, 0.8, ui::AnimationOptions::CurveEaseOut,
        [this] {
            loginActive = true;
            loginButton->setAlpha(1);
            loginButton->setBackgroundColor(trevalyneGreen());
            loginButton->layer().borderColor = ui::Color::clear();
            // Narrow screens, under 375 wide: the fields rise 100 and the logo fades out. Wider
            // ones: the fields rise 30 and the logo rises 40.
            if (screenWidth() < 375) {
                email->setTransform(moveViews(-100));
                password->setTransform(moveViews(-100));
                forgotPasswordButton->setTransform(moveViews(-100));
                logo->setAlpha(0);
            } else {
                email->setTransform(moveViews(-30));
                password->setTransform(moveViews(-30));
                forgotPasswordButton->setTransform(moveViews(-30));
                logo->setTransform(moveViews(-40));
            }
            // The button is used with the keyboard up: it ends above it,
            // the widest phones' taller keyboard included.
            if (screenHeight() < 568) {
                // These transforms replace the ones just set. On a screen under 568 tall the
                // fields rise 170 rather than 100 or 30, and the logo is hidden.
                email->setTransform(moveViews(-170));
                password->setTransform(moveViews(-170));
                forgotPasswordButton->setTransform(moveViews(-170));
                logo->setAlpha(0);
                loginButton->setTransform(moveViews(-riseAboveKeyboard(buttonPosition, 150)));
            } else {
                loginButton->setTransform(moveViews(-riseAboveKeyboard(buttonPosition, 130)));
            }
        },
        [](bool) {});
}

void Login::animateTextFields() {
    // Makes the fields visible again, then reruns the same spring animation.
    email->setAlpha(1);
    password->setAlpha(1);
    forgotPasswordButton->setAlpha(1);
    animateLoginButton();
}

void Login::exitLogin() {
    email->setText("");
    password->setText("");
    email->resignFirstResponder();
    password->resignFirstResponder();
}

void Login::login() {
    // Disabled first so a second tap cannot send twice while the request runs.
    loginButton->setEnabled(false);
    // An empty field sends nothing: both fields are cleared and the button comes back on.
    if (email->text().empty() || password->text().empty()) {
        loginButton->setEnabled(true);
        email->setText("");
        password->setText("");
        showOKAlert(*this, "Username or Password is invalid", "");
        return;
    }
    // A log-in is a sign-in attempt with a session of its own: a late reply
    // of an earlier attempt can end nothing of this one.
    const auto attempt = beginSession();
    // The Request shows the busy state on this view. If the client leaves first, the attempt is
    // abandoned with the token the account holds by then. Otherwise the reply reaches the
    // then-callback with this screen as self.
    user()->login(email->text(), password->text(),
                  Request(*this)
                      .busy(*view())
                      .ifLeft([attempt] { abandonSignIn(attempt, user()->accessToken); })
                      .then([](Login& self, const std::optional<std::string>& result,
                               const std::optional<net::Error>& error) {
                          // Accepted credentials alone land nowhere. The profile is fetched with
                          // the new token, and signInCompletion keeps the busy state until
                          // completeSignIn runs for this screen.
                          if (Reply::isSuccess(result)) {
                              user()->getUserProfile(user()->accessToken,
                                                     signInCompletion(SignInVariant::Login, self.shared_from_this()));
                              return;
                          }
                          // No answer keeps the typed text through showUnreachableError; a refusal
                          // goes to showSignInError, which clears both fields.
                          if (failedWithoutAnswer(result, error)) return self.showUnreachableError(error);
                          self.showSignInError();
                      }));
}

void Login::showUnreachableError(const std::optional<net::Error>& error) {
    // The credentials were never checked: keep what was typed.
    loginButton->setEnabled(true);
    showOKAlert(*this, "Error", noAnswerMessage(error));
}

void Login::showSignInError() {
    loginButton->setEnabled(true);
    email->setText("");
    password->setText("");
    showOKAlert(*this, "Username or Password is invalid", "");
}

bool Login::textFieldShouldReturn(ui::TextField* field) {
    // Return in the e-mail field moves the focus to the password field; the field itself is
    // allowed to return in either case.
    if (field == email.get()) password->becomeFirstResponder();
    return true;
}

void Login::goBack() {
    // Does nothing when the screen is not inside a navigation controller.
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void Login::forgotPassword() {
    // A fresh ForgotPassword screen is pushed on each tap.
    if (auto* navigation = navigationController()) navigation->pushViewController(std::make_shared<ForgotPassword>(), true);
}

}  // namespace trevalyne
