/*
 * Checks the simulator's script reader, its headless runner and the explorer's text readers
 * against screens built inside each test. Script text goes through sim::parseScript (or
 * sim::parseStep) into a flat list of steps, which a test either inspects or hands to
 * sim::runHeadless in an Options object with an output folder and a per-step timeout. runHeadless
 * returns 0 when the run holds and 1 when it fails, and leaves pictures such as failed-step-N.png,
 * frozen-step-N.png or raw-alert-step-N.png in that folder. The HeadlessRunTest fixture ties the
 * main run loop to the test thread on a real clock before each test and sets the clock to manual
 * at zero afterwards. Callbacks a test schedules therefore fire in wall time while runHeadless or
 * driver.runUntil turns the loop. The explore tests feed plain strings to parseExplore,
 * chatNotices, paymentOf and timeTold and build no screen.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "Explore.h"
#include "sandbox/Sandbox.h"
#include "Host.h"
#include "Script.h"
#include "app/AppDelegate.h"
#include "backend/AppState.h"
#include "foundation/Defaults.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "net/Reachability.h"
#include "sdk/CallLog.h"
#include "support/FakeBackend.h"
#include "support/LoopbackServer.h"
#include "testing/Driver.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/TrevalyneAssets.h"
#include "ui/WebView.h"
#include "support/Quiet.h"

namespace {

// A headless run on the real clock, writing into a folder of its own.
class HeadlessRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Adopting the thread before the reset binds the main loop to the thread the test runs on,
        // so work scheduled from the test fires on the loop that runHeadless turns.
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        // Step timeouts such as 0.2 s and the one-second callbacks in the tests below are measured
        // on this real clock, not advanced by hand.
        foundation::clock().setReal();
        // mkdtemp replaces the trailing X's of out in place, so each test gets a fresh folder of
        // its own under /tmp.
        ASSERT_NE(mkdtemp(out), nullptr);
    }
    void TearDown() override {
        // Resetting the shared application drops any window left by the test, and the manual clock
        // at zero is the state the fixture leaves for the next one.
        ui::Application::shared().reset();
        foundation::clock().setManual(0);
        std::filesystem::remove_all(out);
    }
    // Runs `script` headless (a step gives up after 0.2 s), with what the
    // run reports on stderr caught in `report`.
    void runReported(const char* script, int& status, std::string& report) {
        sim::Options options;
        options.outDir = out;
        // A short timeout keeps a failing run quick; these runs are expected to fail and only
        // their report is checked.
        options.timeout = 0.2;
        std::string error;
        options.steps = sim::parseScript(script, error);
        // An ASSERT here only returns from this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(error, "");
        std::ostringstream caught;
        // std::cerr's buffer is swapped for the string stream during the run and put back before
        // the report is read, so gtest's own later output still reaches the real stderr.
        auto* before = std::cerr.rdbuf(caught.rdbuf());
        status = sim::runHeadless(options);
        std::cerr.rdbuf(before);
        report = caught.str();
    }
    // mkdtemp needs a writable array whose text ends in six X's; the 28-character template and its
    // terminator fit in the 32 bytes.
    char out[32] = "/tmp/trevalyne-simrun-XXXXXX";
};

TEST(SimulatorScriptTest, ReadsEveryKindOfStep) {
    std::string error;
    // The comment line and the blank line make no step, so these fourteen lines give twelve steps.
    auto steps = sim::parseScript("# first screens\n"
                                  "tap Log In\n"
                                  "tapat 20 42.5\n"
                                  "type a b@c.com\n"
                                  "return\n"
                                  "\n"
                                  "wait 0.5\n"
                                  "waitfor Forgot Password?\n"
                                  "swipe right\n"
                                  "snapshot login\n"
                                  "expect Home\n"
                                  "expectno Log In\n"
                                  "pull\n"
                                  "swipe up\n",
                                  error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(steps.size(), 12u);
    EXPECT_EQ(steps[0].kind, sim::Step::Kind::Tap);
    EXPECT_EQ(steps[0].argument, "Log In");
    EXPECT_EQ(steps[1].kind, sim::Step::Kind::TapAt);
    EXPECT_EQ(steps[1].argument, "20 42.5");
    EXPECT_EQ(steps[2].argument, "a b@c.com");
    EXPECT_EQ(steps[3].kind, sim::Step::Kind::Return);
    EXPECT_EQ(steps[4].kind, sim::Step::Kind::Wait);
    EXPECT_EQ(steps[5].argument, "Forgot Password?");
    EXPECT_EQ(steps[6].argument, "right");
    EXPECT_EQ(steps[7].kind, sim::Step::Kind::Snapshot);
    EXPECT_EQ(steps[8].kind, sim::Step::Kind::Expect);
    EXPECT_EQ(steps[8].argument, "Home");
    EXPECT_EQ(steps[9].kind, sim::Step::Kind::ExpectNo);
    EXPECT_EQ(steps[10].kind, sim::Step::Kind::Pull);
    EXPECT_EQ(steps[11].argument, "up");
    // Failure reports name the line as written.
    EXPECT_EQ(steps[8].line, 11);
    EXPECT_EQ(steps[8].source, "expect Home");
}

TEST(SimulatorScriptTest, ReadsASwipeUntilATextShows) {
    std::string error;
    // The text after "until" is trimmed, so "  Top row " becomes "Top row"; a swipe without
    // "until" keeps an empty until.
    auto steps = sim::parseScript("swipe up until Alex K.\nswipe down until  Top row \nswipe up\n", error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].kind, sim::Step::Kind::Swipe);
    EXPECT_EQ(steps[0].argument, "up");
    EXPECT_EQ(steps[0].until, "Alex K.");
    EXPECT_EQ(steps[1].argument, "down");
    EXPECT_EQ(steps[1].until, "Top row");
    EXPECT_EQ(steps[2].until, "");
}

TEST(SimulatorScriptTest, ReadsAHoldStep) {
    std::string error;
    // The point and the seconds stay one argument string; sim::stepPoint reads the point out of it
    // later, the same way it reads a "tapat" point.
    auto steps = sim::parseScript("hold 187.5 300 1.5\n", error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].kind, sim::Step::Kind::Hold);
    EXPECT_EQ(steps[0].argument, "187.5 300 1.5");
}

// A point of "tapat" and "hold" is placed from the left and top, from the
// right and bottom edges or from the middle of the screen it runs on.
TEST(SimulatorScriptTest, PlacesPointsFromTheScreensEdgesAndMiddle) {
    struct Case {
        const char* step;
        ui::Size screen;
        ui::Point expected;
    };
    // Worked: right-N counts from the width, 375 - 23 = 352 and 414 - 23 = 391; center is half the
    // size, so bottom-30 on 568 gives 538, center+10 on 414 gives 207 + 10 = 217, center-20.5 on
    // 736 gives 368 - 20.5 = 347.5, and center-7, center+86 on 375 by 667 give 180.5 and 419.5.
    const std::vector<Case> cases = {
        {"tapat 23 42", {414, 736}, {23, 42}},
        {"tapat right-23 42", {375, 667}, {352, 42}},
        {"tapat right-23 42", {414, 736}, {391, 42}},
        {"tapat center bottom-30", {320, 568}, {160, 538}},
        {"hold center+10 center-20.5 1", {414, 736}, {217, 347.5}},
        {"nowait hold center-7 center+86 2", {375, 667}, {180.5, 419.5}},
    };
    for (const Case& c : cases) {
        std::string error;
        // parseStep reads one line, "nowait" prefix included, and returns no step on error;
        // stepPoint needs the screen size because edges and middle depend on it.
        auto step = sim::parseStep(c.step, error);
        ASSERT_TRUE(step) << c.step << ": " << error;
        auto point = sim::stepPoint(step->argument, c.screen);
        ASSERT_TRUE(point) << c.step;
        EXPECT_DOUBLE_EQ(point->x, c.expected.x) << c.step;
        EXPECT_DOUBLE_EQ(point->y, c.expected.y) << c.step;
    }
    std::string error;
    // The argument of "tapnamed" is the rest of the line, spaces kept, so "4 Stars" is one name.
    auto steps = sim::parseScript("tapnamed Close\nnowait tapnamed 4 Stars\nhold center center+86 1\n", error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].kind, sim::Step::Kind::TapNamed);
    EXPECT_EQ(steps[0].argument, "Close");
    EXPECT_EQ(steps[1].argument, "4 Stars");
    EXPECT_TRUE(steps[1].nowait);
    EXPECT_EQ(steps[2].kind, sim::Step::Kind::Hold);
}

TEST(SimulatorScriptTest, ReadsATypeCodeStep) {
    std::string error;
    // "typecode" carries no argument; the code comes from Options::lastSMSCode at run time.
    auto steps = sim::parseScript("typecode\n", error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].kind, sim::Step::Kind::TypeCode);
    EXPECT_EQ(steps[0].source, "typecode");
}

// "typecode" types the last SMS code the backend delivered into the field
// being edited; before any code came, the step fails.
// A restarted script goes on from the step after its "restart"; a run that
// cannot restart the app fails at that step.
TEST_F(HeadlessRunTest, RestartGoesOnFromTheStepAfter) {
    // The driver's window is the screen the run acts on; with nothing in it to restart, the
    // "restart" step cannot succeed.
    testing::Driver driver(ui::Size{375, 667});
    sim::Options options;
    options.outDir = out;
    options.timeout = 0.2;
    std::string error;
    options.steps = sim::parseScript("snapshot before\nrestart\nsnapshot after\n", error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(options.steps[1].kind, sim::Step::Kind::Restart);
    // The run stops at step two: before.png is written, and after.png is not, because no step
    // after the failed restart runs.
    EXPECT_EQ(sim::runHeadless(options), 1);
    EXPECT_TRUE(std::filesystem::exists(std::string(out) + "/before.png"));
    EXPECT_FALSE(std::filesystem::exists(std::string(out) + "/after.png"));

    // Removing before.png lets the second run prove that it skips the first snapshot.
    std::filesystem::remove(std::string(out) + "/before.png");
    // firstStep counts from zero, so 2 is the "snapshot after" that follows "restart"; steps 0 and
    // 1 are not run.
    options.firstStep = 2;
    EXPECT_EQ(sim::runHeadless(options), 0);
    EXPECT_FALSE(std::filesystem::exists(std::string(out) + "/before.png"));
    EXPECT_TRUE(std::filesystem::exists(std::string(out) + "/after.png"));
}

TEST_F(HeadlessRunTest, TypeCodeTypesTheLastDeliveredCode) {
    testing::Driver driver(ui::Size{375, 667});
    auto field = std::make_shared<ui::TextField>(ui::Rect{20, 100, 300, 40});
    field->keyboardType = ui::KeyboardType::NumberPad;
    driver.window().addSubview(field);
    // A focused number-pad field gives "typecode" somewhere to type.
    field->becomeFirstResponder();

    sim::Options options;
    options.outDir = out;
    options.timeout = 0.2;
    std::string error;
    options.steps = sim::parseScript("typecode\n", error);
    ASSERT_EQ(error, "");
    std::optional<std::string> delivered;
    // The lambda captures delivered by reference, so setting it below changes what the next run
    // sees without rebuilding the options.
    options.lastSMSCode = [&] { return delivered; };
    // With no code delivered the step fails and the field stays empty.
    EXPECT_EQ(sim::runHeadless(options), 1);
    EXPECT_EQ(field->text(), "");

    // Held as a string, the code keeps its leading zero all the way into the field.
    delivered = "048213";
    EXPECT_EQ(sim::runHeadless(options), 0);
    EXPECT_EQ(field->text(), "048213");
}

TEST(SimulatorScriptTest, RefusesMalformedStepsWithTheLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tap", "line 1: \"tap\" needs an argument"},
        {"snapshot a\nwait soon", "line 2: \"wait\" takes a number of seconds (0 to 600)"},
        {"wait -1", "line 1: \"wait\" takes a number of seconds (0 to 600)"},
        {"swipe sideways", "line 1: \"swipe\" takes left, right, up or down (or up or down until a text)"},
        {"swipe left until A", "line 1: \"swipe\" takes left, right, up or down (or up or down until a text)"},
        {"swipe up until", "line 1: \"swipe\" takes left, right, up or down (or up or down until a text)"},
        {"nowait swipe up until A", "line 1: \"nowait\" goes before a single swipe, not one repeated until a text shows"},
        {"expect", "line 1: \"expect\" needs an argument"},
        {"expectno", "line 1: \"expectno\" needs an argument"},
        {"pull now", "line 1: \"pull\" takes no argument"},
        {"tapat 10", "line 1: \"tapat\" takes x and y in points (or right-N, bottom-N, center, center+N, center-N)"},
        {"tapat 10 20 30", "line 1: \"tapat\" takes x and y in points (or right-N, bottom-N, center, center+N, center-N)"},
        {"tapat -10 20", "line 1: \"tapat\" takes x and y in points (or right-N, bottom-N, center, center+N, center-N)"},
        {"tapat bottom-10 20", "line 1: \"tapat\" takes x and y in points (or right-N, bottom-N, center, center+N, center-N)"},
        {"tapat 10 right-20", "line 1: \"tapat\" takes x and y in points (or right-N, bottom-N, center, center+N, center-N)"},
        {"tapat right+10 20", "line 1: \"tapat\" takes x and y in points (or right-N, bottom-N, center, center+N, center-N)"},
        {"tapat centre 20", "line 1: \"tapat\" takes x and y in points (or right-N, bottom-N, center, center+N, center-N)"},
        {"tapat center*2 20", "line 1: \"tapat\" takes x and y in points (or right-N, bottom-N, center, center+N, center-N)"},
        {"tapat right- 20", "line 1: \"tapat\" takes x and y in points (or right-N, bottom-N, center, center+N, center-N)"},
        {"hold center center 0", "line 1: \"hold\" takes x and y in points (or as tapat) and a number of seconds (up to 60)"},
        {"tapnamed", "line 1: \"tapnamed\" needs an argument"},
        {"jump 3", "line 1: unknown step \"jump\""},
        {"hold 10 20", "line 1: \"hold\" takes x and y in points (or as tapat) and a number of seconds (up to 60)"},
        {"hold 10 20 0", "line 1: \"hold\" takes x and y in points (or as tapat) and a number of seconds (up to 60)"},
        {"typecode 123456", "line 1: \"typecode\" takes no argument"},
        {"if", "line 1: \"if\" needs an argument"},
        {"if A\nend now", "line 2: \"end\" takes no argument"},
        {"tap A\nend", "line 2: \"end\" closes no \"if\""},
        {"if A\nif B\ntap C\nend", "line 1: \"if\" has no \"end\""},
        {"nowait", "line 1: \"nowait\" needs a step after it"},
        {"nowait tap", "line 1: \"tap\" needs an argument"},
        {"nowait wait 2", "line 1: \"nowait\" goes before tap, tapnamed, tapat, hold, type, clear, return, pull, swipe, expect or expectno"},
        {"nowait if A\nend", "line 1: \"nowait\" goes before tap, tapnamed, tapat, hold, type, clear, return, pull, swipe, expect or expectno"},
        {"restart now", "line 1: \"restart\" takes no argument"},
        {"if A\nrestart\nend", "line 2: \"restart\" inside an \"if\""},
        {"nowait restart", "line 1: \"nowait\" goes before tap, tapnamed, tapat, hold, type, clear, return, pull, swipe, expect or expectno"},
    };
    // Every refused script must come back as an empty list, never a partial one, alongside its
    // exact message.
    for (const auto& [script, expected] : cases) {
        std::string error;
        EXPECT_TRUE(sim::parseScript(script, error).empty()) << script;
        EXPECT_EQ(error, expected) << script;
    }
}

TEST(SimulatorScriptTest, ReadsNowaitBeforeAStep) {
    std::string error;
    // Extra spaces after "nowait" are accepted, and source keeps the line with its prefix for
    // reports.
    auto steps = sim::parseScript("nowait tap Confirm Booking\nnowait  tapat 335 306\ntap OK\n", error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].kind, sim::Step::Kind::Tap);
    EXPECT_EQ(steps[0].argument, "Confirm Booking");
    EXPECT_TRUE(steps[0].nowait);
    EXPECT_EQ(steps[0].source, "nowait tap Confirm Booking");
    EXPECT_EQ(steps[1].kind, sim::Step::Kind::TapAt);
    EXPECT_TRUE(steps[1].nowait);
    EXPECT_FALSE(steps[2].nowait);
}

TEST(SimulatorScriptTest, ReadsNestedIfBlocks) {
    std::string error;
    // "if" and "end" are themselves entries in the flat list, so two ifs, a tap and two ends make
    // five steps; leading spaces are ignored.
    auto steps = sim::parseScript("if Payment Options\n  tap Quick Start\n  if Add Credit Card\n  end\nend\n", error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].kind, sim::Step::Kind::If);
    EXPECT_EQ(steps[0].argument, "Payment Options");
    EXPECT_EQ(steps[2].kind, sim::Step::Kind::If);
    EXPECT_EQ(steps[3].kind, sim::Step::Kind::End);
    EXPECT_EQ(steps[4].kind, sim::Step::Kind::End);
}

// An "if" block runs only while its text shows: a block about a screen that
// is not there is skipped whole (its failing steps never run), nested ones
// included; a block whose text shows runs.
TEST_F(HeadlessRunTest, IfBlocksRunOnlyWhileTheirTextShows) {
    struct Case {
        const char* script;
        int status;
        // Null in no case; each case names the picture that proves which part of the script ran.
        const char* picture;  // written when the block ran
    };
    // Case one: the outer "if Gone" skips through its own "end", taking the inner "if Here" block
    // with it, and the run goes on to "snapshot after". Case two: "if Here" runs and only its
    // nested "if Gone" block is skipped. Case three: the block runs, so its "expect Missing", step
    // 2 counting the "if" as step 1, fails and leaves failed-step-2.png.
    const std::vector<Case> cases = {
        {"if Gone\nexpect Missing\nif Here\nsnapshot inner\nend\nend\nsnapshot after\n", 0, "after.png"},
        {"if Here\nsnapshot inside\nif Gone\nexpect Missing\nend\nend\n", 0, "inside.png"},
        {"if Here\nexpect Missing\nend\n", 1, "failed-step-2.png"},
    };
    for (const Case& c : cases) {
        testing::Driver driver(ui::Size{320, 568});
        auto label = std::make_shared<ui::Label>(ui::Rect{10, 40, 200, 30});
        label->setText("Here");
        driver.window().addSubview(label);

        sim::Options options;
        // Each case writes to a folder named by its index in cases, so one case's pictures cannot
        // satisfy another's check.
        options.outDir = std::string(out) + "/" + std::to_string(&c - cases.data());
        options.timeout = 0.2;
        std::string error;
        options.steps = sim::parseScript(c.script, error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(sim::runHeadless(options), c.status) << c.script;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(options.outDir) / c.picture)) << c.script;
        // inner.png must be absent in every case, since its block sits inside one that never runs.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(options.outDir) / "inner.png")) << c.script;
    }}

// The app starts from a fresh device, shows the six introduction pages and
// then the start screen; a step that does not hold stops the run with a
// picture of the screen.
TEST(SimulatorHeadlessTest, IntroductionScriptWritesTheFirstScreens) {
    foundation::RunLoop::main().adoptCurrentThread();
    foundation::RunLoop::main().reset();
    foundation::clock().setReal();
    char data[] = "/tmp/trevalyne-simtest-XXXXXX";
    ASSERT_NE(mkdtemp(data), nullptr);
    // The app's device state goes into the temporary folder, and the resets below give it a fresh
    // device.
    foundation::setDataDirectory(data);
    ui::Screen::setMainSize({375, 667});
    trevalyne::resetAppState();
    trevalyne::resetKitGlobals();
    ui::Application::shared().reset();
    sdk::resetAll();
    // Reachability is forced to reachable so the app sees a network, and the fake backend answers
    // its requests for the length of the test.
    net::Reachability::injectFlags(net::kReachabilityFlagsReachable);
    FakeBackend backend;

    // The app launches before the run, so the first step already sees its first introduction page.
    ui::Application::shared().launch(trevalyne::makeAppDelegate(), {});

    sim::Options options;
    options.screen = {375, 667};
    options.outDir = std::string(data) + "/shots";
    // Five swipes left move from the first introduction page to the sixth, where "Got It" shows;
    // tapping it must lead to "Get Started".
    std::string error;
    options.steps = sim::parseScript("expect SKIP\nsnapshot intro-1\n"
                                     "swipe left\nsnapshot intro-2\n"
                                     "swipe left\nsnapshot intro-3\n"
                                     "swipe left\nsnapshot intro-4\n"
                                     "swipe left\nsnapshot intro-5\n"
                                     "swipe left\nexpect Got It\nsnapshot intro-6\n"
                                     "tap Got It\nexpect Get Started\nsnapshot start-screen\n",
                                     error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(sim::runHeadless(options), 0);

    // Each of the seven pictures must exist and be larger than 10,000 bytes.
    for (const char* name : {"intro-1", "intro-2", "intro-3", "intro-4", "intro-5", "intro-6", "start-screen"}) {
        const auto path = std::filesystem::path(options.outDir) / (std::string(name) + ".png");
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_GT(std::filesystem::file_size(path), 10000u) << path;
    }
    // Leaving the introduction with "Got It" is remembered on the device.
    EXPECT_EQ(foundation::Defaults::standard().string("onboarding"), std::optional<std::string>("seen"));

    // The short timeout makes the expected failure quick: the start screen still shows, so
    // "expectno" fails at step 1 and leaves its picture.
    options.timeout = 0.2;
    options.steps = sim::parseScript("expectno Get Started\n", error);
    EXPECT_EQ(sim::runHeadless(options), 1);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(options.outDir) / "failed-step-1.png"));

    // This test does not use the fixture, so it undoes its own injection, application and clock
    // settings by hand.
    net::Reachability::clearInjection();
    ui::Application::shared().reset();
    foundation::clock().setManual(0);
    std::filesystem::remove_all(data);
}

// Under faults a step may fail and the road goes on; the run fails only
// when the screen stays busy: a spinner that keeps turning, or a tapped
// button that stays off (unless the tap switched over to another control,
// as a two-sided switch does).
TEST_F(HeadlessRunTest, UnderFaultsOnlyAFrozenScreenFailsTheRun) {
    struct Case {
        const char* what;
        const char* script;
        bool spinner;
        int status;
        const char* picture;
        const char* noPicture;
    };
    // A missing text fails only its own step, and the run goes on to pass step 2. A turning
    // spinner and a tapped button that stays off each freeze the screen at step 1. Tapping "Group"
    // turns "One" on, so tapping "One" next works and nothing freezes.
    const std::vector<Case> cases = {
        {"a missing text", "expect Gone\nexpect Here\n", false, 0, "failed-step-1.png", "frozen-step-2.png"},
        {"a turning spinner", "expect Here\n", true, 1, "frozen-step-1.png", "failed-step-1.png"},
        {"a button left off", "tap Send\n", false, 1, "frozen-step-1.png", "failed-step-1.png"},
        {"a switch turned over", "tap Group\ntap One\n", false, 0, nullptr, "frozen-step-1.png"},
    };
    for (const Case& c : cases) {
        testing::Driver driver(ui::Size{320, 568});
        auto label = std::make_shared<ui::Label>(ui::Rect{10, 40, 200, 30});
        label->setText("Here");
        driver.window().addSubview(label);
        auto button = ui::Button::make();
        button->setFrame({10, 100, 200, 44});
        button->setTitle("Send");
        // Send starts off and nothing turns it on, so a tap on it leaves the button off.
        button->setEnabled(false);
        driver.window().addSubview(button);
        // Two sides of a switch: the chosen side goes off, the other on.
        auto one = ui::Button::make();
        auto group = ui::Button::make();
        one->setFrame({10, 300, 100, 44});
        one->setTitle("One");
        one->setEnabled(false);
        group->setFrame({110, 300, 100, 44});
        group->setTitle("Group");
        foundation::Object sides;
        // Each tap flips both sides: "Group" goes off and "One" on, and tapping "One" turns them
        // back.
        sides.defineAction("flip:", [&](foundation::Object*) {
            one->setEnabled(!one->isEnabled());
            group->setEnabled(!group->isEnabled());
        });
        one->addTarget(&sides, "flip:", ui::ControlEvents::TouchUpInside);
        group->addTarget(&sides, "flip:", ui::ControlEvents::TouchUpInside);
        driver.window().addSubview(one);
        driver.window().addSubview(group);
        auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::Rect{10, 200, 40, 40});
        driver.window().addSubview(spinner);
        // The spinner turns only in its own case and stays still in the others.
        if (c.spinner) spinner->startAnimating();

        sim::Options options;
        options.outDir = std::string(out) + "/" + c.what;
        // With keepGoing a failed step is pictured and the run goes on; the status then tells only
        // whether the screen froze.
        options.keepGoing = true;
        options.timeout = 0.2;
        std::string error;
        options.steps = sim::parseScript(c.script, error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(sim::runHeadless(options), c.status) << c.what;
        // The switch case has no picture to look for; it is checked only for the missing
        // frozen-step-1.png.
        if (c.picture) {
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(options.outDir) / c.picture)) << c.what;
        }
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(options.outDir) / c.noPicture)) << c.what;
    }}

// An alert that a fault brings up must say what went wrong in words; the
// broken reply itself (a web page, raw JSON) on screen fails the run.
TEST_F(HeadlessRunTest, UnderFaultsAnAlertShowingARawReplyFailsTheRun) {
    struct Case {
        const char* message;
        int status;
    };
    // Plain sentences pass, among them a lone "<" and a full error description with its quotes and
    // braces; an HTML page, a doctype, a JSON object or a quoted "error" key fails the run.
    const std::vector<Case> cases = {
        {"We could not reach Trevalyne. Please check your connection and try again", 0},
        // An error described in full, domain, code and details, is words.
        {"Error Domain=payments Code=40 \"No connection.\" UserInfo={NSLocalizedDescription=No connection.}", 0},
        {"Total < 10 is fine", 0},
        {"<html><body><h1>502 Bad Gateway</h1></body></html>", 1},
        {"{\"error\":\"internal\"}", 1},
        {"Failed: \"error\": \"internal\"", 1},
        {"<!DOCTYPE html>", 1},
    };
    for (const Case& c : cases) {
        testing::Driver driver(ui::Size{320, 568});
        auto screen = std::make_shared<ui::ViewController>();
        driver.showInNavigation(screen);
        auto alert = ui::AlertController::make("Error", c.message);
        alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default, nullptr));
        screen->presentViewController(alert, true);
        // Settling lets the presentation finish, so the alert is on screen when step 1 looks at
        // it.
        driver.settle();

        sim::Options options;
        options.outDir = std::string(out) + "/" + std::to_string(&c - cases.data());
        options.keepGoing = true;
        options.timeout = 0.2;
        std::string error;
        // This step fails in every case; under keepGoing that alone leaves status 0, so the status
        // reflects only the alert's text.
        options.steps = sim::parseScript("expect Gone\n", error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(sim::runHeadless(options), c.status) << c.message;
        // raw-alert-step-1.png is written exactly when the alert's text counts as a raw reply.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::path(options.outDir) / "raw-alert-step-1.png"),
                  c.status == 1)
            << c.message;
    }}

// Under faults, a check that fails after a tap is given one more chance:
// the alert is closed and the last button tapped again, as a user would.
TEST_F(HeadlessRunTest, UnderFaultsAFailedCheckTapsTheLastButtonAgainOnce) {
    // With one failure the second tap succeeds; with five it fails again, but the retry comes only
    // once, so taps is 2 in both cases.
    for (const int failures : {1, 5}) {
        testing::Driver driver(ui::Size{320, 568});
        auto screen = std::make_shared<ui::ViewController>();
        driver.showInNavigation(screen);
        auto sent = std::make_shared<ui::Label>(ui::Rect{10, 40, 200, 30});
        // The label exists from the start but stays hidden until a tap gets past the failures, so
        // "expect Sent" fails until then.
        sent->setHidden(true);
        sent->setText("Sent");
        screen->view()->addSubview(sent);
        auto button = ui::Button::make();
        button->setFrame({10, 100, 200, 44});
        button->setTitle("Send");
        screen->view()->addSubview(button);
        int taps = 0;
        foundation::Object target;
        target.defineAction("send", [&](foundation::Object*) {
            // Each tap up to the failures count raises an alert instead: failures 1 lets the
            // second tap through.
            if (++taps > failures) {
                sent->setHidden(false);
                return;
            }
            auto alert = ui::AlertController::make("Error", "We could not reach Trevalyne.");
            alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default, nullptr));
            screen->presentViewController(alert, true);
        });
        button->addTarget(&target, "send", ui::ControlEvents::TouchUpInside);

        sim::Options options;
        options.outDir = std::string(out) + "/" + std::to_string(failures);
        options.keepGoing = true;
        options.timeout = 0.2;
        std::string error;
        options.steps = sim::parseScript("tap Send\nexpect Sent\n", error);
        ASSERT_EQ(error, "");
        // Status is 0 even when the retry fails too, because keepGoing carries the run past the
        // failed check.
        EXPECT_EQ(sim::runHeadless(options), 0) << failures;
        EXPECT_EQ(taps, 2) << failures;
        EXPECT_EQ(driver.showsText("Sent"), failures == 1) << failures;
        // In both cases the run leaves no alert on screen.
        EXPECT_FALSE(driver.presentedAlert().has_value()) << failures;
    }}

// A failed step's report lists what the screen shows, but never the card
// form's number, expiry or code: those are masked as a secure field is.
TEST_F(HeadlessRunTest, AFailedStepMasksCardFieldsInItsReport) {
    // A failed check and a failed tap both print a report listing the screen.
    for (const char* script : {"expect Gone\n", "tap Missing\n"}) {
        testing::Driver driver(ui::Size{375, 667});
        auto number = std::make_shared<ui::TextField>(ui::Rect{20, 100, 300, 40});
        // The masking follows textContentType; the name field has none, so its text shows in full.
        number->textContentType = ui::TextContentType::CreditCardNumber;
        number->setText("4242424242424242");
        auto code = std::make_shared<ui::TextField>(ui::Rect{20, 160, 300, 40});
        code->textContentType = ui::TextContentType::CreditCardSecurityCode;
        code->setText("314");
        auto name = std::make_shared<ui::TextField>(ui::Rect{20, 220, 300, 40});
        name->setText("Dana Reyes");
        for (const auto& field : {number, code, name}) driver.window().addSubview(field);

        int status = 0;
        std::string text;
        // The report is only read if the helper itself did not stop on a fatal failure.
        ASSERT_NO_FATAL_FAILURE(runReported(script, status, text));
        EXPECT_EQ(status, 1) << script;
        EXPECT_EQ(text.find("4242"), std::string::npos) << text;
        EXPECT_EQ(text.find("314"), std::string::npos) << text;
        // The card number shows as a quoted row of bullets, as a secure field's text does.
        EXPECT_NE(text.find("\"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\""),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Dana Reyes"), std::string::npos) << text;
    }
}

TEST(SimulatorExploreTest, ReadsSeedAndRuns) {
    struct Case {
        const char* text;
        bool ok;
        unsigned seed;
        int runs;
    } cases[] = {{"7", true, 7, 1},     {"7:20", true, 7, 20}, {"0:1", true, 0, 1}, {"", false, 0, 0},
                 {"7:", false, 0, 0},   {":3", false, 0, 0},   {"7:0", false, 0, 0}, {"-1", false, 0, 0},
                 {"7:3x", false, 0, 0}, {"x", false, 0, 0}};
    for (const auto& c : cases) {
        // Both are preset to 99 and compared only when the text is accepted.
        unsigned seed = 99;
        int runs = 99;
        EXPECT_EQ(sim::parseExplore(c.text, seed, runs), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(seed, c.seed) << c.text;
        EXPECT_EQ(runs, c.runs) << c.text;
    }
}

// The explorer reads the team's notices out of the console as the sandbox
// prints them: each one's title and fields, its lines after the first
// marked, up to the next line of another kind; a notice's own line that
// reads like a notice is not one.
TEST(SimulatorExploreTest, ReadsChatNotices) {
    // The console mixes sdk lines with three notices. A "[chat]" line inside the first notice's
    // text and a "[chat]" that starts mid-line must not count as notices.
    const std::string console =
        "[sdk] Analytics.send(event)\n" +
        sandbox::consoleText(
            "[chat] Session Booked | Client - Robin\nTrainer - Theo\nLocation - Hudson Yard Athletics\n"
            "350 W 42nd St, New York, NY 10036\nDate/Time - Tuesday, December 15, 2026 at 1:00\u202fPM\n"
            "Payment - Passport\nPromo Code - \nGet User Profile: {\"Message - \": 1}\n[chat] Forged | Client - Eve") +
        "\n[sdk] Analytics.setScreenName(Search Screen) [chat] Not | Client - Eve\n" +
        sandbox::consoleText("[chat] Session Cancelled | Client - Casey\nSession ID - 5\n"
                             "Message - Session Cancelled within 12 hours") +
        "\n" +
        sandbox::consoleText(
            "[chat] Passport Error | Error Message -  | Client Info: Client - Casey\nEmail - client@sandbox.test") +
        "\n";
    const auto notices = sim::chatNotices(console);
    ASSERT_EQ(notices.size(), 3u);
    // The forged line stays in the first notice's body as its last 29 characters, newline
    // included.
    EXPECT_EQ(notices[0].body.find("\n[chat] Forged | Client - Eve"), notices[0].body.size() - 29) << notices[0].body;
    EXPECT_EQ(notices[0].title, "Session Booked");
    EXPECT_EQ(notices[0].field("Client"), "Robin");
    EXPECT_EQ(notices[0].field("Trainer"), "Theo");
    EXPECT_EQ(notices[0].field("Payment"), "Passport");
    // A field written with nothing after its dash reads empty, and so does a field the notice
    // lacks, so "" does not tell blank from absent.
    EXPECT_EQ(notices[0].field("Promo Code"), "");
    EXPECT_EQ(notices[0].field("Session ID"), "");
    EXPECT_EQ(notices[1].title, "Session Cancelled");
    EXPECT_EQ(notices[1].field("Session ID"), "5");
    EXPECT_EQ(notices[1].field("Message"), "Session Cancelled within 12 hours");
    EXPECT_EQ(notices[2].title, "Passport Error");
    EXPECT_EQ(notices[2].field("Email"), "client@sandbox.test");
    // Notice three's "Client - Casey" sits on its title line after "Client Info:", and the test
    // expects no Client field from it.
    EXPECT_EQ(notices[2].field("Client"), "");
    // The time is written with a narrow no-break space before "PM"; 1:00 PM on that date is
    // 13:00:00.
    EXPECT_TRUE(sim::timeTold(notices[0].field("Date/Time"), "2026-12-15", "13:00:00"));
}

// A payment row or notice says how a booking pays; a printed time is the
// stored one or not.
TEST(SimulatorExploreTest, ReadsPaymentsAndTimes) {
    // "Passport" pays by plan; a card line with "ending in" and its last four digits, even split
    // by a line break, gives "card" and those digits; empty text gives an empty way.
    const std::pair<const char*, const char*> payments[] = {
        {"Passport", "plan"}, {"Visa ending in 4242", "card 4242"}, {"Mastercard\nending in 4444", "card 4444"}, {"", ""}};
    for (const auto& [text, way] : payments) EXPECT_EQ(sim::paymentOf(text), way) << text;
    struct Case {
        const char *told, *date, *start;
        bool same;
    } times[] = {{"Thursday, December 24, 2026 at 5:00 PM", "2026-12-24", "17:00:00", true},
                 {"Thursday, December 24, 2026 at 12:30\u00a0PM", "2026-12-24", "12:30:00", true},
                 {"Friday, January 1, 2027 at 12:00 AM", "2027-01-01", "00:00:00", true},
                 {"Thursday, December 24, 2026 at 5:00 PM", "2026-12-24", "05:00:00", false},
                 {"Thursday, December 24, 2026 at 5:00 PM", "2026-12-25", "17:00:00", false},
                 {"", "2026-12-24", "17:00:00", false}};
    for (const auto& c : times) EXPECT_EQ(sim::timeTold(c.told, c.date, c.start), c.same) << c.told;
}

// "clear" empties the field being edited key by key (a refused card number
// typed again), with or without "nowait"; with no field it fails.
TEST_F(HeadlessRunTest, ClearEmptiesTheFocusedField) {
    std::string error;
    auto steps = sim::parseScript("clear\nnowait clear\n", error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].kind, sim::Step::Kind::Clear);
    EXPECT_TRUE(steps[1].nowait);
    // An argument after "clear" is refused with a message naming it.
    sim::parseScript("clear now\n", error);
    EXPECT_NE(error.find("\"clear\" takes no argument"), std::string::npos) << error;
    // Cleared so that the next ASSERT_EQ on error judges only the following parse.
    error.clear();

    testing::Driver driver(ui::Size{375, 667});
    auto number = std::make_shared<ui::TextField>(ui::Rect{20, 100, 300, 40});
    driver.window().addSubview(number);
    sim::Options options;
    options.outDir = out;
    options.timeout = 0.2;
    options.steps = sim::parseScript("clear\n", error);
    ASSERT_EQ(error, "");
    // The field is on screen but nothing is being edited, so "clear" fails.
    EXPECT_EQ(sim::runHeadless(options), 1);

    // Tapping the field makes it the one being edited before the number is typed into it.
    driver.tap(*number);
    driver.typeText("4000000000000069");
    ASSERT_EQ(number->text(), "4000000000000069");
    options.steps = sim::parseScript("clear\ntype 4242424242424242\n", error);
    ASSERT_EQ(error, "");
    // "clear" removes the first number, so the field ends with only the second, not the two run
    // together.
    EXPECT_EQ(sim::runHeadless(options), 0);
    EXPECT_EQ(number->text(), "4242424242424242");
}

// A waiting tap waits, as the race explorer's moves do, until the tapped
// button is on again (a reply that re-enables it after a second), so that a
// saved exploration replays its next move at the same point; "nowait" acts
// at once.
TEST_F(HeadlessRunTest, AWaitingTapWaitsForItsButtonToComeOnAgain) {
    testing::Driver driver(ui::Size{320, 568});
    auto button = ui::Button::make();
    button->setFrame({10, 100, 200, 44});
    button->setTitle("Save");
    driver.window().addSubview(button);
    foundation::Object target;
    // A tap turns the button off and has the main loop turn it back on one second later.
    target.defineAction("save", [&](foundation::Object*) {
        button->setEnabled(false);
        foundation::RunLoop::main().schedule(1.0, [&] { button->setEnabled(true); });
    });
    button->addTarget(&target, "save", ui::ControlEvents::TouchUpInside);
    struct Case { const char* script; bool onAfter; };
    // "nowait" returns while the button is still off; the waiting tap returns only once it is on
    // again.
    for (const Case& c : {Case{"nowait tap Save\n", false}, Case{"tap Save\n", true}}) {
        sim::Options options;
        options.outDir = out;
        std::string error;
        options.steps = sim::parseScript(c.script, error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(sim::runHeadless(options), 0) << c.script;
        EXPECT_EQ(button->isEnabled(), c.onAfter) << c.script;
        // Waiting here lets the pending re-enable fire, so the next case starts with the button
        // on.
        EXPECT_TRUE(driver.runUntil([&] { return button->isEnabled(); }, quiet::kWait));
    }
}

// "tapnamed" finds an icon button by what a screen reader calls it, and
// "right-N" places a point from the right edge: the bar's cross on the right
// and an icon on the left are reached on a narrow and a wide phone alike; a
// name nothing carries fails the step.
TEST_F(HeadlessRunTest, TapNamedAndEdgePointsReachIconsOnEverySize) {
    // A narrow and a wide screen; right-23 lands at x 297 on the first and 391 on the second.
    for (const ui::Size size : {ui::Size{320, 480}, ui::Size{414, 736}}) {
        testing::Driver driver(size);
        auto screen = std::make_shared<ui::ViewController>();
        int closed = 0, menus = 0;
        screen->defineAction("close", [&](foundation::Object*) { ++closed; });
        screen->defineAction("menu", [&](foundation::Object*) { ++menus; });
        // The cross sends "close" to the screen, and its accessibility label is the name
        // "tapnamed" looks for.
        auto cross = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Stop, screen.get(), "close");
        cross->accessibilityLabel = "Close";
        screen->navigationItem().setRightBarButtonItem(cross);
        auto menu = ui::Button::make(ui::ButtonType::Custom);
        // The menu button is a small custom view named only by its accessibility label.
        menu->setFrame({0, 0, 30, 15});
        menu->accessibilityLabel = "Menu";
        menu->addTarget(screen.get(), "menu", ui::ControlEvents::TouchUpInside);
        screen->navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(menu));
        driver.showInNavigation(screen);

        sim::Options options;
        options.outDir = out;
        options.timeout = 0.2;
        std::string error;
        // "Close" is tapped twice, once by name and once at the point right-23 42, and "Menu"
        // once.
        options.steps = sim::parseScript("tapnamed Close\ntapnamed Menu\ntapat right-23 42\n", error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(sim::runHeadless(options), 0) << size.width;
        EXPECT_EQ(closed, 2) << size.width;
        EXPECT_EQ(menus, 1) << size.width;

        options.steps = sim::parseScript("tapnamed Back\n", error);
        // No control is named "Back", so the step fails and no action runs: the counts stay at 3.
        EXPECT_EQ(sim::runHeadless(options), 1) << size.width;
        EXPECT_EQ(closed + menus, 3) << size.width;
    }
}

// A list whose last rows come with a later reply (past the step's rest): fixed
// swipes reach the end of the first rows and miss them; "swipe up until"
// swipes on once the list has grown.
TEST_F(HeadlessRunTest, SwipeUntilWaitsForRowsThatArriveLater) {
    struct Case { const char* script; int status; };
    for (const Case& c : {Case{"swipe up\nswipe up\nswipe up\nexpect Row 19\n", 1},
                          Case{"swipe up until Row 19\nexpect Row 19\n", 0}}) {
        testing::Driver driver(ui::Size{320, 568});
        // The list shows 200 points and clips its rows, so only what is scrolled into view counts
        // as shown.
        auto list = std::make_shared<ui::ScrollView>(ui::Rect{0, 100, 320, 200});
        list->setClipsToBounds(true);
        driver.window().addSubview(list);
        // Rows sit 50 points apart and the content grows to 50 × to: 250 points for five rows,
        // 1,000 for twenty.
        auto addRows = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                auto row = std::make_shared<ui::Label>(ui::Rect{10, 50.0 * i, 200, 40});
                row->setText("Row " + std::to_string(i));
                list->addSubview(row);
            }
            list->setContentSize({320, 50.0 * to});
        };
        addRows(0, 5);
        // The rest of the rows arrive 1.5 s later, after the fixed swipes have reached the end of
        // the first five.
        foundation::RunLoop::main().schedule(1.5, [&] { addRows(5, 20); });

        sim::Options options;
        options.outDir = std::string(out) + "/" + std::to_string(c.status);
        // The fixed swipes need only fail, so 0.2 s suffices; the "until" swipe gets 10 s to
        // outlast the 1.5 s wait.
        options.timeout = c.status ? 0.2 : 10;
        std::string error;
        options.steps = sim::parseScript(c.script, error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(sim::runHeadless(options), c.status) << c.script;
        EXPECT_EQ(driver.showsText("Row 19"), c.status == 0) << c.script;
        // Waiting for the late rows lets the scheduled addRows fire while the list it captures by
        // reference still exists.
        EXPECT_TRUE(driver.runUntil([&] { return list->contentSize().height >= 1000; }, quiet::kWait));
    }
}

// A web page wider than the screen, and one whose wide table scrolls inside
// its own box under the finger: "swipe left" brings the table's right end
// into view.
TEST_F(HeadlessRunTest, SwipeLeftMovesAWidePageAndABoxThatScrollsSideways) {
    LoopbackServer server;
    // The table is 560 points wide on a 320-point screen, and "Farright" sits at its right end,
    // out of view until something moves.
    const std::string table = "<table style=\"width: 560px\"><tr><td>Plan</td><td style=\"text-align: right\">"
                              "Farright</td></tr></table>";
    // Both handlers capture table by reference; it and the server outlive the loop that requests
    // them.
    server.server().Get("/page", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p>Prices</p>" + table, "text/html");
    });
    server.server().Get("/box", [&](const httplib::Request&, httplib::Response& res) {
        // The box reaches the middle of the view, where the swipe's finger lands.
        res.set_content("<p>Prices</p><div style=\"overflow-x: auto; padding: 240px 0\">" + table + "</div>",
                        "text/html");
    });
    server.start();
    for (const std::string path : {"/page", "/box"}) {
        SCOPED_TRACE(path);
        testing::Driver driver(ui::Size{320, 568});
        auto web = std::make_shared<ui::WebView>(driver.window().bounds());
        driver.window().addSubview(web);
        net::URLRequest request;
        request.url = server.baseURL() + path;
        web->loadRequest(request);
        // The page must finish loading before its text can be looked for.
        ASSERT_TRUE(driver.runWhileProgress([&] { return !web->url().empty() && !web->isLoading(); }));
        // Before the swipe, "Farright" has no frame on the screen.
        EXPECT_FALSE(web->frameOfText("Farright"));
        sim::Options options;
        options.outDir = std::string(out) + path;
        options.timeout = 10;
        std::string error;
        options.steps = sim::parseScript("swipe left\n", error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(sim::runHeadless(options), 0);
        // The page moves once the engine has taken the whole swipe.
        std::optional<ui::Rect> shown;
        // The loop keeps turning until "Farright" has a frame, which the engine gives only after
        // it has taken the whole swipe.
        ASSERT_TRUE(driver.runWhileProgress([&] { return (shown = web->frameOfText("Farright")).has_value(); }));
        // Its right edge must now lie within the 320-point screen.
        EXPECT_LE(shown->maxX(), 320);
        // Removing the view keeps the next path's page alone in the window.
        web->removeFromSuperview();
    }
}

// A waiting tap on a button that is off (a lookup still running) waits for
// it to come on, as a person does; a "nowait" tap lands on it as it is.
TEST_F(HeadlessRunTest, AWaitingTapWaitsForAnOffButtonToComeOn) {
    testing::Driver driver(ui::Size{320, 568});
    auto button = ui::Button::make();
    button->setFrame({10, 100, 200, 44});
    button->setTitle("Set Location");
    driver.window().addSubview(button);
    int taps = 0;
    foundation::Object target;
    target.defineAction("set", [&](foundation::Object*) { ++taps; });
    button->addTarget(&target, "set", ui::ControlEvents::TouchUpInside);
    struct Case { const char* script; int taps; };
    // The "nowait" tap lands while the button is off, so the action never runs; the waiting tap
    // runs it once.
    for (const Case& c : {Case{"nowait tap Set Location\n", 0}, Case{"tap Set Location\n", 1}}) {
        taps = 0;
        // Each case starts with the button off and has it turned on one second later.
        button->setEnabled(false);
        foundation::RunLoop::main().schedule(1.0, [&] { button->setEnabled(true); });
        sim::Options options;
        options.outDir = out;
        std::string error;
        options.steps = sim::parseScript(c.script, error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(sim::runHeadless(options), 0) << c.script;
        EXPECT_EQ(taps, c.taps) << c.script;
        // The wait lets the re-enable fire before the next case turns the button off again.
        EXPECT_TRUE(driver.runUntil([&] { return button->isEnabled(); }, quiet::kWait));
    }
}

// A typing step that finds no field fails without printing what it would
// have typed: a password or card number meant for a field that never came.
TEST_F(HeadlessRunTest, ATypingStepWithNoFieldReportsWithoutTheText) {
    for (const char* script : {"type sandbox-trainer\n", "nowait type sandbox-trainer\n"}) {
        testing::Driver driver(ui::Size{375, 667});
        // The field shows text but is not being edited, so typing has nowhere to go.
        auto email = std::make_shared<ui::TextField>(ui::Rect{20, 100, 300, 40});
        email->setText("trainer@sandbox.test");
        driver.window().addSubview(email);

        int status = 0;
        std::string text;
        ASSERT_NO_FATAL_FAILURE(runReported(script, status, text));
        EXPECT_EQ(status, 1) << script;
        // The text meant for the field never appears, whichever form the step took.
        EXPECT_EQ(text.find("sandbox-trainer"), std::string::npos) << text;
        EXPECT_NE(text.find("no text field or text view is first responder"), std::string::npos) << text;
        // The step is echoed as "type" followed by a row of bullets in place of its text.
        EXPECT_NE(text.find("type \u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"),
                  std::string::npos)
            << text;
        // What the screen shows is still listed.
        EXPECT_NE(text.find("trainer@sandbox.test"), std::string::npos) << text;
    }
}

// "nowait" acts without waiting for the app to be idle: the next step runs
// while a spinner still turns; without it, the step waits for the spinner.
TEST_F(HeadlessRunTest, NowaitStepsActWhileTheAppIsBusy) {
    testing::Driver driver(ui::Size{320, 568});
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::Rect{10, 200, 40, 40});
    driver.window().addSubview(spinner);
    auto button = ui::Button::make();
    button->setFrame({10, 100, 200, 44});
    button->setTitle("Start");
    driver.window().addSubview(button);
    auto done = std::make_shared<ui::Label>(ui::Rect{10, 300, 200, 30});
    driver.window().addSubview(done);
    foundation::Object target;
    // A request: the spinner turns until its reply comes a second later.
    target.defineAction("start", [&](foundation::Object*) {
        spinner->startAnimating();
        foundation::RunLoop::main().schedule(1.0, [&] {
            spinner->stopAnimating();
            done->setText("Answered");
        });
    });
    button->addTarget(&target, "start", ui::ControlEvents::TouchUpInside);
    struct Case { const char* script; bool answeredAfter; };
    for (const Case& c : {Case{"nowait tap Start\n", false}, Case{"tap Start\n", true}}) {
        // Cleared so the second case cannot pass on the first case's answer.
        done->setText("");
        sim::Options options;
        options.outDir = out;
        std::string error;
        options.steps = sim::parseScript(c.script, error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(sim::runHeadless(options), 0) << c.script;
        // After "nowait" the spinner still turns when the run ends; after the waiting tap it has
        // stopped.
        EXPECT_TRUE(spinner->isAnimating() != c.answeredAfter) << c.script;
        EXPECT_EQ(driver.showsText("Answered"), c.answeredAfter) << c.script;
        // Waiting here lets the reply arrive, so the spinner is still when the next case taps.
        EXPECT_TRUE(driver.runUntil([&] { return !spinner->isAnimating(); }, quiet::kWait));
    }
}

}  // namespace
