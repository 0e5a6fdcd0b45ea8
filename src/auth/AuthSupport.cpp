/*
 * Shared one-button alert for the sign-in screens. It is presented from the screen's navigation
 * controller rather than the screen itself, so a screen outside a navigation stack shows nothing.
 */
#include "auth/AuthSupport.h"

#include "ui/AlertController.h"
#include "ui/NavigationController.h"

namespace trevalyne {

void showOKAlert(ui::ViewController& screen, const std::string& title, const std::string& message) {
    auto* navigation = screen.navigationController();
    if (!navigation) return;
    auto alert = ui::AlertController::make(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default));
    navigation->presentViewController(alert, true);
}

}  // namespace trevalyne
