/*
 * Builds the plan details screen: a full-width Continue button pinned to the bottom, and above it
 * a rounded white panel holding a green title bar over a centred, read-only description. Whoever
 * pushes the screen fills topBar, details and creditCard->passport; viewDidLoad only styles and
 * lays out. Continue pushes the creditCard screen created in the constructor, and the green back
 * arrow pops this screen.
 */
#include "payment/PaymentDetails.h"

#include "app/AppDelegate.h"
#include "foundation/RunLoop.h"
#include "payment/PaymentFlow.h"
#include "profile/BackArrow.h"
#include "sdk/Analytics.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

PaymentDetails::PaymentDetails()
    : confirmButton(std::make_shared<NextButton>(ui::Rect{})),
      detailsView(std::make_shared<ui::View>()),
      topBar(std::make_shared<ui::Label>()),
      details(std::make_shared<ui::TextView>()),
      creditCard(std::make_shared<CreditCardInput>()) {
    // These action names are what the button targets and addBackArrow send, so renaming one here
    // silently breaks that control.
    defineAction("confirm", [this](foundation::Object*) { confirm(); });
    defineAction("goBack", [this](foundation::Object*) { goBack(); });
}

void PaymentDetails::viewDidLoad() {
    // The short-screen check runs second and wins. A 320 x 480 screen is both narrow and short, so
    // it ends with text size 12 and no inset, not 14 and 5. Both values must be set before the
    // font and inset are applied below.
    if (screenWidth() < 375) {
        textSize = 14;
        inset = 5;
    }
    if (screenHeight() < 568) {
        textSize = 12;
        inset = 0;
    }
    setTitle("Payment Details");
    auto root = view();
    root->setBackgroundColor(ui::Color::white(0.95));

    confirmButton->setEnabled(true);
    confirmButton->setTitle("Continue", ui::ControlState::Normal);
    confirmButton->addTarget(this, "confirm", ui::ControlEvents::TouchUpInside);
    root->addSubview(confirmButton);
    ui::setSize(*confirmButton, {screenWidth(), 60});
    ui::centerHorizontallyInParent(*confirmButton);
    ui::alignToParent(*confirmButton, ui::Edge::Bottom);

    detailsView->setTranslatesAutoresizingMaskIntoConstraints(false);
    detailsView->setBackgroundColor(ui::Color::white());
    detailsView->layer().cornerRadius = 9;
    detailsView->layer().borderWidth = 0.5;
    detailsView->layer().borderColor = lightGrayLine();
    detailsView->setClipsToBounds(true);
    root->addSubview(detailsView);
    // There are 10 points of margin on each side. The bottom offset of 70 leaves 10 points above
    // the 60-point Continue button.
    ui::setWidth(*detailsView, screenWidth() - 20);
    ui::centerHorizontallyInParent(*detailsView);
    ui::alignToParent(*detailsView, ui::Edge::Top, 74);
    ui::alignToParent(*detailsView, ui::Edge::Bottom, 70);

    details->setTranslatesAutoresizingMaskIntoConstraints(false);
    details->setFont(ui::Font::named("SourceSansPro-Regular", textSize));
    details->setTextColor(mediumGray());
    details->setSelectable(false);
    details->setEditable(false);
    details->setTextAlignment(ui::TextAlignment::Center);
    // The inset (10, 5 or 0 from the checks above) is the only padding above the text. The text
    // view already starts 60 points down the panel, under the 40-point title bar.
    details->setTextContainerInset({inset, 0, 0, 0});
    detailsView->addSubview(details);
    ui::setWidth(*details, screenWidth() - 50);
    ui::centerHorizontallyInParent(*details);
    ui::alignToParent(*details, ui::Edge::Top, 60);
    ui::alignToParent(*details, ui::Edge::Bottom, 20);

    topBar->setTranslatesAutoresizingMaskIntoConstraints(false);
    topBar->setTextColor(trevalyneGreen());
    topBar->setBackgroundColor(ui::Color::clear());
    topBar->setFont(ui::Font::named("SourceSansPro-Regular", 20));
    topBar->setTextAlignment(ui::TextAlignment::Center);
    detailsView->addSubview(topBar);
    ui::setHeight(*topBar, 40);
    ui::alignToParent(*topBar, ui::Edge::Left);
    ui::alignToParent(*topBar, ui::Edge::Right);
    ui::alignToParent(*topBar, ui::Edge::Top);
}

void PaymentDetails::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
    addBackButton();
    tracker()->setScreenName("Payment Details");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

void PaymentDetails::addBackButton() { addBackArrow(*this); }

void PaymentDetails::goBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void PaymentDetails::confirm() {
    // Prints the plan size that PaymentOptions set (4 or 8) before moving on to the purchase
    // screen.
    foundation::print(planText(creditCard->passport));
    if (auto* navigation = navigationController()) navigation->pushViewController(creditCard, true);
}

}  // namespace trevalyne
