#include "location/PlacesAutocomplete.h"

#include "ui/BarButtonItem.h"
#include "ui/Layout.h"

namespace trevalyne {

PlacesAutocompleteContainer::PlacesAutocompleteContainer(std::string apiKey, PlaceType placeType)
    : mapView(std::make_shared<MapView>()), apiKey_(std::move(apiKey)), placeType_(placeType) {
    defineAction("close", [this](foundation::Object*) { close(); });
}

void PlacesAutocompleteContainer::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(ui::Color::white());
    mapView->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(mapView);
    ui::fillParent(*mapView);
}

void PlacesAutocompleteContainer::viewWillAppear(bool) {
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Stop, this, "close"));
}

void PlacesAutocompleteContainer::close() { dismissViewControllerAnimated(true); }

PlacesAutocomplete::PlacesAutocomplete(const std::string& apiKey, PlaceType placeType)
    : ui::NavigationController(std::make_shared<PlacesAutocompleteContainer>(apiKey, placeType)) {
    gpaViewController = std::static_pointer_cast<PlacesAutocompleteContainer>(viewControllers().front());
}

}  // namespace trevalyne
