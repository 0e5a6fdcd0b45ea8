/*
 * Builds and runs the modal promo-code editor: a centred field, an "Apply" button pinned above the
 * keyboard, and a hidden "Remove code" button above the field. showFrom prefills the field from
 * the session's held code, points Apply at the presenting screen's checkCode, and presents the
 * editor inside a navigation controller. The presenting screen then reads promoCode itself.
 * viewWillAppear shows "Remove code" only while the held code is undecided, and removeCode drops
 * that code before closing. heldCodeText formats the session's held code for notices.
 */
#include "payment/AddPromoCode.h"

#include <algorithm>

#include "app/AppDelegate.h"
#include "backend/AppState.h"
#include "backend/HeldPromoCode.h"
#include "backend/User.h"
#include "sdk/Analytics.h"
#include "ui/CloseItem.h"
#include "ui/ColorPalette.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

AddPromoCode::AddPromoCode()
    : doneButton(std::make_shared<SmallRectangleButton>(ui::Rect{})),
      promoCode(std::make_shared<InfoTextField>(ui::Rect{})),
      removeButton(std::make_shared<ui::Button>()) {
    defineAction("exit", [this](foundation::Object*) { exit(); });
    defineAction("removeCode", [this](foundation::Object*) { removeCode(); });
}

void AddPromoCode::showFrom(ui::ViewController& screen) {
    const auto held = HeldPromoCode::of(user()->accessToken);
    // Only while the held code is undecided and the field is empty is the last of its unsure codes
    // put back, so text typed at an earlier opening is kept.
    if (!held.decided() && promoCode->text().empty()) promoCode->setText(held.unsure.back());
    // Apply's target is the presenting screen, not this editor, so "checkCode" is looked up on
    // that screen.
    doneButton->addTarget(&screen, "checkCode", ui::ControlEvents::TouchUpInside);
    screen.presentViewController(ui::NavigationController::make(shared_from_this()), true);
}

void AddPromoCode::viewDidLoad() {
    setTitle("Got a Promo Code?");
    auto root = view();
    root->setBackgroundColor(ui::Color::white());

    promoCode->setAttributedPlaceholder("Enter Promo Code", trevalyneLightGray());
    promoCode->setTextAlignment(ui::TextAlignment::Center);
    promoCode->autocorrectionType = ui::TextAutocorrectionType::No;
    root->addSubview(promoCode);
    ui::setSize(*promoCode, {screenWidth() / 2, 40});
    ui::centerHorizontallyInParent(*promoCode);
    // "Apply" keeps its place above the keyboard; on a phone too short for
    // both, the field moves up to sit above it instead of under it.
    const double applyTop = screenHeight() - aboveKeyboard() - 35;
    // The field's top is 200, or less where Apply would be covered. With screen height 480 and
    // aboveKeyboard 253, applyTop is 192 and the top is 192 - 50 = 142. The 40-point field then
    // ends at 182, 10 above Apply.
    ui::alignToParent(*promoCode, ui::Edge::Top, std::min(200.0, applyTop - 10 - 40));

    doneButton->setTitle("Apply", ui::ControlState::Normal);
    doneButton->setTitleColor(lightGrayLine(), ui::ControlState::Normal);
    root->addSubview(doneButton);
    ui::setSize(*doneButton, {screenWidth() / 2, 35});
    ui::centerHorizontallyInParent(*doneButton);
    // Apply's bottom sits aboveKeyboard up from the view's bottom, and it is 35 tall, so its top
    // is exactly the applyTop used for the field above.
    ui::alignToParent(*doneButton, ui::Edge::Bottom, aboveKeyboard());

    // Above the field: below it, on a short phone, lies the keyboard.
    removeButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    removeButton->setTitle("Remove code", ui::ControlState::Normal);
    removeButton->setTitleColor(trevalyneGreen(), ui::ControlState::Normal);
    removeButton->titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", 18));
    removeButton->setHidden(true);
    removeButton->addTarget(this, "removeCode", ui::ControlEvents::TouchUpInside);
    root->addSubview(removeButton);
    ui::setSize(*removeButton, {screenWidth() / 2, 30});
    ui::centerHorizontallyInParent(*removeButton);
    ui::placeAbove(*removeButton, *promoCode, 10);
}

void AddPromoCode::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    installCloseItem(*this);
    // Read again at each appearance, so a code confirmed or dropped since the last opening updates
    // the button.
    removeButton->setHidden(HeldPromoCode::of(user()->accessToken).decided());
    promoCode->becomeFirstResponder();
    tracker()->setScreenName("Add Promo Code");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

void AddPromoCode::exit() { dismissViewControllerAnimated(true); }

void AddPromoCode::removeCode() {
    // The code is dropped and the field cleared before closing, so the next opening does not
    // prefill or resend it.
    HeldPromoCode::dropped(user()->accessToken);
    promoCode->setText("");
    exit();
}

// An empty held code gives `none`. An unconfirmed one gets the suffix: an unsure code "ABC" reads
// "ABC (not confirmed)", and a sure one reads "ABC".
std::string heldCodeText(const std::string& accessToken, const std::string& none) {
    const auto held = user()->promoCodeHeld(accessToken);
    if (held.code.empty()) return none;
    return held.sure ? held.code : held.code + " (not confirmed)";
}

}  // namespace trevalyne
