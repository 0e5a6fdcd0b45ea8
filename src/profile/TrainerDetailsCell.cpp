/*
 * Builds the two labels of a profile text row once, in the constructor. The caption is 30 points
 * tall, 10 points from the top and 20 from the left. Below it, a word-wrapped text with no line
 * limit spans the screen width less 40.
 */
#include "profile/TrainerDetailsCell.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

TrainerDetailsCell::TrainerDetailsCell(const ui::Rect& frame)
    : ui::CollectionViewCell(frame), title(std::make_shared<ui::Label>()), info(std::make_shared<ui::Label>()) {
    // These sizes must be set before makeInfo reads them. Under 375 points wide, the caption uses
    // 15 and the text 14, instead of 18 and 17.
    if (screenWidth() < 375) {
        headerSize = 15;
        textSize = 14;
    }
    makeInfo();
}

void TrainerDetailsCell::makeInfo() {
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    title->setFont(ui::Font::named("SourceSansPro-Regular", headerSize));
    title->setTextColor(mediumGray());
    addSubview(title);
    ui::setSize(*title, {screenWidth() / 2, 30});
    ui::alignToParent(*title, ui::Edge::Top, 10);
    ui::alignToParent(*title, ui::Edge::Left, 20);

    info->setTranslatesAutoresizingMaskIntoConstraints(false);
    info->setFont(ui::Font::named("SourceSansPro-Light", textSize));
    info->setTextColor(mediumGray());
    info->setNumberOfLines(0);
    info->setLineBreakMode(ui::LineBreakMode::WordWrap);
    info->sizeToFit();
    addSubview(info);
    ui::setWidth(*info, screenWidth() - 40);
    ui::alignToParent(*info, ui::Edge::Left, 20);
    ui::placeBelow(*info, *title, 0);
}

}  // namespace trevalyne
