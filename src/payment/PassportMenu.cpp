/*
 * Builds the plan-choice screen: three session cards (one, four and eight sessions) stacked under
 * a title, and a charge notice pinned to the bottom. fillCard gives each card its colour, name,
 * per-session price and description. getInfo then uses the account's current plan to choose which
 * two cards get createOverlay, so it needs all three cards created and filled first. Each
 * appearance sets up the side menu bar and records a view event.
 */
#include "payment/PassportMenu.h"

#include "app/AppDelegate.h"
#include "backend/AppState.h"
#include "backend/User.h"
#include "payment/PaymentFlow.h"
#include "sdk/Analytics.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/StartBackdrop.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

PassportMenu::PassportMenu()
    : background(std::make_shared<ui::ImageView>()),
      oneSessionButton(std::make_shared<PassportButton>(ui::Rect{})),
      fourSessionsButton(std::make_shared<PassportButton>(ui::Rect{})),
      eightSessionsButton(std::make_shared<PassportButton>(ui::Rect{})),
      header(std::make_shared<ui::Label>()),
      warning(std::make_shared<ui::Label>()) {}

// The one colour tints both the card's top bar and its title, and the title reads as a per-session
// price, for example "$" plus priceText(price) followed by "/session".
void PassportMenu::fillCard(PassportButton& card, ui::Color color, const std::string& name, double sessionPrice,
                            const std::string& info) {
    card.topBar->setBackgroundColor(color);
    card.topBar->setText(name);
    card.setTitle("$" + priceText(sessionPrice) + "/session", ui::ControlState::Normal);
    card.setTitleColor(color, ui::ControlState::Normal);
    card.info->setText(info);
}

void PassportMenu::viewDidLoad() {
    setTitle("Passport Options");
    auto root = view();
    root->setBackgroundColor(mediumGray());
    // Screens narrower than 375 points drop the notice to 11-point text; this must happen before
    // the font is built from warningTextSize below.
    if (screenWidth() < 375) warningTextSize = 11;

    addStartPhoto(*root, background);

    addBackdropTitle(*root, header, "Choose Your Passport");

    warning->setTranslatesAutoresizingMaskIntoConstraints(false);
    warning->setText("Your credit card won\u2019t be charged until your session is booked.");
    warning->setTextAlignment(ui::TextAlignment::Center);
    warning->setTextColor(ui::Color::white());
    warning->setFont(ui::Font::named("SourceSansPro-Light", warningTextSize));
    root->addSubview(warning);
    // The notice spans the full screen width at 20 points tall and sits 15 points above the bottom
    // edge.
    ui::setSize(*warning, {screenWidth(), 20});
    ui::centerHorizontallyInParent(*warning);
    ui::alignToParent(*warning, ui::Edge::Bottom, 15);

    root->addSubview(oneSessionButton);
    fillCard(*oneSessionButton, trevalyneGreen(), "1 session", singleSession(),
             "$" + priceText(singleSession()) + " per Training Session\nAny Trainer, Any Location\n");
    ui::centerHorizontallyInParent(*oneSessionButton);
    // The first card sits 70 points from the top; each later card is placed 10 points below the
    // one before it.
    ui::alignToParent(*oneSessionButton, ui::Edge::Top, 70);

    root->addSubview(fourSessionsButton);
    // The title shows the per-session price (passport4Session), while the description quotes the
    // monthly price (passport4).
    fillCard(*fourSessionsButton, trevalyneBlue(), "4 sessions", passport4Session(),
             "$" + priceText(passport4()) +
                 "/month. Any Trainer, Any Location.\nUse 4 in a row, once a week, or however you like!\n"
                 "Each additional session after 4 is discounted.");
    ui::centerHorizontallyInParent(*fourSessionsButton);
    ui::placeBelow(*fourSessionsButton, *oneSessionButton, 10);

    root->addSubview(eightSessionsButton);
    fillCard(*eightSessionsButton, trevalynePurple(), "8 sessions", passport8Session(),
             "$" + priceText(passport8()) +
                 "/month. Any Trainer, Any Location.\nUse 8 in a row, 2x a week, or however you like!\n"
                 "Each additional session after 8 is discounted.");
    ui::centerHorizontallyInParent(*eightSessionsButton);
    ui::placeBelow(*eightSessionsButton, *fourSessionsButton, 10);

    // This runs last because it calls createOverlay on cards that must already be in the view.
    getInfo();
}

// With plan 0, only the one-session card is left without an overlay; with plan 4, only the
// four-session card; with any other value, such as 8, only the eight-session card.
void PassportMenu::getInfo() {
    const double plan = user()->passport;
    if (plan == 0) {
        fourSessionsButton->createOverlay();
        eightSessionsButton->createOverlay();
    } else if (plan == 4) {
        oneSessionButton->createOverlay();
        eightSessionsButton->createOverlay();
    } else {
        oneSessionButton->createOverlay();
        fourSessionsButton->createOverlay();
    }
}

// Unlike the card setup in viewDidLoad, this runs on every appearance.
void PassportMenu::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    sideMenu.setUpBar();
    tracker()->send(sdk::AnalyticsHit::event("User", "Viewed Passport Options"));
}

}  // namespace trevalyne
