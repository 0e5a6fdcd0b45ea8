/*
 * Lays out a workout row in its constructor. It adds a 1-point divider along the bottom, a
 * 75-point round trainer photo 20 points from the left, and a wrapping time label 18 points right
 * of the photo. The subclass's button gets its title and colour and is pinned to the bottom-right
 * corner, 80 points wide. showTime fills the time label later through setWholeText, at a fixed
 * width and a font no smaller than timeFloorSize.
 */
#include "workouts/WorkoutCell.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/RoundPhoto.h"
#include "ui/TrevalyneAssets.h"
#include "ui/WholeText.h"

namespace trevalyne {

WorkoutCell::WorkoutCell(const ui::Rect& frame, std::shared_ptr<SmallRectangleButton> button, const std::string& title,
                         ui::Color titleColor)
    : ui::CollectionViewCell(frame), button_(std::move(button)) {
    makeCellDivider();
    photo();
    // Must follow photo(), because the time label is placed against trainerPhoto.
    time();
    createButton(title, titleColor);
}

void WorkoutCell::makeCellDivider() {
    line->setTranslatesAutoresizingMaskIntoConstraints(false);
    line->setBackgroundColor(lightGrayLine());
    addSubview(line);
    ui::setSize(*line, {screenWidth(), 1});
    ui::centerHorizontallyInParent(*line);
    ui::alignToParent(*line, ui::Edge::Bottom, 0);
}

void WorkoutCell::photo() {
    styleRoundPhoto(*trainerPhoto, 75);
    trainerPhoto->setImage(ui::Image::named("trevalyne_trainerPhoto"));
    // The photo gets a 75 by 75 frame, keeping its origin, alongside its size constraints.
    trainerPhoto->setFrame({trainerPhoto->frame().origin, {75, 75}});
    addSubview(trainerPhoto);
    ui::setSize(*trainerPhoto, {75, 75});
    ui::centerVerticallyInParent(*trainerPhoto);
    ui::alignToParent(*trainerPhoto, ui::Edge::Left, 20);
}

void WorkoutCell::time() {
    workoutTime->setTranslatesAutoresizingMaskIntoConstraints(false);
    workoutTime->setFont(ui::Font::named("SourceSansPro-Regular", timeFontSize));
    workoutTime->setTextColor(mediumGray());
    workoutTime->setNumberOfLines(0);
    workoutTime->setLineBreakMode(ui::LineBreakMode::WordWrap);
    workoutTime->sizeToFit();
    addSubview(workoutTime);
    ui::setWidth(*workoutTime, timeWidth());
    ui::centerVerticallyInParent(*workoutTime, 0);
    ui::placeRightOf(*workoutTime, *trainerPhoto, 18);
}

// Subtracts the photo's left margin (20), the photo (75), the gap (18) and the right margin (10).
// On a 375-point-wide screen this is 375 − 123 = 252 points.
double WorkoutCell::timeWidth() { return screenWidth() - 20 - 75 - 18 - 10; }

void WorkoutCell::showTime(const std::vector<std::string>& forms) {
    setWholeText(*workoutTime, forms, timeFontSize, timeFloorSize, timeWidth());
}

void WorkoutCell::createButton(const std::string& title, ui::Color titleColor) {
    button_->setTitle(title, ui::ControlState::Normal);
    button_->setTitleColor(titleColor, ui::ControlState::Normal);
    addSubview(button_);
    ui::setWidth(*button_, 80);
    ui::alignToParent(*button_, ui::Edge::Right, -0.5);
    ui::alignToParent(*button_, ui::Edge::Bottom, 0);
}

}  // namespace trevalyne
