/*
 * Builds one account-details row. The constructor picks the row's metrics, shrinking them on
 * screens narrower than 375, and then adds the title, the value, the divider and the right-hand
 * "Change" button through the shared row helpers.
 */
#include "account/AccountDetails.h"

#include "account/AccountRow.h"
#include "ui/ColorPalette.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

AccountDetails::AccountDetails(const ui::Rect& frame) : ui::View(frame) {
    // These values must be set before createLabels, which reads titleSize, infoSize and
    // infoSpacing, and before the row reports its 55-high size.
    if (screenWidth() < 375) {
        viewHeight = 55;
        titleSize = 14;
        infoSize = 12;
        infoSpacing = 2;
    }
    setTranslatesAutoresizingMaskIntoConstraints(false);
    createLabels();
    makeLine();
    makeButton();
}

ui::Size AccountDetails::intrinsicContentSize() const { return {screenWidth(), viewHeight}; }

void AccountDetails::createLabels() {
    addRowTitle(*this, *title, titleSize);
    addRowInfo(*this, *info, *title, infoSize, {240, 18}, infoSpacing);
}

void AccountDetails::makeLine() { addRowDivider(*this, line); }

void AccountDetails::makeButton() {
    button->setTitle("Change", ui::ControlState::Normal);
    button->setTitleColor(trevalyneGreen(), ui::ControlState::Normal);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(button);
    ui::centerVerticallyInParent(*button);
    // The button sits 20 in from the row's right edge.
    ui::alignToParent(*button, ui::Edge::Right, 20);
}

}  // namespace trevalyne
