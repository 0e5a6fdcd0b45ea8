#pragma once
// "Sessions Remaining:" with the renewal line of a plan, the row of eight
// circles and a divider, drawn from `user` at creation and by showAccount().
#include <memory>

#include "account/NumberOfSessions.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace trevalyne {

class Sessions : public ui::View {
public:
    explicit Sessions(const ui::Rect& frame = {});

    ui::ViewPtr line = std::make_shared<ui::View>();
    ui::LabelPtr title = std::make_shared<ui::Label>();
    ui::LabelPtr renewalDate = std::make_shared<ui::Label>();
    double viewHeight = 110;
    double titleSize = 16;
    double renewalSize = 14;
    double renewalOffset = 5;
    std::shared_ptr<NumberOfSessions> numberOfSessionsView;

    // The renewal line, the height and the circles for the account as it is now.
    void showAccount();
    // screenWidth x viewHeight.
    ui::Size intrinsicContentSize() const override;
    std::string className() const override { return "Sessions"; }

private:
    void makeLine();
    void createLabels();
};

}  // namespace trevalyne
