#pragma once
// The place picker: a modal navigation controller whose only screen is a
// map with a search bar for address suggestions, a partner-gym button, a
// Stop item and the map's "Set Location" button. The ways of choosing (a
// suggestion, a long press, the device's position, a partner gym) write
// search()->location and zipCode; the opener adds its own "setLocation"
// action to the "Set Location" button and dismisses the picker there.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "location/PartnerGymTableView.h"
#include "location/Place.h"
#include "maps/Geocoder.h"
#include "maps/Location.h"
#include "maps/MapKitView.h"
#include "ui/BarButtonItem.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/RoundedRectangleButton.h"
#include "ui/MapView.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

namespace foundation {
class Notification;
}

namespace trevalyne {

class PlacesAutocompleteContainer : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public ui::SearchBarDelegate,
                                    public maps::MapViewDelegate,
                                    public maps::LocationManagerDelegate {
public:
    PlacesAutocompleteContainer(std::optional<std::string> apiKey, PlaceType placeType = PlaceType::All);
    ~PlacesAutocompleteContainer() override;

    std::shared_ptr<ui::TableView> tableView = std::make_shared<ui::TableView>(ui::TableViewStyle::Plain);
    std::shared_ptr<ui::SearchBar> searchBar2;
    std::shared_ptr<MapView> mapView = std::make_shared<MapView>();
    maps::LocationManagerPtr locationManager;
    std::optional<maps::CoordinateRegion> region;
    maps::LocationPtr location;
    std::optional<std::string> address;
    std::optional<std::string> searchLocation;
    foundation::Weak<PlacesAutocompleteDelegate> delegate;
    std::optional<std::string> apiKey;
    std::vector<PlacePtr> places;
    PlaceType placeType = PlaceType::All;
    std::shared_ptr<RoundedRectangleButton> gymButton = std::make_shared<RoundedRectangleButton>();
    std::shared_ptr<PartnerGymTableView> gymTable = std::make_shared<PartnerGymTableView>();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void showMapView();
    void dismiss();
    void chooseGym();
    void test(const std::string& ignored);
    void test2();
    void didLongPressMap(ui::GestureRecognizer& recognizer);
    void stopLocating();
    void keyboardWasShown(const foundation::Notification& notification);
    void keyboardWillBeHidden(const foundation::Notification& notification);
    void placeSelected(const PlacePtr& place);
    void getPlaces(const std::string& text);

    // Stop: puts back the workout place the picker found at opening, then
    // closes the picker for good.
    void restoreOpeningChoice();
    // The picker is gone: no later reply or geocoding writes anything and
    // the location updates stop.
    void closePicker();
    bool isClosed() const { return closed_; }
    // A choice of the client whose place has not landed yet: "Set Location"
    // is refused meanwhile, so the opener never shows the previous place as
    // if it were the one just chosen.
    bool choicePending() const { return pendingChoice_ != 0; }

    // The formatted address on one line: line feeds become blanks and a
    // whole line "United States" is dropped (its blank stays).
    static std::string displayAddress(const std::string& formatted);

    // Table.
    int tableViewNumberOfRowsInSection(ui::TableView*, int) override { return static_cast<int>(places.size()); }
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) override;
    ui::ViewPtr tableViewViewForFooterInSection(ui::TableView*, int) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView*, int) override { return 40; }
    // Search bar.
    void searchBarTextDidChange(ui::SearchBar*, const std::string& searchText) override;
    // Map and location.
    maps::AnnotationViewPtr mapViewViewForAnnotation(maps::MapKitView&, const maps::AnnotationPtr& annotation) override;
    void mapViewDidUpdateUserLocation(maps::MapKitView& map, maps::UserLocation& userLocation) override;
    void locationManagerDidUpdateLocations(maps::LocationManager& manager,
                                           const std::vector<maps::LocationPtr>& locations) override;

private:
    enum class ZipSource { AddressDictionary, PostalCode };
    // A new choice by the client: earlier geocodings stop counting and the
    // device's own position no longer writes.
    int beginChoice();
    bool stillCurrent(int token) const { return !closed_ && token == choiceToken_; }
    void applyPlacemark(const maps::Placemark& p, ZipSource zip);
    // The details of a suggestion: `done` with them, or without on any failure.
    void requestDetails(const Place& place, std::function<void(const std::optional<PlaceDetails>&)> done);
    void choiceLanded(int token);
    void replacePins(const maps::AnnotationPtr& pin);

    int autocompleteToken_ = 0;
    int choiceToken_ = 0;
    int pendingChoice_ = 0;
    bool clientChose_ = false;
    bool closed_ = false;
    int placedGymChoices_ = 0;
    std::string openingLocation_;
    std::string openingZipCode_;
};

class PlacesAutocomplete : public ui::NavigationController {
public:
    PlacesAutocomplete(std::optional<std::string> apiKey, PlaceType placeType = PlaceType::All);

    std::shared_ptr<PlacesAutocompleteContainer> gpaViewController;
    std::shared_ptr<ui::BarButtonItem> closeButton;

    ui::NavigationItem& navigationItem() override { return gpaViewController->navigationItem(); }
    PlacesAutocompleteDelegate* placeDelegate() const { return gpaViewController->delegate.get(); }
    void setPlaceDelegate(PlacesAutocompleteDelegate* d) { gpaViewController->delegate = d; }

    // Stop: dismisses the picker; the workout place is as it was at opening.
    void close();
    // Empties the search text and the suggestions.
    void reset();
};

}  // namespace trevalyne
