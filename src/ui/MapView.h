#pragma once
// A screen-sized map with a full-width "Set Location" button along the
// bottom. Hosts decide what the map shows and what the button does.
#include <memory>

#include "maps/MapKitView.h"
#include "ui/GestureRecognizer.h"
#include "ui/NextButton.h"
#include "ui/View.h"

namespace trevalyne {

class MapView : public ui::View {
public:
    explicit MapView(const ui::Rect& frame = {});

    // Always screenWidth x screenHeight, centred on this view.
    maps::MapKitViewPtr map;
    std::shared_ptr<NextButton> setLocationButton;
    // Never set here; hosts attach their own recognisers to `map`.
    ui::GestureRecognizerPtr longPress;

    std::string className() const override { return "MapView"; }
};

}  // namespace trevalyne
