// The partner gym list over the picker, and the local-search map screen.
#include <gtest/gtest.h>

#include "LocationFixture.h"
#include "location/MapView2.h"
#include "location/PartnerGymTableView.h"
#include "search/TrainerFilter.h"
#include "ui/ColorPalette.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"

using namespace trevalyne;

namespace {

class PartnerGymTest : public locationtest::LocationTest {
protected:
    void windowShown() override {
        opener = std::make_shared<ui::ViewController>();
        driver->showInNavigation(opener);
    }
    void windowClosed() override {
        list.reset();
        opener.reset();
    }
    void present() {
        if (!list) list = std::make_shared<PartnerGymTableView>();
        opener->presentViewController(ui::NavigationController::make(list), true);
        driver->settle();
    }
    std::shared_ptr<ui::ViewController> opener;
    std::shared_ptr<PartnerGymTableView> list;
};

// The list is reset for every size so each screen width gets a fresh controller. The header font
// follows the width: 320 is below 375 and expects 17 points, while 375 and 414 expect 20.
TEST_F(PartnerGymTest, SectionsAndHeadersBySize) {
    for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}, ui::Size{414, 736}}) {
        start(size);
        list.reset();
        present();
        auto& table = *list->contactsTable;
        EXPECT_EQ(list->title(), "Partner Gyms");
        EXPECT_EQ(table.numberOfSections(), 2);
        EXPECT_EQ(table.numberOfRowsInSection(0), 2);
        EXPECT_EQ(table.numberOfRowsInSection(1), 1);
        EXPECT_TRUE(table.allowsMultipleSelection());
        for (int section : {0, 1}) {
            auto header = std::dynamic_pointer_cast<ui::Label>(table.headerViewForSection(section));
            ASSERT_TRUE(header);
            EXPECT_EQ(header->text(), section == 0 ? "Los Angeles" : "New York");
            EXPECT_EQ(header->font()->pointSize(), size.width < 375 ? 17 : 20);
            EXPECT_EQ(header->textColor(), ui::Color::white());
            EXPECT_EQ(header->backgroundColor(), trevalyneBlue());
            EXPECT_EQ(table.rectForHeaderInSection(section).height(), 40);
        }
        // Checks that the New York section's only row is laid out and visible, not just counted.
        EXPECT_TRUE(driver->showsText("Hudson Yard Athletics"));
    }
}

// The first presentation is closed with Stop and must leave both gym globals empty. Then each of
// the three gyms is tapped by its visible name on the same reused list, so the counter ends at 3.
TEST_F(PartnerGymTest, ATapWritesOneEntryAndClosesStopChangesNothing) {
    present();
    ASSERT_NE(opener->presentedViewController(), nullptr);
    driver->tapBarButton(*list->navigationItem().rightBarButtonItem());
    driver->settle();
    EXPECT_EQ(opener->presentedViewController(), nullptr);
    EXPECT_FALSE(gymName().has_value());
    EXPECT_FALSE(gymAddress().has_value());

    // Each entry is a name and address pair taken from the list's own data. The test therefore
    // compares the globals against exactly what the list holds, not against copied strings.
    for (const auto& [name, address] : {list->LAGyms[0], list->LAGyms[1], list->NYGyms[0]}) {
        present();
        driver->tapText(name);
        driver->settle();
        EXPECT_EQ(gymName(), name);
        EXPECT_EQ(gymAddress(), address);
        EXPECT_EQ(opener->presentedViewController(), nullptr);
    }
    // Three row taps give a count of three. The earlier Stop tap does not count as a choice.
    EXPECT_EQ(list->choicesMade, 3);
}

// Reopening the same list object must show the earlier choice still selected. Tapping that
// selected row then deselects it without choosing or closing anything.
TEST_F(PartnerGymTest, TheChoiceStaysSelectedAndATapOnItOnlyClearsIt) {
    present();
    const std::string first = list->LAGyms[0].first;
    driver->tapText(first);
    driver->settle();
    // present() reuses the existing list, so the selection from the first tap carries over to this
    // presentation.
    present();
    auto selected = list->contactsTable->indexPathsForSelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], ui::IndexPath(0, 0));
    // A tap on the already selected row only clears the selection. The list stays presented and
    // choicesMade stays at 1.
    driver->tapText(first);
    driver->settle();
    EXPECT_NE(opener->presentedViewController(), nullptr);  // still open
    EXPECT_TRUE(list->contactsTable->indexPathsForSelectedRows().empty());
    EXPECT_EQ(list->choicesMade, 1);
}

// Seeds the gazetteer with three coffee places and sets an allowed device position before MapView2
// exists. This way the screen's first search and its location fix both resolve during the test's
// first drain().
class LocalSearchScreenTest : public locationtest::LocationTest {
protected:
    void windowShown() override {
        // The first search runs around the map's user point before its first
        // fix (0, 0); later ones around the device.
        maps::Gazetteer::shared().add(coffee("Island Coffee", 0.2, 0.3, ""));
        // Bean Street and Corner Cup lie beside the device position at (34.05, -118.25). Only a
        // search centred on the device finds them, while Island Coffee, near (0, 0), is what the
        // first search finds.
        maps::Gazetteer::shared().add(coffee("Bean Street", 34.05, -118.25, "(213) 555-0142"));
        maps::Gazetteer::shared().add(coffee("Corner Cup", 34.051, -118.251, ""));
        // Permission and position are set before the screen is built, so its location manager can
        // be answered as soon as it asks.
        maps::LocationManager::setPermissionAnswer(maps::PermissionAnswer::Allow);
        maps::LocationManager::setDevicePosition(maps::Coordinate{34.05, -118.25});
        screen = std::make_shared<MapView2>();
        nav = driver->showInNavigation(screen);
    }
    void windowClosed() override {
        screen.reset();
        nav.reset();
    }
    // The "Coffee" category is what the screen's search matches on. A blank phone leaves
    // phoneNumber unset, which the screen prints as "Phone = nil".
    static maps::GazetteerEntry coffee(const std::string& name, double lat, double lng, const std::string& phone) {
        auto e = place(name, "1", "Main St", "Los Angeles", "CA", "90012", lat, lng);
        e.categories = {"Coffee"};
        if (!phone.empty()) e.phoneNumber = phone;
        return e;
    }
    // The user's own location marker is left out, so the counts cover search-result pins only.
    std::vector<maps::AnnotationPtr> pins() {
        std::vector<maps::AnnotationPtr> out;
        for (const auto& a : screen->mapView->annotations())
            if (!dynamic_cast<maps::UserLocation*>(a.get())) out.push_back(a);
        return out;
    }
    std::shared_ptr<MapView2> screen;
    std::shared_ptr<ui::NavigationController> nav;
};

// The first search uses a 1.0 by 1.0 degree span around (0, 0) and pins only Island Coffee. After
// the fix arrives, the map centres on the device and a second search adds the two nearby places.
TEST_F(LocalSearchScreenTest, FirstSearchPinsEachPlaceAndFollowsTheUser) {
    drain();
    ASSERT_EQ(pins().size(), 1u);
    EXPECT_EQ(pins()[0]->title, "Island Coffee");
    EXPECT_EQ(pins()[0]->coordinate, (maps::Coordinate{0.2, 0.3}));
    EXPECT_TRUE(printed("Matches found"));
    EXPECT_TRUE(printed("Name = Island Coffee"));
    EXPECT_TRUE(printed("Phone = nil"));
    ASSERT_FALSE(maps::LocalSearch::history().empty());
    EXPECT_EQ(maps::LocalSearch::history()[0].naturalLanguageQuery, "Coffee");
    EXPECT_EQ(maps::LocalSearch::history()[0].region.span, (maps::CoordinateSpan{1.0, 1.0}));
    EXPECT_EQ(screen->mapView->centerCoordinate(), (maps::Coordinate{34.05, -118.25}));
    EXPECT_EQ(screen->locationManager->whenInUseAuthorizationRequests(), 1);
    EXPECT_TRUE(screen->matchingItems.empty());
    screen->performSearch();
    drain();
    // Pins accumulate across searches: one from the first search plus two from the second gives
    // three.
    EXPECT_EQ(pins().size(), 3u);
    EXPECT_EQ(screen->matchingItems.size(), 2u);
    EXPECT_TRUE(printed("Phone = (213) 555-0142"));
}

// Each queued answer replaces the gazetteer lookup for one search. An empty response prints "No
// matches found" and an error prints its description; neither adds a pin, so the first search's
// pin stays alone.
TEST_F(LocalSearchScreenTest, NothingFoundErrorsAndASecondSearch) {
    drain();
    foundation::Console::shared().clear();
    maps::LocalSearch::queueAnswer({maps::LocalSearchResponse{}, std::nullopt});
    screen->performSearch();
    drain();
    EXPECT_TRUE(printed("No matches found"));
    maps::LocalSearch::queueAnswer({std::nullopt, maps::GeocodeError::network()});
    screen->performSearch();
    drain();
    EXPECT_TRUE(printed("Error occured in search: " + maps::GeocodeError::network().description));
    EXPECT_EQ(pins().size(), 1u);

    // An unnamed placemark at (34.06, -118.26) yields a pin with no title.
    auto item = std::make_shared<maps::MapItem>();
    item->placemark = std::make_shared<maps::Placemark>(coffee("", 34.06, -118.26, "").placemark);
    maps::LocalSearch::queueAnswer({maps::LocalSearchResponse{{item}}, std::nullopt});
    screen->performSearch();
    drain();
    EXPECT_EQ(screen->matchingItems.size(), 1u);
    ASSERT_EQ(pins().size(), 2u);  // pins of every search stay
    EXPECT_FALSE(pins()[1]->title.has_value());
    EXPECT_TRUE(printed("Matching items = 1"));
    // With nothing queued, the search falls back to the gazetteer around the device. It finds Bean
    // Street and Corner Cup, replacing rather than adding to the previous single item.
    screen->performSearch();
    drain();
    EXPECT_EQ(screen->matchingItems.size(), 2u);  // emptied first: only this search's two places
}

// "Set Location" pushes a TrainerFilter onto the navigation stack, making it two controllers deep.
TEST_F(LocalSearchScreenTest, SetLocationPushesANewSearchScreen) {
    drain();
    driver->tapText("Set Location");
    driver->settle();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(dynamic_cast<TrainerFilter*>(nav->viewControllers().back().get()));
}

}  // namespace
