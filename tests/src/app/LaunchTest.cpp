/*
 * Launch tests for the app delegate. Each test builds a fresh delegate, hands it to the shared
 * Application with optional launch options, and then checks the shared SDK call log, the root
 * navigation stack, stored defaults, the navigation bar look and the fake backend. The log keeps
 * calls from all SDKs in one ordered list, so the exact-order expectations pin the whole launch
 * sequence. Tests that care only about later events clear the log before acting. drain() runs
 * queued main-loop work before checks or teardown.
 */
#include "BuildPaths.h"
#include <gmock/gmock.h>

#include "AppFixture.h"
#include "app/AppDelegate.h"
#include "app/FAQ.h"
#include "app/OnBoarding.h"
#include "app/StartScreen.h"
#include "backend/AppState.h"
#include "backend/NoticeOutbox.h"
#include "backend/SlackAttachment.h"
#include "foundation/Defaults.h"
#include "sdk/PaymentConfiguration.h"
#include "sdk/SocialEvents.h"
#include "support/PaymentServiceFake.h"
#include "ui/ColorPalette.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/TrevalyneAssets.h"

namespace apptest {
namespace {

using ::testing::ElementsAre;

// Holds the delegate so the checks after launch() can reach the window it built.
class LaunchTest : public AppTest {
protected:
    // Each call makes a new delegate, so a second launch in one test drops the previous one from
    // this fixture. It returns whatever Application::launch reports.
    bool launch(const std::optional<ui::Dictionary>& options = std::nullopt) {
        delegate = trevalyne::makeAppDelegate();
        return ui::Application::shared().launch(delegate, options);
    }
    // Needs launch() to have run first, because delegate starts empty.
    trevalyne::AppDelegate& appDelegate() { return dynamic_cast<trevalyne::AppDelegate&>(*delegate); }
    // Gives null instead of throwing when the window's root is not a NavigationController, so
    // callers ASSERT_NE on it before use.
    ui::NavigationController* rootNavigation() {
        return dynamic_cast<ui::NavigationController*>(
            appDelegate().window()->rootViewControllerObject().get());
    }

    std::shared_ptr<ui::ApplicationDelegate> delegate;
};

TEST_F(LaunchTest, FirstStartCallsTheServicesInOrderAndShowsTheIntroduction) {
    EXPECT_TRUE(launch());

    std::vector<std::string> described;
    for (const auto& c : sdk::CallLog::shared().calls()) described.push_back(c.describe());
    // ElementsAre fails on any extra, missing or reordered call, so a first launch must make
    // exactly these thirteen calls. describe() shows secret keys as <redacted>.
    EXPECT_THAT(described,
                ElementsAre("Attribution.setDeveloperKey(<redacted>)", "Attribution.setAppId(987654321)",
                            "Analytics.setTrackUncaughtExceptions(true)", "Analytics.setLogLevel(4)",
                            "Analytics.trackerWithTrackingId(UA-00000000-1)", "Analytics.setScreenName(App Opened)",
                            "Analytics.send(screenview, screenName=App Opened)",
                            "Marketing.handleNotification(nil, UIApplicationLaunchOptionsRemoteNotificationKey, 1)",
                            "CrashKit.startWithKits(CrashReporter, <redacted>)",
                            "Payment.setDefaultPublishableKey(<redacted>)", "Social.didFinishLaunching(nil)",
                            "Attribution.trackAppLaunch()", "Social.activateApp()"));

    auto* navigation = rootNavigation();
    ASSERT_NE(navigation, nullptr);
    // With no onboarding flag stored, the stack holds only the introduction.
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_NE(dynamic_cast<trevalyne::OnBoarding*>(navigation->viewControllers()[0].get()), nullptr);
    EXPECT_TRUE(appDelegate().window()->isKeyWindow());
    EXPECT_EQ(appDelegate().window()->backgroundColor(), ui::Color::white());
    // This is the 375 by 667 window the tests start with.
    EXPECT_EQ(appDelegate().window()->frame(), ui::Rect(0, 0, 375, 667));
    EXPECT_FALSE(trevalyne::paymentSelected());
    // The introduction sends nothing.
    drain();
    // drain() first runs queued main-loop work, so a request made asynchronously during launch
    // would still be counted here.
    EXPECT_EQ(backend->requestCount(), 0u);
}

// Each value set in Settings before launch must reach its SDK call unchanged.
TEST_F(LaunchTest, KeysComeFromTheBundleSettings) {
    auto& settings = foundation::Settings::shared();
    settings.set("appsFlyerDevKey", "DevKeyFromSettings0001");
    settings.set("appStoreId", "123456789");
    settings.set("analyticsTrackingId", "UA-99999999-9");
    settings.set("crashReporterKey", "crashkeyfromsettings");
    settings.set("stripePublishableKey", "pk_live_fromSettings000000000000");
    settings.set("kahunaSecretKey", "fedcba9876543210fedcba9876543210");
    launch();

    // Returns the raw args of the first matching call, which unlike describe() are not redacted.
    // When the call is missing it returns an empty vector, which makes the ElementsAre checks
    // fail.
    auto argOf = [](const std::string& sdkName, const std::string& method) {
        for (const auto& c : sdk::CallLog::shared().calls(sdkName))
            if (c.method == method) return c.args;
        return std::vector<std::string>{};
    };
    EXPECT_THAT(argOf("Attribution", "setDeveloperKey"), ElementsAre("DevKeyFromSettings0001"));
    EXPECT_THAT(argOf("Attribution", "setAppId"), ElementsAre("123456789"));
    EXPECT_THAT(argOf("Analytics", "trackerWithTrackingId"), ElementsAre("UA-99999999-9"));
    EXPECT_THAT(argOf("CrashKit", "startWithKits"), ElementsAre("CrashReporter", "crashkeyfromsettings"));
    // The app also keeps the payment and marketing keys and the tracker itself, and these must
    // equal the settings values too.
    EXPECT_EQ(sdk::PaymentConfiguration::defaultPublishableKey(), "pk_live_fromSettings000000000000");
    EXPECT_EQ(trevalyne::stripePublishableKey(), "pk_live_fromSettings000000000000");
    EXPECT_EQ(trevalyne::kahunaSecretKey(), "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(trevalyne::tracker()->trackingId(), "UA-99999999-9");
}

TEST_F(LaunchTest, PushRegistrationIsAskedThreeTimesForAlertSoundAndBadge) {
    // Registration requests go into the same log as the SDK calls, so their
    // place among the launch steps shows.
    ui::Application::shared().setRegistrationObserver([](const std::string& request, unsigned types) {
        // A request with no types is logged with no args. The settings request is logged with its
        // types value, 7 here, as the expected list shows.
        sdk::CallLog::shared().record("App", request, types ? std::vector<std::string>{std::to_string(types)}
                                                            : std::vector<std::string>{});
    });
    launch();
    auto& app = ui::Application::shared();
    // Launch itself registers twice, once before and once after the settings request, as the
    // ordered list below shows.
    EXPECT_EQ(app.remoteNotificationRegistrationCount(), 2);
    EXPECT_EQ(app.registeredUserNotificationTypes(), std::optional<unsigned>(7));
    std::vector<std::string> described;
    for (const auto& c : sdk::CallLog::shared().calls()) described.push_back(c.describe());
    EXPECT_THAT(described,
                ElementsAre("Attribution.setDeveloperKey(<redacted>)", "Attribution.setAppId(987654321)",
                            "Analytics.setTrackUncaughtExceptions(true)", "Analytics.setLogLevel(4)",
                            "Analytics.trackerWithTrackingId(UA-00000000-1)", "Analytics.setScreenName(App Opened)",
                            "Analytics.send(screenview, screenName=App Opened)",
                            "App.registerForRemoteNotifications()", "App.registerUserNotificationSettings(7)",
                            "App.registerForRemoteNotifications()",
                            "Marketing.handleNotification(nil, UIApplicationLaunchOptionsRemoteNotificationKey, 1)",
                            "CrashKit.startWithKits(CrashReporter, <redacted>)",
                            "Payment.setDefaultPublishableKey(<redacted>)", "Social.didFinishLaunching(nil)",
                            "Attribution.trackAppLaunch()", "Social.activateApp()"));

    // The granted settings arrive at the next turn and ask once more, whatever was granted.
    sdk::CallLog::shared().clear();
    // The log was cleared just before this, so it now holds only what the deferred settings answer
    // triggers: a third registration.
    drain();
    EXPECT_EQ(app.remoteNotificationRegistrationCount(), 3);
    EXPECT_THAT(calls("App"), ElementsAre("App.registerForRemoteNotifications()"));
}

TEST_F(LaunchTest, PlatformEventsGoToTheServices) {
    launch();
    // Clears the launch calls so the list below holds only the reactions to these events, in
    // delivery order.
    sdk::CallLog::shared().clear();
    auto& app = ui::Application::shared();
    app.deliverDeviceToken(std::string("\x01\xab\xff", 3));
    app.deliverRemoteNotificationRegistrationFailure("no push here");
    app.deliverRemoteNotification(ui::Dictionary{{"aps", {{"alert", "Hi"}}}});
    // deliverOpenURL returns the social SDK's open-URL answer, checked here both true and false. A
    // missing source application is logged as nil.
    sdk::SocialApplicationDelegate::shared().setOpenURLAnswer(true);
    EXPECT_TRUE(app.deliverOpenURL("trevalyne://open", std::string("com.example.mail")));
    sdk::SocialApplicationDelegate::shared().setOpenURLAnswer(false);
    EXPECT_FALSE(app.deliverOpenURL("fb123://authorize"));
    // Becoming active repeats the two calls that end a launch.
    app.becomeActive();

    std::vector<std::string> described;
    for (const auto& c : sdk::CallLog::shared().calls()) described.push_back(c.describe());
    EXPECT_THAT(described, ElementsAre("Marketing.setDeviceToken(01abff)",
                                       "Marketing.handleNotificationRegistrationFailure(no push here)",
                                       "Marketing.handleNotification({\"aps\":{\"alert\":\"Hi\"}}, 0)",
                                       "Social.openURL(trevalyne://open, com.example.mail, nil)",
                                       "Social.openURL(fb123://authorize, nil, nil)", "Attribution.trackAppLaunch()",
                                       "Social.activateApp()"));
}

TEST_F(LaunchTest, LaunchFromAPushHandsTheWholeOptionsToTheMarketingHook) {
    // The whole options dictionary goes to the marketing hook and the social SDK, not just the
    // notification inside it. Its dump() text is what describe() shows.
    const ui::Dictionary options = {{ui::LaunchOptionsRemoteNotificationKey, {{"aps", {{"alert", "Booked"}}}}}};
    launch(options);
    std::vector<std::string> marketing = calls("Marketing");
    ASSERT_EQ(marketing.size(), 1u);
    EXPECT_EQ(marketing[0], "Marketing.handleNotification(" + options.dump() +
                                ", UIApplicationLaunchOptionsRemoteNotificationKey, 1)");
    EXPECT_THAT(calls("Social").front(), "Social.didFinishLaunching(" + options.dump() + ")");
}

TEST_F(LaunchTest, ReturnsTheSocialSDKsAnswer) {
    // launch() passes on the social SDK's launch answer, so a false answer makes launch() return
    // false.
    sdk::SocialApplicationDelegate::shared().setLaunchAnswer(false);
    EXPECT_FALSE(launch());
}

TEST_F(LaunchTest, RootFollowsTheIntroductionFlag) {
    struct Case {
        std::optional<std::string> flag;
        bool startScreen;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false}, {"Seen", false}, {"", false}, {"SEEN", false}, {"seen", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag.value_or("<none>"));
        if (c.flag) trevalyne::defaults().setString("onboarding", *c.flag);
        else trevalyne::defaults().remove("onboarding");
        launch();
        auto* navigation = rootNavigation();
        ASSERT_NE(navigation, nullptr);
        ui::ViewController* root = navigation->viewControllers().at(0).get();
        EXPECT_EQ(dynamic_cast<trevalyne::StartScreen*>(root) != nullptr, c.startScreen);
        EXPECT_EQ(dynamic_cast<trevalyne::OnBoarding*>(root) != nullptr, !c.startScreen);
        // Each round drains, then resets the shared Application, the delegate and the backend's
        // requests so the next launch starts clean. The flag is set again at the top of each
        // round.
        drain();
        ui::Application::shared().reset();
        delegate.reset();
        backend->clearRequests();
    }
}

TEST_F(LaunchTest, EveryNavigationBarGetsTheAppLook) {
    launch();
    // launch() sets the global NavigationBar appearance, which is read back here.
    const auto& look = ui::NavigationBar::appearance();
    EXPECT_EQ(look.tintColor, trevalyne::mediumGray());
    EXPECT_EQ(look.barTintColor, ui::Color::white());
    ASSERT_TRUE(look.titleTextAttributes.has_value());
    ASSERT_NE(look.titleTextAttributes->font, nullptr);
    EXPECT_EQ(look.titleTextAttributes->font->name(), "SourceSansPro-Light");
    EXPECT_EQ(look.titleTextAttributes->font->pointSize(), 20);
    EXPECT_EQ(look.titleTextAttributes->foregroundColor, trevalyne::mediumGray());

    // A bar made later shows the look.
    auto screen = std::make_shared<ui::ViewController>();
    screen->setTitle("Later");
    // This uses the fixture's own window, not the app's, so a match shows the look applies to any
    // bar made later.
    auto navigation = driver->showInNavigation(screen);
    ui::NavigationBar* bar = navigation->navigationBar();
    EXPECT_EQ(bar->barTintColor(), ui::Color::white());
    EXPECT_EQ(bar->tintColor(), trevalyne::mediumGray());
    ASSERT_NE(bar->titleLabel(), nullptr);
    EXPECT_EQ(bar->titleLabel()->textColor(), trevalyne::mediumGray());
    EXPECT_EQ(bar->titleLabel()->font()->name(), "SourceSansPro-Light");
}

// What a client sees in the launched app: a host's bar in the app's look,
// tinted grey, with the menu icon and the open panel under it.
TEST_F(LaunchTest, LaunchedAppShowsHostsInTheAppLook) {
    trevalyne::defaults().setString("onboarding", "seen");
    // The stored flag makes the start screen the root. The driver is then rebuilt on the app's
    // window so taps and snapshots reach that window.
    launch();
    driver.reset();
    driver = std::make_unique<testing::Driver>(appDelegate().window());
    auto* navigation = rootNavigation();
    ASSERT_NE(navigation, nullptr);
    auto faq = std::make_shared<trevalyne::FAQ>();
    navigation->pushViewController(faq, false);
    driver->settle();
    ui::NavigationBar* bar = navigation->navigationBar();
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    // A host screen tints its bar with the app's navigation colour, while the title keeps the
    // global font and grey.
    EXPECT_EQ(bar->barTintColor(), trevalyne::navigationColor());
    ASSERT_NE(bar->titleLabel(), nullptr);
    EXPECT_EQ(bar->titleLabel()->text(), "FAQ");
    EXPECT_EQ(bar->titleLabel()->textColor(), trevalyne::mediumGray());
    EXPECT_EQ(bar->titleLabel()->font()->name(), "SourceSansPro-Light");
    EXPECT_EQ(bar->titleLabel()->font()->pointSize(), 20);
    // Tapping the side menu button opens the panel, and its entries then show as text.
    driver->tap(*faq->sideMenu.menuButton);
    driver->settle();
    EXPECT_TRUE(faq->sideMenu.isOpen);
    EXPECT_TRUE(driver->showsText("My Workouts"));
    // Creates the screens folder first so the snapshot can be written on a clean build.
    std::filesystem::create_directories(TREVALYNE_BUILD_DIR "/screens");
    driver->snapshot(TREVALYNE_BUILD_DIR "/screens/launched-faq-menu-open.png");
    drain();
}

// A team notice the app ended before the webhook answered goes again when
// the app is launched next.
TEST_F(LaunchTest, ANoticeAnEarlierRunNeverSawAnsweredIsPostedAtLaunch) {
    WebhookReceiver hook;
    // The webhook holds its first answer back, so the post is seen but still unanswered when app
    // state is reset.
    hook.queue(FakeBackend::raw("ok", "text/plain").heldBack());
    trevalyne::NoticeOutbox::post(trevalyne::SlackAttachment("Session Booked", "Session Booked", "Client - Kim"));
    ASSERT_TRUE(pump([&] { return hook.posts().size() == 1; }));
    // The app ends with the post on its way and starts again on its folder.
    trevalyne::resetAppState();
    foundation::RunLoop::main().reset();
    foundation::Defaults::standard().reloadFromDisk();
    ASSERT_TRUE(hook.releaseHeld());

    launch();
    // The new launch posts the kept notice again with the same body, and once that post is
    // answered the outbox keeps nothing.
    ASSERT_TRUE(pump([&] { return hook.posts().size() == 2; }));
    EXPECT_EQ(hook.posts()[1], hook.posts()[0]);
    ASSERT_TRUE(pump([] { return trevalyne::NoticeOutbox::kept() == 0; }));
    drain();
}

}  // namespace
}  // namespace apptest
