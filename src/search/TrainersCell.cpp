/*
 * Builds one trainer-list row in its constructor and shows no trainer's data yet: the photo is a
 * placeholder image and both labels start empty. On a screen narrower than 375 points it first
 * switches to smaller sizes. It then adds the divider, arrow, photo, name and skills label in that
 * order. The photo must be added before the two labels, because both are constrained to sit 18
 * points to its right. The name sits above the row's vertical centre and the skills line below it.
 */
#include "search/TrainersCell.h"

#include "ui/BottomLine.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/RoundPhoto.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

TrainersCell::TrainersCell(const ui::Rect& frame) : ui::CollectionViewCell(frame) {
    // Below 375 points the photo becomes 75 instead of 86, the fonts 16 and 12 instead of 20 and
    // 16, and the labels' offset from the centre 8 instead of 12. These values are set before the
    // make calls because those calls read them.
    if (screenWidth() < 375) {
        imageSize = 75;
        fontSizeName = 16;
        fontSizeSkills = 12;
        positionOffset = 8;
    }
    makeCellDivider();
    makeArrow();
    photo();
    name();
    skills();
}

void TrainersCell::makeCellDivider() {
    line->setBackgroundColor(lightGrayLine());
    addBottomLine(*this, line, {screenWidth(), 1});
}

void TrainersCell::makeArrow() {
    arrow->setTranslatesAutoresizingMaskIntoConstraints(false);
    arrow->setImage(ui::Image::named("right_arrow_gray"));
    arrow->setContentMode(ui::ContentMode::ScaleAspectFit);
    arrow->setBackgroundColor(ui::Color::clear());
    addSubview(arrow);
    ui::setSize(*arrow, {20, 20});
    ui::centerVerticallyInParent(*arrow);
    ui::alignToParent(*arrow, ui::Edge::Right, 20);
}

void TrainersCell::photo() {
    styleRoundPhoto(*trainerPhoto, imageSize);
    trainerPhoto->setImage(ui::Image::named("trevalyne_trainerPhoto"));
    // The frame is sized before the constraints are added, so the round styling and the first
    // layout pass see the same square.
    trainerPhoto->setFrame({trainerPhoto->frame().origin, {imageSize, imageSize}});
    addSubview(trainerPhoto);
    ui::setSize(*trainerPhoto, {imageSize, imageSize});
    ui::centerVerticallyInParent(*trainerPhoto);
    ui::alignToParent(*trainerPhoto, ui::Edge::Left, 20);
}

void TrainersCell::name() {
    trainerName->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The font is applied only if it loads; otherwise the label keeps its default font.
    if (auto font = ui::Font::named("SourceSansPro-Regular", fontSizeName)) trainerName->setFont(font);
    trainerName->setTextColor(mediumGray());
    addSubview(trainerName);
    // Half the screen wide and 30 high. With the default offset of 12, the name's centre sits 12
    // points above the row's centre and the skills line's centre 12 points below it.
    ui::setSize(*trainerName, {screenWidth() / 2, 30});
    ui::centerVerticallyInParent(*trainerName, -positionOffset);
    ui::placeRightOf(*trainerName, *trainerPhoto, 18);
}

void TrainersCell::skills() {
    trainerSkills->setTranslatesAutoresizingMaskIntoConstraints(false);
    if (auto font = ui::Font::named("SourceSansPro-Light", fontSizeSkills)) trainerSkills->setFont(font);
    trainerSkills->setTextColor(mediumGray());
    addSubview(trainerSkills);
    ui::setSize(*trainerSkills, {screenWidth() / 2, 30});
    ui::centerVerticallyInParent(*trainerSkills, positionOffset);
    ui::placeRightOf(*trainerSkills, *trainerPhoto, 18);
}

}  // namespace trevalyne
