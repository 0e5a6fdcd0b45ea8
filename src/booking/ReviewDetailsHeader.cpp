#include "booking/ReviewDetailsHeader.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

ReviewDetailsHeader::ReviewDetailsHeader(const ui::Rect& frame) : ui::View(frame) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    const double side = intrinsicContentSize().height - 50;

    photo->setTranslatesAutoresizingMaskIntoConstraints(false);
    photo->setContentMode(ui::ContentMode::ScaleAspectFill);
    photo->setClipsToBounds(true);
    photo->setBackgroundColor(trevalyneGreen());
    photo->layer().cornerRadius = side / 2;
    photo->layer().borderWidth = 1;
    photo->layer().borderColor = lightGrayLine();
    addSubview(photo);
    ui::setSize(*photo, {side, side});
    ui::centerHorizontallyInParent(*photo);
    ui::alignToParent(*photo, ui::Edge::Top, 10);

    name->setTranslatesAutoresizingMaskIntoConstraints(false);
    name->setFont(ui::Font::named("SourceSansPro-Regular", 18));
    name->setTextColor(mediumGray());
    name->setTextAlignment(ui::TextAlignment::Center);
    addSubview(name);
    ui::setSize(*name, {screenWidth(), 30});
    ui::centerHorizontallyInParent(*name);
    ui::placeBelow(*name, *photo, 5);

    line->setTranslatesAutoresizingMaskIntoConstraints(false);
    line->setBackgroundColor(lightGrayLine());
    addSubview(line);
    ui::setSize(*line, {screenWidth(), 0.5});
    ui::centerHorizontallyInParent(*line);
    ui::alignToParent(*line, ui::Edge::Bottom, 0);
}

ui::Size ReviewDetailsHeader::intrinsicContentSize() const {
    double height = screenWidth() / 2 + 10;
    if (screenHeight() < 568)
        height = screenWidth() / 2 - 40;
    else if (screenWidth() < 375)
        height = screenWidth() / 2;
    return {screenWidth(), height};
}

}  // namespace trevalyne
