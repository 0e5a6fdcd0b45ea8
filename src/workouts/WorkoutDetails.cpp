/*
 * Builds the "Session Details" screen. viewDidLoad first shrinks the fonts and photo on narrow
 * screens. It then stacks a centred round photo, the trainer's name and a column of caption and
 * value rows inside a full-screen scroll view. makeRow puts each row 10 points below an anchor
 * view that must already be placed, so the order of the make calls matters: most rows anchor on
 * the value above them. Additional Comments anchors on the class size, as Rating does, so those
 * two rows share one place.
 */
#include "workouts/WorkoutDetails.h"

#include "ui/BackArrow.h"
#include "ui/ColorPalette.h"
#include "ui/DetailLabels.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/RoundPhoto.h"
#include "ui/TrevalyneAssets.h"
#include "ui/WholeText.h"

namespace trevalyne {

WorkoutDetails::WorkoutDetails() {
    // The rows are placed from the view's top, under the bar.
    automaticallyAdjustsScrollViewInsets = false;
    defineAction("goBack", [this](foundation::Object*) { goBack(); });
}

void WorkoutDetails::viewDidLoad() {
    // Screens under 375 points wide get smaller fonts and a 100-point photo. This runs before any
    // make call reads those sizes.
    if (screenWidth() < 375) {
        headerSize = 16;
        textSize = 14;
        imageSize = 100;
    }
    setTitle("Session Details");
    view()->setBackgroundColor(ui::Color::white());
    view()->addSubview(scrollView);
    ui::fillParent(*scrollView);
    makePhoto();
    trainerInfo();
    makeClassType();
    makeDate();
    makeLocation();
    makeClassSize();
    makeRating();
    makeComments();
    makeAdditionalComments();
    // The comments are the lowest rows, whichever of them the workout shows.
    scrollView->setContentEnd(*comments);
    scrollView->addContentEnd(*additionalComments);
    scrollView->setBottomReserve(20);
}

// The back arrow is installed on each appearance.
void WorkoutDetails::viewWillAppear(bool) { installBackArrow(*this); }

void WorkoutDetails::makePhoto() {
    // The photo sits 80 points below the top of the content. Insets are not adjusted, so this
    // clears the bar by hand.
    styleRoundPhoto(*photo, imageSize);
    scrollView->content()->addSubview(photo);
    ui::setSize(*photo, {imageSize, imageSize});
    ui::centerHorizontallyInParent(*photo);
    ui::alignToParent(*photo, ui::Edge::Top, 80);
}

void WorkoutDetails::trainerInfo() {
    name->setTranslatesAutoresizingMaskIntoConstraints(false);
    name->setFont(ui::Font::named("SourceSansPro-Regular", headerSize));
    name->setTextAlignment(ui::TextAlignment::Center);
    name->setTextColor(mediumGray());
    name->setNumberOfLines(1);
    scrollView->content()->addSubview(name);
    // The rows' side margins: a long name ends in its ellipsis clear of the
    // screen's edges.
    ui::setSize(*name, {screenWidth() - 40, 30});
    ui::placeBelow(*name, *photo, 10);
    ui::centerHorizontallyInParent(*name);
}

// Builds a row. The caption is single-line, 20 points from the left and 10 points below `anchor`.
// The value is a wrapping label set directly under the caption with the given width, so its height
// follows its text.
void WorkoutDetails::makeRow(ui::Label& caption, const std::string& text, double captionWidth, ui::View& anchor,
                             ui::Label& value, double valueWidth) {
    caption.setNumberOfLines(1);
    addCaptionLabel(*scrollView->content(), caption, text, headerSize);
    // The caption's height comes from lineHolding with 20.
    ui::setSize(caption, {captionWidth, lineHolding(caption, 20)});
    ui::alignToParent(caption, ui::Edge::Left, 20);
    ui::placeBelow(caption, anchor, 10);

    addWrappingLabel(*scrollView->content(), value, textSize);
    ui::setWidth(value, valueWidth);
    ui::alignToParent(value, ui::Edge::Left, 20);
    ui::placeBelow(value, caption, 0);
}

void WorkoutDetails::makeClassType() {
    makeRow(*classTypeLabel, "Class Type", screenWidth() / 4, *name, *classType, screenWidth() - 40);
}
void WorkoutDetails::makeDate() { makeRow(*dateLabel, "When", screenWidth() / 4, *classType, *date, screenWidth() - 40); }
void WorkoutDetails::makeLocation() {
    // The location value is narrower than the others: half the screen plus 20. On a 320-point
    // screen that is 180 points.
    makeRow(*locationLabel, "Where", screenWidth() / 4, *date, *location, screenWidth() / 2 + 20);
}
void WorkoutDetails::makeClassSize() {
    makeRow(*classSizeLabel, "Class Size", screenWidth() / 4, *location, *classSize, screenWidth() - 40);
}
void WorkoutDetails::makeRating() {
    makeRow(*ratingLabel, "Rating", screenWidth() / 4, *classSize, *rating, screenWidth() - 40);
}
void WorkoutDetails::makeComments() {
    makeRow(*commentsLabel, "Comments", screenWidth() / 4, *rating, *comments, screenWidth() - 40);
}
void WorkoutDetails::makeAdditionalComments() {
    // Anchored on classSize, not on the comments, so this row overlaps Rating and Comments. Its
    // caption gets half the screen width because its text is longer.
    makeRow(*additionalCommentsLabel, "Additional Comments", screenWidth() / 2, *classSize, *additionalComments,
            screenWidth() - 40);
}

void WorkoutDetails::goBack() {
    // Nothing happens when the screen is not inside a navigation controller.
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace trevalyne
