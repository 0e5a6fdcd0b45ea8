#pragma once
// Stand-in until the workout-location subsystem lands: the place picker, a
// navigation controller around a map screen whose "Set Location" button the
// presenter wires. This stand-in writes no place.
#include <memory>
#include <string>

#include "ui/MapView.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

namespace trevalyne {

enum class PlaceType { All, Geocode, Address, Establishment, Regions, Cities };

class PlacesAutocompleteContainer : public ui::ViewController {
public:
    PlacesAutocompleteContainer(std::string apiKey, PlaceType placeType);

    std::shared_ptr<MapView> mapView;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void close();

private:
    std::string apiKey_;
    PlaceType placeType_;
};

class PlacesAutocomplete : public ui::NavigationController {
public:
    PlacesAutocomplete(const std::string& apiKey, PlaceType placeType);

    std::shared_ptr<PlacesAutocompleteContainer> gpaViewController;
};

}  // namespace trevalyne
