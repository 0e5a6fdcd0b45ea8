#include "account/Sessions.h"

#include "backend/AppState.h"
#include "backend/User.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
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
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    title->setText("Sessions Remaining:");
    title->setFont(ui::Font::named("SourceSansPro-Regular", titleSize));
    title->setTextColor(mediumGray());
    addSubview(title);
    ui::setSize(*title, {screenWidth() / 2, 20});
    ui::alignToParent(*title, ui::Edge::Top, 10);
    ui::alignToParent(*title, ui::Edge::Left, 20);

    renewalDate->setTranslatesAutoresizingMaskIntoConstraints(false);
    renewalDate->setFont(ui::Font::named("SourceSansPro-Light", renewalSize));
    renewalDate->setTextColor(mediumGray());
    renewalDate->setNumberOfLines(1);
    addSubview(renewalDate);
    ui::setSize(*renewalDate, {140, 16});
    ui::placeBelow(*renewalDate, *title, renewalOffset);
    ui::alignToParent(*renewalDate, ui::Edge::Left, 20);
}

void Sessions::makeLine() {
    line->setTranslatesAutoresizingMaskIntoConstraints(false);
    line->setBackgroundColor(lightGrayLine());
    addSubview(line);
    ui::setSize(*line, {screenWidth(), 0.5});
    ui::centerHorizontallyInParent(*line);
    ui::alignToParent(*line, ui::Edge::Bottom, 0);
}

}  // namespace trevalyne
