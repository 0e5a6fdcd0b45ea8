/*
 * Sets the shared booking review up for rebooking. Its differences name the screen, send Confirm
 * straight to addToCart, report both social events, use the rebooking chat notices and count
 * class-type choices.
 */
#include "booking/RebookTrainer.h"

#include "backend/AppState.h"
#include "backend/Search.h"
#include "backend/SlackNotices.h"

namespace trevalyne {

namespace {

const ReviewDifferences rebookingDifferences{
    .screenName = "Rebook Session Details",
    .confirmAction = "addToCart",
    .classTypeAlertMessage = "Please choose a class type for your workout",
    .sessionBookedScreenView = false,
    .socialEvents = {"Session Booked", "Session Rebooked"},
    .bookedNotice = &rebooked,
    .failedNotice = &rebookError,
    .countsClassTypeChoices = true,
    .smallGroupConsoleLine = true,
};

}  // namespace

RebookTrainer::RebookTrainer() : BookingReview(rebookingDifferences) {}

void RebookTrainer::checkClassType() {
    reviewInfo->classType->setText(cellsSelected == 1 ? question->classType : "Class Type");
}

}  // namespace trevalyne
