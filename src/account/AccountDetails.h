#pragma once
// One row of the account details: title, value under it, a "Change" text
// button at the right and a divider along the bottom. The account screen sets
// the texts and the button's action.
#include <memory>

#include "ui/Label.h"
#include "ui/TextButton.h"
#include "ui/View.h"

namespace trevalyne {

class AccountDetails : public ui::View {
public:
    explicit AccountDetails(const ui::Rect& frame = {});

    ui::ViewPtr line = std::make_shared<ui::View>();
    ui::LabelPtr title = std::make_shared<ui::Label>();
    ui::LabelPtr info = std::make_shared<ui::Label>();
    std::shared_ptr<TextButton> button = std::make_shared<TextButton>();
    double viewHeight = 70;
    double titleSize = 16;
    double infoSize = 15;
    double infoSpacing = 5;

    // screenWidth x viewHeight.
    ui::Size intrinsicContentSize() const override;
    std::string className() const override { return "AccountDetails"; }

private:
    void makeLine();
    void createLabels();
    void makeButton();
};

}  // namespace trevalyne
