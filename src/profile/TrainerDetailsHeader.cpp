#include "profile/TrainerDetailsHeader.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

TrainerDetailsHeader::TrainerDetailsHeader(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::white());
    for (const ui::ViewPtr& v : {ui::ViewPtr(photo), ui::ViewPtr(name), ui::ViewPtr(stars)}) {
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(v);
    }
    photo->setContentMode(ui::ContentMode::ScaleAspectFill);
    photo->setClipsToBounds(true);
    photo->setBackgroundColor(trevalyneGreen());
    photo->layer().cornerRadius = 50;
    ui::setSize(*photo, {100, 100});
    ui::centerHorizontallyInParent(*photo);
    ui::alignToParent(*photo, ui::Edge::Top, 20);
    if (auto font = ui::Font::named("SourceSansPro-Regular", 22)) name->setFont(font);
    name->setTextColor(mediumGray());
    name->setTextAlignment(ui::TextAlignment::Center);
    ui::setSize(*name, {screenWidth(), 30});
    ui::centerHorizontallyInParent(*name);
    ui::placeBelow(*name, *photo, 8);
    ui::centerHorizontallyInParent(*stars);
    ui::placeBelow(*stars, *name, 6);
}

}  // namespace trevalyne
