/*
 * Lays out one review cell: a single-line name label, the stars to its right, the wrapping comment
 * under the name, and a one-point divider along the bottom. The constructor picks the sizes from
 * the screen width first, then builds the name and comment before the stars, because the stars are
 * placed against the name label.
 */
#include "profile/TrainerReviewsCell.h"

#include <algorithm>

#include "ui/BottomLine.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

namespace {

// The reviewer's name: as wide as the name, up to half the screen (as a
// trainer's name is), where a longer name is cut with an ellipsis so that
// the stars after it stay on screen.
class ReviewerNameLabel : public ui::Label {
public:
    ui::Size intrinsicContentSize() const override {
        ui::Size size = ui::Label::intrinsicContentSize();
        // On a 320-wide screen a name is at most 160 wide; a shorter name keeps its own width, so
        // the stars sit right after it.
        size.width = std::min(size.width, screenWidth() / 2);
        return size;
    }
};

}  // namespace

TrainerReviewsCell::TrainerReviewsCell(const ui::Rect& frame)
    : ui::CollectionViewCell(frame),
      stars(std::make_shared<Stars>(ui::Rect{})),
      line(std::make_shared<ui::View>()),
      title(std::make_shared<ReviewerNameLabel>()),
      info(std::make_shared<ui::Label>()) {
    // Screens under 375 wide get 15- and 14-point text and 8-point stars in place of 18, 17 and
    // 10.
    if (screenWidth() < 375) {
        headerSize = 15;
        textSize = 14;
        starSize = 8;
    }
    makeInfo();
    makeCellDivider();
    makeStars();
}

void TrainerReviewsCell::makeInfo() {
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    title->setFont(ui::Font::named("SourceSansPro-Regular", headerSize));
    title->setTextColor(mediumGray());
    title->setNumberOfLines(1);
    addSubview(title);
    ui::setHeight(*title, 30);
    ui::alignToParent(*title, ui::Edge::Top, 10);
    ui::alignToParent(*title, ui::Edge::Left, 20);

    info->setTranslatesAutoresizingMaskIntoConstraints(false);
    info->setFont(ui::Font::named("SourceSansPro-Light", textSize));
    info->setTextColor(mediumGray());
    info->setNumberOfLines(0);
    info->setLineBreakMode(ui::LineBreakMode::WordWrap);
    addSubview(info);
    ui::setWidth(*info, screenWidth() - 40);
    ui::alignToParent(*info, ui::Edge::Left, 20);
    ui::placeBelow(*info, *title, 0);
}

void TrainerReviewsCell::makeCellDivider() {
    line->setBackgroundColor(lightGrayLine());
    addBottomLine(*this, line, {screenWidth(), 1});
}

void TrainerReviewsCell::makeStars() {
    stars->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(stars);
    // Five stars plus 8 points of spacing: 58 by 10 by default, 48 by 8 on narrow screens.
    ui::setSize(*stars, {5 * starSize + 8, starSize});
    ui::placeRightOf(*stars, *title, 5);
    // Centered vertically on the name's line with an offset of -1.
    ui::centerVerticallyOn(*stars, *title, -1);
}

}  // namespace trevalyne
