#include "payment/AddCreditCard.h"

#include "app/AppDelegate.h"
#include "payment/PaymentFlow.h"
#include "sdk/Analytics.h"
#include "ui/CloseItem.h"
#include "ui/NavigationController.h"

namespace trevalyne {

AddCreditCard::AddCreditCard() {
    defineAction("addCreditCard", [this](foundation::Object*) { addCreditCard(); });
    defineAction("exit", [this](foundation::Object*) { exit(); });
}

void AddCreditCard::viewDidLoad() { buildForm(); }

void AddCreditCard::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Untinted, and the back button stays: pushed from the plan chooser, it
    // leads back there.
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
    addCloseCross(*this);
    tracker()->setScreenName("Add Credit Card");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

void AddCreditCard::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    cardNumber->becomeFirstResponder();
    // Adding the same target and rules again registers nothing new.
    placeAddCardButton("Add Credit Card", "addCreditCard");
    showButton();
}

// The cross leaves the payment flow however the form was reached: a
// dismissal alone does nothing where the chooser was pushed (after a
// password reset).
void AddCreditCard::exit() { leavePaymentFlow(*this); }

void AddCreditCard::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
}

void AddCreditCard::addCreditCard() { checkTerms(); }

void AddCreditCard::refreshData() { reloadAccount(); }

void AddCreditCard::cardInvalid(const sdk::PaymentError& error) {
    auto info = error.userInfo.find(sdk::PaymentErrorMessageKey);
    showAlert(*this, error.description, info == error.userInfo.end() ? "" : info->second);
}

void AddCreditCard::cardStored() {
    // The booking goes on with the card on file: one another phone stored
    // meanwhile is not left to stand for the card typed here unsaid.
    whenTypedCardOnFile("Error", [](CardForm& form) {
        auto self = std::static_pointer_cast<AddCreditCard>(form.shared_from_this());
        leavePaymentFlow(*self, [self] { self->refreshData(); });
    });
}

}  // namespace trevalyne
