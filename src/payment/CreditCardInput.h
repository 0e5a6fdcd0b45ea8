#pragma once
// The "Payment" screen of a monthly passport: the card form, a promo-code
// link and "Purchase Passport". With a card on file it goes straight to the
// confirmation panel; "Confirm" buys the plan, reports it and closes the
// payment flow.
#include <memory>
#include <optional>
#include <string>

#include "backend/ReadBack.h"
#include "payment/AddPromoCode.h"
#include "payment/CardForm.h"
#include "payment/ChargeGate.h"
#include "ui/SweetAlert.h"

namespace trevalyne {

class CreditCardInput : public CardForm {
public:
    CreditCardInput();

    std::shared_ptr<ui::Button> promoCodeButton;
    // Plan size, 4 or 8, set before the screen shows.
    double passport = 0;
    std::shared_ptr<AddPromoCode> addPromoCode;
    // Discount text of the last accepted promo code: the one the session
    // holds, which the purchase uses.
    std::string discountAmount;
    std::shared_ptr<SweetAlert> alert;
    double promocodeMargin = 30;
    std::optional<std::string> addPassportError;
    std::optional<std::string> passportPromoCode;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void hideButton();
    void textFieldDidBeginEditing(ui::TextField* field) override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void showPassportConfirmation();
    // The panel's plan, price, discount and total, from the plan and the
    // discount held now.
    void fillPanel();
    void sessionBooked();
    void errorBooking();
    // The notices' texts as the account reads now.
    std::string purchasedText() const;
    std::string errorClientInfo() const;
    static void postPassportPurchased(const std::string& text);
    static void postPassportError(const std::string& clientInfo, const std::optional<std::string>& why);
    void enterPromoCode();
    void checkCode();
    void confirmPayment();

    void purchasePassport();

    // The total after `discount` (a "$ 10 Off" or "20% Off" text) on `price`,
    // in single precision, as "$" and two decimals; never below $0.00.
    static std::string discountedTotal(double price, const std::string& discount);

protected:
    void roadStarted() override { setLocked(true); }
    void roadEnded() override { setLocked(false); }
    void cardInvalid(const sdk::PaymentError& error) override;
    void cardStored() override;

private:
    void setLocked(bool locked);
    // The discount and the promo link follow the code the session holds
    // (applied here or on another screen, in this run or before it).
    void followHeldCode();
    // Whether the session may hold a code whose answer was lost: nothing is
    // bought until an answer decides.
    static bool codeUndecided();
    // The panel's Confirm is off while the code is undecided.
    void holdForCode();
    bool discountHeld_ = false;
    // Bought: reported, the account read again and the flow left.
    void bought(const std::string& plan);
    std::unique_ptr<ChargeGate> chargeGate_;
    // This form's purchase was told "Not Confirmed" and waits for a read;
    // one is on its way.
    bool awaiting_ = false;
    bool purchasing_ = false;
    // Its "Not Confirmed", shown or waiting its turn, until answered.
    std::weak_ptr<ui::ViewController> unconfirmedAlert_;
    // The waiting purchase settled: its alert takes the place of what the
    // form told meanwhile ("Not Confirmed", the account-read alert).
    void tellSettled(const ReadBack::Settlement& settlement);
    // The plan is bought: the panel that would buy it again closes and the
    // flow is left.
    void withdraw();
};

// The platform string's float value: leading blanks skipped, then the
// longest decimal number prefix; 0 when there is none.
float floatValue(const std::string& text);

}  // namespace trevalyne
