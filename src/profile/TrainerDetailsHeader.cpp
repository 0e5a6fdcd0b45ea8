/*
 * Builds the header's four parts in the constructor, photo first, so the name, hairline and stars
 * added after it draw over it. The photo spans the width, screenWidth / 2 + 40 points tall from
 * the top. The name and stars sit along the bottom edge, whose place follows the height that
 * intrinsicContentSize reports.
 */
#include "profile/TrainerDetailsHeader.h"

#include "ui/BottomLine.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

TrainerDetailsHeader::TrainerDetailsHeader(const ui::Rect& frame)
    : ui::View(frame),
      stars(std::make_shared<headerStars>(ui::Rect{})),
      photo(std::make_shared<ui::ImageView>()),
      line(std::make_shared<ui::View>()),
      name(std::make_shared<ui::Label>()),
      headerViewHeight(screenHeight() / 2 - 65),
      photoHeight(screenWidth() / 2 + 40) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    // Must come before trainerInfo, which reads headerSize for the name's font.
    if (screenWidth() < 375) headerSize = 16;
    makePhoto();
    trainerInfo();
    makeLine();
    makeStars();
}

ui::Size TrainerDetailsHeader::intrinsicContentSize() const {
    // The short-screen case comes last and wins. On 320 x 480 the height is 480 / 2 - 10 = 230,
    // not the narrow 195. On 375 x 667 it is 333.5 - 65 = 268.5.
    double height = screenHeight() / 2 - 65;
    if (screenWidth() < 375) height = screenHeight() / 2 - 45;
    if (screenHeight() < 568) height = screenHeight() / 2 - 10;
    // Records the reported height in headerViewHeight, which needs a const_cast because the method
    // is const.
    const_cast<TrainerDetailsHeader*>(this)->headerViewHeight = height;
    return {screenWidth(), height};
}

void TrainerDetailsHeader::makePhoto() {
    photo->setTranslatesAutoresizingMaskIntoConstraints(false);
    photo->setImage(ui::Image::named("trainerPhoto_large"));
    photo->setContentMode(ui::ContentMode::ScaleAspectFill);
    photo->setClipsToBounds(true);
    photo->setBackgroundColor(trevalyneGreen());
    addSubview(photo);
    ui::setSize(*photo, {screenWidth(), photoHeight});
    ui::centerHorizontallyInParent(*photo);
    ui::alignToParent(*photo, ui::Edge::Top);
}

void TrainerDetailsHeader::trainerInfo() {
    name->setTranslatesAutoresizingMaskIntoConstraints(false);
    name->setFont(ui::Font::named("SourceSansPro-Regular", headerSize));
    name->setTextColor(mediumGray());
    addSubview(name);
    ui::setSize(*name, {screenWidth() / 2, 30});
    ui::alignToParent(*name, ui::Edge::Left, 20);
    // The name is 30 points tall and rests on the header's bottom edge, half the screen wide.
    ui::alignToParent(*name, ui::Edge::Bottom, 0);
}

void TrainerDetailsHeader::makeLine() {
    line->setBackgroundColor(lightGrayLine());
    // A 0.5-point hairline along the bottom, the full screen width.
    addBottomLine(*this, line, {screenWidth(), 0.5});
}

void TrainerDetailsHeader::makeStars() {
    stars->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(stars);
    // No size: the row's right and bottom edges meet at one point, from
    // which its stars run rightwards.
    ui::setSize(*stars, {0, 0});
    // The row's right edge sits 128 points in from the header's right and 18 points above its
    // bottom. Its stars then run rightwards into that margin.
    ui::alignToParent(*stars, ui::Edge::Right, 128);
    ui::alignToParent(*stars, ui::Edge::Bottom, 18);
}

}  // namespace trevalyne
