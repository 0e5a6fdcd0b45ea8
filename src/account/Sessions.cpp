/*
 * Builds the sessions row: the "Sessions Remaining:" title, the renewal line, the row of circles
 * and a divider. showAccount reads the account to set the renewal text, the circles and the row's
 * height. It runs at construction and whenever MyAccount redraws the plan.
 */
#include "account/Sessions.h"

#include "account/AccountRow.h"
#include "backend/AppState.h"
#include "backend/User.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

Sessions::Sessions(const ui::Rect& frame)
    : ui::View(frame), numberOfSessionsView(std::make_shared<NumberOfSessions>(ui::Rect{})) {
    if (screenWidth() < 375) {
        titleSize = 14;
        renewalSize = 12;
        renewalOffset = 2;
    }
    showAccount();
    setTranslatesAutoresizingMaskIntoConstraints(false);
    createLabels();
    makeLine();
    addSubview(numberOfSessionsView);
    ui::centerHorizontallyInParent(*numberOfSessionsView);
    // The circles sit 5 points above the row's bottom, under the title and renewal line.
    ui::alignToParent(*numberOfSessionsView, ui::Edge::Bottom, 5);
}

void Sessions::showAccount() {
    const bool plan = user()->passport != 0;
    const bool narrow = screenWidth() < 375;
    // Example: a narrow screen without a plan gives 80 points, and a wider screen with a plan
    // gives 110.
    const double height = narrow ? (plan ? 100 : 80) : (plan ? 110 : 95);
    // Without a plan the renewal line is empty, and the shorter height takes up its space.
    renewalDate->setText(plan ? "Renewal: " + user()->billingMonthEndDate : "");
    numberOfSessionsView->sessionsRemaining = user()->remainingWorkouts;
    numberOfSessionsView->displaySessions();
    // The intrinsic size is invalidated only when the height really changes, so a reload with the
    // same plan triggers no new layout.
    if (height == viewHeight) return;
    viewHeight = height;
    invalidateIntrinsicContentSize();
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
