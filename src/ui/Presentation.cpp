/*
 * Finds the controller at the front of a screen's presentation chain and presents from there, so
 * an outcome still appears while the screen already presents something. isShowingOrCovered gates
 * each presentation: presentFromFront declines when the screen is not its navigation stack's top
 * or its frontmost view is out of a window. The alert helpers build a one-button alert and route
 * it through presentFromFront, and withdrawAlert takes one away again. The text helpers give the
 * messages for unconfirmed, unsent and refused actions.
 */
#include "ui/Presentation.h"

#include "foundation/Settings.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/Window.h"
#include "ui/NavigationController.h"

namespace trevalyne {

namespace {

// Climbs parent links to the top container, because presentations hang off that container rather
// than off a child screen.
ui::ViewController& outermost(ui::ViewController& screen) {
    ui::ViewController* outer = &screen;
    while (ui::ViewController* parent = outer->parentViewController()) outer = parent;
    return *outer;
}

}  // namespace

// Starts at the outermost container and follows presentedViewController until there is none; a
// root presenting A, which presents B, yields B.
ui::ViewController& frontmostController(ui::ViewController& screen) {
    ui::ViewController* front = &outermost(screen);
    while (ui::ViewController* presented = front->presentedViewController()) {
        // A controller reporting itself as its own presented controller would loop forever, so the
        // walk stops there.
        if (presented == front) break;
        front = presented;
    }
    return *front;
}

bool isShowingOrCovered(const ui::ViewController& screen) {
    // The cast only lets the non-const accessors navigationController and frontmostController be
    // called.
    auto& self = const_cast<ui::ViewController&>(screen);
    auto* navigation = self.navigationController();
    // A screen that is itself the navigation controller skips the stack check.
    if (navigation && navigation != &screen) {
        // The screen, or the container that holds it, is the stack's top.
        const ui::ViewController* top = navigation->topViewController();
        bool onTop = false;
        // Walks from the screen up through its parents toward the navigation controller, so a
        // child inside a container that is the top still counts. The walk ends when c becomes null
        // if the navigation controller is never reached.
        for (const ui::ViewController* c = &screen; c && c != navigation; c = c->parentViewController())
            onTop = onTop || c == top;
        if (!onTop) return false;
    }
    // The frontmost view must be loaded and in a window; viewIfLoaded checks without loading a
    // view.
    const ui::View* shown = frontmostController(self).viewIfLoaded();
    return shown && shown->window();
}

bool presentFromFront(ui::ViewController& screen, std::shared_ptr<ui::ViewController> controller, bool animated) {
    // A null controller or a screen that can no longer be seen yields false and presents nothing.
    if (!controller || !isShowingOrCovered(screen)) return false;
    frontmostController(screen).presentViewController(std::move(controller), animated);
    return true;
}

std::shared_ptr<ui::ViewController> alertFromFront(ui::ViewController& screen, const std::string& title,
                                                  const std::string& message, std::function<void()> onOK) {
    auto alert = ui::AlertController::make(title, message, ui::AlertControllerStyle::Alert);
    // The action holds its own copy of onOK, and an empty function is skipped.
    alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default, [onOK](ui::AlertAction&) {
        if (onOK) onOK();
    }));
    // The alert is returned only when it was presented, so a caller can keep it, for example as
    // the weak pointer withdrawAlert takes.
    return presentFromFront(screen, alert) ? alert : nullptr;
}

bool showAlertFromFront(ui::ViewController& screen, const std::string& title, const std::string& message,
                        std::function<void()> onOK) {
    return alertFromFront(screen, title, message, std::move(onOK)) != nullptr;
}

void withdrawAlert(const std::weak_ptr<ui::ViewController>& alert) {
    // An alert already destroyed has nothing to withdraw.
    auto withdrawn = alert.lock();
    if (!withdrawn) return;
    // Shown, it goes by its presenter (dismissed itself it would take away
    // what it presents instead); waiting, it leaves the line.
    if (ui::ViewController* presenter = withdrawn->presentingViewController())
        presenter->dismissViewControllerAnimated(false);
    else
        withdrawn->dismissViewControllerAnimated(false);
}

bool showAlertInFront(const std::string& title, const std::string& message) {
    ui::Window* window = ui::Application::shared().keyWindow();
    if (!window) return false;
    // The root is used only if it is a view controller; otherwise the result is false.
    auto root = std::dynamic_pointer_cast<ui::ViewController>(window->rootViewControllerObject());
    return root && showAlertFromFront(*root, title, message);
}

std::string unconfirmedText(Unconfirmed what) {
    switch (what) {
    case Unconfirmed::Booking:
        return "We could not confirm your booking. Please check My Workouts before trying again.";
    case Unconfirmed::Cancel:
        return "We could not confirm your cancellation. Please check My Workouts before trying again.";
    case Unconfirmed::Rating:
        return "We could not confirm your rating. Please check My Workouts before rating again.";
    case Unconfirmed::Purchase:
        return "We could not confirm your Passport purchase. Please check your plan in My Account before trying again.";
    case Unconfirmed::Email:
        return "We could not confirm your email change. Please check My Account before trying again.";
    case Unconfirmed::Number:
        return "We could not confirm your phone number change. Please check My Account before trying again.";
    case Unconfirmed::Password:
        return "We could not confirm your password change. To check it, log in with your new password next time.";
    case Unconfirmed::PromoCode:
        return "We could not confirm your promo code. Please enter it again.";
    }
    return "";
}

std::string notSentText(Unconfirmed what) {
    // The fallback word covers a value not listed below; Email, for example, gives "Your email
    // change could not be sent; ...".
    const char* which = "request";
    switch (what) {
    case Unconfirmed::Booking: which = "booking"; break;
    case Unconfirmed::Cancel: which = "cancellation"; break;
    case Unconfirmed::Rating: which = "rating"; break;
    case Unconfirmed::Purchase: which = "Passport purchase"; break;
    case Unconfirmed::Email: which = "email change"; break;
    case Unconfirmed::Number: which = "phone number change"; break;
    case Unconfirmed::Password: which = "password change"; break;
    case Unconfirmed::PromoCode: which = "promo code"; break;
    }
    return std::string("Your ") + which + " could not be sent; please check your connection and try again.";
}

std::string refusalText(const std::optional<std::string>& reason) {
    if (reason) return *reason;
    // Without a reason, the support address read from Settings fills the message, and the newline
    // puts "for more details." on its own line.
    return "Please contact " + foundation::Settings::shared().string("supportEmail") + "\nfor more details.";
}

}  // namespace trevalyne
