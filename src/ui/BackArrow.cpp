/*
 * Sets up a pushed screen's navigation bar. showTintedBar shows and tints the bar when the screen
 * has a navigation controller, and always hides the system back button. installBackArrow does the
 * same and then puts a 10-by-20 green arrow button, named "Back" for a screen reader, in the left
 * slot. That button sends "goBack" to the screen on touch-up.
 */
#include "ui/BackArrow.h"

#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ColorPalette.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"

namespace trevalyne {

void showTintedBar(ui::ViewController& screen) {
    // A screen outside a navigation controller only has its back button hidden.
    if (auto* navigation = screen.navigationController()) {
        navigation->setNavigationBarHidden(false);
        navigation->navigationBar()->setBarTintColor(navigationColor());
    }
    screen.navigationItem().setHidesBackButton(true, false);
}

void installBackArrow(ui::ViewController& screen) {
    showTintedBar(screen);
    auto arrow = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    arrow->setFrame({0, 0, 10, 20});
    arrow->setContentMode(ui::ContentMode::ScaleAspectFit);
    arrow->setImage(ui::Image::named("left_arrow_green"), ui::ControlState::Normal);
    arrow->accessibilityLabel = "Back";
    arrow->addTarget(&screen, "goBack", ui::ControlEvents::TouchUpInside);
    screen.navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(arrow), false);
}

}  // namespace trevalyne
