#include "workouts/MyWorkouts.h"

namespace trevalyne {

void MyWorkouts::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    sideMenu.setUpBar();
}

}  // namespace trevalyne
