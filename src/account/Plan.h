#pragma once
// The plan and the card on file, in two columns, texts fixed at creation:
// "Your Plan:" with the plan and its price, "Payment Method:" with the card.
#include <memory>
#include <string>

#include "ui/Label.h"
#include "ui/View.h"

namespace trevalyne {

class Plan : public ui::View {
public:
    explicit Plan(const ui::Rect& frame = {});

    ui::ViewPtr line = std::make_shared<ui::View>();
    ui::LabelPtr planTitle = std::make_shared<ui::Label>();
    ui::LabelPtr passportPlan = std::make_shared<ui::Label>();
    ui::LabelPtr paymentTitle = std::make_shared<ui::Label>();
    ui::LabelPtr paymentMethod = std::make_shared<ui::Label>();
    double titleSize = 16;
    double infoSize = 14;

    // screenWidth x 80.
    ui::Size intrinsicContentSize() const override;
    std::string className() const override { return "Plan"; }

    // The plan text for a plan size and the current prices.
    static std::string planText(double passport);
    // The card text for a brand and last four digits.
    static std::string cardText(const std::string& brand, const std::string& last4);
    // A price as its shortest decimal ("169", "49.99").
    static std::string priceText(double price);
    // The plan size rounded half away from zero, as a whole number; "0" when
    // it is not a finite number.
    static std::string sessionsText(double passport);

private:
    void makeLine();
    void createLabels();
};

}  // namespace trevalyne
