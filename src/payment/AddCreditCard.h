#pragma once
// The "Payment" screen that only stores a card: the card form, the terms
// box, "Add Credit Card" raised above the number pad and a cross. Once the
// card is stored it closes and reloads the client's data.
#include "payment/CardForm.h"

namespace trevalyne {

class AddCreditCard : public CardForm {
public:
    AddCreditCard();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillAppear(bool animated) override;
    // The cross: closes the payment flow, nothing stored.
    void exit();
    void viewWillDisappear(bool animated) override;

    void addCreditCard();
    void refreshData();

protected:
    // One attempt at a time: the button is off until the road ends.
    void roadStarted() override { addCardButton->setEnabled(false); }
    void roadEnded() override { addCardButton->setEnabled(true); }
    void cardInvalid(const sdk::PaymentError& error) override;
    void cardStored() override;
};

}  // namespace trevalyne
