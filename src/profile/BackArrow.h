#pragma once
// The green back arrow of pushed screens: a 10 x 20 custom button as the
// left bar item in place of the standard back button, sending "goBack" to
// the screen.
#include "ui/ViewController.h"

namespace trevalyne {

// Hides the standard back button and sets a new arrow (not animated).
void addBackArrow(ui::ViewController& screen);

}  // namespace trevalyne
