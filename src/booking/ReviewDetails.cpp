#include "booking/ReviewDetails.h"

#include "backend/AppState.h"
#include "backend/Search.h"
#include "backend/SlackNotices.h"
#include "backend/User.h"
#include "payment/PaymentOptions.h"
#include "ui/NavigationController.h"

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
    if (account.stripeCustomer.empty()) {
        if (!paymentDismissed()) presentPaymentOptions();
        return;
    }
    if (account.passport == 0 && !paymentSelected() && !paymentDismissed()) presentPaymentOptions();
}

void ReviewDetails::doubleCheckPayment() {
    if (!user()->stripeCustomer.empty()) {
        addToCart();
        return;
    }
    if (!paymentDismissed()) presentPaymentOptions();
}

void ReviewDetails::checkClassType() {
    const auto& form = *search();
    reviewInfo->classType->setText(form.singleClassSelected == "true" ? form.classType : "Class Type");
}

}  // namespace trevalyne
