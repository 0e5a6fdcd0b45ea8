/*
 * Clears everything the signed-in session held when the backend client reports an ended session.
 * It then brings the key window's navigation stack back to a start screen and presents an alert
 * that says so.
 */
#include "app/SessionEnded.h"

#include "app/StartScreen.h"
#include "auth/SignInCompletion.h"
#include "backend/AppState.h"
#include "backend/Reply.h"
#include "backend/User.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace trevalyne {

void installSessionEndedHandler() { Reply::onSessionEnded(endedSession); }

void endedSession() {
    user()->signOutLocally();
    // Swapping with an empty vector empties each list and frees its storage.
    std::vector<std::shared_ptr<Trainer>>().swap(trainers());
    std::vector<std::shared_ptr<Trainer>>().swap(trevalyneTrainer());
    std::vector<std::shared_ptr<Workouts>>().swap(upcomingWorkouts());
    std::vector<std::shared_ptr<Workouts>>().swap(pastWorkouts());
    removeStoredToken();
    removeStoredTrainerURL();

    ui::Window* window = ui::Application::shared().keyWindow();
    auto navigation = window ? std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewControllerObject())
                             : nullptr;
    // Without a navigation controller at the root, the state is still cleared, but no screen
    // changes and no alert is shown.
    if (!navigation) return;
    // Whatever is presented over the stack goes, alerts of the ended
    // session included: nothing of it is left to act on.
    if (navigation->presentedViewController()) navigation->dismissViewControllerAnimated(false);
    ui::ViewController* start = nullptr;
    for (const auto& screen : navigation->viewControllers())
        if (dynamic_cast<StartScreen*>(screen.get())) {
            start = screen.get();
            break;
        }
    // An existing start screen is reused by popping everything above it; otherwise the whole stack
    // is replaced by a new one.
    if (start) {
        navigation->popToViewController(start, true);
    } else {
        navigation->setViewControllers({std::make_shared<StartScreen>()}, true);
    }
    auto alert = ui::AlertController::make(sessionEndedTitle, sessionEndedMessage);
    alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default));
    navigation->presentViewController(alert, true);
}

}  // namespace trevalyne
