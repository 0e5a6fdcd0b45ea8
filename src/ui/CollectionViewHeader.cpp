/*
 * A list header built in its constructor. On a screen narrower than 375 points it shrinks the
 * photo and font first. It then adds the divider, arrow, photo and label in order; the photo comes
 * before the label because the label is constrained to its right. The photo is a round placeholder
 * with a grey border, and the label shows a fixed title in green.
 */
#include "ui/CollectionViewHeader.h"

#include "ui/BottomLine.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/RightArrow.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

CollectionViewHeader::CollectionViewHeader(const ui::Rect& frame)
    : ui::CollectionReusableView(frame),
      line(std::make_shared<ui::View>()),
      arrow(std::make_shared<ui::ImageView>()),
      photo(std::make_shared<ui::ImageView>()),
      label(std::make_shared<ui::Label>()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::white());
    // Set before the make calls, which read these sizes.
    if (screenWidth() < 375) {
        imageSize = 75;
        fontSizeName = 16;
    }
    makeCellDivider();
    makeArrow();
    makePhoto();
    makeLabel();
}

void CollectionViewHeader::makeCellDivider() {
    line->setBackgroundColor(lightGrayLine());
    addBottomLine(*this, line, {screenWidth(), 1});
}

void CollectionViewHeader::makeArrow() {
    // The grey arrow asset is drawn as a template image, so the green tint below colours it. If
    // the image does not load, the view stays empty.
    if (auto image = ui::Image::named("right_arrow_gray"))
        arrow->setImage(image->withRenderingMode(ui::ImageRenderingMode::AlwaysTemplate));
    arrow->setTintColor(trevalyneGreen());
    addRightArrow(*this, arrow);
}

void CollectionViewHeader::makePhoto() {
    photo->setTranslatesAutoresizingMaskIntoConstraints(false);
    photo->setImage(ui::Image::named("trevalyne_trainerPhoto"));
    photo->setContentMode(ui::ContentMode::ScaleAspectFit);
    photo->setBackgroundColor(ui::Color::white());
    const ui::Rect f = photo->frame();
    // The corner radius is half the side, which makes the square photo round: 86 gives a radius of
    // 43.
    photo->setFrame({f.x(), f.y(), imageSize, imageSize});
    photo->layer().cornerRadius = imageSize / 2;
    photo->layer().borderWidth = 1;
    photo->layer().borderColor = lightGrayLine();
    addSubview(photo);
    ui::setSize(*photo, {imageSize, imageSize});
    ui::centerVerticallyInParent(*photo);
    ui::alignToParent(*photo, ui::Edge::Left, 20);
}

void CollectionViewHeader::makeLabel() {
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setText("Trevalyne's Choice");
    label->setFont(ui::Font::named("SourceSansPro-Regular", fontSizeName));
    label->setTextColor(trevalyneGreen());
    addSubview(label);
    // Half the screen wide, 30 high, vertically centred and 18 points right of the photo.
    ui::setSize(*label, {screenWidth() / 2, 30});
    ui::centerVerticallyInParent(*label);
    ui::placeRightOf(*label, *photo, 18);
}

}  // namespace trevalyne
