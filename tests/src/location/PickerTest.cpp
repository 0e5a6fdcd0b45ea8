// The place picker: its screen, its suggestions and the four ways of
// choosing a place, with what each writes into the booking form.
#include <gtest/gtest.h>

#include "LocationFixture.h"
#include "location/PlacesAutocomplete.h"
#include "render/Renderer.h"
#include "ui/ColorPalette.h"
#include "ui/ImageView.h"
#include "ui/Keyboard.h"
#include "ui/NavigationBar.h"
#include "ui/TrevalyneAssets.h"

using namespace trevalyne;
using locationtest::autocompletePath;
using locationtest::detailsPath;

namespace {

// Builds five known places and a plain opener in a navigation stack. Each test then opens its own
// picker and reaches the inner container through the picker.
class PickerTest : public locationtest::LocationTest {
protected:
    void windowShown() override {
        // The long presses and device positions used later sit on these coordinates, so reverse
        // geocoding resolves to these entries and their addresses.
        auto& g = maps::Gazetteer::shared();
        // The device stands at 12 Main St; a park and a shop lie near it.
        g.add(place("12 Main St", "12", "Main St", "Los Angeles", "CA", "90012", 34.0537, -118.2428));
        g.add(place("Grand Park", "200", "N Grand Ave", "Los Angeles", "CA", "90012", 34.0562, -118.2468));
        g.add(place("Ironleaf Fitness Club", "1200", "Ocean Ave", "Santa Monica", "CA", "90401", 34.0195, -118.4950));
        g.add(place("Sunset Strength Studio", "8400", "Sunset Blvd", "West Hollywood", "CA", "90069", 34.0955, -118.3730));
        g.add(place("Hudson Yard Athletics", "350", "W 42nd St", "New York", "NY", "10036", 40.7577, -73.9925));
        opener = std::make_shared<ui::ViewController>();
        driver->showInNavigation(opener);
    }
    void windowClosed() override {
        picker.reset();
        opener.reset();
    }

    // Opens a new picker from the opener, as the home screen does.
    void open() {
        // Every call builds a fresh picker with key "test-key", which then shows up in request
        // queries. The container pointer is only valid while this picker is alive; windowClosed()
        // resets the picker.
        picker = std::make_shared<PlacesAutocomplete>("test-key");
        opener->presentViewController(picker, true);
        driver->settle();
        container = picker->gpaViewController.get();
    }
    // The default coordinate is that of the "12 Main St" entry, so the device's own position
    // geocodes to it.
    void allowLocation(maps::Coordinate at = {34.0537, -118.2428}) {
        maps::LocationManager::setPermissionAnswer(maps::PermissionAnswer::Allow);
        maps::LocationManager::setDevicePosition(at);
    }
    maps::MapKitView& map() { return *container->mapView->map; }
    std::vector<maps::AnnotationPtr> pins() {
        std::vector<maps::AnnotationPtr> out;
        for (const auto& a : map().annotations())
            if (!dynamic_cast<maps::UserLocation*>(a.get())) out.push_back(a);
        return out;
    }
    // The search bar is made first responder first, so typed text reaches it and the keyboard
    // insets are applied.
    void type(const std::string& text) {
        container->searchBar2->becomeFirstResponder();
        driver->typeText(text);
    }
    // Replies arrive asynchronously, so this pumps until both the row count matches and the table
    // is shown.
    bool waitForRows(std::size_t n) {
        return pump([&] { return container->places.size() == n && !container->tableView->isHidden(); });
    }
    // Types, lets the one reply land, taps its first row and waits for the
    // place to be written.
    void chooseSuggestion(const std::string& address, double lat, double lng) {
        places->on(autocompletePath, FakeBackend::json(FakePlaces::predictions({{"p1", address}})));
        places->on(detailsPath, FakeBackend::json(FakePlaces::details(address, lat, lng)));
        type("x");
        ASSERT_TRUE(waitForRows(1));
        driver->layout();
        driver->tapText(address);
        // This waits for a pin and for a gazetteer query count above the one stored by
        // noteQueries(). Callers must therefore call noteQueries() first; otherwise the stored
        // count is 0 and any earlier query would satisfy the wait.
        ASSERT_TRUE(pump([&] { return !pins().empty() && maps::Gazetteer::shared().queries().size() > queriesBefore(); }));
        drain();
    }
    std::size_t queriesBefore() const { return queries_; }
    void noteQueries() { queries_ = maps::Gazetteer::shared().queries().size(); }

    std::shared_ptr<ui::ViewController> opener;
    std::shared_ptr<PlacesAutocomplete> picker;
    PlacesAutocompleteContainer* container = nullptr;

private:
    // This holds the gazetteer query count at the last noteQueries() call. It is 0 until that call
    // is made.
    std::size_t queries_ = 0;
};

// Opening the picker clears gym globals set beforehand. The gym button spans 345 points at x 15,
// which is the 375-point screen minus 15 points on each side. The table footer is 40 points high
// and holds a single image.
TEST_F(PickerTest, BarButtonFooterAndGymGlobals) {
    gymName() = "Old Gym";
    gymAddress() = "1 Old St";
    open();
    EXPECT_FALSE(gymName().has_value());
    EXPECT_FALSE(gymAddress().has_value());
    auto& item = picker->navigationItem();
    EXPECT_EQ(&item, &container->navigationItem());
    ASSERT_TRUE(item.leftBarButtonItem());
    EXPECT_EQ(item.leftBarButtonItem()->customView(), container->searchBar2);
    EXPECT_EQ(container->searchBar2->placeholder(), "Search Address");
    ASSERT_TRUE(item.rightBarButtonItem());
    EXPECT_EQ(item.rightBarButtonItem()->systemItem(), ui::BarButtonSystemItem::Stop);
    EXPECT_EQ(item.title(), "");
    EXPECT_EQ(picker->navigationBar()->barTintColor(), ui::Color::white());

    driver->layout();
    const ui::Rect gym = container->gymButton->convertRect(container->gymButton->bounds(), nullptr);
    EXPECT_EQ(gym, ui::Rect(15, 75, 345, 50));
    EXPECT_EQ(container->gymButton->titleForState(ui::ControlState::Normal), "Choose a Partner Gym");
    EXPECT_EQ(container->gymButton->backgroundColor(), trevalyneBlue());
    EXPECT_TRUE(driver->showsText("Set Location"));

    auto footer = container->tableViewViewForFooterInSection(container->tableView.get(), 0);
    EXPECT_EQ(footer->frame().height(), 40);
    EXPECT_EQ(container->tableViewHeightForFooterInSection(container->tableView.get(), 0), 40);
    ASSERT_EQ(footer->subviews().size(), 1u);
    EXPECT_TRUE(dynamic_cast<ui::ImageView*>(footer->subviews()[0].get())->image() != nullptr);
}

TEST_F(PickerTest, KeyboardInsetsFollowTheKeyboard) {
    open();
    type("a");
    // While the search bar is first responder, the table's bottom inset equals the keyboard height
    // for a 375-point width. Resigning resets both insets to zero.
    const double keyboard = ui::Keyboard::heightForScreenWidth(375);
    EXPECT_EQ(container->tableView->contentInset(), (ui::EdgeInsets{0, 0, keyboard, 0}));
    EXPECT_EQ(container->tableView->scrollIndicatorInsets(), (ui::EdgeInsets{0, 0, keyboard, 0}));
    container->searchBar2->resignFirstResponder();
    EXPECT_EQ(container->tableView->contentInset(), ui::EdgeInsets{});
    EXPECT_EQ(container->tableView->scrollIndicatorInsets(), ui::EdgeInsets{});
}

// The first text's reply is held back and released after the second text's rows appear. The rows
// must still be "New One" and "New Two".
TEST_F(PickerTest, SuggestionsListTheLatestTextsReplyOnly) {
    open();
    // The first text's reply comes last; it must not replace the second's.
    places->queue(autocompletePath, FakeBackend::json(FakePlaces::predictions({{"a", "Old One"}})).heldBack());
    places->queue(autocompletePath, FakeBackend::json(FakePlaces::predictions({{"b", "New One"}, {"c", "New Two"}})));
    type("1");
    ASSERT_TRUE(places->waitForRequests(1));
    type("2");
    ASSERT_TRUE(waitForRows(2));
    ASSERT_TRUE(places->releaseHeld(autocompletePath));  // the first text's reply lands now
    drain();
    EXPECT_EQ(container->places.size(), 2u);
    EXPECT_EQ(container->places[0]->desc, "New One");
    driver->layout();
    EXPECT_TRUE(driver->showsText("New Two"));
    // The second request carries the whole text "12", not just the last typed character.
    EXPECT_EQ(places->requests()[1].query, "input=12&key=test-key&types=");
}

// Deleting back to an empty text clears the rows and hides the table. The held "Late" reply,
// released afterwards, must not bring them back.
TEST_F(PickerTest, EmptyingTheTextHidesTheListAndDropsRepliesOnTheirWay) {
    open();
    places->on(autocompletePath, FakeBackend::json(FakePlaces::predictions({{"a", "Main St"}})));
    type("M");
    ASSERT_TRUE(waitForRows(1));
    places->on(autocompletePath, FakeBackend::json(FakePlaces::predictions({{"b", "Late"}})).heldBack());
    type("a");
    ASSERT_TRUE(places->waitForRequests(2));
    // The empty typeText followed by two deletions removes the "M" and the "a".
    driver->typeText("");
    container->searchBar2->deleteBackward();
    container->searchBar2->deleteBackward();
    EXPECT_TRUE(container->places.empty());
    EXPECT_TRUE(container->tableView->isHidden());
    ASSERT_TRUE(places->releaseHeld(autocompletePath));
    drain();
    EXPECT_TRUE(container->places.empty());
    EXPECT_TRUE(container->tableView->isHidden());
}

// A prediction without an id and a ZERO_RESULTS status both leave the earlier "Main St" row in
// place. The status is printed as a Places API error.
TEST_F(PickerTest, ABadPredictionOrAFailedReplyKeepsTheRows) {
    open();
    places->on(autocompletePath, FakeBackend::json(FakePlaces::predictions({{"a", "Main St"}})));
    type("M");
    ASSERT_TRUE(waitForRows(1));
    places->queue(autocompletePath, FakeBackend::json({{"status", "OK"}, {"predictions", {{{"description", "No id"}}}}}));
    places->queue(autocompletePath, FakeBackend::json({{"status", "ZERO_RESULTS"}}));
    type("a");
    type("i");
    ASSERT_TRUE(places->waitForRequests(3));
    ASSERT_TRUE(waitForLine("Places API Error: ZERO_RESULTS"));
    drain();
    ASSERT_EQ(container->places.size(), 1u);
    EXPECT_EQ(container->places[0]->desc, "Main St");
}

// The zip code is preset to "00000" so the test can show the chosen place overwrites it. Choosing
// a suggestion fetches its details and reverse-geocodes the point. The result is written as a name
// line plus the flattened address, and the search UI is reset.
TEST_F(PickerTest, SuggestionPathPlacesThePinAndWritesTheAddress) {
    open();
    search()->zipCode = "00000";
    noteQueries();
    chooseSuggestion("Grand Park, Los Angeles, CA", 34.0562, -118.2468);
    EXPECT_EQ(search()->location, "Grand Park\n200 N Grand Ave Los Angeles CA 90012");
    EXPECT_EQ(search()->zipCode, "90012");
    ASSERT_EQ(pins().size(), 1u);
    EXPECT_EQ(pins()[0]->coordinate, (maps::Coordinate{34.0562, -118.2468}));
    // The map is zoomed to a 200 by 200 metre region around the chosen point.
    EXPECT_EQ(map().region(), maps::regionMakeWithDistance({34.0562, -118.2468}, 200, 200));
    EXPECT_EQ(container->location->coordinate, (maps::Coordinate{34.0562, -118.2468}));
    EXPECT_EQ(container->searchBar2->text(), "");
    EXPECT_FALSE(container->searchBar2->isFirstResponder());
    EXPECT_TRUE(container->tableView->isHidden());
    EXPECT_TRUE(container->places.empty());
    EXPECT_TRUE(printed("PlaceDetails: Grand Park, Los Angeles, CA, )"));
}

// A 503 reply to the details request is printed as an error. The form keeps "Before", no pin is
// placed, and the search stays open with its rows.
TEST_F(PickerTest, AFailedDetailsRequestChangesNothing) {
    open();
    search()->location = "Before";
    places->on(autocompletePath, FakeBackend::json(FakePlaces::predictions({{"p1", "Grand Park"}})));
    places->on(detailsPath, FakeBackend::raw("down", "text/plain", 503));
    type("G");
    ASSERT_TRUE(waitForRows(1));
    driver->layout();
    driver->tapText("Grand Park");
    ASSERT_TRUE(waitForLine("Places Error: Invalid status code 503 from API"));
    drain();
    EXPECT_EQ(search()->location, "Before");
    // The failed choice no longer holds "Set Location" back.
    EXPECT_FALSE(container->choicePending());
    EXPECT_TRUE(container->mapView->setLocationButton->isEnabled());
    EXPECT_TRUE(container->searchBar2->isFirstResponder());
    EXPECT_FALSE(container->tableView->isHidden());
    EXPECT_TRUE(pins().empty());
}

// The region is set before the long press so the test can check that the press does not move the
// map. The press is held three seconds but must trigger only one reverse geocode.
TEST_F(PickerTest, LongPressPinsThePointOnceAndKeepsTheRegion) {
    open();
    driver->layout();
    const maps::CoordinateRegion before = {{34.0537, -118.2428}, {0.02, 0.02}};
    map().setRegion(before);
    driver->layout();
    const ui::Point p = map().convertCoordinateToPoint({34.0562, -118.2468}, nullptr);
    driver->longPress(p, 3);
    drain();
    ASSERT_EQ(pins().size(), 1u);
    EXPECT_NEAR(pins()[0]->coordinate.latitude, 34.0562, 1e-4);
    EXPECT_NEAR(pins()[0]->coordinate.longitude, -118.2468, 1e-4);
    EXPECT_EQ(map().region(), before);
    EXPECT_EQ(search()->location, "Grand Park\n200 N Grand Ave Los Angeles CA 90012");
    EXPECT_EQ(search()->zipCode, "90012");
    // Only queries starting with "reverse" are counted, so other gazetteer lookups do not affect
    // the total.
    int reverse = 0;
    for (const auto& q : maps::Gazetteer::shared().queries())
        if (q.rfind("reverse", 0) == 0) ++reverse;
    EXPECT_EQ(reverse, 1);  // held three seconds, geocoded once
}

// With permission allowed, opening the picker geocodes the device position and writes it without a
// separate name line, because the name equals the street line. Location updates then stop, and a
// pin replaces the user marker.
TEST_F(PickerTest, CurrentLocationWritesThePostalCodeWhenAllowed) {
    allowLocation();
    open();
    ASSERT_TRUE(pump([] { return !search()->location.empty(); }));
    drain();
    EXPECT_EQ(search()->location, "12 Main St Los Angeles CA 90012");  // its name is its street line
    EXPECT_EQ(search()->zipCode, "90012");
    EXPECT_FALSE(container->locationManager->isUpdatingLocation());
    EXPECT_FALSE(map().showsUserLocation());  // the own marker gives way to a pin
    ASSERT_EQ(pins().size(), 1u);
    EXPECT_EQ(map().centerCoordinate(), (maps::Coordinate{34.0537, -118.2428}));
}

// With permission denied, nothing is written and no updates arrive. A later suggestion still
// writes the place, including its zip.
TEST_F(PickerTest, DeniedLocationWritesNothingUntilAChoice) {
    maps::LocationManager::setPermissionAnswer(maps::PermissionAnswer::Deny);
    maps::LocationManager::setDevicePosition(maps::Coordinate{34.0537, -118.2428});
    search()->location = "Kept";
    open();
    drain();
    EXPECT_EQ(search()->location, "Kept");
    EXPECT_TRUE(pins().empty());
    EXPECT_EQ(container->locationManager->updatesDelivered(), 0);
    noteQueries();
    chooseSuggestion("Grand Park", 34.0562, -118.2468);
    EXPECT_EQ(search()->zipCode, "90012");
}

// Three queued reverse answers are each tried with a long press at the same point. An error or an
// empty list keeps both fields. A placemark without a postal code writes the location but keeps
// the old zip.
TEST_F(PickerTest, WithoutPlacemarkOrZipTheFormKeepsWhatItHad) {
    open();
    search()->location = "Before";
    search()->zipCode = "11111";
    auto noZip = std::make_shared<maps::Placemark>();
    noZip->name = "Quiet Corner";
    noZip->thoroughfare = "Elm St";
    noZip->locality = "Austin";
    noZip->fillAddressDictionary();
    auto& g = maps::Gazetteer::shared();
    struct Case {
        maps::Gazetteer::Answer answer;
        std::string location, zip;
    } cases[] = {
        {{std::nullopt, maps::GeocodeError::noResult()}, "Before", "11111"},
        {{std::vector<maps::PlacemarkPtr>{}, std::nullopt}, "Before", "11111"},
        {{std::vector<maps::PlacemarkPtr>{noZip}, std::nullopt}, "Quiet Corner\nElm St Austin", "11111"},
    };
    driver->layout();
    for (auto& c : cases) {
        g.queueAnswer(c.answer);
        // Each long press consumes the next queued answer instead of a gazetteer lookup, so the
        // point's coordinate does not matter.
        driver->longPress(ui::Point{100, 300}, 1);
        drain();
        EXPECT_EQ(search()->location, c.location);
        EXPECT_EQ(search()->zipCode, c.zip);
    }
}

// The gazetteer holds its answers: one is held for the device position and one for each long
// press, three in all. Index 2 is the latest choice. Releasing it first and the older two later
// must still leave 12 Main St written.
TEST_F(PickerTest, OnlyTheLatestChoiceCounts) {
    allowLocation();
    auto& g = maps::Gazetteer::shared();
    g.setHolding(true);
    open();
    ASSERT_TRUE(pump([&] { return g.heldCount() == 1; }));  // the device's own position
    driver->layout();
    driver->longPress(map().convertCoordinateToPoint({34.0562, -118.2468}, nullptr), 1);  // Grand Park
    driver->longPress(map().convertCoordinateToPoint({34.0537, -118.2428}, nullptr), 1);  // 12 Main St
    ASSERT_EQ(g.heldCount(), 3u);
    // The last choice answers first; the older ones arrive later and must not win.
    g.release(2);
    drain();
    EXPECT_EQ(search()->location, "12 Main St Los Angeles CA 90012");
    g.release(1);
    g.release(0);
    drain();
    EXPECT_EQ(search()->location, "12 Main St Los Angeles CA 90012");
}

// Stop restores the location and zip present when the picker opened, even though the device
// position wrote 90012 while open. A held long-press answer released after closing writes nothing.
TEST_F(PickerTest, StopPutsBackTheOpeningPlaceAndNothingWritesAfterwards) {
    allowLocation();
    auto& g = maps::Gazetteer::shared();
    g.setHolding(true);
    search()->location = "Chosen Earlier";
    search()->zipCode = "10001";
    open();
    ASSERT_TRUE(pump([&] { return g.heldCount() == 1; }));
    g.releaseAll();
    drain();
    EXPECT_EQ(search()->zipCode, "90012");  // the device's position was written while open
    driver->layout();
    driver->longPress(ui::Point{100, 300}, 1);
    ASSERT_EQ(g.heldCount(), 1u);
    driver->tapBarButton(*picker->closeButton);
    driver->settle();
    EXPECT_EQ(search()->location, "Chosen Earlier");
    EXPECT_EQ(search()->zipCode, "10001");
    EXPECT_EQ(opener->presentedViewController(), nullptr);
    g.releaseAll();
    drain();
    EXPECT_EQ(search()->location, "Chosen Earlier");
    EXPECT_FALSE(container->locationManager->isUpdatingLocation());
}

// A gym choice writes the gym's own comma-separated address, not the geocoded format. It selects
// its pin so the callout is shown, and zooms to 200 by 200 metres. Afterwards a long press
// answered with Bryant Park survives opening and closing the gym list without a choice.
TEST_F(PickerTest, GymPathPlacesTheGymOncePerTap) {
    open();
    driver->tap(*container->gymButton);
    driver->settle();
    driver->tapText("Hudson Yard Athletics");
    driver->settle();
    drain();
    EXPECT_EQ(search()->location, "Hudson Yard Athletics\n350 W 42nd St, New York, NY 10036");
    EXPECT_EQ(search()->zipCode, "10036");
    ASSERT_EQ(pins().size(), 1u);
    EXPECT_EQ(pins()[0]->title, "Hudson Yard Athletics");
    EXPECT_EQ(map().selectedAnnotations().size(), 1u);
    EXPECT_EQ(map().region(), maps::regionMakeWithDistance({40.7577, -73.9925}, 200, 200));
    driver->layout();
    EXPECT_TRUE(driver->showsText("Hudson Yard Athletics"));  // the callout

    // A later long press, then the list opened and closed without a choice:
    // the long press stays.
    maps::Gazetteer::shared().queueAnswer(
        {std::vector<maps::PlacemarkPtr>{std::make_shared<maps::Placemark>(
             place("Bryant Park", "476", "5th Ave", "New York", "NY", "10018", 40.7536, -73.9832).placemark)},
         std::nullopt});
    driver->longPress(map().convertCoordinateToPoint({40.7577, -73.9925}, nullptr), 1);
    drain();
    driver->tap(*container->gymButton);
    driver->settle();
    driver->tapBarButton(*container->gymTable->navigationItem().rightBarButtonItem());
    driver->settle();
    drain();
    EXPECT_EQ(search()->zipCode, "10018");
    EXPECT_EQ(search()->location, "Bryant Park\n476 5th Ave New York NY 10018");
}

// displayAddress joins lines with spaces. It drops only a final line that is exactly "United
// States", keeping the space before it. For example, "12 Main St\nLos Angeles CA 90012\nUnited
// States" gives "12 Main St Los Angeles CA 90012 ". Lowercase text, or the phrase inside another
// line, is kept.
TEST_F(PickerTest, DisplayAddressFlattensLinesAndDropsOnlyACountryLine) {
    struct Case {
        std::string formatted, display;
    } cases[] = {
        {"12 Main St\nLos Angeles CA 90012", "12 Main St Los Angeles CA 90012"},
        {"12 Main St\nLos Angeles CA 90012\nUnited States", "12 Main St Los Angeles CA 90012 "},
        {"1 United States Ave\nWashington DC 20001", "1 United States Ave Washington DC 20001"},
        {"United States Mint\nPhiladelphia PA", "United States Mint Philadelphia PA"},
        {"12 Main St\nunited states", "12 Main St united states"},
        {"Only line", "Only line"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlacesAutocompleteContainer::displayAddress(c.formatted), c.display);
}

// Pins for ordinary annotations are green, animate their drop and show callouts under the reuse
// identifier "MyIdentifier". The user-location annotation gets nullptr instead of a pin view.
TEST_F(PickerTest, PinsAreGreenDroppingCalloutPins) {
    open();
    auto pin = std::make_shared<maps::PointAnnotation>();
    auto view = std::dynamic_pointer_cast<maps::PinAnnotationView>(container->mapViewViewForAnnotation(map(), pin));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->pinColor, maps::PinColor::Green);
    EXPECT_TRUE(view->animatesDrop);
    EXPECT_TRUE(view->canShowCallout);
    EXPECT_EQ(view->reuseIdentifier(), "MyIdentifier");
    EXPECT_EQ(container->mapViewViewForAnnotation(map(), map().userLocationAnnotation()), nullptr);
}

}  // namespace
