/*
 * Tests the start screen: the connectivity check with its Retry alert, the start-up loads it sends
 * with or without a stored token, the version check behind the update prompt, the two buttons and
 * the layout at each screen size. Each test calls show(), which builds a new screen and makes it
 * the root of a navigation stack. It then drives taps and waits on the fake backend's requests.
 * Looped tests call start({375, 667}) at the end of each pass so that the next case begins again
 * at the default size. Offline cases set the reachability flags before show(), because the check
 * runs as the screen appears.
 */
#include "BuildPaths.h"
#include <gmock/gmock.h>

#include "AppFixture.h"
#include "app/StartScreen.h"
#include "auth/GetStarted.h"
#include "auth/Login.h"
#include "ui/ColorPalette.h"
#include "ui/NavigationBar.h"
#include "ui/RoundedRectangleButton.h"
#include "net/Transport.h"

namespace apptest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The globalTrainersInfo reply. Its appVersion is the newest version that the update prompt
// compares with the installed shortVersion.
nlohmann::ordered_json settingsReply(const std::string& version) {
    return {{"classType", {"Yoga", "Boxing"}}, {"advanceHour", 2}, {"appVersion", version}};
}

class StartScreenTest : public AppTest {
protected:
    // Each call replaces screen and navigation, so a looped test only holds the screen of its
    // current pass.
    std::shared_ptr<trevalyne::StartScreen> show() {
        screen = std::make_shared<trevalyne::StartScreen>();
        navigation = driver->showInNavigation(screen);
        return screen;
    }
    // Connectivity results are checked through the lines written to the shared console, such as
    // "Not connected" and "Connected via WiFi".
    std::vector<std::string> consoleLines() const { return foundation::Console::shared().lines(); }

    std::shared_ptr<trevalyne::StartScreen> screen;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(StartScreenTest, OfflineShowsTheAlertUntilRetryFindsAConnection) {
    // Set before show(), so the first check already finds no connection.
    net::Reachability::injectFlags(offline);
    show();
    auto alert = driver->presentedAlert();
    ASSERT_TRUE(alert.has_value());
    EXPECT_EQ(alert->title, "No Internet Connection");
    EXPECT_EQ(alert->message,
              "You must be connected to the Interent to use Trevalyne. Please check your connection and try again");
    EXPECT_THAT(alert->actions, ElementsAre("Retry"));
    EXPECT_THAT(consoleLines(), Contains("Not connected"));

    // Still offline: the alert comes back and nothing is sent.
    driver->tapAlertAction("Retry");
    driver->settle();
    ASSERT_TRUE(driver->presentedAlert().has_value());
    EXPECT_EQ(driver->presentedAlert()->title, "No Internet Connection");
    // Drained first, so a zero count means nothing went out while offline, not that a request was
    // still on its way.
    drain();
    EXPECT_EQ(backend->requestCount(), 0u);

    // Unreadable flags count as offline.
    net::Reachability::injectReadFailure();
    driver->tapAlertAction("Retry");
    driver->settle();
    ASSERT_TRUE(driver->presentedAlert().has_value());

    // With WWAN flags the next Retry dismisses the alert and starts the same three loads that a
    // WiFi start sends.
    net::Reachability::injectFlags(onlineWWAN);
    driver->tapAlertAction("Retry");
    driver->settle();
    EXPECT_FALSE(driver->presentedAlert().has_value());
    ASSERT_TRUE(backend->waitForRequests(3));
    EXPECT_THAT(consoleLines(), Contains("Connected via WWAN"));
    EXPECT_THAT(endpoints(), UnorderedElementsAre("globalTrainersInfo", "passport", "copy"));
}

// Without a stored token no load carries parameters, and the screen stays on top with its bar
// hidden. It reports itself once as "Start Screen".
TEST_F(StartScreenTest, WithoutAStoredTokenThreeLoadsGoOutAndTheScreenStays) {
    show();
    ASSERT_TRUE(backend->waitForRequests(3));
    drain();
    EXPECT_THAT(endpoints(), UnorderedElementsAre("globalTrainersInfo", "passport", "copy"));
    for (const auto& r : backend->requests()) EXPECT_THAT(r.parameters, IsEmpty()) << r.endpoint;
    EXPECT_THAT(consoleLines(), Contains("Connected via WiFi"));
    EXPECT_EQ(navigation->topViewController(), screen.get());
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_THAT(screenNames(), ElementsAre("Start Screen"));
}

TEST_F(StartScreenTest, AStoredTokenAlsoSendsTheProfileWithoutWaiting) {
    // The empty string counts as a stored token too: it still sends a profile request, with an
    // empty access_token.
    for (const std::string token : {"stored-token-1", ""}) {
        SCOPED_TRACE("token \"" + token + "\"");
        backend->clearRequests();
        foundation::SecureStore::shared().set("token", token);
        // The first replies are held back: the profile request must not wait for them.
        backend->queue("GET", "globalTrainersInfo", FakeBackend::json(settingsReply("1.0")).heldBack());
        show();
        // Four requests are the three start-up loads plus profile. This count is reached while the
        // settings reply is still held back.
        ASSERT_TRUE(backend->waitForRequests(4));
        auto profile = backend->requests("GET", "profile");
        ASSERT_EQ(profile.size(), 1u);
        EXPECT_EQ(profile[0].value("access_token"), std::optional<std::string>(token));
        EXPECT_THAT(endpoints(), Contains("globalTrainersInfo"));
        // The held reply is released before draining, so nothing is left pending into the next
        // pass.
        backend->releaseHeld();
        drain();
        start({375, 667});
    }
}

// The loads go out one after the other in this order, each without waiting
// for the one before (the order the app hands them to the network).
TEST_F(StartScreenTest, StartUpLoadsAreSentInOrder) {
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "with a stored token" : "without a token");
        std::vector<std::string> sent;
        // Keeps the endpoint path between "/api/" (5 characters) and any query. For example,
        // ".../api/profile?access_token=x" becomes "profile?access_token=x" and then "profile".
        net::Transport::shared().setSendObserver([&](const net::URLRequest& request) {
            const auto api = request.url.find("/api/");
            std::string endpoint = request.url.substr(api + 5);
            sent.push_back(endpoint.substr(0, endpoint.find('?')));
        });
        if (stored) foundation::SecureStore::shared().set("token", "stored-token");
        show();
        // The observer is removed right after show(), so the list holds only what was sent while
        // the screen was being shown, in send order.
        net::Transport::shared().setSendObserver({});
        if (stored)
            EXPECT_THAT(sent, ElementsAre("globalTrainersInfo", "passport", "copy", "profile"));
        else
            EXPECT_THAT(sent, ElementsAre("globalTrainersInfo", "passport", "copy"));
        // The backend must still receive as many requests as the transport sent.
        ASSERT_TRUE(backend->waitForRequests(sent.size()));
        drain();
        start({375, 667});
    }
}

TEST_F(StartScreenTest, TheTokenIsKeptInTheSecureStoreOnly) {
    foundation::SecureStore::shared().set("token", "secret-token");
    show();
    ASSERT_TRUE(backend->waitForRequests(4));
    drain();
    // The token may be read from the secure store but must never be copied into the defaults.
    EXPECT_FALSE(trevalyne::defaults().contains("token"));
}

// Parts are compared as numbers, and a missing part counts as 0. "1.10" against "1.9" compares 10
// with 9 and is newer. "1.02" against "1.2" compares 2 with 2 and is not newer. An empty newest
// version is never newer, while any version beats an empty installed one.
TEST(VersionTest, NewerVersionComparesPartsAsNumbers) {
    struct Case {
        const char* newest;
        const char* installed;
        bool newer;
    };
    const Case cases[] = {
        {"1.3", "1.2", true},   {"1.2", "1.2", false},  {"1.2.1", "1.2", true},  {"2", "1.9", true},
        {"1.10", "1.9", true},  {"1.9", "1.10", false}, {"", "1.0", false},      {"1.0", "1.0.0", false},
        {"2.0", "10.0", false}, {"1.02", "1.2", false}, {"1.0", "", true},       {"1.2", "1.2.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trevalyne::isNewerVersion(c.newest, c.installed), c.newer) << c.newest << " / " << c.installed;
}

TEST_F(StartScreenTest, UpdatePromptFollowsTheBackendsNewestVersion) {
    struct Case {
        const char* newest;
        const char* installed;
        bool prompt;
    };
    // Parts compare as numbers, a missing part counting as 0.
    const Case cases[] = {{"1.3", "1.2", true},    {"1.2", "1.2", false},   {"1.2.1", "1.2", true},
                          {"2", "1.9", true},      {"1.10", "1.9", true},   {"1.9", "1.10", false},
                          {"", "1.0", false},      {"1.2", "1.2.1", false}, {"1.0.0", "1.0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.newest) + " / " + c.installed);
        // The installed version for this case. The backend reply below supplies the newest one.
        foundation::Settings::shared().set("shortVersion", c.installed);
        backend->on("GET", "globalTrainersInfo", FakeBackend::json(settingsReply(c.newest)));
        show();
        // The app has to have stored the reply's version and sent all three loads before the alert
        // is checked. Otherwise a missing prompt could just mean the reply had not arrived yet.
        ASSERT_TRUE(pump([&] { return trevalyne::latestAppVersion() == c.newest && backend->requestCount() >= 3; }));
        drain();
        auto alert = driver->presentedAlert();
        EXPECT_EQ(alert.has_value(), c.prompt);
        if (alert) {
            EXPECT_EQ(alert->title, "New Version Available");
            EXPECT_EQ(alert->message, "There is a newer version available for download! Please update the app by "
                                      "visiting the Apple Store.");
            EXPECT_THAT(alert->actions, ElementsAre("Update"));
        }
        start({375, 667});
    }
}

TEST_F(StartScreenTest, UpdateOpensTheStorePageAndReturningChecksAgain) {
    foundation::Settings::shared().set("shortVersion", "1.0");
    backend->on("GET", "globalTrainersInfo", FakeBackend::json(settingsReply("1.1")));
    show();
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    driver->tapAlertAction("Update");
    driver->settle();
    EXPECT_THAT(ui::Application::shared().openedURLs(),
                ElementsAre("https://apps.store.example/us/app/trevalyne/id987654321?ls=1&mt=8"));
    EXPECT_FALSE(driver->presentedAlert().has_value());

    // Back from the log-in screen: the whole check runs again.
    driver->tap(*screen->loginButton);
    driver->settle();
    ASSERT_NE(dynamic_cast<trevalyne::Login*>(navigation->topViewController()), nullptr);
    // Cleared before the pop, so the globalTrainersInfo request found afterwards must come from
    // the screen appearing again.
    backend->clearRequests();
    navigation->popViewControllerAnimated(true);
    driver->settle();
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    EXPECT_EQ(driver->presentedAlert()->title, "New Version Available");
    EXPECT_THAT(endpoints(), Contains("globalTrainersInfo"));
    // Returning from the log-in screen hides the bar again.
    EXPECT_TRUE(navigation->isNavigationBarHidden());
}

// A resumed sign-in may land before the settings arrive: the prompt still
// comes, over the screen the sign-in pushed.
TEST_F(StartScreenTest, UpdatePromptShowsAlsoAfterTheResumeLanded) {
    foundation::Settings::shared().set("shortVersion", "1.0");
    foundation::SecureStore::shared().set("token", "stored-token");
    // The settings reply is held back, so the resumed sign-in from the stored token lands first.
    backend->queue("GET", "globalTrainersInfo", FakeBackend::json(settingsReply("1.1")).heldBack());
    // The profile reply of a "User" account, plus empty workouts and cards. These let the resume
    // finish and push its screen.
    backend->on("GET", "profile",
                FakeBackend::json({{"result", "success"},
                                   {"access_token", "stored-token"},
                                   {"data",
                                    {{"type", "User"}, {"firstname", "Ann"}, {"email", "ann@example.com"},
                                     {"passport", 4}, {"orderPlaced", 1}}}}));
    backend->on("GET", "workouts",
                FakeBackend::json({{"result", "success"}, {"data", nlohmann::ordered_json::array()}}));
    backend->on("GET", "cards", FakeBackend::json({{"result", "success"}, {"data", nlohmann::ordered_json::object()}}));
    show();
    // The resume has pushed a screen over the start screen.
    ASSERT_TRUE(pump([&] { return navigation->topViewController() != screen.get(); }));
    // No prompt yet, because the version reply is still held.
    EXPECT_FALSE(driver->presentedAlert().has_value());
    // The settings request has to reach the backend before there is a held reply to release.
    ASSERT_TRUE(pump([&] { return !backend->requests("GET", "globalTrainersInfo").empty(); }));
    backend->releaseHeld();  // the version check answers after the resume landed
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    EXPECT_EQ(driver->presentedAlert()->title, "New Version Available");
    // The prompt shows over the pushed screen without popping back to the start screen.
    EXPECT_NE(navigation->topViewController(), screen.get());
    drain();
}

TEST_F(StartScreenTest, ButtonsPushLogInAndSignUp) {
    show();
    driver->tapText("Get Started");
    driver->settle();
    EXPECT_NE(dynamic_cast<trevalyne::GetStarted*>(navigation->topViewController()), nullptr);
    navigation->popViewControllerAnimated(false);
    driver->settle();
    driver->tapText("Log In");
    driver->settle();
    EXPECT_NE(dynamic_cast<trevalyne::Login*>(navigation->topViewController()), nullptr);
    // Two screens: the start screen and the log-in screen. Get Started was popped before Log In
    // was tapped.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(StartScreenTest, FramesAtEveryScreenSize) {
    const ui::Size sizes[] = {{320, 480}, {320, 568}, {375, 667}, {414, 736}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        start(size);
        show();
        driver->layout();
        // Screens shorter than 568 points use tighter margins. At 320x480: logo at (95, 80), Log
        // In at y = 480 - 80 - 50 = 350, Get Started at 410, both 290 wide. At 375x667: logo x =
        // 122.5, Log In y = 667 - 120 - 50 = 497, Get Started y = 557.
        const bool shortScreen = size.height < 568;
        const double logoTop = shortScreen ? 80 : 114;
        const double buttonBottom = shortScreen ? 80 : 120;
        EXPECT_EQ(screen->background->frame(), ui::Rect(0, 0, size.width, size.height));
        EXPECT_EQ(screen->logo->frame(), ui::Rect((size.width - 130) / 2, logoTop, 130, 100));
        EXPECT_EQ(screen->loginButton->frame(),
                  ui::Rect(15, size.height - buttonBottom - 50, size.width - 30, 50));
        EXPECT_EQ(screen->getStartedButton->frame(),
                  ui::Rect(15, size.height - buttonBottom + 10, size.width - 30, 50));
        EXPECT_DOUBLE_EQ(screen->loginButton->alpha(), 0.7);
        EXPECT_EQ(screen->loginButton->layer().borderWidth, 1);
        EXPECT_EQ(screen->getStartedButton->backgroundColor(), trevalyne::trevalyneGreen());
        EXPECT_EQ(screen->view()->backgroundColor(), trevalyne::mediumGray());
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        // One image per size is written under the build directory.
        std::filesystem::create_directories(TREVALYNE_BUILD_DIR "/screens");
        driver->snapshot(std::string(TREVALYNE_BUILD_DIR "/screens/start-screen-") +
                         std::to_string(static_cast<int>(size.width)) + "x" +
                         std::to_string(static_cast<int>(size.height)) + ".png");
        drain();
    }
}

}  // namespace
}  // namespace apptest
