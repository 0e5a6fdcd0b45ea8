#pragma once
// Shared set-up for the place picker's tests: the screen fixture, a fake
// places web API, a clean gazetteer and location services, and helpers to
// read what the picker printed.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "backend/AppState.h"
#include "backend/Search.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "maps/Geocoder.h"
#include "maps/LocalSearch.h"
#include "maps/Location.h"
#include "support/FakePlaces.h"
#include "support/ScreenFixture.h"

namespace locationtest {

inline constexpr const char* autocompletePath = "/maps/api/place/autocomplete/json";
inline constexpr const char* detailsPath = "/maps/api/place/details/json";

// A known place for the geocoder: a placemark in the United States.
inline maps::GazetteerEntry knownPlace(const std::string& name, const std::string& number, const std::string& street,
                                       const std::string& city, const std::string& state, const std::string& zip,
                                       double lat, double lng) {
    maps::GazetteerEntry e;
    auto& p = e.placemark;
    if (!name.empty()) p.name = name;
    if (!number.empty()) p.subThoroughfare = number;
    if (!street.empty()) p.thoroughfare = street;
    if (!city.empty()) p.locality = city;
    if (!state.empty()) p.administrativeArea = state;
    if (!zip.empty()) p.postalCode = zip;
    p.country = "United States";
    p.location = std::make_shared<maps::Location>(lat, lng);
    p.fillAddressDictionary();
    return e;
}

class LocationTest : public screentest::ScreenTest {
protected:
    LocationTest() : ScreenTest("/tmp/trevalyne-location-XXXXXX") {}

    void beforeWindow() override {
        if (!places) places = std::make_unique<FakePlaces>();
        foundation::Settings::shared().set("placesAPIKey", "test-key");
        maps::Gazetteer::shared().reset();
        maps::LocalSearch::reset();
        maps::LocationManager::reset();
    }
    void afterBackend() override {
        places.reset();
        maps::Gazetteer::shared().reset();
        maps::LocalSearch::reset();
        maps::LocationManager::reset();
    }

    static std::vector<std::string> console() { return foundation::Console::shared().lines(); }
    static bool printed(const std::string& line) {
        auto lines = console();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static bool printedStarting(const std::string& prefix) {
        for (const auto& l : console())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Waits until the console holds a line starting with `prefix`.
    bool waitForLine(const std::string& prefix) { return pump([&] { return printedStarting(prefix); }); }

    // A known place for the geocoder.
    static maps::GazetteerEntry place(const std::string& name, const std::string& number, const std::string& street,
                                      const std::string& city, const std::string& state, const std::string& zip,
                                      double lat, double lng) {
        return knownPlace(name, number, street, city, state, zip, lat, lng);
    }

    std::unique_ptr<FakePlaces> places;
};

}  // namespace locationtest
