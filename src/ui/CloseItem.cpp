/*
 * Puts a close cross on a modally shown screen's bar. installCloseItem does the shared bar setup,
 * then adds the cross. addCloseCross sets a done-style cross that sends "exit" to the screen as
 * the right item. closeCross builds the system stop item for any target and action.
 */
#include "ui/CloseItem.h"

#include "ui/BackArrow.h"
#include "ui/BarButtonItem.h"

namespace trevalyne {

void installCloseItem(ui::ViewController& screen) {
    showTintedBar(screen);
    addCloseCross(screen);
}

void addCloseCross(ui::ViewController& screen) {
    auto cross = closeCross(&screen, "exit");
    cross->setStyle(ui::BarButtonItemStyle::Done);
    screen.navigationItem().setRightBarButtonItem(cross);
}

ui::BarButtonItemPtr closeCross(foundation::Object* target, const std::string& action) {
    auto cross = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Stop, target, action);
    cross->accessibilityLabel = "Close";
    return cross;
}

}  // namespace trevalyne
