#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "ControllerLog.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/Window.h"

namespace uitest {
namespace {

using ::testing::ElementsAre;

class AlertTest : public ControllerTest {
protected:
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<Screen> home;
    void SetUp() override {
        ControllerTest::SetUp();
        home = screen("Home");
        nav = driver->showInNavigation(home);
        take();
    }
    static ui::AlertControllerPtr makeAlert(const std::string& title, std::vector<std::string> actions,
                                            std::function<void(const std::string&)> handler = {}) {
        auto alert = ui::AlertController::make(title, "Please try again.", ui::AlertControllerStyle::Alert);
        for (auto& a : actions)
            alert->addAction(ui::AlertAction::make(a, ui::AlertActionStyle::Default, [handler, a](ui::AlertAction&) {
                if (handler) handler(a);
            }));
        return alert;
    }
};

TEST_F(AlertTest, PresenterGetsNoAppearanceCallbacksAndStaysInView) {
    auto alert = makeAlert("Error", {"OK"});
    home->presentViewController(alert, true);
    driver->settle();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(home->view()->window(), &driver->window());
    auto info = driver->presentedAlert();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->title, "Error");
    EXPECT_EQ(info->message, "Please try again.");
    EXPECT_THAT(info->actions, ElementsAre("OK"));
    EXPECT_TRUE(driver->showsText("Please try again."));
    driver->tapAlertAction("OK");
    driver->settle();
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(driver->presentedAlert().has_value());
    EXPECT_EQ(alert->view()->window(), nullptr);
}

TEST_F(AlertTest, HandlerRunsOnlyAfterTheDismissalEnds) {
    std::vector<std::string> handled;
    auto alert = makeAlert("Cancel Workout?", {"Cancel Workout", "Nevermind"},
                           [&](const std::string& a) {
                               handled.push_back(a);
                               EXPECT_EQ(nav->presentedViewController(), nullptr);
                           });
    nav->presentViewController(alert, true);
    driver->settle();
    driver->tapAlertAction("Nevermind");
    EXPECT_TRUE(handled.empty());
    driver->advance(0.4);
    EXPECT_THAT(handled, ElementsAre("Nevermind"));
    EXPECT_THROW(driver->tapText("Cancel Workout"), testing::DriverError);  // gone
}

TEST_F(AlertTest, HandlerCanPresentTheAlertAgain) {
    int shown = 0;
    std::function<void()> show = [&] {
        ++shown;
        auto alert = makeAlert("No Internet Connection", {"Retry"}, [&](const std::string&) { show(); });
        home->presentViewController(alert, true);
    };
    show();
    driver->settle();
    driver->tapAlertAction("Retry");
    driver->settle();
    EXPECT_EQ(shown, 2);
    ASSERT_TRUE(driver->presentedAlert().has_value());
    EXPECT_EQ(driver->presentedAlert()->title, "No Internet Connection");
    EXPECT_TRUE(warnings().empty());
}

TEST_F(AlertTest, ButtonsSitInACentredBoxAndTwoActionsShareARow) {
    auto alert = makeAlert("Update", {"Later", "Update"});
    home->presentViewController(alert, false);
    driver->settle();
    ui::Button* later = alert->buttonForAction(alert->actions()[0].get());
    ui::Button* update = alert->buttonForAction(alert->actions()[1].get());
    ASSERT_TRUE(later && update);
    const ui::Rect l = later->convertRect(later->bounds(), nullptr);
    const ui::Rect u = update->convertRect(update->bounds(), nullptr);
    EXPECT_EQ(l.y(), u.y());
    EXPECT_DOUBLE_EQ(l.maxX(), u.minX());
    EXPECT_DOUBLE_EQ((l.minX() + u.maxX()) / 2, 160);
}

TEST_F(AlertTest, EachAlertActsOnce) {
    int handled = 0;
    auto alert = makeAlert("Error", {"OK"}, [&](const std::string&) { ++handled; });
    home->presentViewController(alert, false);
    driver->settle();
    EXPECT_TRUE(alert->tapAction("OK"));
    alert->tapAction("OK");
    driver->settle();
    EXPECT_EQ(handled, 1);
}

}  // namespace
}  // namespace uitest
