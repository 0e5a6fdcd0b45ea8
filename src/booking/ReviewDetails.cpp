/*
 * Sets the shared review up for a first booking, with Confirm sent to doubleCheckPayment, which
 * checks payment before the cart. At load, the payment options open when the account has no card,
 * or has a card but no passport sessions and no chosen payment, unless the client dismissed them.
 * While a card is still being stored, Confirm waits for it and then runs the check again.
 */
#include "booking/ReviewDetails.h"

#include "backend/AppState.h"
#include "backend/Request.h"
#include "backend/Search.h"
#include "backend/SlackNotices.h"
#include "backend/User.h"
#include "payment/PaymentOptions.h"
#include "ui/NavigationController.h"
#include "ui/Presentation.h"

namespace trevalyne {

namespace {

const ReviewDifferences bookingDifferences{
    .screenName = "Review Session Details",
    .confirmAction = "doubleCheckPayment",
    .classTypeAlertMessage = "Please confirm the class type for your workout",
    .sessionBookedScreenView = true,
    .socialEvents = {"Session Booked"},
    .bookedNotice = &booked,
    .failedNotice = &error,
    .countsClassTypeChoices = false,
    .smallGroupConsoleLine = false,
};

}  // namespace

ReviewDetails::ReviewDetails() : BookingReview(bookingDifferences) {
    // Registered under the name that bookingDifferences gives as confirmAction.
    defineAction("doubleCheckPayment", [this](foundation::Object*) { doubleCheckPayment(); });
}

void ReviewDetails::viewDidLoad() {
    BookingReview::viewDidLoad();
    checkPayment();
}

void ReviewDetails::refresh() { setPaymentRow(); }

void ReviewDetails::presentPaymentOptions() {
    presentViewController(ui::NavigationController::make(std::make_shared<PaymentOptions>()), true);
}

void ReviewDetails::checkPayment() {
    const auto& account = *user();
    if (!account.hasCardOnFile()) {
        if (!paymentDismissed()) presentPaymentOptions();
        return;
    }
    // A card with passport sessions left, a payment already chosen, or options dismissed before
    // all skip the options.
    if (account.passport == 0 && !paymentSelected() && !paymentDismissed()) presentPaymentOptions();
}

void ReviewDetails::doubleCheckPayment() {
    if (!confirmAllowed()) return;
    if (user()->isStoringCard()) return waitForStoredCard();
    if (user()->hasCardOnFile()) {
        addToCart();
        return;
    }
    if (!paymentDismissed()) presentPaymentOptions();
}

void ReviewDetails::waitForStoredCard() {
    // A card stored on the way here is not on the account yet: without the
    // wait, Confirm would send the client to the plan chooser again.
    waitingForCard_ = true;
    showConfirm();
    std::weak_ptr<ReviewDetails> screen = std::static_pointer_cast<ReviewDetails>(shared_from_this());
    // Confirm goes on only while the client is still on the review, with
    // nothing over it.
    auto onReview = [](ui::ViewController& shown) { return isShowingOrCovered(shown) && !shown.presentedViewController(); };
    // When the request completes, then clears the wait and repeats doubleCheckPayment, so
    // confirmAllowed and the card check see the account as it is after storing. ifLeft holds the
    // screen only weakly and just clears the wait.
    user()->afterCardStored(Request(*this, onReview)
                                .busy(*view())
                                .ifLeft([screen] {
                                    if (auto shown = screen.lock()) shown->endWaitingForCard();
                                })
                                .then([](ReviewDetails& shown) {
                                    shown.endWaitingForCard();
                                    shown.doubleCheckPayment();
                                }));
}

void ReviewDetails::endWaitingForCard() {
    // Confirm and the payment row are redrawn from the cleared flag and the account as it now is.
    waitingForCard_ = false;
    showConfirm();
    setPaymentRow();
}

void ReviewDetails::checkClassType() {
    const auto& form = *question;
    // singleClassSelected is compared with the text "true"; any other value shows the placeholder.
    reviewInfo->classType->setText(form.singleClassSelected == "true" ? form.classType : "Class Type");
}

}  // namespace trevalyne
