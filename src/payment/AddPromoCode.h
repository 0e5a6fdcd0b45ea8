#pragma once
// The small modal editor in which a client types a promo code. The screen
// that presents it (showFrom) has "Apply" (doneButton) call its own
// checkCode and reads promoCode; the same editor is shown at every opening, so the code stays in
// the field. A code whose answers were lost can be dropped here ("Remove
// code"): the booking or plan then goes without counting on it.
#include <memory>
#include <string>

#include "ui/InfoTextField.h"
#include "ui/SmallRectangleButton.h"
#include "ui/ViewController.h"

namespace trevalyne {

class AddPromoCode : public ui::ViewController {
public:
    AddPromoCode();

    std::shared_ptr<SmallRectangleButton> doneButton;
    std::shared_ptr<InfoTextField> promoCode;
    // Shown while the session's code is unconfirmed.
    std::shared_ptr<ui::Button> removeButton;

    // Presented from `screen`, "Apply" calling the screen's checkCode. A
    // code whose answer was lost is offered to be sent again.
    void showFrom(ui::ViewController& screen);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The cross: closes the editor; the code stays in the field, unsent.
    void exit();
    // "Remove code": the unconfirmed code is dropped and the editor closes.
    void removeCode();
};

// For the team's notices: the code the session `accessToken` holds
// (User::promoCodeHeld), marked when no answer confirmed it; `none` when it
// holds none known.
std::string heldCodeText(const std::string& accessToken, const std::string& none = "");

}  // namespace trevalyne
