// Presenting a reply's outcome from whatever is frontmost above a screen.
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "ui/AlertController.h"
#include "ui/NavigationController.h"
#include "ui/Presentation.h"

using namespace trevalyne;

namespace {

// Instead of screen(), the driver is rooted at a navigation controller holding screenInStack, so
// the tests can push and present over it.
class PresentationTest : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        driver = std::make_unique<testing::Driver>(ui::Size{375, 667});
        screenInStack = std::make_shared<ui::ViewController>();
        navigation = ui::NavigationController::make(screenInStack);
        driver->setRoot(navigation);
        driver->settle();
    }
    void TearDown() override {
        // The fixture's own controllers are released before the base TearDown resets the driver.
        navigation.reset();
        screenInStack.reset();
        KitTest::TearDown();
    }
    std::shared_ptr<ui::ViewController> screenInStack;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(PresentationTest, AnAlertGoesOverWhatAlreadyCoversTheScreen) {
    // An editor and an alert over it: a plain presentation would be refused.
    auto editor = ui::NavigationController::make(std::make_shared<ui::ViewController>());
    navigation->presentViewController(editor, false);
    auto first = ui::AlertController::make("First", "");
    first->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default));
    editor->presentViewController(first, false);
    driver->settle();
    // frontmostController returns the topmost controller above the screen: the alert, not the
    // editor.
    EXPECT_EQ(&frontmostController(*screenInStack), first.get());

    int ran = 0;
    // True means the alert was presented; the callback runs when its OK is tapped.
    ASSERT_TRUE(showAlertFromFront(*screenInStack, "Outcome", "Done", [&] { ++ran; }));
    driver->settle();
    ASSERT_TRUE(driver->presentedAlert());
    EXPECT_EQ(driver->presentedAlert()->title, "Outcome");
    driver->tapAlertAction("OK");
    driver->settle();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(driver->presentedAlert()->title, "First");  // still there, under it
}

TEST_F(PresentationTest, AScreenThatCannotBeSeenPresentsNothing) {
    // Covered by a screen pushed over it.
    navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver->settle();
    // A screen with another pushed over it counts as neither showing nor covered, so nothing is
    // presented from it.
    EXPECT_FALSE(isShowingOrCovered(*screenInStack));
    EXPECT_FALSE(showAlertFromFront(*screenInStack, "Lost", ""));
    // Never shown in a window.
    auto orphan = std::make_shared<ui::ViewController>();
    // Calling view() creates the controller's view, but the view never joins a window.
    orphan->view();
    EXPECT_FALSE(showAlertFromFront(*orphan, "Lost", ""));
    driver->settle();
    // Neither refused call left an alert on screen.
    EXPECT_FALSE(driver->presentedAlert());
}

}  // namespace
