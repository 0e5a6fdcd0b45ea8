/*
 * Tests the UI test driver, which hosts a window of a chosen size and acts on views as a user
 * would: tapping through hit testing, long presses, typing into the first responder, tapping alert
 * actions and writing snapshots. Each test gets a driver showing a fresh view controller inside a
 * navigation controller, with a manual clock so timed steps can be measured exactly. addButton
 * wires buttons to a Counter, so a test sees whether a tap reached its target. Steps the driver
 * cannot do throw DriverError, whose text gives the reason or lists the visible texts, with secure
 * fields shown as dots.
 */
#include "BuildPaths.h"
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <stdlib.h>
#include <sys/stat.h>

#include "foundation/RunLoop.h"
#include "testing/Driver.h"
#include "ui/GestureRecognizer.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TextField.h"
#include "ui/Window.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Target whose "tapped" action counts calls, so a test reads taps to see whether a control fired.
struct Counter : foundation::Object {
    int taps = 0;
    // Registering the action by name lets controls and bar items refer to it by the string
    // "tapped".
    Counter() { defineAction("tapped", [this](foundation::Object*) { ++taps; }); }
};

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        // With a manual clock, time moves only when the driver advances it, so long-press timings
        // can be checked exactly.
        foundation::clock().setManual(1'700'000'000);
        foundation::Console::shared().setEcho(false);
        // The driver's size sets both the main screen bounds and the window frame, as the first
        // test checks.
        driver = std::make_unique<testing::Driver>(ui::Size{375, 667});
        screen = std::make_shared<ui::ViewController>();
        // The navigation controller is kept so tests can push onto it.
        nav = driver->showInNavigation(screen);
    }
    void TearDown() override {
        // Destroying the driver clears the application's key window, as the replacement test
        // checks.
        driver.reset();
        foundation::RunLoop::main().reset();
    }
    std::shared_ptr<ui::Button> addButton(const std::string& title, ui::Rect frame) {
        auto button = std::make_shared<ui::Button>(frame);
        button->setTitle(title);
        // Every button made here fires the shared counter on TouchUpInside.
        button->addTarget(&counter, "tapped", ui::ControlEvents::TouchUpInside);
        screen->view()->addSubview(button);
        return button;
    }

    std::unique_ptr<testing::Driver> driver;
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    Counter counter;
};

TEST_F(DriverTest, WindowHasTheChosenScreenSizeAndIsKey) {
    EXPECT_EQ(ui::Screen::main().bounds(), ui::Rect(0, 0, 375, 667));
    EXPECT_EQ(driver->window().frame(), ui::Rect(0, 0, 375, 667));
    EXPECT_TRUE(driver->window().isKeyWindow());
    EXPECT_EQ(driver->topViewController(), screen.get());
}

TEST_F(DriverTest, AReplacedDriverLeavesItsSuccessorsWindowKey) {
    // Assigning the unique_ptr builds the new driver before the old one is destroyed, so the old
    // one's teardown must leave its successor's window key.
    driver = std::make_unique<testing::Driver>(ui::Size{320, 480});  // the old one goes after the new one is made
    ASSERT_NE(ui::Application::shared().keyWindow(), nullptr);
    EXPECT_EQ(ui::Application::shared().keyWindow(), &driver->window());
    EXPECT_TRUE(driver->window().isKeyWindow());
    EXPECT_EQ(ui::Screen::main().bounds(), ui::Rect(0, 0, 320, 480));
    driver.reset();  // the newest one still tidies up after itself
    // Only once the last driver is gone is there no key window.
    EXPECT_EQ(ui::Application::shared().keyWindow(), nullptr);
}

TEST_F(DriverTest, TapGoesThroughHitTesting) {
    // Each case alters a fresh button; taps is how many times the counter should fire.
    struct Case { const char* name; std::function<void(ui::Button&)> setup; int taps; };
    const Case cases[] = {
        {"plain", [](ui::Button&) {}, 1},
        {"hidden", [](ui::Button& b) { b.setHidden(true); }, 0},
        {"transparent", [](ui::Button& b) { b.setAlpha(0); }, 0},
        {"disabled", [](ui::Button& b) { b.setEnabled(false); }, 0},
        {"interaction off", [](ui::Button& b) { b.setUserInteractionEnabled(false); }, 0},
        {"covered", [](ui::Button& b) { b.superview()->addSubview(std::make_shared<ui::View>(b.frame())); }, 0},
    };
    for (const Case& k : cases) {
        counter.taps = 0;
        auto button = addButton("Go", {20, 200, 100, 44});
        // The covered case places a plain view with the same frame on top, so hit testing finds
        // that view instead of the button.
        k.setup(*button);
        driver->tap(*button);
        EXPECT_EQ(counter.taps, k.taps) << k.name;
        // Removing the button keeps later cases from hitting this one.
        button->removeFromSuperview();
    }
}

TEST_F(DriverTest, TapTextFindsTheFrontMostVisibleViewAndFailsClearlyWithoutOne) {
    auto back = addButton("Log In", {20, 200, 100, 44});
    auto hidden = addButton("Get Started", {20, 300, 100, 44});
    hidden->setHidden(true);
    driver->tapText("Log In");
    EXPECT_EQ(counter.taps, 1);
    // findText returns the view showing the text, or nullptr when that view is hidden.
    EXPECT_EQ(driver->findText("Log In"), back.get());
    EXPECT_EQ(driver->findText("Get Started"), nullptr);
    try {
        driver->tapText("Get Started");
        FAIL() << "no failure";
    } catch (const testing::DriverError& e) {
        EXPECT_THAT(e.what(), HasSubstr("\"Get Started\""));
        EXPECT_THAT(e.what(), HasSubstr("\"Log In\""));
    }
    // The failed tap fired nothing.
    EXPECT_EQ(counter.taps, 1);
}

TEST_F(DriverTest, LongPressHoldsOnTheClockThenLifts) {
    auto target = addButton("Hold me", {20, 100, 200, 60});
    std::vector<ui::GestureState> states;
    double began = -1;
    foundation::Object host;
    // An action name ending in a colon receives the sender; here it is the recognizer, cast to
    // read its state.
    host.defineAction("held:", [&](foundation::Object* sender) {
        auto* press = dynamic_cast<ui::GestureRecognizer*>(sender);
        states.push_back(press->state());
        if (press->state() == ui::GestureState::Began) began = foundation::clock().now();
    });
    target->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>(&host, "held:"));
    const double start = foundation::clock().now();
    // longPress holds the touch for 2 on the manual clock before lifting.
    driver->longPress(*target, 2);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), ui::GestureState::Began);
    EXPECT_EQ(states.back(), ui::GestureState::Ended);
    // The recognizer begins 0.5 after the touch starts, and the clock ends exactly 2 after start,
    // so the whole hold is driven by advancing the clock.
    EXPECT_NEAR(began - start, 0.5, 1e-6);
    EXPECT_NEAR(foundation::clock().now() - start, 2, 1e-6);
    EXPECT_EQ(counter.taps, 0);  // the press is no tap
    // x 500 lies outside the 375-wide window, so the press throws rather than doing nothing.
    EXPECT_THROW(driver->longPress({500, 10}, 1), testing::DriverError);
}

// A failed step lists what the screen shows: a typed password appears as
// its dots, never in clear.
TEST_F(DriverTest, SecureFieldsAreListedAsTheirDots) {
    auto field = std::make_shared<ui::TextField>(ui::Rect{20, 100, 200, 40});
    field->setSecureTextEntry(true);
    field->setText("hunter2");
    screen->view()->addSubview(field);
    try {
        driver->tapText("Missing");
        FAIL() << "no failure";
    } catch (const testing::DriverError& e) {
        EXPECT_THAT(e.what(), Not(HasSubstr("hunter2")));
        // Seven dots, one for each character of the typed text.
        EXPECT_THAT(e.what(), HasSubstr("\"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\""));
    }
    EXPECT_EQ(driver->findText("hunter2"), nullptr);
    field->setSecureTextEntry(false);
    // With secure entry off, findText matches the plain text again.
    EXPECT_EQ(driver->findText("hunter2"), field.get());
}

TEST_F(DriverTest, StepsThatCannotBeDoneFailWithTheReason) {
    struct Case { const char* name; std::function<void()> step; const char* reason; };
    // loose is never added to any view, so it is not in the window.
    auto loose = std::make_shared<ui::Button>(ui::Rect(0, 0, 10, 10));
    auto item = ui::BarButtonItem::withTitle("Save", ui::BarButtonItemStyle::Plain, &counter, "tapped");
    // x 500 is beyond the 375-wide window, so this button is in the view tree but off screen.
    auto far = addButton("Far", {500, 800, 40, 40});
    const Case cases[] = {
        {"view outside the window", [&] { driver->tap(*loose); }, "is not in the window"},
        {"bar item not shown", [&] { driver->tapBarButton(*item); }, "\"Save\" is not shown"},
        {"off screen", [&] { driver->tap(*far); }, "off screen"},
        {"no first responder", [&] { driver->pressReturn(); }, "no text field"},
    };
    for (const Case& k : cases) {
        try {
            k.step();
            // ADD_FAILURE lets the loop try every case instead of stopping at the first.
            ADD_FAILURE() << k.name << ": no failure";
        } catch (const testing::DriverError& e) {
            EXPECT_THAT(e.what(), HasSubstr(k.reason)) << k.name;
        }
    }
    // No failed step fired the counter, including the bar item that targets it.
    EXPECT_EQ(counter.taps, 0);
}

TEST_F(DriverTest, VisibleTextsAndFindViews) {
    auto label = std::make_shared<ui::Label>(ui::Rect(10, 100, 200, 20));
    label->setText("Trainers");
    screen->view()->addSubview(label);
    auto offscreen = std::make_shared<ui::Label>(ui::Rect(10, 900, 200, 20));
    offscreen->setText("Below");
    screen->view()->addSubview(offscreen);
    auto clipper = std::make_shared<ui::View>(ui::Rect(0, 400, 100, 20));
    // The child label starts 30 down in a clipper only 20 high, so clipping hides it completely.
    clipper->setClipsToBounds(true);
    auto clipped = std::make_shared<ui::Label>(ui::Rect(0, 30, 100, 20));
    clipped->setText("Clipped");
    clipper->addSubview(clipped);
    screen->view()->addSubview(clipper);
    // layout() runs first so frames are settled before visible texts are gathered.
    driver->layout();
    auto texts = driver->visibleTexts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Clipped"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Trainers"), texts.end());
    // y 900 is below the 667-high screen, so this label's text is not counted as visible.
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Below"), texts.end());
    auto labels = driver->findViews<ui::Label>();
    EXPECT_NE(std::find(labels.begin(), labels.end(), label.get()), labels.end());
}

TEST_F(DriverTest, TypeTextGoesToTheFirstResponderOneCharacterAtATime) {
    // With no first responder, typing throws.
    EXPECT_THROW(driver->typeText("x"), testing::DriverError);
    auto field = std::make_shared<ui::TextField>(ui::Rect(20, 100, 200, 30));
    screen->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    int changes = 0;
    struct Changes : foundation::Object {};
    Changes watcher;
    watcher.defineAction("changed", [&](foundation::Object*) { ++changes; });
    field->addTarget(&watcher, "changed", ui::ControlEvents::EditingChanged);
    // Five characters give five EditingChanged events; é counts as one, so text is typed a
    // character at a time, not a byte at a time.
    driver->typeText("héllo");
    EXPECT_EQ(field->text(), "héllo");
    EXPECT_EQ(changes, 5);
}

TEST_F(DriverTest, ANumberPadTypesDigitsOnly) {
    struct Case {
        ui::KeyboardType keyboard;
        const char* typed;
        const char* shown;
    };
    // On a number pad only digits are kept; spaces, hyphen, letter, slash and emoji are dropped,
    // leaving twelve digits. The other keyboards keep everything typed.
    for (const auto& c : {Case{ui::KeyboardType::NumberPad, "4242 4242-42a/1😀9", "424242424219"},
                          Case{ui::KeyboardType::Default, "12 ab", "12 ab"},
                          Case{ui::KeyboardType::PhonePad, "+1 555", "+1 555"}}) {
        SCOPED_TRACE(c.typed);
        auto field = std::make_shared<ui::TextField>(ui::Rect(20, 100, 200, 30));
        field->keyboardType = c.keyboard;
        screen->view()->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        driver->typeText(c.typed);
        EXPECT_EQ(field->text(), c.shown);
        // Removing each field keeps the next case's field the only one on screen.
        field->removeFromSuperview();
    }
}

TEST_F(DriverTest, AlertIsDescribedAndItsActionsTapped) {
    // With no alert presented, presentedAlert is empty and tapping an action throws.
    EXPECT_FALSE(driver->presentedAlert().has_value());
    EXPECT_THROW(driver->tapAlertAction("OK"), testing::DriverError);
    bool handled = false;
    auto alert = ui::AlertController::make("Error", "Something went wrong.");
    alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default, [&](ui::AlertAction&) { handled = true; }));
    screen->presentViewController(alert, true);
    // settle() lets the animated presentation finish before the alert is read.
    driver->settle();
    auto info = driver->presentedAlert();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->title, "Error");
    EXPECT_THAT(info->actions, ElementsAre("OK"));
    // An unknown title throws and leaves the alert up, so OK can still be tapped next.
    EXPECT_THROW(driver->tapAlertAction("Cancel"), testing::DriverError);
    driver->tapAlertAction("OK");
    driver->settle();
    // After settling, the handler has run and the alert has been dismissed.
    EXPECT_TRUE(handled);
    EXPECT_FALSE(driver->presentedAlert().has_value());
}

TEST_F(DriverTest, TopViewControllerFollowsPushesAndPresentations) {
    auto next = std::make_shared<ui::ViewController>();
    // An animated push finishes only after settle(), so topViewController is read afterwards.
    nav->pushViewController(next, true);
    driver->settle();
    EXPECT_EQ(driver->topViewController(), next.get());
    auto modalRoot = std::make_shared<ui::ViewController>();
    // The presented navigation controller is looked through to its root, so topViewController is
    // the visible screen rather than its container.
    next->presentViewController(ui::NavigationController::make(modalRoot), true);
    driver->settle();
    EXPECT_EQ(driver->topViewController(), modalRoot.get());
}

TEST_F(DriverTest, SnapshotWritesAPicture) {
    // mkdtemp rewrites the X's in place, so the name must be a writable array.
    char dir[] = "/tmp/driver-snapshot-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/window.png";
    driver->snapshot(path);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // More than 100 bytes shows that an actual picture was written, not an empty file.
    EXPECT_GT(st.st_size, 100);
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace

namespace {

// A picture of a bar with a back button, a title, a close item and an alert,
// for people to look at.
TEST_F(DriverTest, SnapshotOfABarAndAnAlert) {
    // The shared appearance sets the tint and bar colors used for the bar drawn here.
    auto& look = ui::NavigationBar::appearance();
    look.tintColor = ui::Color::fromRGB(0x646464);
    look.barTintColor = ui::Color::white();
    auto detail = std::make_shared<ui::ViewController>();
    detail->setTitle("Details");
    auto navigation = driver->showInNavigation(std::make_shared<ui::ViewController>());
    navigation->topViewController()->setTitle("Home");
    // Pushing without animation puts detail on top with Home beneath it, so the bar's back button
    // carries Home's title.
    navigation->pushViewController(detail, false);
    detail->navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Stop, nullptr, "exit"));
    auto alert = ui::AlertController::make("Error", "Please check your connection and try again.");
    alert->addAction(ui::AlertAction::make("Cancel", ui::AlertActionStyle::Cancel));
    alert->addAction(ui::AlertAction::make("Retry", ui::AlertActionStyle::Default));
    // The alert is presented over detail, and settle() finishes it before the bar is checked and
    // the picture is taken.
    detail->presentViewController(alert, false);
    driver->settle();
    ASSERT_NE(navigation->navigationBar()->backButton(), nullptr);
    EXPECT_EQ(navigation->navigationBar()->backButton()->currentTitle(), "Home");
    // The picture is written to the build directory rather than a temporary one, so it remains for
    // people to view.
    driver->snapshot(std::string(TREVALYNE_BUILD_DIR) + "/driver-bar-and-alert.png");
}

}  // namespace
