#pragma once
// The bar of a screen presented modally with a cross: the navigation bar
// shown and tinted, the system back button hidden and, as the right item,
// the platform's stop item in the done style, calling the screen's action
// "exit".
#include <string>

#include "foundation/Object.h"
#include "ui/NavigationItem.h"
#include "ui/ViewController.h"

namespace trevalyne {

void installCloseItem(ui::ViewController& screen);

// The cross alone, for screens that set their bar up another way.
void addCloseCross(ui::ViewController& screen);

// The cross as an item calling `action` on `target`, named "Close" for a
// screen reader.
ui::BarButtonItemPtr closeCross(foundation::Object* target, const std::string& action);

}  // namespace trevalyne
