/*
 * Builds a white header holding a 16-point green caption that sits 5 points above its bottom, 20
 * from the left and half the screen wide, plus a one-point light gray rule along the bottom; the
 * profile sets its text and size.
 */
#include "profile/TrainerReviewsHeader.h"

#include "ui/BottomLine.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

TrainerReviewsHeader::TrainerReviewsHeader(const ui::Rect& frame)
    : ui::CollectionReusableView(frame),
      bottomLine(std::make_shared<ui::View>()),
      label(std::make_shared<ui::Label>()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::white());
    makeLabel();
    makeCellDivider();
}

void TrainerReviewsHeader::makeLabel() {
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setFont(ui::Font::named("SourceSansPro-Regular", 16));
    label->setTextColor(trevalyneGreen());
    addSubview(label);
    ui::setSize(*label, {screenWidth() / 2, 30});
    ui::alignToParent(*label, ui::Edge::Left, 20);
    ui::alignToParent(*label, ui::Edge::Bottom, 5);
}

void TrainerReviewsHeader::makeCellDivider() {
    bottomLine->setBackgroundColor(lightGrayLine());
    // The rule spans the full screen width.
    addBottomLine(*this, bottomLine, {screenWidth(), 1});
}

}  // namespace trevalyne
