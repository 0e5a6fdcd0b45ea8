/*
 * Holds the application-wide state: a weak list of windows with the key window, recorded URLs, the
 * delegate and push registration. After every run loop turn it runs a layout pass over the
 * windows. Windows register themselves weakly; making a window key also holds it strongly until
 * reset(). Delegate callbacks go through a local copy of the delegate pointer, so the delegate
 * outlives the call even if reset() runs during it.
 */
#include "ui/Application.h"

#include <algorithm>

#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "ui/Window.h"

namespace ui {

Application::Application() {
    // The observer reaches the instance through shared() each time it fires; that instance is
    // never destroyed, so the call stays valid.
    foundation::RunLoop::main().addTurnObserver([] { Application::shared().layoutAllWindows(); });
}

Application& Application::shared() {
    static Application* app = new Application();  // outlives the run loop's observers
    return *app;
}

std::vector<Window*> Application::windows() const {
    std::vector<Window*> out;
    // Entries whose window has gone are skipped, so callers only get live windows.
    for (auto& w : windows_)
        if (Window* p = w.get()) out.push_back(p);
    return out;
}

Window* Application::keyWindow() const { return key_.get(); }

void Application::addWindow(Window* window) {
    // A window already listed keeps its place; entries for gone windows are only swept when a new
    // window is added.
    for (auto& w : windows_)
        if (w.get() == window) return;
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](auto& w) { return !w.get(); }), windows_.end());
    windows_.push_back(foundation::Weak<Window>(window));
}

void Application::makeKey(Window* window) {
    addWindow(window);
    key_ = foundation::Weak<Window>(window);
    // Only a window already held by a shared_ptr locks here; it stays alive in owned_ until
    // reset(), while other windows stay weakly listed.
    if (auto strong = std::static_pointer_cast<Window>(window->weak_from_this().lock())) {
        if (std::find(owned_.begin(), owned_.end(), strong) == owned_.end()) owned_.push_back(strong);
    }
}

void Application::removeWindow(Window* window) {
    // Also sweeps gone windows. owned_ is left alone, so a window once made key stays alive after
    // removal until reset().
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](auto& w) { return !w.get() || w.get() == window; }),
                   windows_.end());
    if (key_.get() == window) key_ = nullptr;
}

// Any string with a colon passes: "mailto:x" does, "example.com" does not.
bool Application::canOpenURL(const std::string& url) const { return url.find(':') != std::string::npos; }

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url)) return false;
    openedURLs_.push_back(url);
    return true;
}

bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate,
                         const std::optional<Dictionary>& launchOptions) {
    delegate_ = std::move(delegate);
    if (!delegate_) return false;
    // keep holds the delegate through both callbacks, even if one of them calls reset() and drops
    // delegate_.
    auto keep = delegate_;
    // The app is Inactive during the launch callback; becomeActive then runs whatever the launch
    // answered.
    state_ = ApplicationState::Inactive;
    const bool answer = keep->didFinishLaunchingWithOptions(*this, launchOptions);
    becomeActive();
    return answer;
}

void Application::becomeActive() {
    state_ = ApplicationState::Active;
    if (auto keep = delegate_) keep->didBecomeActive(*this);
}

void Application::registerUserNotificationSettings(unsigned types) {
    notificationTypes_ = types;
    if (registrationObserver_) registrationObserver_("registerUserNotificationSettings", types);
    // The observer hears of the request at once; the delegate is looked up only when the posted
    // task runs, so whichever delegate is set at the next turn is told.
    foundation::RunLoop::main().post([types] {
        Application& app = Application::shared();
        if (auto keep = app.delegate_) keep->didRegisterUserNotificationSettings(app, types);
    });
}

void Application::deliverDeviceToken(const std::string& deviceToken) {
    if (auto keep = delegate_) keep->didRegisterForRemoteNotificationsWithDeviceToken(*this, deviceToken);
}

void Application::deliverRemoteNotificationRegistrationFailure(const std::string& error) {
    if (auto keep = delegate_) keep->didFailToRegisterForRemoteNotifications(*this, error);
}

void Application::deliverRemoteNotification(const Dictionary& userInfo) {
    if (auto keep = delegate_) keep->didReceiveRemoteNotification(*this, userInfo);
}

bool Application::deliverOpenURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                                 const std::optional<Dictionary>& annotation) {
    if (auto keep = delegate_) return keep->openURL(*this, url, sourceApplication, annotation);
    return false;
}

std::string Application::shortVersionString() const {
    return foundation::Settings::shared().string("shortVersion");
}

void Application::layoutAllWindows() {
    // Skips when the layout generation has not moved since the last pass. The value is read again
    // after the pass, so a change made by the pass itself does not cause another pass.
    if (detail::layoutGeneration() == laidOutGeneration_) return;
    for (Window* w : windows()) w->layoutIfNeeded();
    laidOutGeneration_ = detail::layoutGeneration();
}

void Application::reset() {
    // owned_ and delegate_ are moved into locals and released only at the end, so window and
    // delegate destructors that call back into Application find the state already reset; the
    // moved-from members are cleared explicitly.
    auto owned = std::move(owned_);
    owned_.clear();
    windows_.clear();
    key_ = nullptr;
    openedURLs_.clear();
    state_ = ApplicationState::Active;
    laidOutGeneration_ = 0;
    remoteRegistrations_ = 0;
    notificationTypes_.reset();
    networkActivityIndicatorVisible_ = false;
    registrationObserver_ = nullptr;
    auto delegate = std::move(delegate_);
    delegate_.reset();
    owned.clear();
    delegate.reset();
}

}  // namespace ui
