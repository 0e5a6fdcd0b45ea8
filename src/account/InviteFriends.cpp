#include "account/InviteFriends.h"

#include "ui/BarButtonItem.h"
#include "ui/Layout.h"

namespace trevalyne {

InviteFriends::InviteFriends() {
    defineAction("close", [this](foundation::Object*) { close(); });
}

void InviteFriends::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    headerLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    headerLabel->setNumberOfLines(0);
    headerLabel->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(headerLabel);
    ui::alignToParent(*headerLabel, ui::Edge::Top, 84);
    ui::alignToParent(*headerLabel, ui::Edge::Left, 20);
    ui::alignToParent(*headerLabel, ui::Edge::Right, 20);
}

void InviteFriends::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Stop, this, "close"));
}

void InviteFriends::close() { dismissViewControllerAnimated(true); }

}  // namespace trevalyne
