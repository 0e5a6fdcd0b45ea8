/*
 * Shows the start screen, with "Get Started" below the backdrop's login button. Each appearance
 * checks the connection: when online it fetches class types, passport and copy and resumes a
 * stored sign-in; when offline it shows an alert whose Retry checks again. Once the class types
 * answer, the newest app version is compared with the installed one to offer an update. The
 * helpers above the class compare dotted version strings part by part.
 */
#include "app/StartScreen.h"

#include <cctype>
#include <vector>

#include "app/AppDelegate.h"
#include "auth/GetStarted.h"
#include "auth/Login.h"
#include "auth/SignInCompletion.h"
#include "backend/AppState.h"
#include "backend/Copy.h"
#include "backend/Reach.h"
#include "backend/Search.h"
#include "backend/User.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/ColorPalette.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/RoundedRectangleButton.h"
#include "ui/StartBackdrop.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

namespace {

// Splits on dots and keeps empty parts: "1..2" gives {"1", "", "2"}, and "" gives {""}.
std::vector<std::string> versionParts(const std::string& version) {
    std::vector<std::string> parts{""};
    for (char c : version) {
        if (c == '.') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

bool allDigits(const std::string& text) {
    for (unsigned char c : text)
        if (!std::isdigit(c)) return false;
    return true;
}

// -1, 0 or 1 as `a` is before, equal to or after `b`.
int comparePart(const std::string& a, const std::string& b) {
    // Two numeric parts compare by length after trimming and then as text, so no integer
    // conversion can overflow. "010" against "9" is "10" against "9", and the longer one is later.
    if (allDigits(a) && allDigits(b)) {
        // Leading zeros do not count; an empty part is 0.
        auto trim = [](const std::string& s) {
            const auto first = s.find_first_not_of('0');
            return first == std::string::npos ? std::string() : s.substr(first);
        };
        const std::string x = trim(a), y = trim(b);
        if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    // Any part that is not all digits falls back to plain string order, so "10a" comes before "9".
    return a == b ? 0 : (a < b ? -1 : 1);
}

}  // namespace

// Missing parts count as "0". "1.10" against "1.9" is true at the second part; "2.0" against "2"
// is equal and gives false. An empty newest version always gives false.
bool isNewerVersion(const std::string& newest, const std::string& installed) {
    if (newest.empty()) return false;
    const auto a = versionParts(newest);
    const auto b = versionParts(installed);
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string x = i < a.size() ? a[i] : "0";
        const std::string y = i < b.size() ? b[i] : "0";
        if (const int order = comparePart(x, y)) return order > 0;
    }
    return false;
}

std::string StartScreen::appStoreLink() {
    std::string link = foundation::Settings::shared().string("appStoreURL");
    // The query is appended only when the link has none.
    if (link.find('?') == std::string::npos) link += "?ls=1&mt=8";
    return link;
}

StartScreen::StartScreen()
    : loginButton(std::make_shared<RoundedRectangleButton>(ui::Rect{})),
      getStartedButton(std::make_shared<RoundedRectangleButton>(ui::Rect{})) {
    defineAction("login", [this](foundation::Object*) { login(); });
    defineAction("getStarted", [this](foundation::Object*) { getStarted(); });
}

void StartScreen::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Screens under 568 high move the logo and the buttons to 80.
    if (screenHeight() < 568) {
        buttonPosition = 80;
        logoPosition = 80;
    }
    layOutStartBackdrop(*view(), background, logo, loginButton, this, logoPosition, buttonPosition);

    view()->addSubview(getStartedButton);
    getStartedButton->setTitle("Get Started");
    getStartedButton->setBackgroundColor(trevalyneGreen());
    getStartedButton->addTarget(this, "getStarted", ui::ControlEvents::TouchUpInside);
    ui::setSize(*getStartedButton, {screenWidth() - 30, 50});
    ui::centerHorizontallyInParent(*getStartedButton);
    ui::placeBelow(*getStartedButton, *loginButton, 10);
}

void StartScreen::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
    // The login button is enabled again on each appearance.
    loginButton->setEnabled(true);
    checkConnection();
    tracker()->setScreenName("Start Screen");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

void StartScreen::checkConnection() {
    const auto status = Reach::connectionStatus();
    if (status.isOnline()) {
        foundation::print(status.type() == ReachabilityType::WiFi ? "Connected via WiFi" : "Connected via WWAN");
        getData();
    } else {
        foundation::print("Not connected");
        displayAlert();
    }
}

void StartScreen::displayAlert() {
    auto alert = ui::AlertController::make(
        "No Internet Connection",
        "You must be connected to the Interent to use Trevalyne. Please check your connection and try again");
    std::weak_ptr<char> alive = lifeToken();
    // The alert is gone by the time the handler runs; checking again may show a new one.
    alert->addAction(ui::AlertAction::make("Retry", ui::AlertActionStyle::Default, [this, alive](ui::AlertAction&) {
        // Does nothing if the screen is gone by the time Retry is tapped.
        if (!alive.expired()) checkConnection();
    }));
    presentViewController(alert, true);
}

void StartScreen::getData() {
    std::weak_ptr<char> alive = lifeToken();
    // The update check waits for the class types reply, whatever its result; the other two fetches
    // ignore their replies.
    Search::fetchClassTypes([this, alive](const auto&, const auto&) {
        if (!alive.expired()) checkForAppUpdate();
    });
    User::getPassport([](const auto&, const auto&) {});
    Copy::getCopy([](const auto&, const auto&) {});
    resumeStoredSignIn(shared_from_this());
}

void StartScreen::checkForAppUpdate() {
    // No alert when the versions are equal or the installed one is newer.
    if (!isNewerVersion(latestAppVersion(), ui::Application::shared().shortVersionString())) return;
    auto alert = ui::AlertController::make(
        "New Version Available",
        "There is a newer version available for download! Please update the app by visiting the Apple Store.");
    alert->addAction(ui::AlertAction::make("Update", ui::AlertActionStyle::Default, [](ui::AlertAction&) {
        ui::Application::shared().openURL(appStoreLink());
    }));
    presentViewController(alert, true);
}

void StartScreen::login() {
    if (auto* navigation = navigationController()) navigation->pushViewController(std::make_shared<Login>(), true);
}

void StartScreen::getStarted() {
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::make_shared<GetStarted>(), true);
}

}  // namespace trevalyne
