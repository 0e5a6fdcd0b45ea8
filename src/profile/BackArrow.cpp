/*
 * Replaces the standard back button with the green arrow. The arrow sends "goBack" to the screen,
 * so every screen that calls this must define a goBack action.
 */
#include "profile/BackArrow.h"

#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Image.h"

namespace trevalyne {

void addBackArrow(ui::ViewController& screen) {
    screen.navigationItem().setHidesBackButton(true, false);
    auto arrow = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    arrow->setImage(ui::Image::named("left_arrow_green"), ui::ControlState::Normal);
    arrow->accessibilityLabel = "Back";
    arrow->setFrame({0, 0, 10, 20});
    arrow->setContentMode(ui::ContentMode::ScaleAspectFit);
    screen.navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(arrow), false);
    arrow->addTarget(&screen, "goBack", ui::ControlEvents::TouchUpInside);
}

}  // namespace trevalyne
