// The bar's icon buttons carry the names a screen reader says, and a finger
// finds them by name on every phone size.
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "ui/BackArrow.h"
#include "ui/CloseItem.h"
#include "ui/NavigationController.h"

using namespace trevalyne;

namespace {

class BarIconsTest : public kittest::KitTest {};

TEST_F(BarIconsTest, BackArrowAndCrossAreNamedAndReachedByName) {
    for (const ui::Size size : {ui::Size{320, 480}, ui::Size{414, 736}}) {
        SCOPED_TRACE(size.width);
        driver = std::make_unique<testing::Driver>(size);
        resetKitGlobals();
        auto screen = std::make_shared<ui::ViewController>();
        int back = 0, exits = 0;
        screen->defineAction("goBack", [&](foundation::Object*) { ++back; });
        screen->defineAction("exit", [&](foundation::Object*) { ++exits; });
        auto navigation = ui::NavigationController::make(screen);
        driver->setRoot(navigation);
        installBackArrow(*screen);
        addCloseCross(*screen);
        driver->layout();

        ui::View* arrow = driver->findLabel("Back");
        ui::View* cross = driver->findLabel("Close");
        ASSERT_NE(arrow, nullptr);
        ASSERT_NE(cross, nullptr);
        // The cross keeps to the right edge, whatever the width.
        EXPECT_GT(frameOf(*cross).midX(), size.width - 40);
        driver->tapLabel("Back");
        driver->tapLabel("Close");
        EXPECT_EQ(back, 1);
        EXPECT_EQ(exits, 1);
        driver.reset();
    }
}

}  // namespace
