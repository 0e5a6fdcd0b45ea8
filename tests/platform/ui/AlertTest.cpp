/*
 * Tests alerts presented over a home screen inside a navigation controller, run through a test
 * driver. They check that the presenter gets no appearance callbacks, that an alert shown inside a
 * view covers only the area given, that a handler runs only once the dismissal has ended and may
 * present again, and that a long message scrolls inside the box. Each test starts from the
 * fixture's home screen with its log already taken. makeAlert builds every alert with the same
 * message, so tests can look for that text.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <filesystem>

#include "BuildPaths.h"
#include "ControllerLog.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

namespace uitest {
namespace {

using ::testing::ElementsAre;

// Fixture that shows a fresh home screen in a navigation controller for each test.
class AlertTest : public ControllerTest {
protected:
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<Screen> home;
    void SetUp() override {
        ControllerTest::SetUp();
        home = screen("Home");
        nav = driver->showInNavigation(home);
        // Drops what showing home logged, so a later take().empty() reflects only what the alert
        // did.
        take();
    }
    // Each action passes its own title to the handler. An empty handler, the default, makes a tap
    // do nothing but dismiss.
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
    // The alert lies over the presenter instead of replacing it, so home's view is still in the
    // window.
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
    // After dismissal the alert's view has left the window.
    EXPECT_EQ(alert->view()->window(), nullptr);
}

TEST_F(AlertTest, AnAlertShownInAViewCoversOnlyItsAreaAndGoesWithItsAction) {
    // Over the screen's view below the bar: the bar's back button stays in reach.
    auto next = screen("Next");
    nav->pushViewController(next, false);
    driver->settle();
    take();
    std::vector<std::string> handled;
    auto alert = makeAlert("Page", {"OK"}, [&](const std::string& a) { handled.push_back(a); });
    // The area starts 64 points down and is 64 points shorter than the window, so it ends at the
    // window's bottom and leaves the bar above it uncovered.
    const ui::Rect area{0, 64, driver->window().bounds().width(), driver->window().bounds().height() - 64};
    alert->showIn(*next->view(), area);
    driver->layout();
    EXPECT_TRUE(alert->isShownInView());
    ASSERT_TRUE(driver->presentedAlert().has_value());
    EXPECT_EQ(driver->presentedAlert()->title, "Page");
    ui::Button* ok = alert->buttonForAction(alert->actions().front().get());
    ASSERT_NE(ok, nullptr);
    // convertPoint with nullptr gives window coordinates, so the OK button's centre is checked
    // against the area in the same space.
    EXPECT_TRUE(area.contains(ok->convertPoint({ok->bounds().midX(), ok->bounds().midY()}, nullptr)));
    ui::Button* back = nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    const ui::Point backAt = back->convertPoint({back->bounds().midX(), back->bounds().midY()}, nullptr);
    // A hit test at the back button's centre must reach the button or one of its subviews, which
    // shows the alert does not block the bar.
    ui::View* hit = driver->window().hitTest(backAt);
    EXPECT_TRUE(hit && (hit == back || hit->isDescendantOf(back))) << (hit ? hit->className() : "none");
    driver->tapAlertAction("OK");
    driver->settle();
    EXPECT_THAT(handled, ElementsAre("OK"));
    EXPECT_FALSE(alert->isShownInView());
    EXPECT_FALSE(driver->presentedAlert().has_value());
    EXPECT_EQ(alert->view()->superview(), nullptr);
    // Closed without an action: no handler runs.
    auto quiet = makeAlert("Quiet", {"OK"}, [&](const std::string& a) { handled.push_back(a); });
    quiet->showIn(*next->view(), area);
    quiet->close();
    // Tapped after close, OK runs no handler, so handled still holds only the first alert's "OK".
    quiet->tapAction("OK");
    EXPECT_THAT(handled, ElementsAre("OK"));
    EXPECT_FALSE(driver->presentedAlert().has_value());
}

TEST_F(AlertTest, HandlerRunsOnlyAfterTheDismissalEnds) {
    std::vector<std::string> handled;
    auto alert = makeAlert("Cancel Workout?", {"Cancel Workout", "Nevermind"},
                           [&](const std::string& a) {
                               handled.push_back(a);
                               // Runs inside the handler: nothing is presented any more, so the
                               // handler came after the dismissal ended.
                               EXPECT_EQ(nav->presentedViewController(), nullptr);
                           });
    nav->presentViewController(alert, true);
    driver->settle();
    driver->tapAlertAction("Nevermind");
    EXPECT_TRUE(handled.empty());
    // Right after the tap the handler has not run; 0.4 seconds on, the dismissal is over and it
    // has.
    driver->advance(0.4);
    EXPECT_THAT(handled, ElementsAre("Nevermind"));
    EXPECT_THROW(driver->tapText("Cancel Workout"), testing::DriverError);  // gone
}

TEST_F(AlertTest, HandlerCanPresentTheAlertAgain) {
    int shown = 0;
    // A std::function lets the handler call show again. Each call counts itself and presents a new
    // alert from home.
    std::function<void()> show = [&] {
        ++shown;
        auto alert = makeAlert("No Internet Connection", {"Retry"}, [&](const std::string&) { show(); });
        home->presentViewController(alert, true);
    };
    show();
    driver->settle();
    driver->tapAlertAction("Retry");
    driver->settle();
    // One call from the test and one from the Retry handler.
    EXPECT_EQ(shown, 2);
    ASSERT_TRUE(driver->presentedAlert().has_value());
    EXPECT_EQ(driver->presentedAlert()->title, "No Internet Connection");
    // The second presentation is not refused, because when the handler runs the first alert is
    // already gone.
    EXPECT_TRUE(warnings().empty());
}

TEST_F(AlertTest, ButtonsSitInACentredBoxAndTwoActionsShareARow) {
    auto alert = makeAlert("Update", {"Later", "Update"});
    home->presentViewController(alert, false);
    driver->settle();
    ui::Button* later = alert->buttonForAction(alert->actions()[0].get());
    ui::Button* update = alert->buttonForAction(alert->actions()[1].get());
    ASSERT_TRUE(later && update);
    // Both rects are in window coordinates, so they can be compared directly.
    const ui::Rect l = later->convertRect(later->bounds(), nullptr);
    const ui::Rect u = update->convertRect(update->bounds(), nullptr);
    EXPECT_EQ(l.y(), u.y());
    EXPECT_DOUBLE_EQ(l.maxX(), u.minX());
    // The buttons share a top edge and meet with no gap, and the row from Later's left to Update's
    // right is centred on x = 160.
    EXPECT_DOUBLE_EQ((l.minX() + u.maxX()) / 2, 160);
}

TEST_F(AlertTest, EachAlertActsOnce) {
    int handled = 0;
    auto alert = makeAlert("Error", {"OK"}, [&](const std::string&) { ++handled; });
    home->presentViewController(alert, false);
    driver->settle();
    // The first tap is accepted. The second one's result is ignored, and the count of 1 shows it
    // runs no handler.
    EXPECT_TRUE(alert->tapAction("OK"));
    alert->tapAction("OK");
    driver->settle();
    EXPECT_EQ(handled, 1);
}

// However long its text, an alert fits the screen: the message scrolls inside
// the box, the title and the buttons stay in view and take taps.
TEST_F(AlertTest, ALongMessageScrollsInsideTheBoxAndTheButtonsStayOnScreen) {
    // Repeats one sentence and then cuts it to exactly length characters, so 1200 gives a message
    // that ends mid-sentence.
    auto text = [](std::size_t length) {
        std::string message;
        while (message.size() < length) message += "The trainer cannot take this session at the time you chose. ";
        return message.substr(0, length);
    };
    struct Case {
        ui::Size size;
        std::size_t length;
        std::vector<std::string> actions;
        std::string title;
        // Expected result for the case, checked against both scrollsVertically and
        // isScrollEnabled.
        bool scrolls;  // the message is taller than the room the screen leaves it
    };
    const std::string longTitle = "There was a problem\nwhile booking this Trainer";
    // The same 1200 characters scroll at 320x480 but fit at 375x667, 4000 scroll even at 375x667,
    // and at 320x480 more actions or another title still scroll.
    for (const Case& c : {Case{{320, 480}, 1200, {"OK"}, longTitle, true},
                          Case{{375, 667}, 1200, {"OK"}, longTitle, false},
                          Case{{375, 667}, 4000, {"OK"}, longTitle, true},
                          Case{{320, 480}, 1200, {"Nevermind", "Cancel Workout"}, "Warning!", true},
                          Case{{320, 480}, 1200, {"Retry", "Later", "OK"}, "Error", true}}) {
        SCOPED_TRACE(std::to_string(int(c.size.width)) + "x" + std::to_string(int(c.size.height)) + " " +
                     std::to_string(c.length) + " characters, " + std::to_string(c.actions.size()) + " actions");
        const std::string message = text(c.length);
        // Each case builds a new driver at its size and then rebuilds home and nav in it.
        driver = std::make_unique<testing::Driver>(c.size);
        home = screen("Home");
        nav = driver->showInNavigation(home);
        std::vector<std::string> handled;
        auto alert = ui::AlertController::make(c.title, message, ui::AlertControllerStyle::Alert);
        for (const auto& a : c.actions)
            alert->addAction(ui::AlertAction::make(a, ui::AlertActionStyle::Default,
                                                   [&handled, a](ui::AlertAction&) { handled.push_back(a); }));
        home->presentViewController(alert, true);
        driver->settle();
        const ui::Rect screenRect = driver->window().bounds();
        // True when the view's rect in window coordinates has height and lies entirely within the
        // screen.
        auto inside = [&](const ui::View& v) {
            const ui::Rect r = v.convertRect(v.bounds(), nullptr);
            return r.height() > 0 && r.minY() >= 0 && r.maxY() <= screenRect.height() && r.minX() >= 0 &&
                   r.maxX() <= screenRect.width();
        };
        for (const auto& action : alert->actions()) {
            ui::Button* button = alert->buttonForAction(action.get());
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(inside(*button)) << action->title();
        }
        // The title is whole and in view.
        ui::View* title = driver->findText(c.title);
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(inside(*title));
        // The label is at least as tall as its text needs at its width, so the two-line title is
        // not clipped.
        EXPECT_GE(title->bounds().height(), dynamic_cast<ui::Label*>(title)->textSize(title->bounds().width()).height);

        // The message scrolls in an area inside the screen, down to its end.
        ui::ScrollView* scroll = nullptr;
        // Keeps the last scroll view found under the alert's view.
        for (auto* s : driver->findViews<ui::ScrollView>())
            if (s->isDescendantOf(alert->view().get())) scroll = s;
        ASSERT_NE(scroll, nullptr);
        EXPECT_TRUE(inside(*scroll));
        EXPECT_EQ(scroll->scrollsVertically(), c.scrolls);
        EXPECT_EQ(scroll->isScrollEnabled(), c.scrolls);
        if (c.scrolls) {
            // A message that scrolls flashes its indicators at least once.
            EXPECT_GE(scroll->flashScrollIndicatorsCount(), 1);
            // After a user scroll to the largest offset, offset plus visible height equals the
            // content height, so the message's end can be reached.
            scroll->userScroll(scroll->maximumContentOffset());
            EXPECT_GT(scroll->contentOffset().y, 0);
            EXPECT_DOUBLE_EQ(scroll->contentOffset().y + scroll->bounds().height(), scroll->contentSize().height);
        } else {
            // Without scrolling, the visible height equals the content height.
            EXPECT_DOUBLE_EQ(scroll->bounds().height(), scroll->contentSize().height);  // shown whole
        }
        if (c.actions.size() == 1) {
            // Single-action cases save a picture to the build directory's gallery, creating the
            // directory first.
            std::filesystem::create_directories(std::string(TREVALYNE_BUILD_DIR) + "/gallery");
            driver->snapshot(std::string(TREVALYNE_BUILD_DIR) + "/gallery/Alert-" + std::to_string(c.length) + "-" +
                             std::to_string(int(c.size.width)) + "x" + std::to_string(int(c.size.height)) + ".png");
        }
        EXPECT_TRUE(driver->showsText(message));

        // Taps the last action, then checks its handler ran and no alert is left.
        driver->tapAlertAction(c.actions.back());
        driver->settle();
        EXPECT_THAT(handled, ElementsAre(c.actions.back()));
        EXPECT_FALSE(driver->presentedAlert().has_value());
    }
}

TEST_F(AlertTest, AShortMessageIsShownWholeWithoutScrolling) {
    auto alert = makeAlert("Error", {"OK"});
    home->presentViewController(alert, false);
    driver->settle();
    ui::ScrollView* scroll = nullptr;
    for (auto* s : driver->findViews<ui::ScrollView>())
        if (s->isDescendantOf(alert->view().get())) scroll = s;
    ASSERT_NE(scroll, nullptr);
    // The default message "Please try again." fits, so scrolling is off.
    EXPECT_FALSE(scroll->scrollsVertically());
    EXPECT_FALSE(scroll->isScrollEnabled());
    EXPECT_DOUBLE_EQ(scroll->bounds().height(), scroll->contentSize().height);
}

}  // namespace
}  // namespace uitest
