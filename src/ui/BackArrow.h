#pragma once
// The bar of a pushed screen with a back arrow: the navigation bar shown and
// tinted, the system back button hidden and, as the left item, a green arrow
// whose touch calls the screen's action "goBack".
#include "ui/ViewController.h"

namespace trevalyne {

void installBackArrow(ui::ViewController& screen);

// The bar's part of that, which a screen with another item shares: the
// navigation bar shown and tinted, the system back button hidden.
void showTintedBar(ui::ViewController& screen);

}  // namespace trevalyne
