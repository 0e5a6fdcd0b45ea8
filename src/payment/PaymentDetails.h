#pragma once
// "Payment Details": the chosen plan's name and description on a white
// panel, and "Continue" to the purchase screen it holds (the same one at
// every Continue, so what the client typed there stays).
#include <memory>

#include "payment/CreditCardInput.h"
#include "ui/Label.h"
#include "ui/NextButton.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

namespace trevalyne {

class PaymentDetails : public ui::ViewController {
public:
    PaymentDetails();

    std::shared_ptr<NextButton> confirmButton;
    ui::ViewPtr detailsView;
    std::shared_ptr<ui::Label> topBar;
    std::shared_ptr<ui::TextView> details;
    double textSize = 18;
    double inset = 10;
    std::shared_ptr<CreditCardInput> creditCard;

    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void addBackButton();
    void goBack();
    void confirm();
};

}  // namespace trevalyne
