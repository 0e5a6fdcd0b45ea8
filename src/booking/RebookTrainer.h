#pragma once
// The rebooking review: the twin of ReviewDetails without payment checks,
// filled by the rebooking form. "Confirm Booking" goes straight to the cart.
#include "booking/BookingReview.h"

namespace trevalyne {

class RebookTrainer : public BookingReview {
public:
    RebookTrainer();

    // The past workout's class type while one chooser row is chosen, else
    // "Class Type".
    void checkClassType() override;
};

}  // namespace trevalyne
