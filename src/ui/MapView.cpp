/*
 * Builds the map screen: the map is given the whole screen's size and centred. The button is added
 * after it, stacking it above the map along the bottom edge.
 */
#include "ui/MapView.h"

#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

MapView::MapView(const ui::Rect& frame) : ui::View(frame), setLocationButton(std::make_shared<NextButton>()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);

    map = std::make_shared<maps::MapKitView>();
    map->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(map);
    ui::setSize(*map, {screenWidth(), screenHeight()});
    ui::centerInParent(*map);

    // Added after the map so it sits on top of it.
    addSubview(setLocationButton);
    setLocationButton->setTitle("Set Location", ui::ControlState::Normal);
    ui::setSize(*setLocationButton, {screenWidth(), 60});
    ui::centerHorizontallyInParent(*setLocationButton);
    ui::alignToParent(*setLocationButton, ui::Edge::Bottom);
}

}  // namespace trevalyne
