#include "booking/ReviewDetailsHeader.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

ReviewDetailsHeader::ReviewDetailsHeader(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::white());
    for (const ui::ViewPtr& v : {ui::ViewPtr(photo), ui::ViewPtr(name), divider}) {
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(v);
    }
    photo->setImage(ui::Image::named("trevalyne_trainerPhoto"));
    photo->setContentMode(ui::ContentMode::ScaleAspectFill);
    photo->setClipsToBounds(true);
    photo->layer().cornerRadius = 40;
    ui::setSize(*photo, {80, 80});
    ui::centerHorizontallyInParent(*photo);
    ui::alignToParent(*photo, ui::Edge::Top, 20);

    if (auto font = ui::Font::named("SourceSansPro-Regular", 20)) name->setFont(font);
    name->setTextColor(mediumGray());
    name->setTextAlignment(ui::TextAlignment::Center);
    ui::setSize(*name, {screenWidth(), 30});
    ui::centerHorizontallyInParent(*name);
    ui::placeBelow(*name, *photo, 8);

    divider->setBackgroundColor(lightGrayLine());
    ui::setSize(*divider, {screenWidth(), 1});
    ui::centerHorizontallyInParent(*divider);
    ui::placeBelow(*divider, *name, 10);
}

}  // namespace trevalyne
