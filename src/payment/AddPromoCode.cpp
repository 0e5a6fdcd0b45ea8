#include "payment/AddPromoCode.h"

#include "app/AppDelegate.h"
#include "ui/BarButtonItem.h"
#include "ui/ColorPalette.h"
#include "ui/Layout.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

AddPromoCode::AddPromoCode()
    : doneButton(std::make_shared<SmallRectangleButton>()), promoCode(std::make_shared<InfoTextField>()) {
    if (screenWidth() < 375) textSize = 18.5;
    defineAction("exit", [this](foundation::Object*) { exit(); });
}

void AddPromoCode::viewDidLoad() {
    auto root = view();
    setTitle("Got a Promo Code?");
    root->setBackgroundColor(ui::Color::white());
    promoCode->setPlaceholder("Enter Promo Code");
    promoCode->setPlaceholderColor(trevalyneLightGray());
    promoCode->setTextAlignment(ui::TextAlignment::Center);
    promoCode->autocorrectionType = ui::TextAutocorrectionType::No;
    promoCode->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(promoCode);
    ui::setSize(*promoCode, {screenWidth() / 2, 40});
    ui::centerHorizontallyInParent(*promoCode);
    ui::alignToParent(*promoCode, ui::Edge::Top, 200);

    doneButton->setTitle("Apply", ui::ControlState::Normal);
    doneButton->setTitleColor(lightGrayLine(), ui::ControlState::Normal);
    root->addSubview(doneButton);
    ui::setSize(*doneButton, {screenWidth() / 2, 35});
    ui::centerHorizontallyInParent(*doneButton);
    ui::alignToParent(*doneButton, ui::Edge::Bottom, 250);
}

void AddPromoCode::viewWillAppear(bool) {
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
        navigation->navigationBar()->setBarTintColor(navigationColor());
    }
    navigationItem().setHidesBackButton(true, false);
    auto close = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Stop, this, "exit");
    close->setStyle(ui::BarButtonItemStyle::Done);
    navigationItem().setRightBarButtonItem(close);
    promoCode->becomeFirstResponder();
    if (auto analytics = tracker()) {
        analytics->setScreenName("Add Promo Code");
        analytics->send(sdk::AnalyticsHit::screenView());
    }
}

void AddPromoCode::exit() { dismissViewControllerAnimated(true); }

}  // namespace trevalyne
