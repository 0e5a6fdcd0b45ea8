/*
 * Shows a full-screen map that follows the device. viewDidLoad asks for when-in-use location
 * access, centres a 0.01-degree region on the user location, logs it and starts a "Coffee" search
 * whose items come back to showResults as pins. performSearch repeats the search over the map's
 * visible region and also keeps the items in matchingItems. The delegate recentres on each
 * location update, and the bottom button pushes a new TrainerFilter.
 */
#include "location/MapView2.h"

#include <cstdio>

#include "foundation/RunLoop.h"
#include "search/TrainerFilter.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

MapView2::MapView2() {
    // The button reaches setLocation through this named action. It is registered here so it exists
    // before viewDidLoad adds the target.
    defineAction("setLocation", [this](foundation::Object*) { setLocation(); });
}

void MapView2::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    locationManager = std::make_shared<maps::LocationManager>();
    locationManager->requestWhenInUseAuthorization();

    mapView = std::make_shared<maps::MapKitView>(screenSize());
    mapView->setShowsUserLocation(true);
    mapView->setDelegate(this);
    view()->addSubview(mapView);

    const maps::Coordinate here = mapView->userLocation().coordinate;
    // The region spans 0.01 degrees each way around the user coordinate read at this moment; it is
    // kept in region and shown with animation.
    region = maps::CoordinateRegion{here, {0.01, 0.01}};
    mapView->setRegion(*region, true);
    char line[64];
    // Six decimals per coordinate; snprintf with sizeof line cuts the text at 63 characters.
    std::snprintf(line, sizeof line, "%.6f, %.6f", here.latitude, here.longitude);
    foundation::print(line);
    findParks();

    view()->addSubview(setLocationButton);
    setLocationButton->setTitle("Set Location", ui::ControlState::Normal);
    setLocationButton->addTarget(this, "setLocation", ui::ControlEvents::TouchUpInside);
    ui::setSize(*setLocationButton, {screenWidth(), 60});
    ui::centerHorizontallyInParent(*setLocationButton);
    ui::alignToParent(*setLocationButton, ui::Edge::Bottom);
}

void MapView2::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false);
}

void MapView2::setLocation() {
    if (auto* navigation = navigationController()) navigation->pushViewController(std::make_shared<TrainerFilter>(), true);
}

void MapView2::findParks() {
    // Searches a 1-degree span around the user, much wider than the 0.01-degree view. It passes
    // collect as false, so no items are kept.
    maps::LocalSearchRequest request{"Coffee", {mapView->userLocation().coordinate, {1.0, 1.0}}};
    // The completion holds only a weak reference; if the screen is gone by then, the results are
    // dropped.
    foundation::Weak<MapView2> self(this);
    maps::LocalSearch(request).start([self](const auto& response, const auto& error) {
        if (MapView2* screen = self.get()) screen->showResults(response, error, false);
    });
}

void MapView2::performSearch() {
    // region is reset to the user's 0.01 span, but the request itself uses the map's current
    // region. matchingItems is emptied so it holds only this search's items.
    region = maps::CoordinateRegion{mapView->userLocation().coordinate, {0.01, 0.01}};
    matchingItems.clear();
    maps::LocalSearchRequest request{"Coffee", mapView->region()};
    foundation::Weak<MapView2> self(this);
    maps::LocalSearch(request).start([self](const auto& response, const auto& error) {
        if (MapView2* screen = self.get()) screen->showResults(response, error, true);
    });
}

void MapView2::showResults(const std::optional<maps::LocalSearchResponse>& response,
                           const std::optional<maps::GeocodeError>& error, bool collect) {
    if (error) {
        foundation::print("Error occured in search: " + error->description);
        return;
    }
    // An error is checked first and ends early. A missing or empty item list ends with only a log
    // line.
    if (!response || response->mapItems.empty()) {
        foundation::print("No matches found");
        return;
    }
    foundation::print("Matches found");
    for (const auto& item : response->mapItems) {
        foundation::print("Name = " + item->name.value_or("nil"));
        foundation::print("Phone = " + item->phoneNumber.value_or("nil"));
        if (collect) {
            matchingItems.push_back(item);
            foundation::print("Matching items = " + std::to_string(matchingItems.size()));
        }
        auto pin = std::make_shared<maps::PointAnnotation>();
        // An item with no placemark location still gets a pin, with the coordinate it was built
        // with, and the item's name as its title.
        if (item->placemark && item->placemark->location) pin->coordinate = item->placemark->location->coordinate;
        pin->title = item->name;
        mapView->addAnnotation(pin);
    }
}

void MapView2::mapViewDidUpdateUserLocation(maps::MapKitView& map, maps::UserLocation& userLocation) {
    // Only an update that carries a location moves the map centre.
    if (userLocation.location) map.setCenterCoordinate(*userLocation.location);
}

}  // namespace trevalyne
