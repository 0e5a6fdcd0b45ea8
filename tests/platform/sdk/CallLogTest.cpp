/*
 * Checks that calls into the SDK facades land, in call order, in one shared CallLog as Call
 * records holding an SDK name, a method name and string arguments, and that the log can be
 * filtered by SDK and cleared. Lines echoed to the shared console mask keys, while the log itself
 * keeps them. Analytics hits, dictionaries, absent values and byte tokens are checked by the
 * argument strings they become. Each test starts from a reset run loop, SDK state and console, and
 * teardown turns echo off and drops settings overrides so no state leaks into the next test.
 */
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "sdk/Analytics.h"
#include "sdk/Attribution.h"
#include "sdk/CallLog.h"
#include "sdk/CrashReporter.h"
#include "sdk/Marketing.h"
#include "sdk/PaymentConfiguration.h"
#include "sdk/SocialEvents.h"

using namespace sdk;

namespace {

using Args = std::vector<std::string>;

class CallLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Adopting the current thread first makes it the main thread, so the reset that follows
        // clears whatever an earlier test left queued on it.
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        // sdk::resetAll runs at both ends of each test, so the log starts empty and shared objects
        // such as the default tracker and the crash kit begin unset.
        sdk::resetAll();
        foundation::Console::shared().clear();
    }
    void TearDown() override {
        // Echo is switched off explicitly because one test turning it on would otherwise print
        // every call made by later tests.
        CallLog::shared().setEcho(false);
        foundation::Settings::shared().resetOverrides();
        sdk::resetAll();
    }
};

}  // namespace

TEST_F(CallLogTest, CallsAreRecordedInOrderAcrossSDKs) {
    AttributionTracker::shared().setDeveloperKey("devkey");
    AttributionTracker::shared().setAppId("987654321");
    Analytics::shared().setTrackUncaughtExceptions(true);
    Analytics::shared().setLogLevel(4);
    // std::nullopt is recorded as the argument "nil" and the integer 0 as "0", as the check on
    // calls[4] shows.
    MarketingTracker::handleNotification(std::nullopt, "UIApplicationLaunchOptionsRemoteNotificationKey", 0);
    SocialAppEvents::activateApp();

    auto calls = CallLog::shared().calls();
    // Six entries from four SDKs, one for each call above, kept in the order the calls were made.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], (Call{"Attribution", "setDeveloperKey", {"devkey"}, {}}));
    EXPECT_EQ(calls[1], (Call{"Attribution", "setAppId", {"987654321"}, {}}));
    EXPECT_EQ(calls[2], (Call{"Analytics", "setTrackUncaughtExceptions", {"true"}, {}}));
    EXPECT_EQ(calls[3], (Call{"Analytics", "setLogLevel", {"4"}, {}}));
    // Only this entry's arguments are compared, so its SDK and method names are not pinned down by
    // this test.
    EXPECT_EQ(calls[4].args, (Args{"nil", "UIApplicationLaunchOptionsRemoteNotificationKey", "0"}));
    EXPECT_EQ(calls[5], (Call{"Social", "activateApp", {}, {}}));
    // calls(name) filters by SDK name: two of the six entries belong to Analytics.
    EXPECT_EQ(CallLog::shared().calls("Analytics").size(), 2u);

    CallLog::shared().clear();
    EXPECT_TRUE(CallLog::shared().calls().empty());
}

TEST_F(CallLogTest, KeysAreKeptForTestsButNeverPrinted) {
    // With echo on, each recorded call is also printed to the console as one line beginning
    // "[sdk]".
    CallLog::shared().setEcho(true);
    MarketingTracker::launchWithKey("0123456789abcdef0123456789abcdef", "Ann", "ann@example.com");
    PaymentConfiguration::setDefaultPublishableKey("pk_live_secretish");
    auto calls = CallLog::shared().calls();
    ASSERT_EQ(calls.size(), 2u);
    // The log keeps the key in full so tests can compare it; only the printed line hides it.
    EXPECT_EQ(calls[0].args[0], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(PaymentConfiguration::defaultPublishableKey(), "pk_live_secretish");
    auto lines = foundation::Console::shared().lines();
    ASSERT_EQ(lines.size(), 2u);
    // Only the key argument is masked; the name and email print as given.
    EXPECT_EQ(lines[0], "[sdk] Marketing.launchWithKey(<redacted>, Ann, ann@example.com)");
    // The second line is only checked for lacking the key's prefix, so its exact wording is left
    // free.
    EXPECT_EQ(lines[1].find("pk_live"), std::string::npos);
}

TEST_F(CallLogTest, TheFirstTrackerIsTheDefaultAndScreenViewsCarryTheCurrentName) {
    // No tracker has been made since the reset, so there is no default yet.
    EXPECT_FALSE(Analytics::shared().defaultTracker());
    auto first = Analytics::shared().trackerWithTrackingId("UA-1");
    Analytics::shared().trackerWithTrackingId("UA-2");
    auto tracker = Analytics::shared().defaultTracker();
    // The first tracker made stays the default; making a second does not replace it.
    ASSERT_EQ(tracker, first);

    tracker->setScreenName("App Opened");
    // The screen view carries the tracker's current screen name, set just above, rather than a
    // name of its own.
    tracker->send(AnalyticsHit::screenView());
    tracker->send(AnalyticsHit::event("User", "Login"));
    tracker->send(AnalyticsHit::event("User", "Invite", std::string("sms"), 3));
    tracker->send(AnalyticsHit::transaction("passport4_monthly", "Purchase", 169.0, 0, 0, "USD"));
    tracker->send(AnalyticsHit::item("group_session", "Single Session User", "group_session", "small-group", 60.5, 1,
                                     "USD"));
    // The log also holds the trackerWithTrackingId and setScreenName calls, so only "send" entries
    // are kept, leaving exactly five.
    auto sends = CallLog::shared().calls("Analytics");
    std::vector<Args> args;
    for (const auto& c : sends)
        if (c.method == "send") args.push_back(c.args);
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0], (Args{"screenview", "screenName=App Opened"}));
    EXPECT_EQ(args[1], (Args{"event", "category=User", "action=Login"}));
    // Label and value appear only when given: args[1] has neither, args[2] has both.
    EXPECT_EQ(args[2], (Args{"event", "category=User", "action=Invite", "label=sms", "value=3"}));
    // Numbers print without trailing zeros: 169.0 becomes "169", 60.5 stays "60.5".
    EXPECT_EQ(args[3], (Args{"transaction", "transactionId=passport4_monthly", "affiliation=Purchase", "revenue=169",
                             "tax=0", "shipping=0", "currencyCode=USD"}));
    EXPECT_EQ(args[4], (Args{"item", "transactionId=group_session", "name=Single Session User", "sku=group_session",
                             "category=small-group", "price=60.5", "quantity=1", "currencyCode=USD"}));
}

TEST_F(CallLogTest, SocialHooksAnswerWhatTheTestSets) {
    // Before any answer has been set, didFinishLaunching returns true.
    EXPECT_TRUE(SocialApplicationDelegate::shared().didFinishLaunching(std::nullopt));
    SocialApplicationDelegate::shared().setLaunchAnswer(false);
    EXPECT_FALSE(SocialApplicationDelegate::shared().didFinishLaunching(Dictionary{{"k", "v"}}));
    SocialApplicationDelegate::shared().setOpenURLAnswer(true);
    EXPECT_TRUE(SocialApplicationDelegate::shared().openURL("fb123://x", std::nullopt, std::nullopt));
    auto calls = CallLog::shared().calls("Social");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args, (Args{"nil"}));
    // A dictionary argument is recorded as its JSON text.
    EXPECT_EQ(calls[1].args, (Args{R"({"k":"v"})"}));
    EXPECT_EQ(calls[2].args, (Args{"fb123://x", "nil", "nil"}));
}

TEST_F(CallLogTest, TheCrashKitTakesItsKeyFromTheBundleSettings) {
    // The key comes from shared Settings rather than an argument; TearDown drops this override.
    foundation::Settings::shared().set("crashReporterKey", "abc123");
    CrashKit::startWithKits({std::make_shared<CrashReporter>()});
    EXPECT_TRUE(CrashKit::isStarted());
    auto calls = CallLog::shared().calls("CrashKit");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (Args{"CrashReporter", "abc123"}));
    // describe() masks the key while args keep it; the kit is named by its class name.
    EXPECT_EQ(calls[0].describe(), "CrashKit.startWithKits(CrashReporter, <redacted>)");

    foundation::Settings::shared().set("crashReporterKey", "");
    // After a reset, a start with an empty key leaves the kit unstarted.
    CrashKit::reset();
    CrashKit::startWithKits({std::make_shared<CrashReporter>()});
    EXPECT_FALSE(CrashKit::isStarted());
}

TEST_F(CallLogTest, MarketingRecordsAttributesInKeyOrderAndTokensAsHex) {
    // Attributes are passed in one order and recorded sorted by key, as type=user before user_id=7
    // shows.
    MarketingTracker::setUserAttributes({{"user_id", "7"}, {"type", "user"}});
    // The explicit length keeps exactly three bytes; the expected "01abff" shows each byte written
    // as two lowercase hex digits.
    MarketingTracker::setDeviceToken(std::string("\x01\xab\xff", 3));
    AttributionTracker::shared().trackEvent(
        "Passport 4 User : Monthly Charge",
        {{AttributionTracker::revenueKey, "169.00"}, {AttributionTracker::currencyKey, "USD"}});
    auto calls = CallLog::shared().calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args, (Args{"type=user", "user_id=7"}));
    EXPECT_EQ(calls[1].args, (Args{"01abff"}));
    // Event values follow the event name as key=value pairs sorted by key, so currency comes
    // before revenue.
    EXPECT_EQ(calls[2].args, (Args{"Passport 4 User : Monthly Charge", "currency=USD", "revenue=169.00"}));
}
