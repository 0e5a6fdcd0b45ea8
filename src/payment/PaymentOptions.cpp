/*
 * Lays out three plan cards from top to bottom, each filled by fillCard with a name, a per-session
 * price and a caption. A renewal notice sits at the bottom, and a BEST VALUE badge sits on the
 * eight-session card. Every card sends goToDetails: with itself as sender, and goToDetails tells
 * the cards apart only by comparing that sender with the three members. The per-session choice and
 * exit both end in leavePaymentFlow, after setting a shared flag for whoever opened the flow.
 */
#include "payment/PaymentOptions.h"

#include "app/AppDelegate.h"
#include "backend/AppState.h"
#include "backend/User.h"
#include "payment/AddCreditCard.h"
#include "payment/PaymentDetails.h"
#include "payment/PaymentFlow.h"
#include "sdk/Analytics.h"
#include "ui/CloseItem.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"
#include "ui/WholeText.h"

namespace trevalyne {

PaymentOptions::PaymentOptions()
    : oneSessionButton(std::make_shared<PassportButton>(ui::Rect{})),
      fourSessionsButton(std::make_shared<PassportButton>(ui::Rect{})),
      eightSessionsButton(std::make_shared<PassportButton>(ui::Rect{})),
      warning(std::make_shared<ui::Label>()) {
    // The trailing colon marks the action that passes its sender on. goToDetails needs the sender
    // to know which card was tapped.
    defineAction("goToDetails:", [this](foundation::Object* sender) { goToDetails(sender); });
    defineAction("exit", [this](foundation::Object*) { exit(); });
}

void PaymentOptions::fillCard(PassportButton& card, const std::string& name, double price,
                              const std::string& caption) {
    card.topBar->setBackgroundColor(ui::Color::clear());
    card.topBar->setText(name);
    // With prices loaded and a price of 12.5, the title reads "$12.5/session". Before the start-up
    // price load answers, it reads "$--/session".
    std::string title = "$";
    title += priceText(price);
    title += "/session";
    card.setTitle(title, ui::ControlState::Normal);
    card.setTitleColor(trevalyneGreen(), ui::ControlState::Normal);
    card.addTarget(this, "goToDetails:", ui::ControlEvents::TouchUpInside);

    auto label = std::make_shared<ui::Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setText(caption);
    label->setFont(ui::Font::named("SourceSansPro-Regular", descriptionTextSize));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(mediumGray());
    card.addSubview(label);
    // The caption is 60 points narrower than the screen and sits 15 points off the card's vertical
    // centre.
    ui::setSize(*label, {screenWidth() - 60, lineHolding(*label, 20)});
    ui::centerHorizontallyInParent(*label);
    ui::centerVerticallyInParent(*label, 15);
}

void PaymentOptions::viewDidLoad() {
    setTitle("Payment Options");
    auto root = view();
    root->setBackgroundColor(ui::Color::white(0.95));
    // These sizes must be set before the notice and fillCard read them below, because each reads
    // the fields once.
    if (screenWidth() < 375) {
        warningTextSize = 11;
        descriptionTextSize = 18;
    }
    // On a short screen the first card starts 85 points down instead of 116.
    if (screenHeight() < 568) topMargin = 85;

    warning->setTranslatesAutoresizingMaskIntoConstraints(false);
    warning->setText("*Plans automatically renew. You may cancel at any time.");
    warning->setTextAlignment(ui::TextAlignment::Center);
    warning->setTextColor(mediumGray());
    warning->setFont(ui::Font::named("SourceSansPro-Regular", warningTextSize));
    root->addSubview(warning);
    ui::setSize(*warning, {screenWidth(), 20});
    ui::centerHorizontallyInParent(*warning);
    ui::alignToParent(*warning, ui::Edge::Bottom, 15);

    root->addSubview(oneSessionButton);
    fillCard(*oneSessionButton, "Quick Start", singleSession(), "1 session");
    ui::centerHorizontallyInParent(*oneSessionButton);
    // Only the first card is pinned to the top. Each next card hangs 10 points below the one
    // above, so moving the first card moves all three.
    ui::alignToParent(*oneSessionButton, ui::Edge::Top, topMargin);

    root->addSubview(fourSessionsButton);
    fillCard(*fourSessionsButton, "Gold Plan*", passport4Session(), "4 sessions/month");
    // Only the two monthly plans get the free-week note.
    fourSessionsButton->info->setText("FIRST WEEK FREE");
    ui::centerHorizontallyInParent(*fourSessionsButton);
    ui::placeBelow(*fourSessionsButton, *oneSessionButton, 10);

    root->addSubview(eightSessionsButton);
    fillCard(*eightSessionsButton, "Platinum Plan*", passport8Session(), "8 sessions/month");
    eightSessionsButton->info->setText("FIRST WEEK FREE");
    ui::centerHorizontallyInParent(*eightSessionsButton);
    ui::placeBelow(*eightSessionsButton, *fourSessionsButton, 10);

    auto badge = std::make_shared<ui::Label>();
    badge->setTranslatesAutoresizingMaskIntoConstraints(false);
    badge->setText("BEST VALUE");
    badge->setTextAlignment(ui::TextAlignment::Center);
    badge->setTextColor(ui::Color::white());
    badge->setBackgroundColor(trevalyneBlue());
    badge->setFont(ui::Font::named("SourceSansPro-Regular", 14));
    root->addSubview(badge);
    ui::setSize(*badge, {screenWidth() / 4, 25});
    // Both offsets are taken from the eight-session card, so the badge follows that card wherever
    // it moves.
    ui::alignEdge(*badge, ui::Edge::Left, *eightSessionsButton, -5);
    ui::alignEdge(*badge, ui::Edge::Top, *eightSessionsButton, 10);
}

void PaymentOptions::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The bar keeps the colour its stack gives it: not tinted here.
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
    // The standard back button is hidden, so the cards and the close cross are the only ways off
    // this screen.
    navigationItem().setHidesBackButton(true, false);
    addCloseCross(*this);
    tracker()->setScreenName("Payment Options");
    tracker()->send(sdk::AnalyticsHit::screenView());
    tracker()->send(sdk::AnalyticsHit::event("User", "Payment Options Visited", ""));
}

void PaymentOptions::goToDetails(foundation::Object* sender) {
    auto* navigation = navigationController();
    // A plan goes to its details screen. Gold sets passport 4 and Platinum sets 8, and
    // PaymentDetails::confirm later prints that number.
    if (sender == fourSessionsButton.get() || sender == eightSessionsButton.get()) {
        const bool four = sender == fourSessionsButton.get();
        auto details = std::make_shared<PaymentDetails>();
        details->topBar->setText(four ? "Gold Plan" : "Platinum Plan");
        details->details->setText(four ? goldDescription() : platinumDescription());
        details->creditCard->passport = four ? 4 : 8;
        if (navigation) navigation->pushViewController(details, true);
        return;
    }
    // Any other sender is taken as Quick Start. Without a card on file, this pushes the card-only
    // screen and leaves paymentSelected untouched. With a card, it records the choice and closes.
    if (!user()->hasCardOnFile()) {
        if (navigation) navigation->pushViewController(std::make_shared<AddCreditCard>(), true);
        return;
    }
    // The flag is set before leavePaymentFlow, which starts the dismissal or push right away.
    paymentSelected() = true;
    leavePaymentFlow(*this);
}

void PaymentOptions::exit() {
    // Sets paymentDismissed rather than paymentSelected, so the opener can tell closing the flow
    // apart from choosing per session.
    paymentDismissed() = true;
    leavePaymentFlow(*this);
}

}  // namespace trevalyne
