/*
 * Tests that follow a sign-in from typed credentials or a texted code, through the profile fetch,
 * to the screen it lands on, with the fake backend scripted per endpoint. A client whose type is
 * "User" lands on TrainerFilter after a password log-in or a resume, and on ResetPassword after a
 * texted-code log-in. Other types open TrainerDashboard when a dashboard link is known. Checks
 * cover which token is stored, in the secure store and never the defaults, and the token each
 * prefetch carries. They also cover the order of reports, failure alerts, late replies that arrive
 * after the user left, and that the console never shows secrets.
 */
#include <gmock/gmock.h>

#include "AuthFixture.h"
#include "app/TrainerDashboard.h"
#include "auth/AuthSupport.h"
#include "auth/ForgotPassword.h"
#include "auth/Login.h"
#include "auth/ResetPassword.h"
#include "auth/SignInCompletion.h"
#include "search/TrainerFilter.h"

using namespace trevalyne;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

namespace authtest {
namespace {

class SignInCompletionTest : public AuthTest {
protected:
    // Builds links on the fake backend's own origin. For example, "/dash/7" becomes origin +
    // "/dash/7".
    std::string dashboardLink(const std::string& path) const { return backend->origin() + path; }

    // Types both fields of a log-in screen and taps "Log In".
    std::shared_ptr<Login> logIn(const std::string& mail, const std::string& secret) {
        // Each field is focused before its text is typed, so the text goes into that field.
        auto login = show(std::make_shared<Login>());
        login->email->becomeFirstResponder();
        driver->typeText(mail);
        login->password->becomeFirstResponder();
        driver->typeText(secret);
        driver->tap(*login->loginButton);
        return login;
    }

    // Sends a code for "5550100", then enters `code` and taps "Let Me In".
    std::shared_ptr<ForgotPassword> smsLogIn(const std::string& code) {
        auto sms = show(std::make_shared<ForgotPassword>());
        driver->typeText("5550100");
        // The first tap asks for a code. The code field taking focus is the sign the request
        // succeeded, so the helper waits for it and settles before typing the code.
        driver->tap(*sms->sendCodeButton);
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot return from a function that
        // returns a value.
        EXPECT_TRUE(pump([&] { return sms->code->isFirstResponder(); }));
        driver->settle();
        driver->typeText(code);
        driver->tap(*sms->enterButton);
        return sms;
    }

    std::vector<std::string> prefetchTokens() const {
        std::vector<std::string> out;
        for (const auto& r : backend->requests())
            if (r.endpoint == "workouts" || r.endpoint == "cards")
                out.push_back(r.endpoint + ":" + r.value("access_token").value_or("<none>"));
        return out;
    }
};

TEST_F(SignInCompletionTest, ClientLogInStoresTokenReportsAndLandsOnTrainerFilter) {
    // The log-in and the profile each return their own token, so the tests can tell which one is
    // used afterwards.
    backend->on("GET", "login", FakeBackend::json({{"result", "success"}, {"access_token", "tok-login"}}));
    backend->on("GET", "profile", FakeBackend::json(profile("User")));
    auto login = logIn("ana@example.com", "s3cret pass");
    ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerFilter*>(top()) != nullptr; }));
    expectPushedWithAnimation();
    // At least four requests are awaited: login, profile, workouts and cards.
    ASSERT_TRUE(pump([&] { return backend->requestCount() >= 4; }));
    drain();

    // Host, log-in and home: home is pushed above the log-in screen.
    EXPECT_EQ(depth(), 3u);  // host, log-in, home
    auto sent = backend->requests();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[0].endpoint, "login");
    // The credentials go out exactly as typed, space included.
    EXPECT_EQ(sent[0].value("email"), "ana@example.com");
    EXPECT_EQ(sent[0].value("password"), "s3cret pass");
    EXPECT_EQ(sent[1].endpoint, "profile");
    EXPECT_EQ(sent[1].value("access_token"), "tok-login");
    // The profile reply's token is the one kept and used from then on.
    EXPECT_THAT(prefetchTokens(), UnorderedElementsAre("workouts:tok-profile", "cards:tok-profile"));
    EXPECT_EQ(storedToken(), "tok-profile");
    // A client gets no token in the defaults and no dashboard link stored anywhere.
    EXPECT_EQ(defaultsValue("token"), std::nullopt);
    EXPECT_EQ(defaultsValue("trainerURL"), std::nullopt);
    EXPECT_EQ(storedLink(), std::nullopt);

    // Order matters: the analytics user id comes first and the login event comes last.
    EXPECT_THAT(reports(), ElementsAre("Analytics.setUserId(42)",
                                       "Marketing.launchWithKey(<redacted>, Ana, ana@example.com)",
                                       "Marketing.setUserAttributes(type=user, user_id=42)",
                                       "Marketing.trackEvent(login)",
                                       "Analytics.send(event, category=User, action=Login)"));

    // Both fields are emptied and focus is dropped once the client is signed in.
    EXPECT_EQ(login->email->text(), "");
    EXPECT_EQ(login->password->text(), "");
    EXPECT_FALSE(login->password->isFirstResponder());
    // Left beneath the home screen with its button still off.
    EXPECT_FALSE(login->loginButton->isEnabled());
    EXPECT_FALSE(busy());
    EXPECT_FALSE(driver->presentedAlert());
}

// A log-in answered after the client went back from it lands nowhere: the
// session it opened is ended, nothing is stored and no screen is pushed.
TEST_F(SignInCompletionTest, ALogInAnsweredAfterTheClientLeftIsDropped) {
    backend->on("GET", "login", FakeBackend::json({{"result", "success"}, {"access_token", "tok-login"}}));
    // The profile reply is held so the client can go back while the sign-in is still in flight.
    backend->on("GET", "profile", FakeBackend::json(profile("User")).heldBack());
    auto login = logIn("ana@example.com", "s3cret pass");
    ASSERT_TRUE(pump([&] { return !backend->requests("GET", "profile").empty(); }));
    login->goBack();
    driver->settle();
    const std::size_t depthAfterLeaving = depth();
    // Releases the profile only after leaving. The abandoned sign-in must then log out with the
    // profile's token, push nothing and store nothing.
    backend->releaseHeld();
    ASSERT_TRUE(pump([&] { return !backend->requests("GET", "logout").empty(); }));
    drain();
    EXPECT_EQ(depth(), depthAfterLeaving);
    EXPECT_EQ(dynamic_cast<TrainerFilter*>(top()), nullptr);
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_EQ(backend->requests("GET", "logout").back().value("access_token"), "tok-profile");
    // No prefetches, since the sign-in never completed.
    EXPECT_THAT(prefetchTokens(), IsEmpty());
    EXPECT_EQ(user()->accessToken, "");
    EXPECT_FALSE(busy());
    EXPECT_FALSE(driver->presentedAlert());
}

// A log-in left before its reply, then another at once: the late reply ends
// only its own attempt (its token revoked), never the sign-in that came next.
TEST_F(SignInCompletionTest, AnAbandonedLogInsLateReplyEndsNothingOfTheNext) {
    // Queued replies are served in order: the first log-in's reply is held and the second's
    // answers at once. The held profile reply belongs to the second log-in.
    backend->queue("GET", "login",
                   FakeBackend::json({{"result", "success"}, {"access_token", "tok-first"}}).heldBack());
    backend->queue("GET", "login", FakeBackend::json({{"result", "success"}, {"access_token", "tok-second"}}));
    backend->queue("GET", "profile", FakeBackend::json(profile("User", "tok-second-profile")).heldBack());
    // A fallback for any further profile request. Its different token would show up if the
    // abandoned log-in fetched a profile, which the single profile request checked below rules
    // out.
    backend->on("GET", "profile", FakeBackend::json(profile("User", "tok-first-profile")));
    auto first = logIn("ana@example.com", "s3cret pass");
    // Leaves once the first log-in is sent but before its reply arrives.
    ASSERT_TRUE(pump([&] { return backend->requests("GET", "login").size() == 1; }));
    first->goBack();
    driver->settle();
    auto second = logIn("bo@example.com", "other pass");
    // The second log-in's profile is now pending; both held replies are released together.
    ASSERT_TRUE(pump([&] { return backend->requests("GET", "profile").size() == 1; }));
    // Both late replies go at once, in whichever order they come.
    backend->releaseHeld();
    ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerFilter*>(top()) != nullptr; }));
    ASSERT_TRUE(pump([&] { return !backend->requests("GET", "logout").empty(); }));
    drain();

    EXPECT_FALSE(driver->presentedAlert());
    EXPECT_EQ(user()->accessToken, "tok-second-profile");
    EXPECT_EQ(storedToken(), "tok-second-profile");
    // One logout, carrying the first log-in's token, and the second sign-in's token survives it.
    ASSERT_EQ(backend->requests("GET", "logout").size(), 1u);
    EXPECT_EQ(backend->requests("GET", "logout").front().value("access_token"), "tok-first");
    EXPECT_EQ(backend->requests("GET", "profile").size(), 1u);
    EXPECT_THAT(prefetchTokens(), UnorderedElementsAre("workouts:tok-second-profile", "cards:tok-second-profile"));
    EXPECT_EQ(top()->navigationController()->viewControllers().size(), 3u);  // host, the second log-in, home
    EXPECT_FALSE(busy());
}

// Anything but exactly "User" is handled as a trainer.
TEST_F(SignInCompletionTest, TrainerLogInOpensTheDashboardWithTheLogInLink) {
    // Each entry gets a fresh start, cleared requests, and secure store entries emptied, so the
    // checks see only this log-in's writes.
    for (std::string type : {"Trainer"}) {
        SCOPED_TRACE("type '" + type + "'");
        start({375, 667});
        backend->clearRequests();
        const std::string link = dashboardLink("/dash/7");
        backend->on("GET", "login",
                    FakeBackend::json({{"result", "success"}, {"access_token", "tok-login"}, {"url", link}}));
        backend->on("GET", "profile", FakeBackend::json(profile(type)));
        foundation::SecureStore::shared().remove("token");
        foundation::SecureStore::shared().remove("trainerURL");
        auto login = logIn("coach@example.com", "pw");
        ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerDashboard*>(top()) != nullptr; }));
        expectPushedWithAnimation();
        drain();

        // The static_cast relies on the pump above having seen a TrainerDashboard on top.
        EXPECT_EQ(static_cast<TrainerDashboard*>(top())->trainerURL, link);
        // The link carries the page's key: the secure store keeps it, never the defaults.
        EXPECT_EQ(storedLink(), link);
        EXPECT_EQ(defaultsValue("trainerURL"), std::nullopt);
        EXPECT_EQ(storedToken(), "tok-profile");
        // No analytics user id for a trainer.
        EXPECT_THAT(reports(), ElementsAre("Marketing.launchWithKey(<redacted>, Ana, ana@example.com)",
                                           "Marketing.setUserAttributes(type=trainer)",
                                           "Marketing.trackEvent(login)",
                                           "Analytics.send(event, category=Trainer, action=Login)"));
        EXPECT_EQ(login->email->text(), "");
        EXPECT_EQ(login->password->text(), "");
        EXPECT_FALSE(busy());
    }
}

// The log-in was accepted; only the profile failed. Whatever the profile's
// reply, it says nothing of the password: never the sign-in error, the
// connection message with the fields kept.
TEST_F(SignInCompletionTest, FailedProfileLoadAfterLogInLandsNowhereAndShowsWhatWentWrong) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        bool answered;
        // A reply that came but cannot be read is told as such.
        const char* message = unreachableMessage;
    };
    const Case cases[] = {
        {"refused", FakeBackend::json({{"result", "error"}}), true},
        {"reply without a result", FakeBackend::json({{"data", {{"type", "User"}}}}), true, somethingWrongMessage},
        {"no reply", FakeBackend::drop(), false},
        {"server page", FakeBackend::raw("<html>busy</html>", "text/html", 503), false, somethingWrongMessage},
        {"server fault in JSON", FakeBackend::json({{"result", "error"}, {"message", "The server had a problem."}}, 500),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        backend->on("GET", "login", FakeBackend::json({{"result", "success"}, {"access_token", "tok-login"}}));
        backend->on("GET", "profile", c.reply);
        foundation::SecureStore::shared().remove("token");
        auto login = logIn("ana@example.com", "pw");
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        drain();

        EXPECT_EQ(top(), login.get());
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        // The answered flag only labels the failure text; every case must have the title "Error".
        EXPECT_EQ(alert->title, "Error") << (c.answered ? "answered" : "unanswered");
        EXPECT_EQ(alert->message, c.message);
        EXPECT_EQ(login->email->text(), "ana@example.com");
        EXPECT_EQ(login->password->text(), "pw");
        EXPECT_THAT(alert->actions, ElementsAre("OK"));
        EXPECT_TRUE(login->loginButton->isEnabled());
        EXPECT_FALSE(busy());
        EXPECT_EQ(storedToken(), std::nullopt);
        // No marketing calls, and no requests after the profile: no prefetch and no logout.
        EXPECT_THAT(calls("Marketing"), IsEmpty());
        EXPECT_THAT(endpoints(), ElementsAre("login", "profile"));
    }
}

// A byte that is not UTF-8 in the profile's names costs only that byte: the
// log-in completes and each name holds U+FFFD in its place.
TEST_F(SignInCompletionTest, BadBytesInTheProfilesNamesDoNotStopTheLogIn) {
    auto reply = profile("User");
    reply["data"]["firstname"] = "An@a";
    reply["data"]["lastname"] = "Re@yes";
    std::string body = reply.dump();
    // The marks become one byte each that no UTF-8 text holds.
    for (char& c : body)
        if (c == '@') c = '\xFF';
    backend->on("GET", "login", FakeBackend::json({{"result", "success"}, {"access_token", "tok-login"}}));
    backend->on("GET", "profile", FakeBackend::raw(body, "application/json"));
    logIn("ana@example.com", "pw");
    // Stops on either outcome, so a wrong outcome fails the checks below instead of timing out.
    ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerFilter*>(top()) != nullptr || driver->presentedAlert(); }));
    drain();
    EXPECT_FALSE(driver->presentedAlert());
    EXPECT_NE(dynamic_cast<TrainerFilter*>(top()), nullptr);
    // Each bad byte turns into a single U+FFFD and the rest of the name is kept.
    EXPECT_EQ(user()->firstname, "An\uFFFDa");
    EXPECT_EQ(user()->lastname, "Re\uFFFDyes");
    EXPECT_EQ(storedToken(), "tok-profile");
}

// A profile reply that cannot be read at all is told as such, never as a
// connection that failed; the log-in keeps what was typed.
TEST_F(SignInCompletionTest, AProfileThatCannotBeReadIsToldAsSuch) {
    const std::pair<const char*, FakeBackend::Response> cases[] = {
        {"cut short", FakeBackend::raw("{\"result\": \"success\", \"data\": {\"firstname\"", "application/json")},
        {"not JSON", FakeBackend::raw("OK", "text/plain")},
        {"JSON without the profile", FakeBackend::json({{"data", {{"type", "User"}}}})},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        start({375, 667});
        backend->on("GET", "login", FakeBackend::json({{"result", "success"}, {"access_token", "tok-login"}}));
        backend->on("GET", "profile", reply);
        auto login = logIn("ana@example.com", "pw");
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        drain();
        EXPECT_EQ(driver->presentedAlert()->title, "Error");
        EXPECT_EQ(driver->presentedAlert()->message, somethingWrongMessage);
        EXPECT_EQ(login->email->text(), "ana@example.com");
        EXPECT_TRUE(login->loginButton->isEnabled());
        EXPECT_EQ(storedToken(), std::nullopt);
    }
}

// The credentials were accepted and the profile has one field that cannot be
// read: the log-in goes through (never "Username or Password is invalid"),
// and an account whose kind is not a trainer's is a client's.
TEST_F(SignInCompletionTest, AnOddProfileFieldNeitherRefusesTheLogInNorMakesATrainer) {
    struct Case {
        const char* name;
        const char* key;
        // A discarded value marks a key to remove rather than a value to set.
        ordered_json value;  // discarded: the key is left out
    };
    const ordered_json missing = ordered_json::value_t::discarded;
    const Case cases[] = {
        {"orderPlaced null", "orderPlaced", nullptr},
        {"orderPlaced a text", "orderPlaced", "1"},
        {"passport null", "passport", nullptr},
        {"type null", "type", nullptr},
        {"type missing", "type", missing},
        {"type empty", "type", ""},
        {"type another text", "type", "client"},
        {"stripeCustomer null", "stripeCustomer", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        // A trainer signed in before on this phone: its kind is not carried over.
        user()->type = "Trainer";
        backend->on("GET", "login", FakeBackend::json({{"result", "success"}, {"access_token", "tok-login"}}));
        auto reply = profile("User");
        // Removes the key for the "missing" case; otherwise it overwrites the field with the odd
        // value.
        if (c.value.is_discarded()) reply["data"].erase(c.key);
        else reply["data"][c.key] = c.value;
        backend->on("GET", "profile", FakeBackend::json(reply));
        foundation::SecureStore::shared().remove("token");
        auto login = logIn("ana@example.com", "pw");
        ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerFilter*>(top()) != nullptr; }));
        drain();
        EXPECT_FALSE(driver->presentedAlert().has_value());
        EXPECT_EQ(storedToken(), "tok-profile");
        EXPECT_EQ(user()->firstname, "Ana");
    }
}

TEST_F(SignInCompletionTest, ClientSMSLogInStoresTheSMSTokenAndLandsOnResetPassword) {
    // Two queued replies: the first answers the send, the second the verify and carries the token.
    backend->queue("GET", "smscode", FakeBackend::json({{"result", "success"}}));
    backend->queue("GET", "smscode", FakeBackend::json({{"result", "success"}, {"access_token", "tok-sms"}}));
    backend->on("GET", "profile", FakeBackend::json(profile("User")));
    auto sms = smsLogIn("123456");
    ASSERT_TRUE(pump([&] { return dynamic_cast<ResetPassword*>(top()) != nullptr; }));
    expectPushedWithAnimation();
    // Five requests are awaited: two smscode requests, then profile, workouts and cards.
    ASSERT_TRUE(pump([&] { return backend->requestCount() >= 5; }));
    drain();

    auto verify = backend->requests("GET", "smscode").at(1);
    EXPECT_EQ(verify.value("action"), "verify");
    EXPECT_EQ(verify.value("mobile"), "5550100");
    EXPECT_EQ(verify.value("code"), "123456");
    EXPECT_EQ(backend->requests("GET", "profile").at(0).value("access_token"), "tok-sms");
    // Here the texted-code token is kept and used for the prefetches, unlike a password log-in,
    // where the profile's token wins.
    EXPECT_THAT(prefetchTokens(), UnorderedElementsAre("workouts:tok-sms", "cards:tok-sms"));
    EXPECT_EQ(storedToken(), "tok-sms");
    EXPECT_TRUE(sms->enterButton->isEnabled());
    EXPECT_FALSE(busy());
    EXPECT_THAT(reports(), ElementsAre("Analytics.setUserId(42)",
                                       "Marketing.launchWithKey(<redacted>, Ana, ana@example.com)",
                                       "Marketing.setUserAttributes(type=user, user_id=42)",
                                       "Marketing.trackEvent(login)",
                                       "Analytics.send(event, category=User, action=Login)"));
    // Neither the code nor the token may appear on the console.
    EXPECT_FALSE(consoleMentions("123456"));
    EXPECT_FALSE(consoleMentions("tok-sms"));
}

TEST_F(SignInCompletionTest, TrainerSMSLogInOpensTheDashboardWithTheProfileLink) {
    const std::string link = dashboardLink("/dash/9");
    auto reply = profile("Trainer");
    // For a texted-code log-in the dashboard link comes from the profile's trainerDashboardURL.
    reply["data"]["trainerDashboardURL"] = link;
    backend->queue("GET", "smscode", FakeBackend::json({{"result", "success"}}));
    backend->queue("GET", "smscode", FakeBackend::json({{"result", "success"}, {"access_token", "tok-sms"}}));
    backend->on("GET", "profile", FakeBackend::json(reply));
    auto sms = smsLogIn("123456");
    ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerDashboard*>(top()) != nullptr; }));
    expectPushedWithAnimation();
    drain();

    EXPECT_EQ(static_cast<TrainerDashboard*>(top())->trainerURL, link);
    EXPECT_EQ(storedLink(), link);
    EXPECT_EQ(defaultsValue("trainerURL"), std::nullopt);
    EXPECT_EQ(storedToken(), "tok-sms");
    EXPECT_TRUE(sms->enterButton->isEnabled());
    EXPECT_THAT(reports(), ElementsAre("Marketing.launchWithKey(<redacted>, Ana, ana@example.com)",
                                       "Marketing.setUserAttributes(type=trainer)",
                                       "Marketing.trackEvent(login)",
                                       "Analytics.send(event, category=Trainer, action=Login)"));
}

TEST_F(SignInCompletionTest, FailedProfileLoadAfterSMSLogInShowsTheCodeErrorOnlyWhenAnswered) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        const char* message;
    };
    const Case cases[] = {
        {"refused", FakeBackend::json({{"result", "error"}}), "Please check the code you entered and try again"},
        {"no reply", FakeBackend::drop(), "We could not reach Trevalyne. Please check your connection and try again"},
        // A reply that came but cannot be read is told as such.
        {"server page", FakeBackend::raw("<html>busy</html>", "text/html", 502), somethingWrongMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        foundation::SecureStore::shared().remove("token");
        backend->queue("GET", "smscode", FakeBackend::json({{"result", "success"}}));
        backend->queue("GET", "smscode", FakeBackend::json({{"result", "success"}, {"access_token", "tok-sms"}}));
        backend->on("GET", "profile", c.reply);
        auto sms = smsLogIn("123456");
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        drain();

        EXPECT_EQ(top(), sms.get());
        EXPECT_EQ(driver->presentedAlert()->title, "Error");
        EXPECT_EQ(driver->presentedAlert()->message, c.message);
        // The typed code stays for another try and nothing is stored.
        EXPECT_EQ(sms->code->text(), "123456");
        EXPECT_TRUE(sms->enterButton->isEnabled());
        EXPECT_FALSE(busy());
        EXPECT_EQ(storedToken(), std::nullopt);
    }
}

TEST_F(SignInCompletionTest, ClientResumeReportsWithoutStoringAndLandsOnTrainerFilter) {
    foundation::SecureStore::shared().set("token", "tok-stored");
    backend->on("GET", "profile", FakeBackend::json(profile("User")));
    // Returns true because a token is stored, which starts the profile fetch.
    ASSERT_TRUE(resumeStoredSignIn(host));
    ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerFilter*>(top()) != nullptr; }));
    expectPushedWithAnimation();
    // Three requests: profile, workouts and cards.
    ASSERT_TRUE(pump([&] { return backend->requestCount() >= 3; }));
    drain();

    EXPECT_EQ(backend->requests("GET", "profile").at(0).value("access_token"), "tok-stored");
    EXPECT_THAT(prefetchTokens(), UnorderedElementsAre("workouts:tok-profile", "cards:tok-profile"));
    // The prefetches use the profile's token while the store keeps "tok-stored".
    EXPECT_EQ(storedToken(), "tok-stored");  // the resume writes nothing
    EXPECT_EQ(storedLink(), std::nullopt);
    // A resume sends no user attributes, unlike a fresh log-in.
    EXPECT_THAT(reports(), ElementsAre("Analytics.setUserId(42)",
                                       "Marketing.launchWithKey(<redacted>, Ana, ana@example.com)",
                                       "Marketing.trackEvent(login)",
                                       "Analytics.send(event, category=User, action=Login)"));
}

TEST_F(SignInCompletionTest, TrainerResumeUsesTheStoredLinkOrStaysWithoutOne) {
    auto reply = profile("Trainer");
    // The profile offers a link, but a resume uses only the stored one.
    reply["data"]["trainerDashboardURL"] = dashboardLink("/from-profile");
    backend->on("GET", "profile", FakeBackend::json(reply));
    foundation::SecureStore::shared().set("token", "tok-stored");

    foundation::SecureStore::shared().remove("trainerURL");
    ASSERT_TRUE(resumeStoredSignIn(host));
    ASSERT_TRUE(pump([&] { return backend->requestCount() >= 3; }));
    drain();
    // Without a stored link the trainer stays on the host, and no login is reported.
    EXPECT_EQ(depth(), 1u);
    EXPECT_THAT(calls("Marketing"), IsEmpty());
    EXPECT_THAT(calls("Analytics"), Not(Contains("Analytics.send(event, category=Trainer, action=Login)")));
    EXPECT_EQ(storedToken(), "tok-stored");

    const std::string stored = dashboardLink("/stored");
    foundation::SecureStore::shared().set("trainerURL", stored);
    // The same resume with a stored link now opens the dashboard at that link.
    ASSERT_TRUE(resumeStoredSignIn(host));
    ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerDashboard*>(top()) != nullptr; }));
    expectPushedWithAnimation();
    drain();
    EXPECT_EQ(static_cast<TrainerDashboard*>(top())->trainerURL, stored);
    EXPECT_THAT(reports(), ElementsAre("Marketing.launchWithKey(<redacted>, Ana, ana@example.com)",
                                       "Marketing.trackEvent(login)",
                                       "Analytics.send(event, category=Trainer, action=Login)"));
}

// A token the backend refuses is forgotten; one that never reached it is kept.
TEST_F(SignInCompletionTest, FailedResumeStaysAndForgetsOnlyARefusedToken) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        bool kept;
    };
    // Only an explicit refusal, whether an error result or a 401, drops the token; an unreachable
    // or failing server keeps it.
    const Case cases[] = {
        {"refused", FakeBackend::json({{"result", "error"}}), false},
        {"refused with 401", FakeBackend::json({{"result", "invalid token"}}, 401), false},
        {"no reply", FakeBackend::drop(), true},
        {"server page", FakeBackend::raw("<html>down</html>", "text/html", 502), true},
        // A server's fault says nothing of the token: it stays for the next try.
        {"server fault in JSON", FakeBackend::json({{"result", "error"}}, 500), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        foundation::SecureStore::shared().set("trainerURL", dashboardLink("/stored"));
        foundation::SecureStore::shared().set("token", "tok-stored");
        backend->on("GET", "profile", c.reply);
        ASSERT_TRUE(resumeStoredSignIn(host));
        ASSERT_TRUE(pump([&] { return backend->requestCount() >= 1; }));
        drain();
        drain();
        // Every failed resume stays on the host with no alert.
        EXPECT_EQ(depth(), 1u);
        EXPECT_EQ(storedToken().has_value(), c.kept);
        // The dashboard link survives every case, including the refused ones.
        EXPECT_EQ(storedLink(), dashboardLink("/stored"));
        EXPECT_THAT(endpoints(), ElementsAre("profile"));
        EXPECT_THAT(calls("Marketing"), IsEmpty());
        EXPECT_FALSE(driver->presentedAlert());
    }
}

TEST_F(SignInCompletionTest, ResumeNeedsAStoredTokenButTakesAnEmptyOne) {
    foundation::SecureStore::shared().remove("token");
    // With no token stored, the resume reports false and sends nothing.
    EXPECT_FALSE(resumeStoredSignIn(host));
    drain();
    EXPECT_EQ(backend->requestCount(), 0u);

    // An empty string still counts as a stored token and is sent unchanged as the access_token.
    foundation::SecureStore::shared().set("token", "");
    backend->on("GET", "profile", FakeBackend::json({{"result", "error"}}));
    EXPECT_TRUE(resumeStoredSignIn(host));
    ASSERT_TRUE(pump([&] { return backend->requestCount() >= 1; }));
    EXPECT_EQ(backend->requests()[0].value("access_token"), "");
}

TEST_F(SignInCompletionTest, TokenHelpersUseTheSecureStoreOnly) {
    storeToken("tok-a");
    EXPECT_EQ(foundation::SecureStore::shared().get("token"), "tok-a");
    EXPECT_EQ(defaultsValue("token"), std::nullopt);
    // Qualified to call the namespace's own reader directly.
    EXPECT_EQ(trevalyne::storedToken(), "tok-a");
    removeStoredToken();
    EXPECT_EQ(trevalyne::storedToken(), std::nullopt);
}

TEST_F(SignInCompletionTest, DashboardLinkHelpersUseTheSecureStoreOnly) {
    // The link carries a key in its query, so it must stay out of the defaults.
    storeTrainerURL("https://dash.example/t/1?key=abc");
    EXPECT_EQ(storedLink(), "https://dash.example/t/1?key=abc");
    EXPECT_EQ(defaultsValue("trainerURL"), std::nullopt);
    EXPECT_EQ(storedTrainerURL(), "https://dash.example/t/1?key=abc");
    removeStoredTrainerURL();
    EXPECT_EQ(storedTrainerURL(), std::nullopt);
}

// A link that an older build left in the defaults moves to the secure store
// the first time it is read; one already there wins.
TEST_F(SignInCompletionTest, ALinkLeftInTheDefaultsMovesToTheSecureStore) {
    struct Case {
        const char* name;
        std::optional<std::string> secure;
        std::string expected;
    };
    const Case cases[] = {
        {"only in the defaults", std::nullopt, "https://dash.example/old"},
        {"in both", std::string("https://dash.example/new"), "https://dash.example/new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the secure entry, then plants the old link in the defaults, as an earlier build
        // would have left it.
        removeStoredTrainerURL();
        foundation::Defaults::standard().setString("trainerURL", "https://dash.example/old");
        if (c.secure) storeTrainerURL(*c.secure);
        // The first read moves the defaults' link into the secure store, or prefers the link
        // already there. The defaults entry is removed either way.
        EXPECT_EQ(storedTrainerURL(), c.expected);
        EXPECT_EQ(defaultsValue("trainerURL"), std::nullopt);
        EXPECT_EQ(storedLink(), c.expected);
    }
}

TEST_F(SignInCompletionTest, NoConsoleLineShowsThePasswordOrTokens) {
    backend->on("GET", "login", FakeBackend::json({{"result", "success"}, {"access_token", "tok-login"}}));
    backend->on("GET", "profile", FakeBackend::json(profile("User")));
    logIn("ana@example.com", "s3cret-pass");
    ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerFilter*>(top()) != nullptr; }));
    drain();
    // Neither the password nor either token may appear on the console.
    EXPECT_FALSE(consoleMentions("s3cret-pass"));
    EXPECT_FALSE(consoleMentions("tok-login"));
    EXPECT_FALSE(consoleMentions("tok-profile"));
}

}  // namespace
}  // namespace authtest
