/*
 * Tests a map view that fills a 375x667 root view under a test driver: building regions from metre
 * distances, converting between coordinates and view points through the visible region, annotation
 * views and their reuse through a delegate, the user-location annotation, a long-press gesture and
 * the drawn background. The fixture fixes the clock and grants location permission before it
 * builds the view tree, and MapRecorder serves as the delegate. User-location fixes reach the
 * delegate through the main run loop, so those tests drain it or wait on it.
 */
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "maps/Location.h"
#include "maps/MapKitView.h"
#include "render/Renderer.h"
#include "testing/Driver.h"
#include "ui/GestureRecognizer.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "support/Quiet.h"

namespace {

class MapKitViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        // A manual clock lets driver->advance decide how long a touch is held.
        foundation::clock().setManual(1500000000);
        maps::LocationManager::reset();
        maps::LocationManager::setPermissionAnswer(maps::PermissionAnswer::Allow);
        driver = std::make_unique<testing::Driver>(ui::Size{375, 667});
        root = std::make_shared<ui::ViewController>();
        driver->setRoot(root);
        // The map covers the whole view, so its centre point is (187.5, 333.5), which several
        // tests rely on.
        map = std::make_shared<maps::MapKitView>(ui::Rect{0, 0, 375, 667});
        root->view()->addSubview(map);
    }
    void TearDown() override {
        map.reset();
        driver.reset();
        maps::LocationManager::reset();
        foundation::RunLoop::main().reset();
    }
    static maps::AnnotationPtr pin(double lat, double lon, std::string title = {}) {
        auto a = std::make_shared<maps::PointAnnotation>();
        a->coordinate = {lat, lon};
        if (!title.empty()) a->title = title;
        return a;
    }

    std::unique_ptr<testing::Driver> driver;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<maps::MapKitView> map;
};

class MapRecorder : public maps::MapViewDelegate, public foundation::Object {
public:
    int updates = 0;
    maps::Coordinate last;
    bool giveGreenPins = false;
    void mapViewDidUpdateUserLocation(maps::MapKitView&, maps::UserLocation& location) override {
        ++updates;
        last = location.coordinate;
    }
    // Returns null for the user-location annotation or when green pins are off; otherwise it
    // reuses a queued view before making a green pin that can show a callout.
    maps::AnnotationViewPtr mapViewViewForAnnotation(maps::MapKitView& map, const maps::AnnotationPtr& a) override {
        if (!giveGreenPins || a == map.userLocationAnnotation()) return nullptr;
        if (auto reused = map.dequeueReusableAnnotationView("MyIdentifier")) return reused;
        auto pinView = std::make_shared<maps::PinAnnotationView>(a, "MyIdentifier");
        pinView->pinColor = maps::PinColor::Green;
        pinView->canShowCallout = true;
        return pinView;
    }
};

TEST_F(MapKitViewTest, RegionFromDistanceAndCentreMoves) {
    const auto region = maps::regionMakeWithDistance({0, 10}, 200, 200);
    // At the equator 200 m spans 200 / 111320 degrees, about 0.0018.
    EXPECT_NEAR(region.span.latitudeDelta, 200 / 111320.0, 1e-9);
    EXPECT_NEAR(region.span.longitudeDelta, 200 / 111320.0, 1e-9);
    // At latitude 60 the same distance needs twice the longitude span, because longitude degrees
    // shrink with the cosine of latitude.
    const auto north = maps::regionMakeWithDistance({60, 10}, 200, 200);
    EXPECT_NEAR(north.span.longitudeDelta, 2 * north.span.latitudeDelta, 1e-9);  // cos 60 = 1/2

    map->setRegion({{40.7, -74.0}, {0.01, 0.01}}, true);
    EXPECT_EQ(map->region(), (maps::CoordinateRegion{{40.7, -74.0}, {0.01, 0.01}}));
    map->setCenterCoordinate({40.8, -73.9});
    EXPECT_EQ(map->region().center, (maps::Coordinate{40.8, -73.9}));
    EXPECT_EQ(map->region().span, (maps::CoordinateSpan{0.01, 0.01}));
}

TEST_F(MapKitViewTest, PointsAndCoordinatesConvertThroughTheRegion) {
    map->setRegion({{40.7, -74.0}, {0.02, 0.04}});
    // The span maps onto the full view, with latitude growing upward: the centre latitude 40.7
    // sits at y 333.5, and latitude 40.71, half the 0.02 delta above it, sits at y 0.
    const ui::Point centre = map->convertCoordinateToPoint({40.7, -74.0}, map.get());
    EXPECT_NEAR(centre.x, 187.5, 1e-6);
    EXPECT_NEAR(centre.y, 333.5, 1e-6);
    // Longitude -74.02 is half the 0.04 delta west of centre, so its x is 0.
    const ui::Point corner = map->convertCoordinateToPoint({40.71, -74.02}, map.get());
    EXPECT_NEAR(corner.x, 0, 1e-6);
    EXPECT_NEAR(corner.y, 0, 1e-6);
    const maps::Coordinate back = map->convertPointToCoordinate({100, 500}, map.get());
    const ui::Point again = map->convertCoordinateToPoint(back, map.get());
    EXPECT_NEAR(again.x, 100, 1e-6);
    EXPECT_NEAR(again.y, 500, 1e-6);
}

TEST_F(MapKitViewTest, AnnotationsAddRemoveAndPlacePinsAtTheirPoint) {
    map->setRegion({{40.7, -74.0}, {0.02, 0.02}});
    auto a = pin(40.7, -74.0, "Gym");
    auto b = pin(40.705, -74.005);
    map->addAnnotation(a);
    map->addAnnotation(a);
    map->addAnnotation(b);
    ASSERT_EQ(map->annotations().size(), 2u);
    driver->layout();
    auto view = map->viewForAnnotation(a.get());
    ASSERT_NE(view, nullptr);
    // A pin's tip marks the point.
    EXPECT_NEAR(view->frame().midX(), 187.5, 1e-6);
    EXPECT_NEAR(view->frame().maxY(), 333.5, 1e-6);
    // Removing every annotation also drops each view from the map and from its superview.
    map->removeAnnotations(map->annotations());
    EXPECT_TRUE(map->annotations().empty());
    EXPECT_EQ(map->viewForAnnotation(a.get()), nullptr);
    EXPECT_EQ(view->superview(), nullptr);
}

TEST_F(MapKitViewTest, DelegatePinsAreReusedAndShowTheirCallout) {
    MapRecorder delegate;
    delegate.giveGreenPins = true;
    map->setDelegate(&delegate);
    map->setRegion({{40.7, -74.0}, {0.02, 0.02}});
    auto a = pin(40.7, -74.0, "Partner Gym");
    map->addAnnotation(a);
    // The delegate's view is in place straight after addAnnotation, before any layout.
    auto first = std::dynamic_pointer_cast<maps::PinAnnotationView>(map->viewForAnnotation(a.get()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pinColor, maps::PinColor::Green);
    map->selectAnnotation(a, true);
    ASSERT_EQ(map->selectedAnnotations().size(), 1u);
    driver->layout();
    // The callout shows the title once the pin is selected and laid out.
    EXPECT_TRUE(driver->showsText("Partner Gym"));
    map->removeAnnotation(a);
    auto b = pin(40.71, -74.0);
    map->addAnnotation(b);
    // The removed pin's view was queued under MyIdentifier, so b gets that same view rebound to
    // it, and the old callout is gone.
    EXPECT_EQ(map->viewForAnnotation(b.get()), first);
    EXPECT_EQ(first->annotation(), b);
    EXPECT_FALSE(driver->showsText("Partner Gym"));
}

TEST_F(MapKitViewTest, UserLocationReachesTheDelegateOnlyWhileShown) {
    MapRecorder delegate;
    map->setDelegate(&delegate);
    // While the user location is hidden, updates are dropped: there is no location and the
    // coordinate stays at zero.
    map->updateUserLocation({1, 2});
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate.updates, 0);
    EXPECT_FALSE(map->userLocation().location.has_value());
    EXPECT_EQ(map->userLocation().coordinate, (maps::Coordinate{0, 0}));

    // devicePosition() is assignable and is set before showing, since the expected fix is read
    // from it.
    maps::MapKitView::devicePosition() = maps::Coordinate{40.7, -74.0};
    map->setShowsUserLocation(true);
    EXPECT_EQ(delegate.updates, 0);  // the fix arrives a moment later
    // runUntil gives up after quiet::kWait and returns false, so the test fails instead of
    // hanging.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return delegate.updates == 1; }, quiet::kWait));
    EXPECT_EQ(delegate.last, (maps::Coordinate{40.7, -74.0}));
    EXPECT_EQ(map->userLocation().coordinate, (maps::Coordinate{40.7, -74.0}));
    ASSERT_EQ(map->annotations().size(), 1u);
    // The user's own position is not removed with the pins.
    map->removeAnnotations(map->annotations());
    EXPECT_EQ(map->annotations().size(), 1u);

    // Hiding the user location removes its annotation and ignores later updates.
    map->setShowsUserLocation(false);
    map->updateUserLocation({5, 5});
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate.updates, 1);
    EXPECT_TRUE(map->annotations().empty());
}

TEST_F(MapKitViewTest, LongPressOnTheMapRunsTheHostsAction) {
    map->setRegion({{40.7, -74.0}, {0.02, 0.02}});
    foundation::Object host;
    maps::Coordinate pressed;
    int began = 0;
    host.defineAction("didLongPressMap:", [&](foundation::Object* sender) {
        auto* press = dynamic_cast<ui::GestureRecognizer*>(sender);
        // Only the Began state counts, so any later state change that reaches the action is
        // ignored.
        if (press->state() != ui::GestureState::Began) return;
        ++began;
        pressed = map->convertPointToCoordinate(press->locationInView(map.get()), map.get());
    });
    map->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>(&host, "didLongPressMap:"));
    driver->layout();
    driver->window().sendTouch(ui::TouchPhase::Began, {187.5, 333.5});
    // The touch is held for 0.6 s on the manual clock before it ends.
    driver->advance(0.6);
    driver->window().sendTouch(ui::TouchPhase::Ended, {187.5, 333.5});
    EXPECT_EQ(began, 1);
    EXPECT_NEAR(pressed.latitude, 40.7, 1e-9);
    EXPECT_NEAR(pressed.longitude, -74.0, 1e-9);
}

TEST_F(MapKitViewTest, DrawsALightGroundWithGridLines) {
    map->setRegion({{40.7, -74.0}, {0.02, 0.02}});
    driver->layout();
    const render::Surface surface = render::renderView(*map, 1);
    int light = 0, lines = 0;
    for (int x = 0; x < 375; ++x) {
        const render::Pixel p = render::pixelAt(surface, x, 5);
        // Pixels within 3 of the ground colour count as ground, and all others as grid line.
        if (render::near(p, render::toPixel(ui::Color::rgba(0.94, 0.93, 0.89)), 3)) ++light;
        else ++lines;
    }
    // Row 5 must be mostly ground yet still cross more than three line pixels.
    EXPECT_GT(light, 300);
    EXPECT_GT(lines, 3);
}

}  // namespace
