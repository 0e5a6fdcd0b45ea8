#pragma once
// The running application: its windows, URL opening and state.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/Object.h"

namespace ui {

class Window;
class Application;

enum class ApplicationState { Active, Inactive, Background };

// Launch options, notification payloads and URL annotations.
using Dictionary = nlohmann::ordered_json;

// The launch-options key under which a push notification that launched the
// app arrives.
inline constexpr const char* LaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";

// Kinds of user notification an app asks permission for (flags).
enum UserNotificationType : unsigned {
    UserNotificationTypeNone = 0,
    UserNotificationTypeBadge = 1u << 0,
    UserNotificationTypeSound = 1u << 1,
    UserNotificationTypeAlert = 1u << 2,
};

// What the application tells the app's delegate. Every callback runs on the
// main thread.
class ApplicationDelegate : public foundation::Object {
public:
    virtual bool didFinishLaunchingWithOptions(Application& application,
                                               const std::optional<Dictionary>& launchOptions) = 0;
    virtual void didBecomeActive(Application&) {}
    virtual bool openURL(Application&, const std::string& /*url*/,
                         const std::optional<std::string>& /*sourceApplication*/,
                         const std::optional<Dictionary>& /*annotation*/) {
        return false;
    }
    virtual void didRegisterUserNotificationSettings(Application&, unsigned /*types*/) {}
    // The push token's raw bytes.
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const std::string& /*deviceToken*/) {}
    virtual void didFailToRegisterForRemoteNotifications(Application&, const std::string& /*error*/) {}
    virtual void didReceiveRemoteNotification(Application&, const Dictionary& /*userInfo*/) {}
};

class Application : public foundation::Object {
public:
    static Application& shared();

    // Windows made key or visible (kept alive until reset()).
    std::vector<Window*> windows() const;
    Window* keyWindow() const;
    void makeKey(Window* window);
    // Every window made registers itself (not owned).
    void addWindow(Window* window);
    void removeWindow(Window* window);

    // Recorded; this platform has no other app to hand a URL to.
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const;
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

    ApplicationState applicationState() const { return state_; }
    void setApplicationState(ApplicationState s) { state_ = s; }

    // Keeps the delegate for the rest of the run, runs its launch, then
    // makes the app active (didBecomeActive). Returns the launch's answer.
    bool launch(std::shared_ptr<ApplicationDelegate> delegate, const std::optional<Dictionary>& launchOptions);
    ApplicationDelegate* delegate() const { return delegate_.get(); }
    // The app comes back to the foreground: active, then didBecomeActive.
    void becomeActive();

    // Push registration. Each request is counted; asking for settings
    // records the types and, as the user grants them, reports them to the
    // delegate at the next run loop turn.
    void registerForRemoteNotifications() {
        ++remoteRegistrations_;
        if (registrationObserver_) registrationObserver_("registerForRemoteNotifications", 0);
    }
    int remoteNotificationRegistrationCount() const { return remoteRegistrations_; }
    void registerUserNotificationSettings(unsigned types);
    // Tests: told of each registration request as it is made (the request's
    // name and, for settings, the types), so its order among other calls shows.
    void setRegistrationObserver(std::function<void(const std::string&, unsigned)> observer) {
        registrationObserver_ = std::move(observer);
    }
    std::optional<unsigned> registeredUserNotificationTypes() const { return notificationTypes_; }
    // What the host delivers to the delegate.
    void deliverDeviceToken(const std::string& deviceToken);
    void deliverRemoteNotificationRegistrationFailure(const std::string& error);
    void deliverRemoteNotification(const Dictionary& userInfo);
    bool deliverOpenURL(const std::string& url, const std::optional<std::string>& sourceApplication = std::nullopt,
                        const std::optional<Dictionary>& annotation = std::nullopt);

    // The status bar's spinning network-activity indicator.
    bool isNetworkActivityIndicatorVisible() const { return networkActivityIndicatorVisible_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivityIndicatorVisible_ = visible; }

    // The bundle's short version string ("shortVersion" in the settings).
    std::string shortVersionString() const;

    // Runs every window's layout pass (also after every run loop turn).
    void layoutAllWindows();
    // Tests: drops windows, recorded URLs, the delegate, push registration and
    // the network-activity indicator.
    void reset();

private:
    Application();
    std::vector<std::shared_ptr<Window>> owned_;
    std::vector<foundation::Weak<Window>> windows_;
    foundation::Weak<Window> key_;
    std::vector<std::string> openedURLs_;
    ApplicationState state_ = ApplicationState::Active;
    std::shared_ptr<ApplicationDelegate> delegate_;
    int remoteRegistrations_ = 0;
    std::function<void(const std::string&, unsigned)> registrationObserver_;
    std::optional<unsigned> notificationTypes_;
    std::uint64_t laidOutGeneration_ = 0;
    bool networkActivityIndicatorVisible_ = false;
};

}  // namespace ui
