#include "search/TrainerFilter.h"

namespace trevalyne {

void TrainerFilter::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    sideMenu.setUpBar();
}

}  // namespace trevalyne
