/*
 * Checks what the start screen does with a log-in token it finds in the secure store, which it
 * checks with a profile request as soon as it is shown. The first test runs a table of cases. Each
 * one stores a token and maybe a trainer link, scripts the profile reply, shows a fresh start
 * screen as the root of the navigation and pumps until the profile request goes out and the
 * expected screen is on top. It then checks the kept token, the stack depth and the analytics. The
 * second test holds that reply back while a log-in is started by hand, so the two race.
 */
#include <gmock/gmock.h>

#include "AuthFixture.h"
#include "app/StartScreen.h"
#include "app/TrainerDashboard.h"
#include "auth/Login.h"
#include "net/Reachability.h"
#include "search/TrainerFilter.h"

using namespace trevalyne;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace authtest {
namespace {

// The real start screen as the root of the stack, finding a stored log-in.
class StartScreenResumeTest : public AuthTest {
protected:
    // Every case injects reachable flags, so they are cleared before the base teardown; otherwise
    // the next test would start with the network already marked reachable.
    void TearDown() override {
        net::Reachability::clearInjection();
        AuthTest::TearDown();
    }
};

TEST_F(StartScreenResumeTest, AStoredLogInLandsOnItsHomeOrIsForgottenWhenRefused) {
    // Where a case ends up: Home is a TrainerFilter pushed on the start screen, Dashboard is a
    // TrainerDashboard, and Stays leaves the start screen as the only screen.
    enum class Lands { Home, Dashboard, Stays };
    struct Case {
        const char* name;
        bool storedLink;
        FakeBackend::Response reply;
        Lands lands;
        bool tokenKept;
    };
    // Only the error reply removes the token. A dropped reply and a trainer with no stored link
    // both keep it but stay on the start screen, because a trainer lands on the dashboard only
    // when a link is stored.
    const Case cases[] = {
        {"client", false, FakeBackend::json(profile("User")), Lands::Home, true},
        {"trainer with a stored link", true, FakeBackend::json(profile("Trainer")), Lands::Dashboard, true},
        {"trainer without a stored link", false, FakeBackend::json(profile("Trainer")), Lands::Stays,
         true},
        {"refused token", true, FakeBackend::json({{"result", "error"}}), Lands::Stays, false},
        {"backend unreachable", true, FakeBackend::drop(), Lands::Stays, true},
    };
    // Every case sets its own token, link, profile reply and reachability before building a new
    // start screen, because the screen sends its check when it is shown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        net::Reachability::injectFlags(net::kReachabilityFlagsReachable);
        // Cleared so that at(0) below is this case's profile request and not one left over from an
        // earlier case.
        backend->clearRequests();
        foundation::SecureStore::shared().set("token", "tok-stored");
        const std::string link = backend->origin() + "/dash/stored";
        // The link is removed explicitly so that a link stored by an earlier case cannot send a
        // trainer to the dashboard.
        if (c.storedLink)
            foundation::SecureStore::shared().set("trainerURL", link);
        else
            foundation::SecureStore::shared().remove("trainerURL");
        backend->on("GET", "profile", c.reply);

        auto startScreen = std::make_shared<StartScreen>();
        navigation = driver->showInNavigation(startScreen);
        // Waiting for the request first shows the check was sent. The Stays cases have no screen
        // to wait for, so the two drain calls below let the reply be handled before anything is
        // checked.
        ASSERT_TRUE(pump([&] { return !backend->requests("GET", "profile").empty(); }));
        if (c.lands == Lands::Home) {
            ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerFilter*>(top()) != nullptr; }));
        } else if (c.lands == Lands::Dashboard) {
            ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerDashboard*>(top()) != nullptr; }));
        }
        drain();
        drain();

        // The check sends the stored token as its access_token value.
        EXPECT_EQ(backend->requests("GET", "profile").at(0).value("access_token"), "tok-stored");
        // The token must be gone after a refusal and unchanged in every other case, including when
        // the backend was not reached.
        EXPECT_EQ(storedToken().has_value(), c.tokenKept);
        if (c.tokenKept) {
            EXPECT_EQ(storedToken(), "tok-stored");
        }
        // No case, not even the refusal or the dropped reply, shows an alert.
        EXPECT_FALSE(driver->presentedAlert());
        switch (c.lands) {
            case Lands::Home:
                EXPECT_EQ(depth(), 2u);
                EXPECT_THAT(calls("Analytics"), Contains("Analytics.send(event, category=User, action=Login)"));
                break;
            case Lands::Dashboard:
                EXPECT_EQ(depth(), 2u);
                // The dashboard opens on the link that was stored, built from the fake backend's
                // origin.
                EXPECT_EQ(static_cast<TrainerDashboard*>(top())->trainerURL, link);
                EXPECT_THAT(calls("Analytics"), Contains("Analytics.send(event, category=Trainer, action=Login)"));
                break;
            case Lands::Stays:
                // A refused or unanswered check leaves the start screen and its two buttons as
                // they were, and sends nothing to Marketing.
                EXPECT_EQ(top(), startScreen.get());
                EXPECT_EQ(depth(), 1u);
                EXPECT_TRUE(driver->showsText("Log In"));
                EXPECT_TRUE(driver->showsText("Get Started"));
                EXPECT_THAT(calls("Marketing"), IsEmpty());
                break;
        }
        // The start screen's own loads went out as well.
        EXPECT_THAT(endpoints(), Contains("globalTrainersInfo"));
        EXPECT_THAT(endpoints(), Contains("passport"));
        EXPECT_THAT(endpoints(), Contains("copy"));
    }
}

// A stored sign-in still being checked when the client starts a log-in of
// their own: what the client started wins, the automatic check yields.
TEST_F(StartScreenResumeTest, AStoredSignInYieldsToALogInTheClientStarted) {
    // With sentFirst false, the check's reply arrives while the form is half filled. With it true,
    // the log-in has already finished and reached home before that reply arrives.
    for (const bool sentFirst : {false, true}) {
        SCOPED_TRACE(sentFirst ? "the log-in sent before the check's reply" : "the form half filled");
        start({375, 667});
        net::Reachability::injectFlags(net::kReachabilityFlagsReachable);
        backend->clearRequests();
        foundation::SecureStore::shared().set("token", "tok-stored");
        auto stored = profile("User", "tok-stored-profile");
        stored["data"]["passport"] = 9;
        // The first profile request gets this reply, held back until releaseHeld. Every later
        // profile request gets the log-in profile. The held reply's passport is 9, so any of it
        // leaking into the user would show.
        backend->queue("GET", "profile", FakeBackend::json(stored).heldBack());
        backend->on("GET", "profile", FakeBackend::json(profile("User", "tok-login-profile")));
        backend->on("GET", "login", FakeBackend::json({{"result", "success"}, {"access_token", "tok-login"}}));

        auto startScreen = std::make_shared<StartScreen>();
        navigation = driver->showInNavigation(startScreen);
        // Exactly one profile request so far: the automatic check, still unanswered.
        ASSERT_TRUE(pump([&] { return backend->requests("GET", "profile").size() == 1; }));
        // The log-in screen is pushed on top of the start screen while the check is still pending.
        driver->tap(*startScreen->loginButton);
        driver->settle();
        auto* login = dynamic_cast<Login*>(top());
        ASSERT_TRUE(login);
        login->email->becomeFirstResponder();
        driver->typeText("bo@example.com");
        if (sentFirst) {
            login->password->becomeFirstResponder();
            driver->typeText("other pass");
            driver->tap(*login->loginButton);
            ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerFilter*>(top()) != nullptr; }));
        }
        // Once the reply is released, the profile count becomes 2 if the log-in sent its own
        // request, or stays at 1 if only the check did.
        backend->releaseHeld();
        ASSERT_TRUE(pump([&] { return backend->requests("GET", "profile").size() == (sentFirst ? 2u : 1u); }));
        drain();
        drain();

        std::size_t homes = 0;
        for (const auto& screen : navigation->viewControllers())
            if (dynamic_cast<TrainerFilter*>(screen.get())) ++homes;
        EXPECT_FALSE(driver->presentedAlert());
        // After a finished log-in, the token stored is the one from the log-in's profile.
        // Otherwise the stored token is left as it was.
        EXPECT_EQ(storedToken(), sentFirst ? "tok-login-profile" : "tok-stored");
        std::vector<std::string> prefetched;
        // Collects the token sent with every workouts or cards request, so the test can tell whose
        // account the home screen prefetched for.
        for (const auto& r : backend->requests())
            if (r.endpoint == "workouts" || r.endpoint == "cards") prefetched.push_back(*r.value("access_token"));
        if (sentFirst) {
            EXPECT_EQ(homes, 1u);
            EXPECT_EQ(depth(), 3u);  // start, log-in, home
            EXPECT_EQ(user()->accessToken, "tok-login-profile");
            // The passport comes from the log-in's profile and not from the 9 in the held reply.
            EXPECT_EQ(user()->passport, 4);
            EXPECT_THAT(prefetched, ::testing::Each(std::string("tok-login-profile")));
        } else {
            // The late reply must not push a home screen over the half-filled form or clear what
            // was typed.
            EXPECT_EQ(homes, 0u);
            EXPECT_EQ(top(), login);
            EXPECT_EQ(login->email->text(), "bo@example.com");
            // Nothing of the stored account is kept for the log-in to find.
            EXPECT_EQ(user()->accessToken, "");
            EXPECT_EQ(user()->passport, 0);
            EXPECT_THAT(prefetched, IsEmpty());
        }
        // Cleared in each pass because the next pass calls start again and injects its own flags.
        net::Reachability::clearInjection();
    }
}

}  // namespace
}  // namespace authtest
