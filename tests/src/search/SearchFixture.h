/*
 * Provides a base gtest fixture for the search screens, built on ScreenTest. Before the window
 * opens it forces the network to report reachable, creates the fake places service if none exists,
 * sets the places key, resets the gazetteer and location manager, fixes the list of class types
 * and gives the user a token. When the window closes it drops the home screen and navigation
 * controller. After the backend it removes the fake places and the reachability injection, then
 * resets both map singletons again. Tests call showHome before fillForm or tapType, because both
 * go through home.
 */
#pragma once
// Shared set-up for the trainer search screens: the screen fixture online,
// a fake places web API, a clean gazetteer, the class types on offer and
// helpers that drive the home screen's form.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "backend/AppState.h"
#include "backend/Search.h"
#include "backend/Trainer.h"
#include "backend/User.h"
#include "foundation/Settings.h"
#include "maps/Geocoder.h"
#include "maps/Location.h"
#include "net/Reachability.h"
#include "sdk/CallLog.h"
#include "search/TrainerFilter.h"
#include "support/FakePlaces.h"
#include "support/ScreenFixture.h"
#include "ui/AlertController.h"
#include "ui/NavigationController.h"

namespace searchtest {

class SearchTest : public screentest::ScreenTest {
protected:
    SearchTest() : ScreenTest("/tmp/trevalyne-search-XXXXXX") {}

    void beforeWindow() override {
        net::Reachability::injectFlags(net::kReachabilityFlagsReachable);
        // Created only when absent, so a FakePlaces that already exists at this point is kept.
        if (!places) places = std::make_unique<FakePlaces>();
        foundation::Settings::shared().set("placesAPIKey", "test-key");
        maps::Gazetteer::shared().reset();
        maps::LocationManager::reset();
        // Order matters: tapType turns a type into a table row by its index in this list, so
        // "Yoga" is row 0 and "Stretch" row 7.
        trevalyne::classTypes() = {"Yoga", "Boxing", "Pilates", "HIIT", "Strength", "Running", "Barre", "Stretch"};
        trevalyne::user()->accessToken = "tok";
    }
    void windowClosed() override {
        home.reset();
        nav.reset();
    }
    void afterBackend() override {
        places.reset();
        net::Reachability::clearInjection();
        maps::Gazetteer::shared().reset();
        maps::LocationManager::reset();
    }

    // A home screen in the app's navigation stack.
    void showHome() {
        home = std::make_shared<trevalyne::TrainerFilter>();
        nav = driver->showInNavigation(home);
        driver->settle();
    }
    // The form filled as a client would: a place, a date and `types`.
    void fillForm(const std::vector<std::string>& types, const std::string& zip = "90012") {
        trevalyne::search()->location = "12 Main St Los Angeles CA 90012";
        trevalyne::search()->zipCode = zip;
        home->openMap();
        driver->settle();
        driver->tapText("Set Location");
        driver->settle();
        driver->tap(*home->dateButton);
        driver->settle();
        driver->tap(*home->dateButton);
        driver->settle();
        // With no types the class list is never opened, and the class field keeps whatever it held
        // before.
        if (types.empty()) return;
        driver->tap(*home->classButton);
        driver->settle();
        for (const auto& type : types) tapType(type);
        driver->tap(*home->classButton);
        driver->settle();
    }
    void tapType(const std::string& type) {
        auto& list = trevalyne::classTypes();
        // An unknown type gives the list size as the row. The lookup below then finds no cell, and
        // the assertion fails with the type in its message.
        const int row = static_cast<int>(std::find(list.begin(), list.end(), type) - list.begin());
        // Scrolls the row to the middle without animation and lays out before the lookup, so that
        // rows far down the list, such as "Stretch", also have a cell.
        home->classTypesTable->scrollToRowAtIndexPath(ui::IndexPath(row, 0), ui::TableViewScrollPosition::Middle, false);
        driver->layout();
        auto cell = home->classTypesTable->cellForRowAtIndexPath(ui::IndexPath(row, 0));
        ASSERT_TRUE(cell) << type;
        driver->tap(*cell);
    }
    std::optional<testing::AlertInfo> alert() { return driver->presentedAlert(); }
    // "Analytics.send(event, category=User, action=...)" and "Social.logEvent(...)" lines.
    static std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const auto& c : sdk::CallLog::shared().calls()) {
            const std::string text = c.describe();
            // rfind with position 0 only matches at the start, so each check is a prefix test.
            if (text.rfind("Analytics.send(event", 0) == 0 || text.rfind("Social.logEvent", 0) == 0) out.push_back(text);
        }
        return out;
    }
    static nlohmann::ordered_json trainerEntry(const std::string& id, const std::string& name,
                                               const std::string& specialities, const std::string& avatar = "") {
        // The avatar string fills both the avatar and the thumbnail URL. ordered_json keeps the
        // keys in the order written.
        return {{"host_id", id}, {"firstname", name}, {"specialities", specialities},
                {"avatarUrl", avatar}, {"thumbnailUrl", avatar}};
    }

    std::unique_ptr<FakePlaces> places;
    std::shared_ptr<trevalyne::TrainerFilter> home;
    std::shared_ptr<ui::NavigationController> nav;
};

}  // namespace searchtest
