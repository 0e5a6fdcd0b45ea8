// Pictures of the search screens and the place picker at the four screen
// sizes, under <build>/gallery, for a person to look at; each must be
// written and show more than one colour.
#include "BuildPaths.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "SearchFixture.h"
#include "location/PlacesAutocomplete.h"
#include "render/Renderer.h"
#include "search/Trainers.h"

using namespace trevalyne;

namespace {

// Each test starts the fixture at each of the four sizes in turn, so every picture name gets four
// files, one per size.
class SearchGalleryTest : public searchtest::SearchTest {
protected:
    // Lays out, writes the window as a PNG at scale 1 under <build>/gallery/, for example
    // home-375x667.png, then renders it again and samples a grid of points 7 apart until three
    // distinct colours are found.
    void snap(const std::string& name, ui::Size size) {
        driver->layout();
        const std::string folder = std::string(TREVALYNE_BUILD_DIR) + "/gallery/";
        std::filesystem::create_directories(folder);
        const std::string path = folder + name + "-" + std::to_string(int(size.width)) + "x" +
                                 std::to_string(int(size.height)) + ".png";
        ASSERT_TRUE(render::writeWindowPNG(driver->window(), path, 1)) << path;
        const render::Surface surface = render::renderWindow(driver->window(), 1);
        std::set<std::uint32_t> colours;
        for (double y = 0; y < size.height && colours.size() < 3; y += 7)
            for (double x = 0; x < size.width && colours.size() < 3; x += 7) {
                const auto p = render::pixelAtPoint(surface, {x, y}, 1);
                // Packs the pixel into one 24-bit key with alpha left out: r=1, g=2, b=3 gives
                // 0x010203.
                colours.insert((std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b);
            }
        // Requires at least three distinct colours, so a blank or two-tone picture fails; the
        // failure names the file's path.
        EXPECT_GE(colours.size(), 3u) << path;
        expectNothingCut(name);
    }
    // Width by height in points; snap puts these numbers into each file name.
    static std::vector<ui::Size> sizes() { return {{320, 480}, {320, 568}, {375, 667}, {414, 736}}; }
};

TEST_F(SearchGalleryTest, HomeClosedDateOpenClassOpen) {
    for (ui::Size size : sizes()) {
        start(size);
        showHome();
        snap("home", size);
        // The 0.6 second advance lets the panel's slide end before the picture is taken.
        driver->tap(*home->dateButton);
        driver->advance(0.6);
        snap("home-date", size);
        // With the date panel open, tapping the class row closes it and opens the class list.
        driver->tap(*home->classButton);
        driver->advance(0.6);
        tapType("Yoga");
        tapType("Boxing");
        snap("home-class", size);
    }
}

TEST_F(SearchGalleryTest, PickerWithSuggestionsAndGymList) {
    for (ui::Size size : sizes()) {
        start(size);
        // Loads the place bundle before the picker is opened.
        maps::Gazetteer::shared().loadBundle();
        showHome();
        // Any autocomplete request gets these two predictions, so typing "12" fills the suggestion
        // list with exactly two rows.
        places->on("/maps/api/place/autocomplete/json",
                   FakeBackend::json(FakePlaces::predictions(
                       {{"a", "12 Main St, Los Angeles, CA, USA"}, {"b", "12 Main St, Santa Monica, CA, USA"}})));
        home->openMap();
        driver->settle();
        auto* picker = dynamic_cast<PlacesAutocomplete*>(nav->presentedViewController());
        ASSERT_TRUE(picker);
        picker->gpaViewController->searchBar2->becomeFirstResponder();
        driver->typeText("12");
        // Waits for the fake reply to arrive, since the suggestions come back asynchronously.
        ASSERT_TRUE(pump([&] { return picker->gpaViewController->places.size() == 2; }));
        driver->settle();
        snap("picker-suggestions", size);
        // Closes the keyboard before the gym button is tapped.
        picker->gpaViewController->searchBar2->resignFirstResponder();
        driver->tap(*picker->gpaViewController->gymButton);
        driver->settle();
        snap("gym-list", size);
    }
}

TEST_F(SearchGalleryTest, ResultListAndItsMenu) {
    for (ui::Size size : sizes()) {
        start(size);
        search()->classType = "Yoga,Boxing";
        // A 100-character name reads whole or visibly shortened.
        const std::string longest = testsupport::longestName();
        for (const std::string& name : {std::string("Ann"), std::string("Bo"), std::string("Cy"),
                                       std::string("Trevalyne's Choice"), longest}) {
            auto t = std::make_shared<Trainer>();
            t->firstname = name;
            // Only the longest name gets eight specialities, so the longest row also carries the
            // longest type text.
            t->specialities = name == longest ? "Yoga,HIIT,Boxing,Pilates,Strength,Kickboxing,Barre,Spin" : "Yoga,HIIT";
            t->thumbnailImage = ui::Image::named("trevalyne_trainerPhoto");
            trainers().push_back(t);
        }
        showHome();
        auto list = std::make_shared<Trainers>();
        *list->specialties = {"Yoga", "Boxing"};
        nav->pushViewController(list, false);
        driver->settle();
        snap("trainer-list", size);
        // The list's left bar button opens its menu, which is captured once its animation has run.
        driver->tapBarButton(*list->navigationItem().leftBarButtonItem());
        driver->advance(0.6);
        snap("trainer-list-menu", size);
    }
}

}  // namespace
