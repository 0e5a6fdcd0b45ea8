/*
 * Shows a white screen titled "Add Your Info", reveals the navigation bar and sends a "Create
 * Account" screen view when it appears. It hides the bar again as it leaves.
 */
#include "auth/TrainerHome.h"

#include "app/AppDelegate.h"
#include "sdk/Analytics.h"
#include "ui/NavigationController.h"

namespace trevalyne {

void TrainerHome::viewDidLoad() {
    setTitle("Add Your Info");
    view()->setBackgroundColor(ui::Color::white());
}

void TrainerHome::viewWillAppear(bool) {
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false);
    tracker()->setScreenName("Create Account");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

void TrainerHome::viewWillDisappear(bool) {
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true);
}

}  // namespace trevalyne
