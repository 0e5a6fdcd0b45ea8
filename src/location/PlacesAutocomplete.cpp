/*
 * Implements the place picker's screen and the navigation controller that wraps it: a map, a
 * search bar whose text goes to the places autocomplete endpoint, a table of suggestions, and a
 * button that opens the partner-gym list. Each way of choosing (a suggestion's details, a long
 * press, the device's position, or a gym address from the list) ends in a geocoding that writes
 * search()->location and zipCode. Integer tokens order the asynchronous replies:
 * autocompleteToken_ drops suggestions for outdated text, choiceToken_ drops geocodings overtaken
 * by a newer choice, and pendingChoice_ keeps the map's set-location button disabled until the
 * newest client choice lands. Once closePicker has run, no later reply writes anything.
 */
#include "location/PlacesAutocomplete.h"

#include <cstdio>
#include <sstream>

#include "backend/AppState.h"
#include "backend/Search.h"
#include "contacts/AddressFormatting.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "net/URLSession.h"
#include "ui/ColorPalette.h"
#include "ui/CloseItem.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Keyboard.h"
#include "ui/Layout.h"
#include "ui/NavigationBar.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

namespace {

// Fixed six decimals for the console lines, e.g. 40.5 becomes "40.500000"; 32 bytes hold any
// latitude or longitude in this format.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// A fresh point annotation with no title; test2 adds a title to it, the other callers leave it
// untitled.
std::shared_ptr<maps::PointAnnotation> pinAt(maps::Coordinate c) {
    auto pin = std::make_shared<maps::PointAnnotation>();
    pin->coordinate = c;
    return pin;
}

}  // namespace

// --- the container ---

PlacesAutocompleteContainer::PlacesAutocompleteContainer(std::optional<std::string> key, PlaceType type)
    : searchBar2(std::make_shared<ui::SearchBar>(ui::Rect{0, 0, screenWidth() - 60, 20})),
      apiKey(std::move(key)),
      placeType(type),
      openingLocation_(search()->location),
      openingZipCode_(search()->zipCode) {
    // Actions are looked up by these names from targets, gestures and notifications; a sender of
    // the wrong type is ignored rather than passed on.
    defineAction("chooseGym", [this](foundation::Object*) { chooseGym(); });
    defineAction("didLongPressMap:", [this](foundation::Object* sender) {
        if (auto* recognizer = dynamic_cast<ui::GestureRecognizer*>(sender)) didLongPressMap(*recognizer);
    });
    defineAction("keyboardWasShown:", [this](foundation::Object* sender) {
        if (auto* n = dynamic_cast<foundation::Notification*>(sender)) keyboardWasShown(*n);
    });
    defineAction("keyboardWillBeHidden:", [this](foundation::Object* sender) {
        if (auto* n = dynamic_cast<foundation::Notification*>(sender)) keyboardWillBeHidden(*n);
    });
}

// viewDidLoad registered this object with the default center, so it is removed here and no
// notification reaches a destroyed container.
PlacesAutocompleteContainer::~PlacesAutocompleteContainer() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void PlacesAutocompleteContainer::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    searchBar2->setDelegate(this);
    view()->setBackgroundColor(ui::Color::white());
    // Clearing the shared gym choice means test2, which runs on every appearance, has no gym to
    // place until one is picked in this picker.
    gymAddress().reset();
    gymName().reset();
    showMapView();
    ui::centerInParent(*mapView);
    // showMapView has just set region to about 0.01 degrees around the map's user location.
    if (region) mapView->map->setRegion(*region, true);
    // The map must lie under the gym button and the table, which are added after it.
    view()->sendSubviewToBack(mapView.get());

    view()->addSubview(gymButton);
    gymButton->setTitle("Choose a Partner Gym", ui::ControlState::Normal);
    gymButton->setBackgroundColor(trevalyneBlue());
    // Targets the "chooseGym" action defined in the constructor.
    gymButton->addTarget(this, "chooseGym", ui::ControlEvents::TouchUpInside);
    ui::setSize(*gymButton, {screenWidth() - 30, 50});
    ui::centerHorizontallyInParent(*gymButton);
    ui::alignToParent(*gymButton, ui::Edge::Top, 75);

    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, "keyboardWasShown:", ui::KeyboardDidShowNotification);
    center.addObserver(this, "keyboardWillBeHidden:", ui::KeyboardWillHideNotification);

    // The suggestions lie over the map, under the bar and above "Set Location";
    // hidden until the first reply so that the map can be used.
    tableView->registerClass<ui::TableViewCell>("Cell");
    // Mostly transparent white, so the map shows through the suggestions.
    tableView->setBackgroundColor(ui::Color::white(1, 0.1));
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    // Hidden until getPlaces receives its first good reply; emptying the text hides it again.
    tableView->setHidden(true);
    tableView->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(tableView);
    ui::alignToParent(*tableView, ui::Edge::Top, ui::NavigationBar::StatusBarHeight + ui::NavigationBar::Height);
    ui::setSize(*tableView, {screenWidth(), screenHeight() - 64 - 60});
    ui::centerHorizontallyInParent(*tableView);
    view()->bringSubviewToFront(tableView.get());
}

void PlacesAutocompleteContainer::showMapView() {
    // Updates reach locationManagerDidUpdateLocations, which geocodes the device position only
    // until the client makes a choice.
    locationManager = std::make_shared<maps::LocationManager>();
    locationManager->setDelegate(this);
    locationManager->desiredAccuracy = maps::kLocationAccuracyBest;
    locationManager->startUpdatingLocation();
    locationManager->requestAlwaysAuthorization();

    maps::MapKitView& map = *mapView->map;
    map.mapType = maps::MapType::Standard;
    map.setShowsUserLocation(true);
    map.setDelegate(this);
    // The recognizer calls the "didLongPressMap:" action defined in the constructor.
    map.addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>(this, "didLongPressMap:"));

    view()->addSubview(mapView);
    ui::setSize(*mapView, {screenWidth(), screenHeight()});

    const maps::Coordinate here = map.userLocation().coordinate;
    location = std::make_shared<maps::Location>(here);
    // The camera span here is in degrees; placeSelected and test2 later zoom to 200 by 200 metres
    // instead.
    region = maps::CoordinateRegion{here, {0.01, 0.01}};
}

void PlacesAutocompleteContainer::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    ui::NavigationBar::appearance().tintColor = mediumGray();
    ui::NavigationBar::appearance().barTintColor = ui::Color::white();
    if (auto* navigation = navigationController()) navigation->navigationBar()->setBackgroundColor(ui::Color::white());
    // Runs on every appearance, including the return from the gym list that chooseGym presents,
    // which is how a picked gym gets onto the map.
    test2();
}

void PlacesAutocompleteContainer::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    auto* navigation = navigationController();
    // Only a real dismissal closes the picker; presenting the gym list over it keeps it alive and
    // listening.
    if (isBeingDismissed() || (navigation && navigation->isBeingDismissed())) closePicker();
}

void PlacesAutocompleteContainer::closePicker() {
    closed_ = true;
    // Also bumping the token makes a suggestion reply already on its way fail its token check as
    // well as the closed_ check.
    ++autocompleteToken_;
    if (locationManager) locationManager->stopUpdatingLocation();
}

void PlacesAutocompleteContainer::restoreOpeningChoice() {
    closePicker();
    // Restores the values copied from search() in the constructor, undoing whatever a choice wrote
    // during the picker's life.
    search()->location = openingLocation_;
    search()->zipCode = openingZipCode_;
}

void PlacesAutocompleteContainer::dismiss() {
    if (auto* navigation = navigationController()) navigation->dismissViewControllerAnimated(true);
    else dismissViewControllerAnimated(true);
}

void PlacesAutocompleteContainer::chooseGym() {
    presentViewController(ui::NavigationController::make(gymTable), true);
}

void PlacesAutocompleteContainer::stopLocating() {
    if (locationManager) locationManager->stopUpdatingLocation();
}

void PlacesAutocompleteContainer::keyboardWasShown(const foundation::Notification& notification) {
    if (!isViewLoaded() || !view()->window()) return;
    // The keyboard's height becomes the table's bottom inset so the last suggestions can scroll
    // above it; with no frame in the notification nothing changes.
    const ui::Rect* frame = notification.value<ui::Rect>(ui::KeyboardFrameBeginUserInfoKey);
    if (!frame) return;
    const ui::EdgeInsets insets{0, 0, frame->height(), 0};
    tableView->setContentInset(insets);
    tableView->setScrollIndicatorInsets(insets);
}

void PlacesAutocompleteContainer::keyboardWillBeHidden(const foundation::Notification&) {
    // The view may be loaded but off screen, e.g. under the gym list; then the insets are left
    // alone.
    if (!isViewLoaded() || !view()->window()) return;
    tableView->setContentInset({});
    tableView->setScrollIndicatorInsets({});
}

// --- suggestions ---

void PlacesAutocompleteContainer::searchBarTextDidChange(ui::SearchBar*, const std::string& text) {
    if (text.empty()) {
        // A reply still on its way belongs to a text that is gone.
        ++autocompleteToken_;
        places.clear();
        tableView->setHidden(true);
        return;
    }
    // Every keystroke sends a new request; earlier replies are dropped by their token, not
    // cancelled.
    getPlaces(text);
}

void PlacesAutocompleteContainer::getPlaces(const std::string& text) {
    // The token is captured by value; each newer text or an emptied bar raises the member, so only
    // this request's own reply can still match it.
    const int token = ++autocompleteToken_;
    // A weak reference, so a reply that arrives after the container is gone does nothing.
    foundation::Weak<PlacesAutocompleteContainer> self(this);
    PlacesRequestHelpers::doRequest(
        PlacesRequestHelpers::endpoint(PlacesRequestHelpers::autocompletePath),
        {{"input", text}, {"types", trevalyne::description(placeType)}, {"key", apiKey.value_or("")}},
        [self, token](const PlacesJSON& reply) {
            PlacesAutocompleteContainer* container = self.get();
            // Only the reply to the latest text counts, and none once the
            // text was emptied or the picker closed.
            if (!container || container->closed_ || token != container->autocompleteToken_) return;
            // A reply without a "predictions" array leaves the table and places exactly as they
            // were.
            auto predictions = reply.find("predictions");
            if (predictions == reply.end() || !predictions->is_array()) return;
            std::vector<PlacePtr> found;
            for (const auto& prediction : *predictions) {
                auto place = Place::fromPrediction(prediction, container->apiKey);
                if (!place) return;  // one bad prediction drops the reply
                found.push_back(place);
            }
            // The whole list is replaced, not merged, so the table shows only the latest text's
            // suggestions.
            container->places = std::move(found);
            container->tableView->reloadData();
            container->tableView->setHidden(false);
            // The delegate hears the new list only after the table has been reloaded.
            if (PlacesAutocompleteDelegate* d = container->delegate.get()) d->placesFound(container->places);
        });
}

ui::TableViewCellPtr PlacesAutocompleteContainer::tableViewCellForRowAtIndexPath(ui::TableView* table,
                                                                                 const ui::IndexPath& indexPath) {
    // Rows are built from the "Cell" class registered in viewDidLoad.
    auto cell = table->dequeueReusableCell("Cell", indexPath);
    if (!cell) return cell;
    cell->setBackgroundColor(ui::Color::white(1, 0.75));
    // A row outside places (the list can shrink between the row count and this call) keeps the
    // cell without its text.
    if (indexPath.row >= 0 && indexPath.row < static_cast<int>(places.size()))
        cell->textLabel()->setText(places[indexPath.row]->description());
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

ui::ViewPtr PlacesAutocompleteContainer::tableViewViewForFooterInSection(ui::TableView* table, int) {
    // Forty points high to match the footer height the header returns; the attribution image sits
    // centered in it at 100 by 30.
    auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, table->bounds().width(), 40});
    footer->setBackgroundColor(ui::Color::clear());
    auto image = std::make_shared<ui::ImageView>(ui::Image::named("places_attribution"));
    image->setTranslatesAutoresizingMaskIntoConstraints(false);
    image->setContentMode(ui::ContentMode::ScaleAspectFit);
    footer->addSubview(image);
    ui::setSize(*image, {100, 30});
    ui::centerInParent(*image);
    return footer;
}

void PlacesAutocompleteContainer::tableViewDidSelectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) {
    // Guards against a row index left over from a list that has since been replaced.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(places.size())) return;
    placeSelected(places[indexPath.row]);
}

// --- the four ways of choosing ---

int PlacesAutocompleteContainer::beginChoice() {
    // From here on the device's position never writes again, even after this choice lands.
    clientChose_ = true;
    // Each choice gets the next token; the button stays disabled until choiceLanded sees this same
    // number, e.g. choices 3 then 4 keep it disabled when 3 lands and release it only when 4 does.
    pendingChoice_ = ++choiceToken_;
    mapView->setLocationButton->setEnabled(false);
    return choiceToken_;
}

void PlacesAutocompleteContainer::choiceLanded(int token) {
    // Only the newest choice holds the button; an older one landing late
    // changes nothing.
    if (token != pendingChoice_) return;
    pendingChoice_ = 0;
    mapView->setLocationButton->setEnabled(true);
}

void PlacesAutocompleteContainer::requestDetails(const Place& place,
                                                 std::function<void(const std::optional<PlaceDetails>&)> done) {
    // The place's own request reports only good replies; the picker must
    // also hear of a failed one, or "Set Location" would stay refused.
    net::URLRequest request;
    // Built by hand instead of through doRequest so a failure can be reported, since doRequest
    // only forwards good replies.
    request.url = PlacesRequestHelpers::endpoint(PlacesRequestHelpers::detailsPath) + "?" +
                  PlacesRequestHelpers::query({{"placeid", place.id}, {"key", place.apiKey.value_or("")}});
    auto task = net::URLSession::shared()->dataTask(
        std::move(request), [done = std::move(done)](std::optional<std::string> data,
                                                     std::optional<net::HTTPResponse> response,
                                                     std::optional<net::Error> error) {
            const bool ok = PlacesRequestHelpers::handleResponse(
                data, response, error, [done](PlacesJSON&& reply) { done(PlaceDetails::fromJSON(std::move(reply))); });
            // A failure goes to the main run loop too, so done always runs on the main thread,
            // once, with or without details.
            if (!ok) foundation::RunLoop::main().post([done] { done(std::nullopt); });
        });
    task->resume();
}

void PlacesAutocompleteContainer::replacePins(const maps::AnnotationPtr& pin) {
    maps::MapKitView& map = *mapView->map;
    // Removing every annotation first leaves the map with only the new pin.
    if (!map.annotations().empty()) map.removeAnnotations(map.annotations());
    map.addAnnotation(pin);
}

void PlacesAutocompleteContainer::placeSelected(const PlacePtr& place) {
    if (!place) return;
    // The button is disabled now and only released once the details and their reverse geocoding
    // have both come back.
    const int token = beginChoice();
    foundation::Weak<PlacesAutocompleteContainer> self(this);
    requestDetails(*place, [self, token](const std::optional<PlaceDetails>& details) {
        PlacesAutocompleteContainer* c = self.get();
        if (!c) return;
        // A failed request or a newer choice still releases this choice's hold on the button, and
        // choiceLanded ignores it unless it is still the newest.
        if (!details || !c->stillCurrent(token)) {
            c->choiceLanded(token);
            return;
        }
        const PlaceDetails& d = *details;
        foundation::print(d.description());
        foundation::print("searchLatitude: " + number(d.latitude));
        foundation::print("searchLongitude: " + number(d.longitude));
        c->location = std::make_shared<maps::Location>(d.latitude, d.longitude);
        foundation::print("self.location: " + c->location->description());
        // Zooms to a 200 by 200 metre region around the place.
        c->mapView->map->setRegion(maps::regionMakeWithDistance(c->location->coordinate, 200, 200), true);
        c->searchBar2->resignFirstResponder();
        c->searchBar2->setText("");
        // Goes through the same path as a cleared bar: the suggestions are emptied, the table is
        // hidden and any reply still in flight is dropped.
        c->searchBarTextDidChange(c->searchBar2.get(), "");
        c->replacePins(pinAt(c->location->coordinate));
        // The details give a point but not the placemark fields applyPlacemark needs, so the point
        // is reverse geocoded.
        maps::Geocoder().reverseGeocodeLocation(*c->location, [self, token](const auto& placemarks, const auto&) {
            PlacesAutocompleteContainer* c = self.get();
            if (!c) return;
            if (c->stillCurrent(token) && placemarks && !placemarks->empty())
                c->applyPlacemark(*placemarks->front(), ZipSource::AddressDictionary);
            // Runs after the placemark is written, so the button is enabled only once search()
            // holds the new place; with no placemark search() keeps its old values.
            c->choiceLanded(token);
        });
    });
}

void PlacesAutocompleteContainer::didLongPressMap(ui::GestureRecognizer& recognizer) {
    // Only the start of a press counts; later state changes of the same press would otherwise each
    // begin a new choice.
    if (recognizer.state() != ui::GestureState::Began) return;
    maps::MapKitView& map = *mapView->map;
    const maps::Coordinate c = map.convertPointToCoordinate(recognizer.locationInView(&map), &map);
    // The pin moves at once, before the geocoding that names the spot.
    replacePins(pinAt(c));
    foundation::print("lat:  " + number(c.latitude));
    foundation::print("long: " + number(c.longitude));
    const int token = beginChoice();
    foundation::Weak<PlacesAutocompleteContainer> self(this);
    maps::Geocoder().reverseGeocodeLocation(maps::Location(c), [self, token](const auto& placemarks, const auto&) {
        PlacesAutocompleteContainer* container = self.get();
        if (!container) return;
        if (container->stillCurrent(token) && placemarks && !placemarks->empty())
            container->applyPlacemark(*placemarks->front(), ZipSource::AddressDictionary);
        container->choiceLanded(token);
    });
}

void PlacesAutocompleteContainer::locationManagerDidUpdateLocations(maps::LocationManager& manager,
                                                                     const std::vector<maps::LocationPtr>&) {
    // The device's own position only fills in for a client who chose nothing.
    if (closed_ || clientChose_ || !manager.location()) return;
    // Raises choiceToken_ without touching pendingChoice_, so a device update never disables the
    // button; a client choice made later raises the token past this one.
    const int token = ++choiceToken_;
    foundation::Weak<PlacesAutocompleteContainer> self(this);
    maps::Geocoder().reverseGeocodeLocation(*manager.location(), [self, token](const auto& placemarks,
                                                                                const auto& error) {
        PlacesAutocompleteContainer* c = self.get();
        // Rechecked here because the client may have chosen while the geocoding ran.
        if (!c || !c->stillCurrent(token) || c->clientChose_) return;
        if (error) {
            foundation::print("Reverse geocoder failed with error" + error->description);
            return;
        }
        if (!placemarks || placemarks->empty()) {
            foundation::print("Problem with the data received from geocoder");
            return;
        }
        // The device's position takes its zip from the placemark's postal code, the client's
        // choices from the address dictionary.
        c->applyPlacemark(*placemarks->front(), ZipSource::PostalCode);
    });
}

void PlacesAutocompleteContainer::mapViewDidUpdateUserLocation(maps::MapKitView& map, maps::UserLocation& user) {
    if (!user.location) return;
    const maps::Coordinate here = *user.location;
    map.setCenterCoordinate(here);
    map.addAnnotation(pinAt(here));
    // Turning off the user dot and stopping the location manager leaves the pin added above as the
    // only mark of the device's position.
    map.setShowsUserLocation(false);
    stopLocating();
}

maps::AnnotationViewPtr PlacesAutocompleteContainer::mapViewViewForAnnotation(maps::MapKitView& map,
                                                                             const maps::AnnotationPtr& annotation) {
    // Returning null for the user's own location leaves its view to the map.
    if (dynamic_cast<maps::UserLocation*>(annotation.get())) return nullptr;
    if (auto reused = std::dynamic_pointer_cast<maps::PinAnnotationView>(map.dequeueReusableAnnotationView("MyIdentifier")))
        return reused;
    // New views are green, drop in when added and show a callout, which displays the gym name that
    // test2 puts in the title.
    auto pin = std::make_shared<maps::PinAnnotationView>(annotation, "MyIdentifier");
    pin->pinColor = maps::PinColor::Green;
    pin->animatesDrop = true;
    pin->canShowCallout = true;
    return pin;
}

void PlacesAutocompleteContainer::test(const std::string&) {
    foundation::print("Gym Address: " + gymAddress().value_or("nil"));
}

void PlacesAutocompleteContainer::test2() {
    foundation::print("NEW GYM ADDRESS: " + gymAddress().value_or("nil"));
    // A gym is placed once per tap in the list, not on every return from it.
    if (!gymAddress() || gymTable->choicesMade == placedGymChoices_) return;
    placedGymChoices_ = gymTable->choicesMade;
    mapView->map->setNeedsDisplay();
    const int token = beginChoice();
    foundation::Weak<PlacesAutocompleteContainer> self(this);
    maps::Geocoder().geocodeAddressString(*gymAddress(), [self, token](const auto& placemarks, const auto&) {
        PlacesAutocompleteContainer* c = self.get();
        if (!c) return;
        // Released before any check, so a failed or empty geocoding frees the button; the
        // placemark is still written only while this choice is current.
        c->choiceLanded(token);
        if (!c->stillCurrent(token) || !placemarks || placemarks->empty()) return;
        const maps::Placemark& p = *placemarks->front();
        // A placemark without a location leaves both the map and search() untouched.
        if (!p.location) return;
        foundation::print("placemark: " + p.description());
        c->location = std::make_shared<maps::Location>(p.location->coordinate);
        foundation::print("location: " + c->location->description());
        maps::MapKitView& map = *c->mapView->map;
        map.setRegion(maps::regionMakeWithDistance(c->location->coordinate, 200, 200), true);
        auto pin = pinAt(c->location->coordinate);
        if (!map.annotations().empty()) map.removeAnnotations(map.annotations());
        pin->title = gymName();
        map.addAnnotation(pin);
        map.selectAnnotation(pin, true);
        foundation::print("LAT coordinates: " + number(c->location->coordinate.latitude));
        foundation::print("LONG coordinates: " + number(c->location->coordinate.longitude));
        c->address = contacts::stringWithAddressDictionary(p.addressDictionary, false);
        c->searchLocation = p.postalCode;
        c->stopLocating();
        // A gym is stored as its name and address from the list on two lines, not as the
        // geocoder's formatted text.
        search()->location = gymName().value_or("") + "\n" + gymAddress().value_or("");
        // The zip is written only when the dictionary holds "ZIP" as text; otherwise the previous
        // zip stays.
        if (auto zip = p.addressDictionary.find("ZIP"); zip != p.addressDictionary.end() && zip->is_string())
            search()->zipCode = zip->get<std::string>();
    });
}

std::string PlacesAutocompleteContainer::displayAddress(const std::string& formatted) {
    std::string out;
    std::istringstream lines(formatted);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        // Every line after the first is preceded by a blank even when it is dropped, e.g. "1 Elm
        // St\nSpringfield\nUnited States" gives "1 Elm St Springfield ".
        if (!first) out += ' ';
        first = false;
        if (line != "United States") out += line;
    }
    // getline yields no empty line after a final line feed, so its blank is added here: "A\nB\n"
    // gives "A B ".
    if (!formatted.empty() && formatted.back() == '\n') out += ' ';
    return out;
}

void PlacesAutocompleteContainer::applyPlacemark(const maps::Placemark& p, ZipSource zip) {
    address = contacts::stringWithAddressDictionary(p.addressDictionary, false);
    std::optional<std::string> street;
    if (p.subThoroughfare && p.thoroughfare) street = *p.subThoroughfare + " " + *p.thoroughfare;
    searchLocation = p.postalCode;
    stopLocating();
    // Without a formatted address or a name, search() is left as it was, though address,
    // searchLocation and the stopped updates still apply.
    if (!address || !p.name) return;
    const std::string display = displayAddress(*address);
    // A name that just repeats the street, e.g. name "12 Elm St" with subThoroughfare "12" and
    // thoroughfare "Elm St", is not written twice; otherwise the name goes on its own line above
    // the address.
    search()->location = street && *p.name == *street ? display : *p.name + "\n" + display;
    // In either source a missing zip leaves the previous search()->zipCode in place.
    if (zip == ZipSource::PostalCode) {
        if (searchLocation) search()->zipCode = *searchLocation;
    } else if (auto z = p.addressDictionary.find("ZIP"); z != p.addressDictionary.end() && z->is_string()) {
        search()->zipCode = z->get<std::string>();
    }
}

// --- the picker ---

namespace {

std::shared_ptr<PlacesAutocompleteContainer> makeContainer(std::optional<std::string> apiKey, PlaceType type) {
    return std::make_shared<PlacesAutocompleteContainer>(std::move(apiKey), type);
}

}  // namespace

PlacesAutocomplete::PlacesAutocomplete(std::optional<std::string> apiKey, PlaceType placeType)
    : ui::NavigationController(makeContainer(std::move(apiKey), placeType)) {
    // The base class was built with the container from makeContainer, so the first view controller
    // is known to be one and is taken back here.
    gpaViewController = std::static_pointer_cast<PlacesAutocompleteContainer>(viewControllers().front());
    defineAction("close", [this](foundation::Object*) { close(); });
    // The cross item targets the "close" action defined just above.
    closeButton = closeCross(this, "close");
    navigationBar()->setBarTintColor(ui::Color::white());
    gpaViewController->navigationItem().setRightBarButtonItem(closeButton);
    gpaViewController->searchBar2->setPlaceholder("Search Address");
    // The search bar stands in the navigation bar's left item, opposite the close cross.
    gpaViewController->navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(gpaViewController->searchBar2));
}

void PlacesAutocomplete::close() {
    // Restoring before dismissal ensures every reply still in flight is already ignored by the
    // time the picker goes away.
    gpaViewController->restoreOpeningChoice();
    dismissViewControllerAnimated(true);
}

void PlacesAutocomplete::reset() {
    gpaViewController->searchBar2->setText("");
    // Clears the suggestions through the same path as a user emptying the bar, so any pending
    // reply is dropped too.
    gpaViewController->searchBarTextDidChange(gpaViewController->searchBar2.get(), "");
}

}  // namespace trevalyne
