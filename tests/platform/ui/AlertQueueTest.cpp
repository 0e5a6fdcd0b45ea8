// Alerts wait their turn: one asked for while another alert is up is shown
// once that one is dismissed, rather than refused.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "ControllerLog.h"
#include "ui/AlertController.h"

namespace uitest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AlertQueueTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        home = screen("Home");
        nav = driver->showInNavigation(home);
        take();
    }
    ui::AlertControllerPtr alert(const std::string& title) {
        auto made = ui::AlertController::make(title, "", ui::AlertControllerStyle::Alert);
        made->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default,
                                              [this, title](ui::AlertAction&) { handled.push_back(title); }));
        return made;
    }
    // The titles shown in turn, each answered with "OK".
    std::vector<std::string> answerAll() {
        std::vector<std::string> shown;
        for (int i = 0; i < 6; ++i) {
            driver->settle();
            auto info = driver->presentedAlert();
            if (!info) break;
            shown.push_back(info->title);
            driver->tapAlertAction("OK");
        }
        return shown;
    }

    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<Screen> home;
    std::vector<std::string> handled;
};

TEST_F(AlertQueueTest, AlertsAskedForWhileOneIsUpComeInTurnAndEachTapIsAnswered) {
    nav->presentViewController(alert("Email Changed"), true);
    // From the screen under it and from the container: both wait.
    home->presentViewController(alert("Error"), true);
    nav->presentViewController(alert("Try Again"), false);
    driver->settle();
    EXPECT_THAT(warnings(), IsEmpty());
    EXPECT_THAT(answerAll(), ElementsAre("Email Changed", "Error", "Try Again"));
    EXPECT_THAT(handled, ElementsAre("Email Changed", "Error", "Try Again"));
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(take().empty());  // alerts give the screen no appearance callbacks
}

TEST_F(AlertQueueTest, AnAlertOverAModalWaitsForTheAlertNotForTheModal) {
    auto editorNav = ui::NavigationController::make(screen("Editor"));
    nav->presentViewController(editorNav, false);
    driver->settle();
    editorNav->presentViewController(alert("Promo Code"), true);
    editorNav->topViewController()->presentViewController(alert("Error"), true);
    driver->settle();
    EXPECT_THAT(answerAll(), ElementsAre("Promo Code", "Error"));
    EXPECT_EQ(nav->presentedViewController(), editorNav.get());
    // A screen that is not an alert is still refused while one is presented.
    nav->presentViewController(screen("Other"), false);
    EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(AlertQueueTest, AnAlertWhoseCallerIsGoneIsNotShown) {
    auto pushed = screen("Details");
    nav->pushViewController(pushed, false);
    driver->settle();
    nav->presentViewController(alert("First"), true);
    pushed->presentViewController(alert("Details Error"), true);
    nav->popViewControllerAnimated(false);
    pushed.reset();
    driver->settle();
    EXPECT_THAT(answerAll(), ElementsAre("First"));
}

}  // namespace
}  // namespace uitest
