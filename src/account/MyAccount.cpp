#include "account/MyAccount.h"

#include "ui/ColorPalette.h"
#include "ui/Layout.h"

namespace trevalyne {

void MyAccount::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    logoutButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    logoutButton->setTitle("Log Out");
    logoutButton->setTitleColor(trevalyneRed());
    logoutButton->addTarget(this, "logout", ui::ControlEvents::TouchUpInside);
    view()->addSubview(logoutButton);
    ui::setSize(*logoutButton, {200, 50});
    ui::centerInParent(*logoutButton);
}

void MyAccount::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    sideMenu.setUpBar();
}

}  // namespace trevalyne
