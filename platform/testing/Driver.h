#pragma once
// Drives screens in a window the way a person would: taps through hit
// testing, typing into the first responder, moving the manual clock.
// Screen tests and the simulator's scripts use it.
//
// Transitions (push, pop, present, dismiss, alert handlers) end on the clock:
// after a tap that starts one, call settle() (or advance()) before asserting
// on did-callbacks, completions or alert handlers.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/Geometry.h"
#include "ui/NavigationController.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace testing {

// What a driver step could not do (a test fails with this message).
class DriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AlertInfo {
    std::string title;
    std::string message;
    std::vector<std::string> actions;
};

// The alert presentedAlert() found, or none. Reading a field of none throws
// DriverError, so a test whose alert is missing fails instead of crashing.
class PresentedAlert : public std::optional<AlertInfo> {
public:
    using std::optional<AlertInfo>::optional;
    const AlertInfo* operator->() const { return &shown(); }
    const AlertInfo& operator*() const { return shown(); }

private:
    const AlertInfo& shown() const {
        if (!has_value()) throw DriverError("no alert is presented");
        return std::optional<AlertInfo>::operator*();
    }
};

class Driver {
public:
    // Sets the screen size, resets the application and the navigation bar
    // look, and makes a key window of that size. The main run loop must
    // already belong to this thread.
    explicit Driver(ui::Size screen = {320, 568});
    // Drives a window that the app made itself (the simulator): no reset.
    explicit Driver(ui::WindowPtr window);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    ui::Window& window() const { return *window_; }
    void setRoot(std::shared_ptr<ui::ViewController> controller);
    std::shared_ptr<ui::NavigationController> showInNavigation(std::shared_ptr<ui::ViewController> controller);

    // Runs the window's layout pass.
    void layout();
    // Moves the manual clock (timers, animations, transitions) and lays out.
    void advance(double seconds);
    // Lets pending transitions end: advance(1) and then the idle loop.
    void settle();
    bool runUntil(const std::function<bool()>& done, double wallSeconds = 10);
    void runUntilIdle();
    // Whether the app waits on work that will come back to its run loop: a
    // transfer on its way, background work, or a busy web page whose page
    // process was heard from within the last `quietSeconds` of real time.
    // A screen that waits on none is frozen; on any, a busy machine's slow one.
    bool makesProgress(double quietSeconds) const;
    // Until `done`, for as long as the app makes progress: false once nothing
    // has moved for `quietSeconds` of real time, and past `rounds` times that
    // in any case. A busy machine only makes the wait longer.
    bool runWhileProgress(const std::function<bool()>& done, double quietSeconds = 120, double rounds = 5);

    // A finger on the view's centre: the window hit tests, so a hidden or
    // covered view is not reached. Fails when the point lies off screen.
    void tap(const ui::View& view);
    void tap(ui::Point windowPoint);
    // A finger held still for `seconds` (on the clock: manual clocks are
    // moved, a real one is waited for), then lifted.
    void longPress(const ui::View& view, double seconds = 1);
    void longPress(ui::Point windowPoint, double seconds = 1);
    // Taps the front-most visible view showing exactly `text`.
    void tapText(const std::string& text);
    // Taps what a screen reader names `label` (an icon button's accessibility
    // label, else a view's text), as a finger reaches it.
    void tapLabel(const std::string& label);
    void tapBarButton(const ui::BarButtonItem& item);
    void tapAlertAction(const std::string& title);
    // Into the first responder (a text field or view); a number-pad field
    // takes the digits only.
    void typeText(const std::string& text);
    void pressReturn();

    // Visible views (not hidden, alpha >= 0.01, inside the window, on screen
    // now), back to front.
    std::vector<ui::View*> visibleViews() const;
    template <class T>
    std::vector<T*> findViews() const {
        std::vector<T*> found;
        for (ui::View* v : visibleViews())
            if (auto* t = dynamic_cast<T*>(v)) found.push_back(t);
        return found;
    }
    // The front-most visible view whose accessibility text is `text`.
    ui::View* findText(const std::string& text) const;
    std::vector<std::string> visibleTexts() const;
    // The front-most visible view a screen reader names `label` that a finger
    // at its centre reaches.
    ui::View* findLabel(const std::string& label) const;
    // What a screen reader reaches, in order: each visible view's elements
    // when it is a container of its own (a web page), else the view with its
    // text. Frames in window coordinates.
    struct AccessibleItem {
        ui::View* view = nullptr;
        ui::AccessibilityElement element;
    };
    std::vector<AccessibleItem> accessibilityElements() const;
    // A screen reader's double tap: a finger on the element's centre.
    void activate(const AccessibleItem& item);
    bool showsText(const std::string& text) const { return findText(text) != nullptr; }

    // The window root's visible screen: presented controllers first, then the
    // top of a navigation controller.
    ui::ViewController* topViewController() const;
    ui::AlertController* alertController() const;
    PresentedAlert presentedAlert() const;

    // Writes a PNG of the window.
    void snapshot(const std::string& path) const;

    // Replaces the default failure (throwing DriverError).
    void setFailureHandler(std::function<void(const std::string&)> handler) { fail_ = std::move(handler); }

private:
    void failure(const std::string& message) const;

    ui::WindowPtr window_;
    bool attached_ = false;
    std::function<void(const std::string&)> fail_;
};

}  // namespace testing
