/*
 * Lays out a five-field sign-up form under a logo, with a full-width Next button along the bottom.
 * Sizes shrink on narrow or short screens. Starting to edit any field slides all five up and fades
 * the logo; Done on the password slides them back. next requires every field to be filled, then
 * sends the sign-up in a session of its own. Success stores the token, reports the new account to
 * analytics and marketing, and pushes the trainer filter. A reply arriving after the client left,
 * or after another sign-in took over, still tells the client the account exists.
 */
#include "auth/GetStarted.h"

#include "app/AppDelegate.h"
#include "auth/AuthSupport.h"
#include "auth/SignInCompletion.h"
#include "backend/Request.h"
#include "backend/AppState.h"
#include "backend/User.h"
#include "foundation/Text.h"
#include "sdk/Analytics.h"
#include "sdk/Marketing.h"
#include "sdk/SocialEvents.h"
#include "search/TrainerFilter.h"
#include "ui/Animation.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/Presentation.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

GetStarted::GetStarted()
    : photoMenuBackground(std::make_shared<ui::View>()),
      logo(std::make_shared<ui::ImageView>()),
      nextButton(std::make_shared<NextButton>(ui::Rect{})),
      firstName(std::make_shared<InfoTextField>(ui::Rect{})),
      lastName(std::make_shared<InfoTextField>(ui::Rect{})),
      email(std::make_shared<InfoTextField>(ui::Rect{})),
      password(std::make_shared<InfoTextField>(ui::Rect{})),
      phoneNumber(std::make_shared<InfoTextField>(ui::Rect{})) {
    defineAction("next", [this](foundation::Object*) { next(); });
}

void GetStarted::viewDidLoad() {
    auto root = view();
    setTitle("Add Your Info");
    root->setBackgroundColor(ui::Color::white());

    // The height check runs second, so its values win. At 320×480 both apply: margin 15, field
    // height 25, logo 104×80 at top 90, lift 130. At 320×568 only the width values apply: margin
    // 20, field height 30.
    if (screenWidth() < 375) {
        margin = 20;
        textFieldHeight = 30;
        logoWidth = 104;
        logoHeight = 80;
        movePosition = 130;
    }
    if (screenHeight() < 568) {
        logoPosition = 90;
        margin = 15;
        textFieldHeight = 25;
    }

    logo->setTranslatesAutoresizingMaskIntoConstraints(false);
    logo->setImage(ui::Image::named("logoWithText"));
    root->addSubview(logo);
    ui::setSize(*logo, {logoWidth, logoHeight});
    ui::centerHorizontallyInParent(*logo);
    ui::alignToParent(*logo, ui::Edge::Top, logoPosition);

    struct Entry {
        InfoTextField* field;
        const char* placeholder;
        ui::View* below;
        double gap;
    };
    // The table copies margin by value, so it must be built after the size checks. Its order is
    // the on-screen order, with the phone number before the e-mail, and the first field always
    // sits 30 points below the logo.
    const Entry entries[] = {
        {firstName.get(), "First Name", logo.get(), 30},
        {lastName.get(), "Last Name", firstName.get(), margin},
        {phoneNumber.get(), "Phone #", lastName.get(), margin},
        {email.get(), "Email", phoneNumber.get(), margin},
        {password.get(), "Create Password", email.get(), margin},
    };
    phoneNumber->keyboardType = ui::KeyboardType::PhonePad;
    email->keyboardType = ui::KeyboardType::EmailAddress;
    email->autocapitalizationType = ui::TextAutocapitalizationType::None;
    password->setSecureTextEntry(true);
    password->autocapitalizationType = ui::TextAutocapitalizationType::None;
    password->returnKeyType = ui::ReturnKeyType::Done;
    for (const auto& entry : entries) {
        entry.field->setPlaceholder(entry.placeholder);
        entry.field->setDelegate(this);
        // The table's raw pointers own nothing; each field is added to the view through its own
        // shared pointer.
        root->addSubview(entry.field->sharedSelf());
        ui::setSize(*entry.field, {screenWidth() - 40, textFieldHeight});
        ui::centerHorizontallyInParent(*entry.field);
        ui::placeBelow(*entry.field, *entry.below, entry.gap);
    }

    root->addSubview(nextButton);
    nextButton->setEnabled(true);
    nextButton->addTarget(this, "next", ui::ControlEvents::TouchUpInside);
    ui::setSize(*nextButton, {screenWidth(), 60});
    ui::centerHorizontallyInParent(*nextButton);
    ui::alignToParent(*nextButton, ui::Edge::Bottom);
}

void GetStarted::viewWillAppear(bool) {
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false);
    tracker()->setScreenName("Create Account");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

void GetStarted::viewWillDisappear(bool) {
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true);
}

// Every field's editing start runs the animation. It always sets the same target transform, so
// moving from field to field does not lift the form further.
void GetStarted::textFieldDidBeginEditing(ui::TextField*) { animateTextFields(); }

bool GetStarted::textFieldShouldChangeCharactersInRange(ui::TextField* field, ui::Range range,
                                                         const std::string& replacement) {
    // Only the two name fields are bounded; the other fields take any edit.
    if (field != firstName.get() && field != lastName.get()) return true;
    const auto fits =
        foundation::replacementWithin(field->text(), range.location, range.length, replacement, maxNameLength);
    if (!fits) return false;
    // The edit fits whole, so the field applies it itself.
    if (*fits == replacement) return true;
    // Past the bound: only the whole characters that fit go in.
    if (fits->empty()) return false;
    // Some of the edit fits: it is applied here and the field's own edit is refused. With 98 of
    // 100 characters used and nothing selected, pasting five emoji puts in two. The caret then
    // moves past them in UTF-16 units, the units the range is counted in.
    const auto edited = foundation::replaceUTF16Range(field->text(), range.location, range.length, *fits);
    // A range that does not fit the current text changes nothing.
    if (!edited) return false;
    field->setText(*edited);
    field->setCaretOffset(range.location + foundation::utf16Length(*fits));
    return false;
}

// Return steps through the fields in on-screen order. Only the password field drops the keyboard
// and slides the form back down.
bool GetStarted::textFieldShouldReturn(ui::TextField* field) {
    if (field == firstName.get())
        lastName->becomeFirstResponder();
    else if (field == lastName.get())
        phoneNumber->becomeFirstResponder();
    else if (field == phoneNumber.get())
        email->becomeFirstResponder();
    else if (field == email.get())
        password->becomeFirstResponder();
    else if (field == password.get()) {
        password->resignFirstResponder();
        resetTextFields();
    }
    return true;
}

void GetStarted::animateTextFields() {
    ui::animateWithSpring(
        0.5, 0, 0.7, 0.8, ui::AnimationOptions::CurveEaseOut,
        [this] {
            logo->setAlpha(0);
            for (auto* field : {firstName.get(), lastName.get(), phoneNumber.get(), email.get(), password.get()})
                field->setTransform(moveViews(-movePosition));
        },
        [](bool) {});
}

void GetStarted::resetTextFields() {
    ui::animateWithSpring(
        0.5, 0, 0.7, 0.8, ui::AnimationOptions::CurveEaseOut,
        [this] {
            logo->setAlpha(1);
            for (auto* field : {firstName.get(), lastName.get(), phoneNumber.get(), email.get(), password.get()})
                field->setTransform(moveViews(0));
        },
        [](bool) {});
}

void GetStarted::next() {
    // Disabled first, so a double tap cannot send two sign-ups; every failure path below turns it
    // back on.
    nextButton->setEnabled(false);
    for (auto* field : {firstName.get(), lastName.get(), phoneNumber.get(), email.get(), password.get()}) {
        // Only empty text is refused; a field of spaces passes.
        if (field->text().empty()) {
            nextButton->setEnabled(true);
            showOKAlert(*this, "All Fields are Required", "Please fill out all of the fields to create your account");
            return;
        }
    }
    // The new account's name and e-mail are the ones just typed; its profile
    // load is still under way when the reply arrives.
    const std::string typedFirstName = firstName->text();
    const std::string typedEmail = email->text();
    // A sign-up is a sign-in attempt with a session of its own. Left before
    // its reply, it is abandoned as a log-in is: the new account exists, but
    // is not kept signed in here or for the next launch.
    const auto attempt = beginSession();
    std::weak_ptr<ui::Button> button = nextButton;
    auto request = Request(*this).busy(*view()).ifLeft([attempt, button] {
        // The account exists all the same: say so, or a second try would only
        // hear that the e-mail is taken.
        const bool created = isCurrentSession(attempt) && !user()->accessToken.empty();
        abandonSignIn(attempt, user()->accessToken);
        if (auto b = button.lock()) b->setEnabled(true);
        if (created) showAlertInFront(accountCreatedTitle, accountCreatedMessage);
    });
    // Answered after another account signed in here: the new account exists
    // all the same, and the client hears so wherever they are.
    auto told = request.anyway([](const std::optional<std::string>& result, const std::optional<std::string>&,
                                  const std::optional<net::Error>& error) {
        // A success marked Stale was answered after another sign-in took over: the account exists,
        // but this screen will not use it.
        if (Reply::isSuccess(result) && error && error->domain == Reply::errorDomain && error->code == Reply::Stale)
            showAlertInFront(accountCreatedTitle, accountCreatedMessage);
    });
    user()->signup(firstName->text(), lastName->text(), phoneNumber->text(), email->text(), password->text(),
                   told.then([typedFirstName, typedEmail](GetStarted& self, const std::optional<std::string>& result,
                                                             const std::optional<std::string>& /*words, as they came*/,
                                                             const std::optional<net::Error>& error) {
                       if (Reply::isSuccess(result)) {
                           auto& account = *user();
                           // The token stored is the one on the shared user object, not the
                           // reply's third argument.
                           storeToken(account.accessToken);
                           tracker()->setUserId(account.user_id);
                           tracker()->send(sdk::AnalyticsHit::event("User", "Profile Created"));
                           sdk::SocialAppEvents::logEvent("Profile Created");
                           sdk::MarketingTracker::setUserAttributes(
                               {{"Username", typedFirstName}, {"UserID", account.user_id}, {"Email", typedEmail}});
                           sdk::MarketingTracker::trackEvent("account_created");
                           if (auto* navigation = self.navigationController())
                               navigation->pushViewController(std::make_shared<TrainerFilter>(), true);
                           return;
                       }
                       // The backend's words only as the one rule lets them through.
                       showOKAlert(self, "Error",
                                   Reply::isRefused(error) ? Reply::toldWhy(error).value_or(somethingWrongMessage)
                                   : failedWithoutAnswer(result, error) ? noAnswerMessage(error)
                                                                        : somethingWrongMessage);
                       // Only failure re-enables Next; after success it stays disabled while the
                       // trainer filter is pushed.
                       self.nextButton->setEnabled(true);
                   }));
}

}  // namespace trevalyne
