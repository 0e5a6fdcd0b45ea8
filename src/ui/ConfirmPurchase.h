#pragma once
// The white card on which the client confirms a passport purchase: a title,
// plan, promo code and total rows, a divider, a renewal note and Confirm
// above Cancel. Its size is its own; whoever adds it only positions it.
#include <memory>

#include "ui/Label.h"
#include "ui/PhotoMenuButton.h"
#include "ui/View.h"

namespace trevalyne {

class ConfirmPurchase : public ui::View {
public:
    explicit ConfirmPurchase(const ui::Rect& frame);

    std::shared_ptr<ui::Label> title;
    std::shared_ptr<ui::Label> passportTitle;
    std::shared_ptr<ui::Label> passportPrice;
    std::shared_ptr<ui::Label> promoCodeTitle;
    std::shared_ptr<ui::Label> promoCodePrice;
    std::shared_ptr<ui::Label> paymentTitle;
    std::shared_ptr<ui::Label> paymentTotal;
    std::shared_ptr<ui::Label> infoLabel;
    ui::ViewPtr line;
    std::shared_ptr<PhotoMenuButton> confirmButton;
    std::shared_ptr<PhotoMenuButton> cancelButton;

    // screenWidth - 40 by screenHeight / 2 + 80, and at least tall enough
    // for the rows and note to lie above Confirm (412).
    ui::Size intrinsicContentSize() const override;
    std::string className() const override { return "ConfirmPurchase"; }

    void createTitle();
    // Styles `label` as a row label with `text`, adds it and returns it.
    std::shared_ptr<ui::Label> createLabel(const std::shared_ptr<ui::Label>& label, const std::string& text);
    // The divider and the renewal note; `half` is how much each row's label
    // grew above and below its 24 points.
    void createLine(double half);
    void createButtons();
};

}  // namespace trevalyne
