/*
 * Runs the launch sequence and forwards the application's later callbacks. Launch creates the
 * window, resends pending settlements and notices, and configures the attribution, analytics,
 * crash and payment services from bundle settings. It then registers for push, styles navigation
 * bars, and roots the window at onboarding or the start screen. The remaining callbacks pass
 * device tokens, notifications, URLs and activation on to the marketing, social and attribution
 * services.
 */
#include "app/AppDelegate.h"

#include "app/OnBoarding.h"
#include "app/SessionEnded.h"
#include "app/StartScreen.h"
#include "backend/AppState.h"
#include "backend/NoticeOutbox.h"
#include "foundation/Defaults.h"
#include "foundation/Settings.h"
#include "sdk/Attribution.h"
#include "sdk/CrashReporter.h"
#include "sdk/Marketing.h"
#include "sdk/PaymentConfiguration.h"
#include "sdk/SocialEvents.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Settled.h"

namespace trevalyne {

namespace {

// Reads one string from the bundle's settings by key.
std::string setting(const char* key) { return foundation::Settings::shared().string(key); }

}  // namespace

bool AppDelegate::didFinishLaunchingWithOptions(ui::Application& application,
                                                const std::optional<ui::Dictionary>& launchOptions) {
    window_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    // An action settled after the client left the screen that asked is told where they are.
    tellSettlementsLeftUntold();
    // Notices an earlier run posted and never saw answered go again.
    NoticeOutbox::resume();

    sdk::AttributionTracker::shared().setDeveloperKey(setting("appsFlyerDevKey"));
    sdk::AttributionTracker::shared().setAppId(setting("appStoreId"));

    sdk::Analytics::shared().setTrackUncaughtExceptions(true);
    sdk::Analytics::shared().setLogLevel(4);
    // The tracker is created with the settings' tracking id, so the "App Opened" screen view below
    // goes to it.
    sdk::Analytics::shared().trackerWithTrackingId(setting("analyticsTrackingId"));

    tracker()->setScreenName("App Opened");
    tracker()->send(sdk::AnalyticsHit::screenView());

    application.registerForRemoteNotifications();
    // Asks to show alerts, play sounds and set badges. The answer arrives in
    // didRegisterUserNotificationSettings, which registers for remote notifications again.
    application.registerUserNotificationSettings(ui::UserNotificationTypeAlert | ui::UserNotificationTypeSound |
                                                 ui::UserNotificationTypeBadge);
    application.registerForRemoteNotifications();

    // The application state is passed as its integer value, together with whatever remote
    // notification the launch options carry.
    sdk::MarketingTracker::handleNotification(launchOptions, ui::LaunchOptionsRemoteNotificationKey,
                                              static_cast<int>(application.applicationState()));

    sdk::CrashKit::startWithKits({std::make_shared<sdk::CrashReporter>()});

    // Styled before the navigation controller is made below, so the first bar gets medium-gray
    // tint and title and a white background.
    auto& look = ui::NavigationBar::appearance();
    look.tintColor = mediumGray();
    look.barTintColor = ui::Color::white();
    look.titleTextAttributes = ui::TitleTextAttributes{ui::Font::named("SourceSansPro-Light", 20), mediumGray()};

    sdk::PaymentConfiguration::setDefaultPublishableKey(stripePublishableKey());

    // The payment choice is reset to false at every launch.
    paymentSelected() = false;
    installSessionEndedHandler();

    std::shared_ptr<ui::ViewController> root;
    // Onboarding shows unless the stored "onboarding" default is exactly "seen". A missing value
    // or any other string leads to onboarding.
    if (foundation::Defaults::standard().string("onboarding") != std::optional<std::string>("seen"))
        root = std::make_shared<OnBoarding>();
    else
        root = std::make_shared<StartScreen>();
    auto navigation = ui::NavigationController::make(root);
    navigation->setAsRootOf(*window_);

    window_->setBackgroundColor(ui::Color::white());
    window_->makeKeyAndVisible();

    // The launch's return value is whatever the social SDK answers.
    return sdk::SocialApplicationDelegate::shared().didFinishLaunching(launchOptions);
}

void AppDelegate::didRegisterUserNotificationSettings(ui::Application& application, unsigned) {
    application.registerForRemoteNotifications();
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(ui::Application&, const std::string& deviceToken) {
    sdk::MarketingTracker::setDeviceToken(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(ui::Application&, const std::string& error) {
    sdk::MarketingTracker::handleNotificationRegistrationFailure(error);
}

void AppDelegate::didReceiveRemoteNotification(ui::Application& application, const ui::Dictionary& userInfo) {
    sdk::MarketingTracker::handleNotification(userInfo, static_cast<int>(application.applicationState()));
}

bool AppDelegate::openURL(ui::Application&, const std::string& url,
                          const std::optional<std::string>& sourceApplication,
                          const std::optional<ui::Dictionary>& annotation) {
    // Only the social SDK handles incoming URLs, and its answer is returned as is.
    return sdk::SocialApplicationDelegate::shared().openURL(url, sourceApplication, annotation);
}

void AppDelegate::didBecomeActive(ui::Application&) {
    // Runs on every activation, including returns from the background, not just the first launch.
    sdk::AttributionTracker::shared().trackAppLaunch();
    sdk::SocialAppEvents::activateApp();
}

std::shared_ptr<ui::ApplicationDelegate> makeAppDelegate() { return std::make_shared<AppDelegate>(); }

}  // namespace trevalyne
