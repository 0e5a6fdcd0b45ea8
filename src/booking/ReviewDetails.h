#pragma once
// The booking review: opened by the trainer profile's "Start Booking", it
// sends a client without a card on file, or without any way to pay, to the
// plan chooser, and books through cart and book.
#include "booking/BookingReview.h"

namespace trevalyne {

class ReviewDetails : public BookingReview {
public:
    ReviewDetails();

    void viewDidLoad() override;
    // Sets the payment row as an appearance does.
    void refresh();
    // The check at load: the plan chooser without a card, or without a plan
    // and without the single-session choice.
    void checkPayment();
    // "Confirm Booking": with a card on file on to the cart, else the plan
    // chooser; while a card store is on its way, first waits for it.
    void doubleCheckPayment();
    // True while Confirm waits for a card store to land.
    bool isWaitingForCard() const { return waitingForCard_; }
    // The class-type row from the search form; nothing calls it here.
    void checkClassType() override;

protected:
    bool screenAllowsConfirm() const override { return BookingReview::screenAllowsConfirm() && !waitingForCard_; }

private:
    void presentPaymentOptions();
    void waitForStoredCard();
    void endWaitingForCard();
    bool waitingForCard_ = false;
};

}  // namespace trevalyne
