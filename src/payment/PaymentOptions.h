#pragma once
// "Payment Options": per session ("Quick Start") or a monthly passport of 4
// or 8 sessions. A plan leads to its details and purchase; per session
// leads to the card-only screen without a card on file, else records the
// choice and closes. Reports back only through paymentSelected and
// paymentDismissed.
#include <memory>

#include "ui/Label.h"
#include "ui/PassportButton.h"
#include "ui/ViewController.h"

namespace trevalyne {

class PaymentOptions : public ui::ViewController {
public:
    PaymentOptions();

    std::shared_ptr<PassportButton> oneSessionButton;
    std::shared_ptr<PassportButton> fourSessionsButton;
    std::shared_ptr<PassportButton> eightSessionsButton;
    std::shared_ptr<ui::Label> warning;
    double warningTextSize = 12;
    double topMargin = 116;
    double descriptionTextSize = 21;

    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void goToDetails(foundation::Object* sender);
    void exit();

private:
    void fillCard(PassportButton& card, const std::string& name, double price, const std::string& caption);
};

}  // namespace trevalyne
