#include "payment/CreditCardInput.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "app/AppDelegate.h"
#include "auth/AuthSupport.h"
#include "backend/AppState.h"
#include "backend/HeldPromoCode.h"
#include "backend/NoticeOutbox.h"
#include "backend/ReadBack.h"
#include "backend/Request.h"
#include "backend/SlackNotices.h"
#include "backend/User.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "payment/PaymentFlow.h"
#include "profile/TextEdits.h"
#include "sdk/Analytics.h"
#include "sdk/SocialEvents.h"
#include "ui/Animation.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/Presentation.h"
#include "ui/Settled.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

float floatValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) number += text[i++], digits = true;
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) number += text[i++], digits = true;
    }
    return digits ? std::strtof(number.c_str(), nullptr) : 0.0f;
}

std::string CreditCardInput::discountedTotal(double price, const std::string& discount) {
    float total = 0;
    if (discount.find('$') != std::string::npos) {
        const float amount = floatValue(replacingAll(replacingAll(discount, " Off", ""), "$ ", ""));
        total = static_cast<float>(price) - amount;
    } else {
        const float percent = floatValue(replacingAll(discount, "% Off", ""));
        const float factor = (100.0f - percent) / 100.0f;
        total = static_cast<float>(price) * factor;
    }
    // A discount larger than the plan costs nothing, not a negative amount.
    if (!(total > 0)) total = 0;
    char text[64];
    std::snprintf(text, sizeof text, "$%.02f", static_cast<double>(total));
    return text;
}

CreditCardInput::CreditCardInput()
    : promoCodeButton(std::make_shared<ui::Button>()),
      addPromoCode(std::make_shared<AddPromoCode>()),
      alert(std::make_shared<SweetAlert>()) {
    defineAction("purchasePassport", [this](foundation::Object*) { purchasePassport(); });
    defineAction("enterPromoCode", [this](foundation::Object*) { enterPromoCode(); });
    defineAction("checkCode", [this](foundation::Object*) { checkCode(); });
    defineAction("confirmPayment", [this](foundation::Object*) { confirmPayment(); });
}

void CreditCardInput::viewDidLoad() {
    buildForm();
    if (screenWidth() < 375) promocodeMargin = 16;
    placeAddCardButton("Purchase Passport", "purchasePassport");

    promoCodeButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    promoCodeButton->setTitle("+Enter promo code", ui::ControlState::Normal);
    promoCodeButton->setTitleColor(trevalyneGreen(), ui::ControlState::Normal);
    promoCodeButton->titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", 18));
    promoCodeButton->setBackgroundColor(ui::Color::clear());
    promoCodeButton->addTarget(this, "enterPromoCode", ui::ControlEvents::TouchUpInside);
    scrollView->content()->addSubview(promoCodeButton);
    ui::setSize(*promoCodeButton, {150, 30});
    ui::centerHorizontallyInParent(*promoCodeButton);
    ui::placeAbove(*promoCodeButton, *termsLabel, promocodeMargin);
    // The code the session holds changed (an answer, a booking that used it):
    // the link and the panel follow.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, HeldPromoCodeChangedNotification, [this](const foundation::Notification&) { fillPanel(); });
    // The plan is charged as the account was last read: the purchase, its
    // panel's Confirm and the promo code wait for a good read.
    chargeGate_ = std::make_unique<ChargeGate>(
        *this,
        std::vector<std::shared_ptr<ui::Button>>{addCardButton, alert->confirmationScreen->confirmButton,
                                                 promoCodeButton},
        [this] { holdForCode(); });
    // This form's purchase that waited settles: told here, as bought (the
    // flow left) or not (Confirm is there again).
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, ReadBackSettledNotification, [this](const foundation::Notification& notification) {
            const auto* settlement = settlementOf(notification);
            if (!settlement || settlement->action.kind != ReadBack::Kind::Plan) return;
            // A plan shown bought, whoever tells it: the panel and the
            // button that would buy it again go, as after a purchase.
            if (settlement->made && !awaiting_ && !purchasing_ && !chargeGate_->quiet && ofSignedInAccount(*settlement))
                return withdraw();
            if (!awaiting_ || !ReadBack::claim(*settlement)) return;
            // Bought again meanwhile: that purchase's answer tells.
            if (purchasing_) return;
            awaiting_ = false;
            tellSettled(*settlement);
        });
}

void CreditCardInput::withdraw() {
    // The panel stands on the window, not on this form: it goes by itself.
    if (alert->isViewLoaded() && alert->view()->superview()) alert->closeAlert(1);
    bought(planText(passport));
}

void CreditCardInput::tellSettled(const ReadBack::Settlement& settlement) {
    // What the form told while the purchase waited goes: the outcome's alert
    // takes its place. A failed read is told again by a tap that charges.
    chargeGate_->takeBack();
    const bool unconfirmedLeft = !unconfirmedAlert_.expired();
    withdrawAlert(std::exchange(unconfirmedAlert_, {}));
    if (!settlement.made) {
        showAlertFromFront(*this, settledTitle(settlement), settledText(settlement));
        return;
    }
    // "Not Confirmed" answered: the flow is left as after a purchase.
    if (!unconfirmedLeft) return withdraw();
    // Still before the client: told bought in its place, the flow left on OK.
    chargeGate_->quiet = true;
    std::weak_ptr<CreditCardInput> form = std::static_pointer_cast<CreditCardInput>(shared_from_this());
    if (!alertFromFront(*this, settledTitle(settlement), settledText(settlement), [form] {
            if (auto shown = form.lock()) shown->withdraw();
        }))
        withdraw();
}

void CreditCardInput::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (!user()->hasCardOnFile()) {
        cardNumber->becomeFirstResponder();
        showButton();
    } else {
        showPassportConfirmation();
    }
    tracker()->setScreenName("Add Credit Card");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

void CreditCardInput::hideButton() {
    auto button = addCardButton;
    ui::animateWithSpring(0.5, 0, 1.0, 0.8, ui::AnimationOptions::CurveEaseOut,
                          [button] { button->setTransform(moveViews(0)); });
    scrollView->setCoveredBottom(addCardButtonHeight);
}

void CreditCardInput::textFieldDidBeginEditing(ui::TextField*) { showButton(); }

void CreditCardInput::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
    chargeGate_->appeared();
}

void CreditCardInput::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
}

void CreditCardInput::showPassportConfirmation() {
    hideButton();
    alert->showAlert("Here's a message!", "It's pretty, isn't it?", AlertStyle::None());
    foundation::print("Discount Amount: " + discountAmount);
    fillPanel();
    alert->confirmationScreen->confirmButton->addTarget(this, "confirmPayment", ui::ControlEvents::TouchUpInside);
}

void CreditCardInput::followHeldCode() {
    const auto held = HeldPromoCode::of(user()->accessToken);
    if (held.holds()) discountHeld_ = true;
    if (discountHeld_) discountAmount = held.discount;
    if (!held.decided()) promoCodeButton->setTitle(retryCodeTitle, ui::ControlState::Normal);
    else if (discountHeld_)
        promoCodeButton->setTitle(discountAmount.empty() ? "+Enter promo code" : discountAmount,
                                  ui::ControlState::Normal);
}

bool CreditCardInput::codeUndecided() { return !HeldPromoCode::of(user()->accessToken).decided(); }

void CreditCardInput::holdForCode() {
    if (!codeUndecided()) return;
    auto& confirm = *alert->confirmationScreen->confirmButton;
    confirm.setEnabled(false);
    confirm.setAlpha(ChargeGate::offAlpha);
}

void CreditCardInput::fillPanel() {
    followHeldCode();
    auto& panel = *alert->confirmationScreen;
    panel.passportTitle->setText(planText(passport) + " Sessions");
    const bool four = passport == 4;
    const double price = four ? passport4() : passport8();
    const ui::Color color = four ? trevalyneBlue() : trevalynePurple();
    panel.passportTitle->setTextColor(color);
    panel.passportPrice->setText("$" + priceText(price));
    panel.passportPrice->setTextColor(color);
    panel.paymentTotal->setText("$" + priceText(price));
    if (!discountAmount.empty()) {
        panel.promoCodePrice->setText(discountAmount);
        panel.paymentTotal->setText(pricesLoaded() ? discountedTotal(price, discountAmount) : "$--");
    } else if (discountHeld_) {
        panel.promoCodePrice->setText("None");
    }
    if (codeUndecided()) {
        // The price is not known until the code is sent again.
        panel.promoCodePrice->setText(unconfirmedTitle);
        panel.paymentTotal->setText("$--");
    }
    if (chargeGate_) chargeGate_->show(true);
    holdForCode();
}

void CreditCardInput::enterPromoCode() {
    addPromoCode->showFrom(*this);
}

void CreditCardInput::checkCode() {
    if (!chargeGate_->allows()) return;
    addPromoCode->doneButton->setEnabled(false);
    std::weak_ptr<AddPromoCode> editorAlive = addPromoCode;
    user()->enterPromoCode(
        user()->accessToken, addPromoCode->promoCode->text(),
        Request(*this)
            .busy(*view())
            .ifLeft([editorAlive] {
                if (auto editor = editorAlive.lock()) editor->doneButton->setEnabled(true);
            })
            .then([](CreditCardInput& self, const std::optional<std::string>& result,
                     const std::optional<std::string>& message, const std::optional<net::Error>& error) {
                if (Reply::isSuccess(result)) {
                    const std::string text = message.value_or("");
                    foundation::print("Discount String: " + text);
                    self.discountAmount = HeldPromoCode::discountOf(text);
                    tracker()->send(
                        sdk::AnalyticsHit::event("User", "Promo Code", self.addPromoCode->promoCode->text()));
                    self.promoCodeButton->setTitle(self.discountAmount, ui::ControlState::Normal);
                    auto& editor = *self.addPromoCode;
                    if (editor.navigationController() && editor.navigationController()->presentingViewController()) {
                        // The screen shows the panel anew as the editor goes.
                        editor.dismissViewControllerAnimated(true);
                    } else {
                        // Closed before the reply: only the shown price changes,
                        // the purchase flow stays.
                        self.fillPanel();
                    }
                    editor.doneButton->setEnabled(true);
                    return;
                }
                // Above the editor while it is open, else above the screen; a
                // code can only be judged when the backend answered.
                if (Reply::isUnconfirmed(error))
                    showAlertFromFront(self, unconfirmedTitle, unconfirmedText(Unconfirmed::PromoCode));
                else showAlertFromFront(self, "Error",
                                   failedWithoutAnswer(result, error) ? noAnswerMessage(error) : "Promo Code doesn't exists");
                self.addPromoCode->doneButton->setEnabled(true);
            }));
}

void CreditCardInput::setLocked(bool locked) {
    view()->setUserInteractionEnabled(!locked);
    if (auto* navigation = navigationController()) {
        navigation->navigationBar()->setUserInteractionEnabled(!locked);
        navigation->view()->setUserInteractionEnabled(!locked);
    }
}

void CreditCardInput::confirmPayment() {
    if (!chargeGate_->allows() || codeUndecided()) return;
    setLocked(true);
    purchasing_ = true;
    const std::string plan = planText(passport);
    std::weak_ptr<CreditCardInput> screen = std::static_pointer_cast<CreditCardInput>(shared_from_this());
    auto unlock = [screen] {
        if (auto shown = screen.lock()) shown->setLocked(false);
    };
    // The team hears of the purchase whatever the client did meanwhile (left
    // the form, logged out): the notices are written now, while the account
    // is the buyer's.
    auto request = Request(*this).busy(*view()).ifLeft(unlock);
    const RequestOwner owner = request.owner();
    const std::string purchased = purchasedText();
    const std::string buyer = errorClientInfo();
    auto told = request.anyway([purchased, buyer, owner](const std::optional<std::string>& result,
                                                         const std::optional<std::string>& message,
                                                         const std::optional<net::Error>& error) {
        // A purchase no read could confirm is not told to the team as either,
        // nor a plan the account held before (another phone's). The promo
        // code the session holds follows the purchase's outcome (ReadBack).
        if (Reply::isUnconfirmed(error) || ReadBack::isHeld(error) || ReadBack::isMadeBefore(error) ||
            ReadBack::isStorageFull(error) || ReadBack::isChecking(error))
            return;
        if (!(Reply::isSuccess(result))) {
            postPassportError(buyer, message ? message : (error ? std::optional(error->description) : std::nullopt));
            return;
        }
        postPassportPurchased(purchased);
        // The plan is the account's now: it is reloaded even when the form
        // that bought it is gone (the form reloads it itself when shown).
        if (owner.sessionIsCurrent() && !owner.isCurrent()) reloadAccount();
    });
    user()->addPassport(
        user()->accessToken, plan,
        told.then([plan](CreditCardInput& self, const std::optional<std::string>& result,
                                 const std::optional<std::string>& message, const std::optional<net::Error>& error) {
            self.purchasing_ = false;
            if (ReadBack::isMadeBefore(error)) {
                // Bought by the purchase that waited: told as bought.
                self.awaiting_ = false;
                return self.bought(plan);
            }
            if (Reply::isUnconfirmed(error)) {
                self.setLocked(false);
                self.awaiting_ = true;
                std::weak_ptr<CreditCardInput> form = std::static_pointer_cast<CreditCardInput>(self.shared_from_this());
                self.unconfirmedAlert_ =
                    alertFromFront(self, unconfirmedTitle, unconfirmedText(Unconfirmed::Purchase), [form] {
                        if (auto shown = form.lock()) shown->unconfirmedAlert_.reset();
                    });
                // The plan held is not known: the account is read again, so
                // that the screens that charge wait for a good read (and the
                // team hears of a plan bought).
                if (!user()->accessToken.empty()) user()->readAccountAgain();
                return;
            }
            if (ReadBack::isStorageFull(error)) {
                // Nothing was sent: the panel comes back to try again.
                self.setLocked(false);
                std::weak_ptr<CreditCardInput> form = std::static_pointer_cast<CreditCardInput>(self.shared_from_this());
                showAlertFromFront(self, "Error", error->description, [form] {
                    if (auto shown = form.lock()) shown->showPassportConfirmation();
                });
                return;
            }
            if (ReadBack::isChecking(error)) {
                // Not sent: the earlier purchase is still being checked.
                self.setLocked(false);
                showAlertFromFront(self, ReadBack::checkingTitle, error->description);
                return;
            }
            if (ReadBack::isHeld(error)) {
                // Bought before this request (another phone of the account):
                // told as what the account holds, and the flow is left.
                std::weak_ptr<CreditCardInput> form = std::static_pointer_cast<CreditCardInput>(self.shared_from_this());
                showAlertFromFront(self, error->description, "Please check your plan in My Account.", [form] {
                    if (auto shown = form.lock()) leavePaymentFlow(*shown);
                });
                self.setLocked(false);
                return;
            }
            if (!(Reply::isSuccess(result))) {
                self.setLocked(false);
                // Nothing reached the backend: the connection is to blame.
                if (failedWithoutAnswer(result, error)) {
                    self.addPassportError = error->description;
                    showAlertFromFront(self, "Error", noAnswerMessage(error));
                    return;
                }
                self.addPassportError = message ? message : (error ? std::optional(error->description) : std::nullopt);
                self.passportPromoCode = heldCodeText(user()->accessToken, "None");
                // A refusal in the backend's words (the plan already held,
                // the card on file changed) says what to do in place of the
                // support line, and the account is read again so that every
                // screen shows what it holds.
                const auto reason = Reply::toldWhy(error);
                const bool said = Reply::isRefused(error) && reason;
                std::weak_ptr<CreditCardInput> form = std::static_pointer_cast<CreditCardInput>(self.shared_from_this());
                // A plan the account turns out to hold ends the purchase: the
                // client is taken back to where it shows.
                showAlertFromFront(self, "There was a problem\nwhile purchasing Passport", refusalText(reason),
                                   [form, said] {
                                       auto shown = form.lock();
                                       if (!said || !shown) return;
                                       // Read once more: the reload sent with the
                                       // alert may not have landed yet.
                                       reloadAccount(Request(*shown).then([](CreditCardInput& still) {
                                           if (user()->passport != 0) leavePaymentFlow(still);
                                       }));
                                   });
                if (said) reloadAccount();
                return;
            }
            self.bought(plan);
        }),
        // A purchase no read could confirm yet is told once a later read shows the plan held.
        ReadBack::Notice::of(passportPurchased(), purchased, trevalyneGreen()));
}

void CreditCardInput::bought(const std::string& plan) {
    // Bought: the flow is left; the read that follows is the next
    // charging screen's to wait for.
    setLocked(true);
    chargeGate_->quiet = true;
    tracker()->send(sdk::AnalyticsHit::event("User", "Passport Purchased", plan));
    sdk::SocialAppEvents::logEvent("Passport Purchased");
    std::weak_ptr<CreditCardInput> screen = std::static_pointer_cast<CreditCardInput>(shared_from_this());
    reloadAccount(Request(*this)
                      .busy(*view())
                      .ifLeft([screen] {
                          if (auto shown = screen.lock()) shown->setLocked(false);
                      })
                      .then([](CreditCardInput& shown) {
                          shown.setLocked(false);
                          leavePaymentFlow(shown);
                      }));
}

std::string CreditCardInput::purchasedText() const {
    return noticeText({{"Client", user()->firstname},
                       {"Email", user()->email},
                       {"Passport", planText(passport)},
                       {"Promo Code", heldCodeText(user()->accessToken)}});
}

std::string CreditCardInput::errorClientInfo() const {
    const std::string promo = heldCodeText(user()->accessToken, "None");
    return noticeText({{"Client", user()->firstname + " " + user()->lastname},
                       {"Email", user()->email},
                       {"Passport", planText(passport)},
                       {"Promo Code", promo}});
}

void CreditCardInput::postPassportPurchased(const std::string& text) {
    auto& notice = passportPurchased();
    notice.text = text;
    notice.color = trevalyneGreen();
    NoticeOutbox::post(notice);
}

void CreditCardInput::postPassportError(const std::string& clientInfo, const std::optional<std::string>& why) {
    auto& notice = passportError();
    notice.fields = std::vector<SlackAttachmentField>{SlackAttachmentField("Client Info", clientInfo)};
    // The backend's words keep their lines, marked as its own.
    notice.text = "Error Message - " + noticeLines(why.value_or(""));
    notice.color = trevalyneRed();
    NoticeOutbox::post(notice);
}

void CreditCardInput::sessionBooked() { postPassportPurchased(purchasedText()); }

void CreditCardInput::errorBooking() {
    passportPromoCode = heldCodeText(user()->accessToken, "None");
    postPassportError(errorClientInfo(), addPassportError);
}

void CreditCardInput::purchasePassport() {
    if (!chargeGate_->allows()) return;
    checkTerms();
}

void CreditCardInput::cardInvalid(const sdk::PaymentError&) {
    showAlert(*this, "Please enter valid credit card details", "");
}

void CreditCardInput::cardStored() {
    for (const auto& field : {cardNumber, expirationMonth, expirationYear, cvv}) field->resignFirstResponder();
    // The purchase is charged on the card read last: the panel, which names
    // no card, shows only over the card typed here.
    whenTypedCardOnFile("There was a problem\nwhile purchasing Passport", [](CardForm& form) {
        static_cast<CreditCardInput&>(form).showPassportConfirmation();
    });
}

}  // namespace trevalyne
