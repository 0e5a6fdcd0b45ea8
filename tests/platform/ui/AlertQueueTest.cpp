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

// An alert whose action settled otherwise is taken back while it waits: its
// dismissal takes it out of the line, whether the alert in front is still up
// or on its way out. It never shows, the others keep their turn, and it may
// be asked for again.
TEST_F(AlertQueueTest, AnAlertTakenBackBeforeItsTurnIsNeverShown) {
    for (const bool frontLeaving : {false, true}) {
        SCOPED_TRACE(frontLeaving ? "the alert in front on its way out" : "the alert in front up");
        handled.clear();
        nav->presentViewController(alert("First"), true);
        auto withdrawn = alert("Not Confirmed");
        bool presented = false;
        nav->presentViewController(withdrawn, true, [&presented] { presented = true; });
        home->presentViewController(alert("Try Again"), true);
        driver->settle();
        if (frontLeaving) driver->tapAlertAction("OK");
        bool dismissed = false;
        withdrawn->dismissViewControllerAnimated(false, [&dismissed] { dismissed = true; });
        std::vector<std::string> shown = answerAll();
        if (frontLeaving) shown.insert(shown.begin(), "First");
        EXPECT_THAT(shown, ElementsAre("First", "Try Again"));
        EXPECT_THAT(handled, ElementsAre("First", "Try Again"));
        EXPECT_FALSE(presented);
        EXPECT_FALSE(dismissed);
        EXPECT_THAT(warnings(), IsEmpty());
        nav->presentViewController(withdrawn, true);
        EXPECT_THAT(answerAll(), ElementsAre("Not Confirmed"));
        EXPECT_FALSE(nav->presentedViewController());
    }
}

}  // namespace
}  // namespace uitest
