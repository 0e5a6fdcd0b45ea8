#include "payment/PassportMenu.h"

namespace trevalyne {

void PassportMenu::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    sideMenu.setUpBar();
}

}  // namespace trevalyne
