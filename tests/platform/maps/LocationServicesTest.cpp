// Location managers, the geocoder, local search and the gazetteer behind them.
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "maps/Geocoder.h"
#include "maps/LocalSearch.h"
#include "maps/Location.h"

namespace {

// Counts location callbacks and keeps the last coordinate; the callback also checks how updates
// must be delivered.
class LocationRecorder : public foundation::Object, public maps::LocationManagerDelegate {
public:
    // Each update must come on the main thread with exactly one location, the same one that
    // location() reports.
    void locationManagerDidUpdateLocations(maps::LocationManager& m, const std::vector<maps::LocationPtr>& l) override {
        ++updates;
        EXPECT_TRUE(foundation::RunLoop::main().isMainThread());
        EXPECT_EQ(l.size(), 1u);
        EXPECT_EQ(m.location(), l.front());
        last = l.front()->coordinate;
    }
    int updates = 0;
    maps::Coordinate last;
};

// Both SetUp and TearDown reset the run loop and all shared location, gazetteer and search state,
// so nothing from one test reaches the next.
class LocationServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        maps::LocationManager::reset();
        maps::Gazetteer::shared().reset();
        maps::LocalSearch::reset();
    }
    void TearDown() override {
        maps::LocationManager::reset();
        maps::Gazetteer::shared().reset();
        maps::LocalSearch::reset();
        foundation::RunLoop::main().reset();
    }
    // Callbacks here arrive only when the run loop drains, never inside the call that asked for
    // them.
    static void idle() { foundation::RunLoop::main().runUntilIdle(); }

    static maps::GazetteerEntry entry(const std::string& name, double lat, double lng, const std::string& zip = "90012") {
        maps::GazetteerEntry e;
        e.placemark.name = name;
        e.placemark.subThoroughfare = "12";
        e.placemark.thoroughfare = "Main St";
        e.placemark.locality = "Los Angeles";
        e.placemark.administrativeArea = "CA";
        e.placemark.postalCode = zip;
        e.placemark.location = std::make_shared<maps::Location>(lat, lng);
        // Must run last, because the dictionary is built from the fields above; the geocoding test
        // expects ZIP to hold the postal code and Street to join the street number and street with
        // a space.
        e.placemark.fillAddressDictionary();
        return e;
    }
};

TEST_F(LocationServicesTest, UpdatesOnlyWhileUpdatingAndAllowed) {
    struct Case {
        maps::PermissionAnswer answer;
        maps::AuthorizationStatus status;
        int updates;
    } cases[] = {
        {maps::PermissionAnswer::Allow, maps::AuthorizationStatus::AuthorizedAlways, 1},
        {maps::PermissionAnswer::Deny, maps::AuthorizationStatus::Denied, 0},
        {maps::PermissionAnswer::NotYet, maps::AuthorizationStatus::NotDetermined, 0},
    };
    for (const auto& c : cases) {
        // SetUp runs once per test, so each case resets the shared manager itself; otherwise the
        // previous case's authorization status would carry over.
        maps::LocationManager::reset();
        maps::LocationManager::setPermissionAnswer(c.answer);
        maps::LocationManager::setDevicePosition(maps::Coordinate{34.05, -118.25});
        LocationRecorder delegate;
        maps::LocationManager manager;
        manager.setDelegate(&delegate);
        manager.desiredAccuracy = maps::kLocationAccuracyBest;
        // Updating starts before authorization is requested; in the Allow case the fix must still
        // arrive once permission is granted.
        manager.startUpdatingLocation();
        manager.requestAlwaysAuthorization();
        EXPECT_EQ(delegate.updates, 0);  // never inside the call
        idle();
        EXPECT_EQ(delegate.updates, c.updates);
        EXPECT_EQ(manager.alwaysAuthorizationRequests(), 1);
        EXPECT_EQ(maps::LocationManager::authorizationStatus(), c.status);
        if (c.updates) {
            EXPECT_EQ(delegate.last, (maps::Coordinate{34.05, -118.25}));
        }
    }
}

TEST_F(LocationServicesTest, MovesReachUpdatingManagersUntilStopped) {
    maps::LocationManager::setPermissionAnswer(maps::PermissionAnswer::Allow);
    LocationRecorder delegate;
    maps::LocationManager manager;
    manager.setDelegate(&delegate);
    manager.startUpdatingLocation();
    idle();
    // SetUp's reset left no device position, so permission alone gives no update.
    EXPECT_EQ(delegate.updates, 0);  // no fix yet
    maps::LocationManager::setDevicePosition(maps::Coordinate{40.7, -74});
    idle();
    EXPECT_EQ(delegate.updates, 1);
    // After stopping, moves bring no callback and location() keeps the last delivered fix.
    manager.stopUpdatingLocation();
    maps::LocationManager::setDevicePosition(maps::Coordinate{40.8, -74});
    idle();
    EXPECT_EQ(delegate.updates, 1);
    EXPECT_EQ(manager.location()->coordinate, (maps::Coordinate{40.7, -74}));
}

TEST_F(LocationServicesTest, GeocodingFromTheGazetteer) {
    auto& g = maps::Gazetteer::shared();
    g.add(entry("Main Gym", 34.05, -118.24));
    maps::Geocoder geocoder;
    std::optional<std::vector<maps::PlacemarkPtr>> found;
    std::optional<maps::GeocodeError> error;
    int calls = 0;
    // Overwrites both results on every completion, so each step sees only the latest answer.
    auto record = [&](const auto& p, const auto& e) {
        ++calls;
        found = p;
        error = e;
    };
    // A point about 0.0001 degrees off still finds the entry, so reverse lookup needs no exact
    // match.
    geocoder.reverseGeocodeLocation(maps::Location(34.0501, -118.2401), record);
    EXPECT_EQ(calls, 0);
    idle();
    ASSERT_TRUE(found && found->size() == 1);
    EXPECT_EQ((*found)[0]->name, "Main Gym");
    EXPECT_EQ((*found)[0]->addressDictionary["ZIP"], "90012");
    EXPECT_EQ((*found)[0]->addressDictionary["Street"], "12 Main St");

    geocoder.reverseGeocodeLocation(maps::Location(10, 10), record);
    idle();
    EXPECT_FALSE(found.has_value());
    ASSERT_TRUE(error.has_value());

    // A punctuated query, a lower-case unpunctuated one and the place name must all resolve to the
    // one entry.
    for (const char* address : {"12 Main St, Los Angeles, CA 90012", "12 main st los angeles ca 90012", "Main Gym"}) {
        geocoder.geocodeAddressString(address, record);
        idle();
        ASSERT_TRUE(found.has_value()) << address;
        EXPECT_EQ((*found)[0]->location->coordinate, (maps::Coordinate{34.05, -118.24}));
    }
    geocoder.geocodeAddressString("Nowhere 1", record);
    idle();
    EXPECT_FALSE(found.has_value());
    // Queries are logged as text, with reverse ones written as latitude,longitude to six decimals.
    EXPECT_EQ(g.queries().front(), "reverse 34.050100,-118.240100");
    EXPECT_EQ(g.queries().back(), "forward Nowhere 1");
}

TEST_F(LocationServicesTest, QueuedAnswersAndHeldCompletionsReleasedInAnyOrder) {
    auto& g = maps::Gazetteer::shared();
    auto one = std::make_shared<maps::Placemark>();
    one->name = "One";
    // Answers go out in request order: a gets One, b an empty list, and c a network error.
    g.queueAnswer({std::vector<maps::PlacemarkPtr>{one}, std::nullopt});
    g.queueAnswer({std::vector<maps::PlacemarkPtr>{}, std::nullopt});
    g.queueAnswer({std::nullopt, maps::GeocodeError::network()});
    g.setHolding(true);
    std::vector<std::string> order;
    maps::Geocoder geocoder;
    // The tag is copied into a string for each request, so each completion labels its own result.
    for (const char* tag : {"a", "b", "c"})
        geocoder.reverseGeocodeLocation(maps::Location(0, 0), [&, tag = std::string(tag)](const auto& p, const auto& e) {
            std::string what = tag + ":";
            // An error wins over placemarks, and a missing or empty list reads as empty.
            if (e) what += "error";
            else if (p && !p->empty()) what += *(*p)[0]->name;
            else what += "empty";
            order.push_back(what);
        });
    idle();
    // Holding keeps all three completions pending even after the run loop drains.
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(g.heldCount(), 3u);
    // Releasing c first and then a shows that each request keeps the answer it dequeued when it
    // was made, not when it was released.
    EXPECT_TRUE(g.release(2));
    idle();
    EXPECT_TRUE(g.release(0));
    idle();
    g.releaseAll();
    idle();
    EXPECT_EQ(order, (std::vector<std::string>{"c:error", "a:One", "b:empty"}));
    // With nothing held, release returns false.
    EXPECT_FALSE(g.release(0));
}

TEST_F(LocationServicesTest, LocalSearchFindsByNameOrCategoryInsideTheRegion) {
    auto& g = maps::Gazetteer::shared();
    auto coffee = entry("Bean Street", 34.05, -118.25);
    // Bean Street matches only by category and Coffee House only by name; Far Coffee lies outside
    // the one-degree span.
    coffee.categories = {"Coffee"};
    coffee.phoneNumber = "555";
    g.add(coffee);
    g.add(entry("Coffee House", 34.06, -118.26));
    g.add(entry("Far Coffee", 40.7, -74));
    std::optional<maps::LocalSearchResponse> response;
    std::optional<maps::GeocodeError> error;
    maps::LocalSearch search({"Coffee", {{34.05, -118.25}, {1, 1}}});
    search.start([&](const auto& r, const auto& e) {
        response = r;
        error = e;
    });
    idle();
    ASSERT_TRUE(response.has_value());
    ASSERT_EQ(response->mapItems.size(), 2u);
    EXPECT_EQ(response->mapItems[0]->name, "Bean Street");
    EXPECT_EQ(response->mapItems[0]->phoneNumber, "555");
    EXPECT_EQ(response->mapItems[1]->name, "Coffee House");

    // The queued answer replaces the next search's lookup.
    maps::LocalSearch::queueAnswer({std::nullopt, maps::GeocodeError::network()});
    // The search object is a temporary that is gone by the end of the statement, yet its
    // completion still arrives.
    maps::LocalSearch(maps::LocalSearchRequest{"Coffee", {{0, 0}, {1, 1}}}).start([&](const auto& r, const auto& e) {
        response = r;
        error = e;
    });
    idle();
    EXPECT_FALSE(response.has_value());
    EXPECT_TRUE(error.has_value());
    // History records both searches, the queued one included.
    EXPECT_EQ(maps::LocalSearch::history().size(), 2u);
}

TEST_F(LocationServicesTest, TheBundleGazetteerKnowsTheDeviceAndTheGyms) {
    auto& g = maps::Gazetteer::shared();
    // Loading the bundle must also set a device position and give every entry a ZIP key.
    ASSERT_TRUE(g.loadBundle());
    ASSERT_TRUE(g.devicePosition().has_value());
    int withZip = 0;
    for (const auto& e : g.entries())
        if (e.placemark.addressDictionary.contains("ZIP")) ++withZip;
    EXPECT_EQ(withZip, static_cast<int>(g.entries().size()));
    EXPECT_NE(g.find("350 W 42nd St, New York, NY 10036"), nullptr);
}

}  // namespace
