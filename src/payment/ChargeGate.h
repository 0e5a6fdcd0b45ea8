#pragma once
// What every screen that charges (the booking and rebooking reviews, the plan
// purchase panel and its card form, the promo code) does with the account's
// read state (User::accountRead): its charging button is on only once the
// read since the last change has succeeded; while a read is on its way it
// waits, off and looking off; after a failed read it looks off, the client is
// told with "Try Again", and a tap on it tells again.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "ui/Button.h"
#include "ui/ViewController.h"

namespace trevalyne {

// How the account could not be read, for every screen that charges.
inline constexpr const char* accountUnreadMessage =
    "Your account could not be read, so how this booking would be paid is not known. Please try again.";

class ChargeGate : public foundation::Object {
public:
    // `screen` owns the gate and shows `buttons` (its charging button, and
    // those that lead to a charge); `changed` runs (after the buttons are
    // set) whenever the read state changes.
    ChargeGate(ui::ViewController& screen, std::vector<std::shared_ptr<ui::Button>> buttons,
               std::function<void()> changed = {});
    ~ChargeGate();
    ChargeGate(const ChargeGate&) = delete;
    ChargeGate& operator=(const ChargeGate&) = delete;

    // Whether the account is known as the backend now charges it.
    static bool accountCurrent();
    // The screen shows (again): a read that failed is tried again.
    void appeared();
    // Sets the buttons: on when the screen would have it on (`screenAllows`)
    // and the account is current. A button the failed read holds off still
    // takes a tap, which tells again; one waiting for a read takes none.
    void show(bool screenAllows);
    // For the screen's charging action: true when it may go on; else false,
    // and a failed read is told again.
    bool allows();
    // Tells the client the account could not be read, with "Try Again".
    void tellUnread();
    // Takes away what this gate told, shown or waiting its turn: the
    // screen's charge settled, and its outcome is told instead.
    void takeBack();
    // A screen whose charge is done (and which is being left) tells nothing
    // more; it tells again once shown anew.
    bool quiet = false;
    // The look of an off button.
    static constexpr double offAlpha = 0.4;

private:
    void readChanged();
    ui::ViewController& screen_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::function<void()> changed_;
    bool screenAllows_ = true;
    std::weak_ptr<ui::ViewController> told_;
};

}  // namespace trevalyne
