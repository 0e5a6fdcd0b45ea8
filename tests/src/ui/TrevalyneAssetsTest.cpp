/*
 * Tests the free helpers in `TrevalyneAssets`: screen metrics cached on first use until
 * `resetAppState`, translation-only transforms, case-sensitive `contains`, and the shared
 * `loadingIndicator` spinner. Each plain `startIndicator()` call makes a new, unattached, stopped
 * spinner that the caller adds, centres and starts. `stopIndicator()` stops and detaches only the
 * newest spinner. The overloads taking a view keep a count of users per view, place the spinner
 * themselves, and keep it turning until that view's last stop.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "ui/ColorPalette.h"
#include "ui/Layout.h"
#include "ui/Screen.h"
#include "ui/TrevalyneAssets.h"

using namespace trevalyne;

namespace {

class TrevalyneAssetsTest : public kittest::KitTest {
protected:
    // The calling convention every screen follows.
    void showIndicator(ui::View& view) {
        // Makes the spinner, attaches it, sizes it to 40, centres it horizontally, puts it 60
        // points above the vertical centre, then starts it; `startIndicator` alone neither shows
        // nor animates.
        startIndicator();
        view.addSubview(loadingIndicator());
        ui::setSize(*loadingIndicator(), {40, 40});
        ui::centerHorizontallyInParent(*loadingIndicator());
        ui::centerVerticallyInParent(*loadingIndicator(), -60);
        loadingIndicator()->startAnimating();
    }
};

TEST_F(TrevalyneAssetsTest, MetricsAreTheScreenSizeTakenOnceAtFirstUse) {
    screen({414, 736});
    // The first read of the metrics after `screen` fixes them at 414 × 736.
    EXPECT_EQ(screenSize(), ui::Rect(0, 0, 414, 736));
    EXPECT_EQ(screenWidth(), 414);
    EXPECT_EQ(screenHeight(), 736);
    // A later change of the screen is not followed...
    ui::Screen::setMainSize({320, 480});
    EXPECT_EQ(screenWidth(), 414);
    EXPECT_EQ(screenHeight(), 736);
    // ...until the state is reset for the next run.
    resetAppState();
    EXPECT_EQ(screenWidth(), 320);
    EXPECT_EQ(screenHeight(), 480);
}

TEST_F(TrevalyneAssetsTest, MoveViewsTranslatesVerticallyOnly) {
    // `moveViews(dy)` is a translation by (0, dy). The brace form lists a, b, c, d, tx, ty, so 298
    // lands in ty. `moveHorizontal` translates x only.
    EXPECT_TRUE(moveViews(0).isIdentity());
    EXPECT_EQ(moveViews(-40), ui::AffineTransform::translation(0, -40));
    EXPECT_EQ(moveViews(298), (ui::AffineTransform{1, 0, 0, 1, 0, 298}));
    EXPECT_EQ(moveHorizontal(25), ui::AffineTransform::translation(25, 0));
}

TEST_F(TrevalyneAssetsTest, ContainsIsCaseSensitive) {
    // The first argument is searched for the second. An empty needle and a needle longer than the
    // text both give false.
    EXPECT_TRUE(contains("Personal Training", "Personal Training"));
    EXPECT_TRUE(contains("Personal Training", "Train"));
    EXPECT_FALSE(contains("Personal Training", "train"));
    EXPECT_FALSE(contains("Yoga", "Yoga Flow"));
    EXPECT_FALSE(contains("Yoga", ""));
}

TEST_F(TrevalyneAssetsTest, StartIndicatorMakesAGreenSpinnerWithoutShowingIt) {
    EXPECT_EQ(loadingIndicator(), nullptr);
    startIndicator();
    auto spinner = loadingIndicator();
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->translatesAutoresizingMaskIntoConstraints());
    EXPECT_TRUE(spinner->hidesWhenStopped());
    EXPECT_EQ(spinner->color(), trevalyneGreen());
    EXPECT_EQ(spinner->superview(), nullptr);
    EXPECT_FALSE(spinner->isAnimating());
    startIndicator();
    // Every `startIndicator` call replaces the shared spinner with a new one.
    EXPECT_NE(loadingIndicator(), spinner);
}

TEST_F(TrevalyneAssetsTest, IndicatorSitsSixtyPointsAboveTheCentre) {
    for (ui::Size size : kittest::phoneSizes) {
        SCOPED_TRACE(size.width * 1000 + size.height);
        ui::View& view = screen(size);
        showIndicator(view);
        layout();
        kittest::expectRect(frameOf(*loadingIndicator()),
                            {size.width / 2 - 20, size.height / 2 - 60 - 20, 40, 40});
        EXPECT_TRUE(loadingIndicator()->isAnimating());
        EXPECT_FALSE(loadingIndicator()->isHidden());
    }
}

TEST_F(TrevalyneAssetsTest, StopIndicatorStopsAndDetachesOnlyTheNewest) {
    ui::View& view = screen({375, 667});
    showIndicator(view);
    auto first = loadingIndicator();
    showIndicator(view);
    auto second = loadingIndicator();
    stopIndicator();
    EXPECT_FALSE(second->isAnimating());
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(loadingIndicator(), second);  // kept, stopped and detached
    // The earlier spinner was never stopped and keeps spinning on screen.
    EXPECT_TRUE(first->isAnimating());
    EXPECT_EQ(first->superview(), &view);
    stopIndicator();
    // With the newest spinner already stopped, a further plain stop leaves the earlier one
    // attached.
    EXPECT_EQ(first->superview(), &view);
}

TEST_F(TrevalyneAssetsTest, StopIndicatorBeforeAnyStartDoesNothing) {
    EXPECT_NO_THROW(stopIndicator());
    EXPECT_EQ(loadingIndicator(), nullptr);
}

TEST_F(TrevalyneAssetsTest, ACountedIndicatorTurnsUntilItsLastUserStops) {
    ui::View& view = screen({375, 667});
    // A stop for a view with no recorded users creates nothing.
    stopIndicator(view);  // no start yet: nothing
    EXPECT_EQ(loadingIndicator(), nullptr);
    startIndicator(view);
    auto spinner = loadingIndicator();
    ASSERT_TRUE(spinner);
    layout();
    // The counted overload places the spinner itself, 60 above the centre, with no help from the
    // caller.
    kittest::expectRect(frameOf(*spinner), {375 / 2.0 - 20, 667 / 2.0 - 60 - 20, 40, 40});
    startIndicator(view);  // a second request of the same screen
    // A second start for the same view reuses the running spinner and only raises the count to 2.
    EXPECT_EQ(loadingIndicator(), spinner);
    EXPECT_EQ(indicatorUsers(view), 2);
    // Neither the first reply nor a stray uncounted stop ends it.
    stopIndicator(view);
    // A plain `stopIndicator()` does not touch the count, so the spinner keeps turning at one
    // user.
    stopIndicator();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->superview(), &view);
    stopIndicator(view);
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_EQ(spinner->superview(), nullptr);
    EXPECT_EQ(indicatorUsers(view), 0);
    // At zero users a further stop is ignored, and the count does not go negative.
    stopIndicator(view);  // one stop too many changes nothing
    // The next start shows a fresh spinner.
    startIndicator(view);
    EXPECT_NE(loadingIndicator(), spinner);
    EXPECT_TRUE(loadingIndicator()->isAnimating());
}

TEST_F(TrevalyneAssetsTest, EachViewCountsItsOwnUsers) {
    ui::View& view = screen({375, 667});
    auto other = std::make_shared<ui::View>();
    view.addSubview(other);
    startIndicator(view);
    auto first = loadingIndicator();
    // A different view gets its own spinner and count, so stopping the first view's spinner leaves
    // this one running inside `other`.
    startIndicator(*other);
    auto second = loadingIndicator();
    EXPECT_NE(first, second);
    stopIndicator(view);
    EXPECT_FALSE(first->isAnimating());
    EXPECT_TRUE(second->isAnimating());
    EXPECT_EQ(second->superview(), other.get());
    stopIndicator(*other);
    EXPECT_FALSE(second->isAnimating());
}

}  // namespace
