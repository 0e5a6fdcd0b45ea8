#include "account/Sessions.h"

#include "account/AccountRow.h"
#include "backend/AppState.h"
#include "backend/User.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

Sessions::Sessions(const ui::Rect& frame)
    : ui::View(frame), numberOfSessionsView(std::make_shared<NumberOfSessions>(ui::Rect{})) {
    const bool plan = user()->passport != 0;
    const bool narrow = screenWidth() < 375;
    viewHeight = narrow ? (plan ? 100 : 80) : (plan ? 110 : 95);
    if (narrow) {
        titleSize = 14;
        renewalSize = 12;
        renewalOffset = 2;
    }
    renewalDate->setText(plan ? "Renewal: " + user()->billingMonthEndDate : "");
    setTranslatesAutoresizingMaskIntoConstraints(false);
    createLabels();
    makeLine();
    addSubview(numberOfSessionsView);
    ui::centerHorizontallyInParent(*numberOfSessionsView);
    ui::alignToParent(*numberOfSessionsView, ui::Edge::Bottom, 5);
}

ui::Size Sessions::intrinsicContentSize() const { return {screenWidth(), viewHeight}; }

void Sessions::createLabels() {
    title->setText("Sessions Remaining:");
    addRowTitle(*this, *title, titleSize);

    renewalDate->setNumberOfLines(1);
    addRowInfo(*this, *renewalDate, *title, renewalSize, {140, 16}, renewalOffset);
}

void Sessions::makeLine() { addRowDivider(*this, line); }

}  // namespace trevalyne
