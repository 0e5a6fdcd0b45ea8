#include "account/AccountDetails.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

AccountDetails::AccountDetails(const ui::Rect& frame) : ui::View(frame) {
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
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    title->setFont(ui::Font::named("SourceSansPro-Regular", titleSize));
    title->setTextColor(mediumGray());
    addSubview(title);
    ui::setSize(*title, {screenWidth() / 2, 20});
    ui::alignToParent(*title, ui::Edge::Top, 10);
    ui::alignToParent(*title, ui::Edge::Left, 20);

    info->setTranslatesAutoresizingMaskIntoConstraints(false);
    info->setFont(ui::Font::named("SourceSansPro-Light", infoSize));
    info->setTextColor(mediumGray());
    addSubview(info);
    ui::setSize(*info, {240, 18});
    ui::placeBelow(*info, *title, infoSpacing);
    ui::alignToParent(*info, ui::Edge::Left, 20);
}

void AccountDetails::makeLine() {
    line->setTranslatesAutoresizingMaskIntoConstraints(false);
    line->setBackgroundColor(lightGrayLine());
    addSubview(line);
    ui::setSize(*line, {screenWidth(), 0.5});
    ui::centerHorizontallyInParent(*line);
    ui::alignToParent(*line, ui::Edge::Bottom, 0);
}

void AccountDetails::makeButton() {
    button->setTitle("Change", ui::ControlState::Normal);
    button->setTitleColor(trevalyneGreen(), ui::ControlState::Normal);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(button);
    ui::centerVerticallyInParent(*button);
    ui::alignToParent(*button, ui::Edge::Right, 20);
}

}  // namespace trevalyne
