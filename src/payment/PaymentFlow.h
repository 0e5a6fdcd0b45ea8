#pragma once
// What the payment screens share beyond the card form: price texts, the
// reload after a card or plan changed, and leaving the payment flow.
#include <functional>
#include <string>

#include "ui/ViewController.h"

namespace trevalyne {

// A price as the number prints ("50", "12.5"), or "--" while the start-up
// price load has not answered.
std::string priceText(double price);
// A plan size as the number prints ("4", "8").
std::string planText(double plan);

// Reloads the profile; when it has answered (whatever it says) reloads the
// card on file, empties and reloads the workout lists without waiting, then
// runs `then`.
void reloadAccount(std::function<void()> then = {});

// Ends the payment flow from `screen`: dismisses the modal presentation that
// holds it (animated, `then` after); when none holds it (the chooser pushed
// after a password reset) pushes a new home screen instead, then `then`.
void leavePaymentFlow(ui::ViewController& screen, std::function<void()> then = {});

}  // namespace trevalyne
