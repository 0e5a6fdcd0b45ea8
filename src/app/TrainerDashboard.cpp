/*
 * Shows a trainer's dashboard page full screen in a web view, loading trainerURL only when it is
 * an http or https address with a host. Appearing shows the navigation bar with "Logout" and the
 * invitation button and sends a screen view; disappearing hides the bar again. Logout asks the
 * backend to end the session without waiting, clears the workout lists and the stored token and
 * trainer address, and returns to the root screen.
 */
#include "app/TrainerDashboard.h"

#include <algorithm>
#include <cctype>

#include "app/AppDelegate.h"
#include "backend/AppState.h"
#include "backend/User.h"
#include "auth/SignInCompletion.h"
#include "net/Transport.h"
#include "ui/BarButtonItem.h"
#include "ui/ColorPalette.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

TrainerDashboard::TrainerDashboard() {
    defineAction("logout", [this](foundation::Object*) { logout(); });
    defineAction("inviteFriends", [this](foundation::Object*) { inviteFriends(); });
}

bool TrainerDashboard::isWebAddress(const std::string& address) {
    const auto colon = address.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = address.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A host must follow the scheme.
    const bool hasHost = colon + 3 < address.size() && address[colon + 3] != '/';
    return (scheme == "http" || scheme == "https") && hasHost;
}

void TrainerDashboard::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("Trainer Dashboard");
    terms->setFrame(screenSize());
    view()->addSubview(terms);
    // Any other address (file, javascript, an app scheme, empty) shows an empty page.
    if (!isWebAddress(trainerURL)) return;
    net::URLRequest request;
    request.url = trainerURL;
    terms->loadRequest(request);
}

void TrainerDashboard::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
        navigation->navigationBar()->setBarTintColor(navigationColor());
    }
    navigationItem().setHidesBackButton(true, false);
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::withTitle("Logout", ui::BarButtonItemStyle::Plain, this, "logout"));
    InviteFriends::placeButton(*this, inviteButton);
    tracker()->setScreenName("Trainer Dashboard");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

void TrainerDashboard::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true);
}

void TrainerDashboard::logout() {
    // The empty callback means the reply, or a failure, changes nothing here; local sign-out goes
    // on regardless.
    user()->logout(user()->accessToken, [](const auto&, const auto&) {});
    // Swapping with a fresh vector empties the shared list and gives up its storage as well.
    std::vector<std::shared_ptr<Workouts>>().swap(upcomingWorkouts());
    std::vector<std::shared_ptr<Workouts>>().swap(pastWorkouts());
    removeStoredToken();
    removeStoredTrainerURL();
    if (auto* navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

// The invitation text is set on every tap, then the screen is shown inside a new navigation
// controller.
void TrainerDashboard::inviteFriends() {
    invite->headerLabel->setText(trainerSharePage());
    invite->messageVC->setBody(trainerShareSMS());
    presentViewController(ui::NavigationController::make(invite), true);
}

}  // namespace trevalyne
