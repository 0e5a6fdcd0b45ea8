#pragma once
// A map centred on the device with a local search for "Coffee" around it
// and a "Set Location" button that opens a new trainer search. No screen
// opens it.
#include <memory>
#include <optional>
#include <vector>

#include "maps/LocalSearch.h"
#include "maps/Location.h"
#include "maps/MapKitView.h"
#include "ui/NextButton.h"
#include "ui/ViewController.h"

namespace trevalyne {

class MapView2 : public ui::ViewController, public maps::MapViewDelegate {
public:
    MapView2();

    maps::MapKitViewPtr mapView;
    maps::LocationManagerPtr locationManager;
    std::optional<maps::CoordinateRegion> region;
    std::vector<maps::MapItemPtr> matchingItems;
    std::shared_ptr<NextButton> setLocationButton = std::make_shared<NextButton>();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setLocation();
    void findParks();
    void performSearch();
    void mapViewDidUpdateUserLocation(maps::MapKitView& map, maps::UserLocation& userLocation) override;

private:
    void showResults(const std::optional<maps::LocalSearchResponse>& response,
                     const std::optional<maps::GeocodeError>& error, bool collect);
};

}  // namespace trevalyne
