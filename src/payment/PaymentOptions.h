#pragma once
// Placeholder screen until the cards and passports subsystem lands.
#include "ui/ViewController.h"

namespace trevalyne {

class PaymentOptions : public ui::ViewController {
public:
    PaymentOptions() = default;
};

}  // namespace trevalyne
