#include "auth/AuthSupport.h"

#include "ui/AlertController.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

void showOKAlert(ui::ViewController& screen, const std::string& title, const std::string& message) {
    auto* navigation = screen.navigationController();
    if (!navigation) return;
    auto alert = ui::AlertController::make(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default));
    navigation->presentViewController(alert, true);
}

void startBusyIndicator(ui::View& view) {
    startIndicator();
    auto indicator = loadingIndicator();
    view.addSubview(indicator);
    ui::setSize(*indicator, {40, 40});
    ui::centerHorizontallyInParent(*indicator);
    ui::centerVerticallyInParent(*indicator, -60);
    indicator->startAnimating();
}

}  // namespace trevalyne
