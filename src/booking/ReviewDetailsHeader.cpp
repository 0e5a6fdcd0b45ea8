/*
 * Builds the trainer header from screen size alone. The constructor first picks smaller type,
 * photo and margins for narrow screens (under 375) or short screens (under 568). It then lays out
 * the photo, the name with the two status labels, and the bottom divider. intrinsicContentSize
 * works out the height again from the same two tests and writes it back into headerViewHeight.
 */
#include "booking/ReviewDetailsHeader.h"

#include "ui/BottomLine.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/RoundPhoto.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

ReviewDetailsHeader::ReviewDetailsHeader(const ui::Rect& frame)
    : ui::View(frame),
      photo(std::make_shared<ui::ImageView>()),
      line(std::make_shared<ui::View>()),
      name(std::make_shared<ui::Label>()),
      certified(std::make_shared<ui::Label>()),
      approved(std::make_shared<ui::Label>()),
      headerViewHeight(screenWidth() / 2 + 10) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    // The short test runs second, so a screen that is both narrow and short ends with the short
    // sizes, e.g. imageSize 85 rather than 100.
    if (screenWidth() < 375) {
        headerSize = 16;
        textSize = 12;
        rightMargin = 0;
        imageSize = 100;
    }
    if (screenHeight() < 568) {
        headerSize = 15;
        textSize = 11;
        imageSize = 85;
        photoMargin = 15;
    }
    // Every size must be final before these run, because each make step reads the sizes it needs.
    makePhoto();
    trainerInfo();
    makeLine();
}

ui::Size ReviewDetailsHeader::intrinsicContentSize() const {
    double height = headerViewHeight;
    // The later test wins: a 320 by 480 screen gives 320 / 2 - 40 = 120.
    if (screenWidth() < 375) height = screenWidth() / 2;
    if (screenHeight() < 568) height = screenWidth() / 2 - 40;
    headerViewHeight = height;
    return {screenWidth(), height};
}

void ReviewDetailsHeader::makePhoto() {
    // The photo is an imageSize square, centred, photoMargin below the top.
    styleRoundPhoto(*photo, imageSize);
    photo->setFrame({0, 0, imageSize, imageSize});
    addSubview(photo);
    ui::setSize(*photo, {imageSize, imageSize});
    ui::centerHorizontallyInParent(*photo);
    ui::alignToParent(*photo, ui::Edge::Top, photoMargin);
}

void ReviewDetailsHeader::trainerInfo() {
    name->setTranslatesAutoresizingMaskIntoConstraints(false);
    name->setFont(ui::Font::named("SourceSansPro-Regular", headerSize));
    name->setTextColor(mediumGray());
    addSubview(name);
    ui::setSize(*name, {screenWidth() / 2, 30});
    ui::alignToParent(*name, ui::Edge::Bottom, 0);
    ui::alignToParent(*name, ui::Edge::Left, 20);

    // The two status labels share font, colour, a 140 by 16 size and the right edge; approved sits
    // 5 above the bottom and certified sits directly on top of it.
    for (const auto& small : {approved, certified}) {
        small->setTranslatesAutoresizingMaskIntoConstraints(false);
        small->setFont(ui::Font::named("SourceSansPro-Light", textSize));
        small->setTextColor(mediumGray());
        addSubview(small);
        ui::setSize(*small, {140, 16});
        ui::alignToParent(*small, ui::Edge::Right, rightMargin);
    }
    ui::alignToParent(*approved, ui::Edge::Bottom, 5);
    ui::placeAbove(*certified, *approved, 0);
}

void ReviewDetailsHeader::makeLine() {
    line->setBackgroundColor(lightGrayLine());
    addBottomLine(*this, line, {screenWidth(), 0.5});
}

}  // namespace trevalyne
