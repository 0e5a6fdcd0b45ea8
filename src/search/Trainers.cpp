#include "search/Trainers.h"

namespace trevalyne {

void Trainers::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    sideMenu.setUpBar();
}

}  // namespace trevalyne
