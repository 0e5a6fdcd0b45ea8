#pragma once
// The application delegate: sets up the analytics, marketing, crash and
// payment services, push registration and the navigation bar look, and puts
// the first screen into the window. Also the launch-time globals other
// screens read.
#include <memory>
#include <optional>
#include <string>

#include "sdk/Analytics.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace trevalyne {

// The web-analytics tracker every screen reports to: the SDK's default
// tracker (made for the app's tracking id when none exists yet).
std::shared_ptr<sdk::AnalyticsTracker> tracker();
// The payment service's publishable key and the marketing tracker's key,
// both from the bundle's settings.
std::string stripePublishableKey();
std::string kahunaSecretKey();

class AppDelegate : public ui::ApplicationDelegate {
public:
    AppDelegate() = default;

    ui::WindowPtr window() const { return window_; }

    bool didFinishLaunchingWithOptions(ui::Application& application,
                                       const std::optional<ui::Dictionary>& launchOptions) override;
    void didRegisterUserNotificationSettings(ui::Application& application, unsigned types) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(ui::Application& application,
                                                          const std::string& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(ui::Application& application, const std::string& error) override;
    void didReceiveRemoteNotification(ui::Application& application, const ui::Dictionary& userInfo) override;
    bool openURL(ui::Application& application, const std::string& url,
                 const std::optional<std::string>& sourceApplication,
                 const std::optional<ui::Dictionary>& annotation) override;
    void didBecomeActive(ui::Application& application) override;

private:
    ui::WindowPtr window_;
};

// What the host hands to ui::Application::launch.
std::shared_ptr<ui::ApplicationDelegate> makeAppDelegate();

}  // namespace trevalyne
