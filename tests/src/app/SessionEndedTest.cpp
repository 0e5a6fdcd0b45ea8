/*
 * Checks how the app reacts when a backend reply says the signed-in session has ended. Each case
 * starts the app and signs in by filling the shared account, secure store and lists. It stacks
 * screens over the start screen, scripts the fake backend's answer to one request, then pumps the
 * run loop. A 401 to a request carrying the account's own token must sign out, unwind to the start
 * screen and leave one alert. A 200 refusal, a 500, a 403, a dropped connection or another token
 * must leave everything as it was.
 */
#include "BuildPaths.h"
#include <gmock/gmock.h>

#include <functional>

#include "AppFixture.h"
#include "account/MyAccount.h"
#include "app/SessionEnded.h"
#include "app/StartScreen.h"
#include "app/TrainerDashboard.h"
#include "auth/SignInCompletion.h"
#include "backend/AppState.h"
#include "backend/Trainer.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "foundation/SecureStore.h"
#include "payment/PaymentOptions.h"
#include "search/TrainerFilter.h"
#include "workouts/MyWorkouts.h"

namespace apptest {
namespace {

using ::testing::ElementsAre;

// The same JSON body serves every scripted refusal; the status code sent with it is what the cases
// vary, so it ends the session under 401 and keeps it under 200 or 403.
const nlohmann::ordered_json logInAgain = {{"result", "error"}, {"message", "Please log in again"}};

class SessionEndedTest : public AppTest {
protected:
    // Tied to the fixture's window lifecycle, so each restart of the app within a test installs
    // the handler again; on close, onSessionEnded is handed an empty value.
    void windowShown() override { trevalyne::installSessionEndedHandler(); }
    void windowClosed() override { trevalyne::Reply::onSessionEnded({}); }

    // Signed in as a client with a plan and listed workouts, on a stack of
    // the start screen and `screens`.
    void signIn(std::vector<std::shared_ptr<ui::ViewController>> screens) {
        // "tok-b" is the token every 401 case sends, so those replies concern this account; each
        // field set here is one that signedOut later expects cleared.
        auto& account = *trevalyne::user();
        account.accessToken = "tok-b";
        account.email = "client@example.com";
        account.ccBrand = "Visa";
        account.ccLast4 = "4242";
        account.passport = 4;
        trevalyne::storeToken("tok-b");
        foundation::SecureStore::shared().set("trainerURL", "http://127.0.0.1:1/dashboard/1?key=k");
        trevalyne::upcomingWorkouts().push_back(std::make_shared<trevalyne::Workouts>());
        trevalyne::trainers().push_back(std::make_shared<trevalyne::Trainer>());
        start_ = std::make_shared<trevalyne::StartScreen>();
        navigation = driver->showInNavigation(start_);
        for (auto& screen : screens) navigation->pushViewController(screen, false);
        driver->settle();
        drain();
        // Requests made while the stack loaded are forgotten, so request counts and alerts
        // afterwards come only from what the case's act() triggers.
        backend->clearRequests();
    }

    // The start screen, with nothing over it but an alert.
    bool onStartScreen() const {
        auto* over = navigation->presentedViewController();
        // An alert over the start screen still counts, because the session-ended alert is expected
        // to be up when this is first checked.
        return navigation->topViewController() == start_.get() && (!over || over->isAlert());
    }
    bool signedOut() const {
        const auto& account = *trevalyne::user();
        // Every piece signIn filled must be empty again, the stored trainer URL included.
        return !trevalyne::storedToken() && !trevalyne::storedTrainerURL() && account.accessToken.empty() &&
               account.ccLast4.empty() && account.passport == 0 && trevalyne::upcomingWorkouts().empty() &&
               trevalyne::trainers().empty();
    }
    // The alerts shown one after another until none is left, each closed with "OK".
    std::vector<std::string> alertsInTurn() {
        std::vector<std::string> titles;
        // Capped at five rounds so the loop ends even if alerts keep coming; each is recorded as
        // "title / message", the shape of sessionEnded below, and dismissed before looking for the
        // next.
        for (int i = 0; i < 5; ++i) {
            drain();
            auto alert = driver->presentedAlert();
            if (!alert) break;
            titles.push_back(alert->title + " / " + alert->message);
            driver->tapAlertAction("OK");
            driver->settle();
        }
        return titles;
    }

    std::shared_ptr<trevalyne::StartScreen> start_;
    std::shared_ptr<ui::NavigationController> navigation;
};

const std::string sessionEnded =
    std::string(trevalyne::sessionEndedTitle) + " / " + trevalyne::sessionEndedMessage;

// From any screen, a modal over the stack and the trainer's dashboard
// included, and from any request, a reply that says the session ended lands
// the phone on the start screen with one alert, signed out.
TEST_F(SessionEndedTest, AnEndedSessionLandsOnTheStartScreenWithOneAlertFromAnyScreen) {
    struct Case {
        const char* name;
        std::function<std::vector<std::shared_ptr<ui::ViewController>>()> stack;
        // Sends what the screen sends; the backend answers 401.
        std::function<void()> act;
    };
    // Stacks come from lambdas so each case builds new screens after its own start().
    const Case cases[] = {
        {"My Workouts' pull",
         [] { return std::vector<std::shared_ptr<ui::ViewController>>{std::make_shared<trevalyne::MyWorkouts>()}; },
         [this] {
             backend->on("GET", "workouts", FakeBackend::json(logInAgain, 401));
             auto* workouts = dynamic_cast<trevalyne::MyWorkouts*>(navigation->topViewController());
             // The refresh control is set spinning first, as a pull would leave it, before refresh
             // sends the workouts request.
             workouts->refreshControl->beginRefreshing();
             workouts->refresh(nullptr);
         }},
        {"a booking under the plan chooser presented over the stack",
         [] {
             return std::vector<std::shared_ptr<ui::ViewController>>{std::make_shared<trevalyne::TrainerFilter>()};
         },
         [this] {
             // The payment chooser is presented modally, so the reset must also dismiss a modal,
             // which the last check of the loop confirms.
             navigation->presentViewController(
                 ui::NavigationController::make(std::make_shared<trevalyne::PaymentOptions>()), false);
             driver->settle();
             backend->on("POST", "book", FakeBackend::json(logInAgain, 401));
             trevalyne::Trainer::bookTrainer("tok-b", "1-On-1", [](const auto&, const auto&, const auto&) {});
         }},
        {"the trainer's dashboard",
         [] {
             return std::vector<std::shared_ptr<ui::ViewController>>{std::make_shared<trevalyne::TrainerDashboard>()};
         },
         [this] {
             backend->on("GET", "profile", FakeBackend::json(logInAgain, 401));
             trevalyne::user()->getUserProfile("tok-b", [](const auto&, const auto&) {});
         }},
        {"a burst of replies on My Account",
         [] { return std::vector<std::shared_ptr<ui::ViewController>>{std::make_shared<trevalyne::MyAccount>()}; },
         [this] {
             for (const char* endpoint : {"profile", "cards", "workouts"})
                 backend->on("GET", endpoint, FakeBackend::json(logInAgain, 401));
             trevalyne::user()->getUserProfile("tok-b", [](const auto&, const auto&) {});
             trevalyne::user()->getCreditCard("tok-b", [](const auto&, const auto&) {});
             trevalyne::Workouts::getWorkouts("tok-b", [](const auto&, const auto&) {});
             // Waits until all three 401s have reached the backend; the single alert expected
             // below then shows the ending is acted on once, not once per reply.
             ASSERT_TRUE(pump([&] { return backend->requestCount() >= 3; }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        signIn(c.stack());
        c.act();
        // Ends only when both hold, allowing the unwinding and the alert to land on different
        // run-loop turns.
        ASSERT_TRUE(pump([&] { return onStartScreen() && driver->presentedAlert(); }));
        EXPECT_TRUE(signedOut());
        EXPECT_THAT(alertsInTurn(), ElementsAre(sessionEnded));
        EXPECT_TRUE(onStartScreen());
        EXPECT_FALSE(navigation->presentedViewController());
    }
}

// Replies of another kind are told as today: the session goes on.
TEST_F(SessionEndedTest, OtherRepliesKeepTheSession) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
    };
    // A JSON refusal with 200, an HTML 500, the same JSON with 403, and a dropped connection; only
    // a 401 ends the session, so none of these may.
    const Case cases[] = {
        {"a refusal in a 200", FakeBackend::json(logInAgain)},
        {"a server error", FakeBackend::raw("<html>down</html>", "text/html", 500)},
        {"a forbidden", FakeBackend::json(logInAgain, 403)},
        {"no reply", FakeBackend::drop()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        auto account = std::make_shared<trevalyne::MyAccount>();
        signIn({account});
        backend->on("GET", "workouts", c.reply);
        trevalyne::Workouts::getWorkouts("tok-b", [](const auto&, const auto&) {});
        // Waiting for the request and then draining lets the reply be handled fully, so a late
        // sign-out would still show in the checks.
        ASSERT_TRUE(pump([&] { return backend->requestCount() >= 1; }));
        drain();
        EXPECT_EQ(navigation->topViewController(), account.get());
        EXPECT_EQ(trevalyne::storedToken(), "tok-b");
        EXPECT_EQ(trevalyne::user()->accessToken, "tok-b");
        EXPECT_FALSE(driver->presentedAlert());
    }
}

// A 401 to a request that did not carry the account's own token (a stored
// sign-in being resumed, a token already let go) is no ended session here.
TEST_F(SessionEndedTest, OnlyTheAccountsOwnTokenEndsIt) {
    auto account = std::make_shared<trevalyne::MyAccount>();
    signIn({account});
    backend->on("GET", "workouts", FakeBackend::json(logInAgain, 401));
    // Sent with a token other than the "tok-b" that signIn stored, so the 401 is not about this
    // account's session.
    trevalyne::Workouts::getWorkouts("tok-other", [](const auto&, const auto&) {});
    ASSERT_TRUE(pump([&] { return backend->requestCount() >= 1; }));
    drain();
    EXPECT_EQ(navigation->topViewController(), account.get());
    EXPECT_EQ(trevalyne::storedToken(), "tok-b");
    EXPECT_FALSE(driver->presentedAlert());
}

}  // namespace
}  // namespace apptest
