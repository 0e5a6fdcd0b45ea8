#include "ui/CloseItem.h"

#include "ui/BackArrow.h"
#include "ui/BarButtonItem.h"

namespace trevalyne {

void installCloseItem(ui::ViewController& screen) {
    showTintedBar(screen);
    addCloseCross(screen);
}

void addCloseCross(ui::ViewController& screen) {
    auto cross = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Stop, &screen, "exit");
    cross->setStyle(ui::BarButtonItemStyle::Done);
    screen.navigationItem().setRightBarButtonItem(cross);
}

}  // namespace trevalyne
