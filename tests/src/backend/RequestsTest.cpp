// Every request function: what goes on the wire, and what a failed or
// refusing reply leaves behind.
#include <functional>
#include <set>
#include <vector>

#include "BackendFixture.h"
#include "backend/Copy.h"
#include "backend/Password.h"
#include "backend/UpdateProfile.h"

using namespace backendtest;
using namespace trevalyne;

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// One request function under test: a name for traces and table lookups, the method and endpoint
// the fake backend should see, a call that sends it and routes its completion into an Outcome, and
// the parameters expected, in order.
struct Endpoint {
    std::string name;
    std::string method;
    std::string endpoint;
    std::function<void(std::shared_ptr<Outcome>)> call;
    Params params;
};

// Built fresh on every call. Several entries share an endpoint (reviews, account, workouts,
// smscode, passport, cards), so tests replace the route and clear records between them. Values
// with spaces, '&', '=', '+' and a leading space show whether the encoding keeps them intact.
std::vector<Endpoint> endpoints() {
    // Adapts an Outcome to the common two-argument completion.
    auto plain = [](std::shared_ptr<Outcome> o) {
        return [o](const std::optional<std::string>& r, const std::optional<net::Error>& e) { o->record(r, e); };
    };
    // For completions that also carry a message, which is kept in the Outcome beside what record
    // stores.
    auto withMessage = [](std::shared_ptr<Outcome> o) {
        return [o](const std::optional<std::string>& r, const std::optional<std::string>& m,
                   const std::optional<net::Error>& e) {
            o->record(r, e);
            o->message = m;
        };
    };
    return {
        {"login", "GET", "login", [=](auto o) { user()->login("ann@example.com", "pa ss&=1", plain(o)); },
         {{"email", "ann@example.com"}, {"password", "pa ss&=1"}}},
        {"logout", "GET", "logout", [=](auto o) { user()->logout("tok-1", plain(o)); }, {{"access_token", "tok-1"}}},
        {"signup", "POST", "signup",
         [=](auto o) { user()->signup("Ann", "Lee", "555 0101", "ann@example.com", "secret", withMessage(o)); },
         {{"firstname", "Ann"},
          {"lastname", "Lee"},
          {"mobile", "555 0101"},
          {"type", "User"},
          {"email", "ann@example.com"},
          {"password", "secret"}}},
        {"profile", "GET", "profile", [=](auto o) { user()->getUserProfile("tok-1", plain(o)); },
         {{"access_token", "tok-1"}}},
        {"addPassport", "POST", "passport", [=](auto o) { user()->addPassport("tok-1", "8", withMessage(o)); },
         {{"access_token", "tok-1"}, {"plan", "8"}}},
        {"getCreditCard", "GET", "cards", [=](auto o) { user()->getCreditCard("tok-1", plain(o)); },
         {{"access_token", "tok-1"}}},
        {"addCreditCard", "POST", "cards", [=](auto o) { user()->addCreditCard("tok_card", plain(o)); },
         {{"access_token", "tok-1"}, {"stripeToken", "tok_card"}}},
        {"enterPromoCode", "POST", "promocode", [=](auto o) { user()->enterPromoCode("tok-1", "SAVE10", withMessage(o)); },
         {{"access_token", "tok-1"}, {"promocode", "SAVE10"}}},
        {"getReview", "GET", "review",
         [=](auto o) {
             // getReview's completion carries an optional session, and value notes whether one
             // came, so the failure tests can check that none did.
             User::getReview("tok-1", [o](const auto& r, const auto& session, const auto& e) {
                 o->record(r, e);
                 o->value = session.has_value();
             });
         },
         {{"access_token", "tok-1"}}},
        {"saveReview", "POST", "review", [=](auto o) { User::saveReview("tok-1", "ev9", "Great + fun", "5", plain(o)); },
         {{"access_token", "tok-1"}, {"eventId", "ev9"}, {"comments", "Great + fun"}, {"rating", "5"}}},
        {"getPassport", "GET", "passport", [=](auto o) { User::getPassport(plain(o)); }, {}},
        {"getAvailability", "GET", "trainersInfo",
         [=](auto o) {
             // Availability has no result text, so a non-empty message is recorded as the result,
             // and value notes whether any slots or class types came.
             Trainer::getAvailability("h7", [o](const net::JSON& slots, const std::vector<std::string>& types,
                                                const std::string& message, const std::optional<net::Error>& e) {
                 o->record(message.empty() ? std::nullopt : std::optional<std::string>(message), e);
                 o->value = !slots.empty() || !types.empty();
             });
         },
         {{"id", "h7"}}},
        {"search", "GET", "trainerslist",
         [=](auto o) {
             // The search completion passes its message as the result.
             Trainer::search("Yoga,Boxing", "94107", "2024-03-11", "09:00:00",
                             [o](const auto& m, const auto& e) { o->record(m, e); });
         },
         {{"goal", "Yoga,Boxing"}, {"zipcode", "94107"}, {"date", "2024-03-11"}, {"time", "09:00:00"}}},
        {"addToCart", "POST", "cart",
         [=](auto o) {
             // addToCart completes with an error only, so no result is ever recorded.
             Trainer::addToCart("tok-1", "h7", "2024-03-11", "09:00:00", "Yoga", "1 Main St, SF", "Bring a mat",
                                [o](const auto& e) { o->record(std::nullopt, e); });
         },
         {{"access_token", "tok-1"},
          {"trainer_id", "h7"},
          {"date", "2024-03-11"},
          {"time", "09:00:00"},
          {"session_class_type", "Yoga"},
          {"location", "1 Main St, SF"},
          {"comments", "Bring a mat"}}},
        {"bookTrainer", "POST", "book",
         [=](auto o) {
             // errors is a plain string recorded as the message, which is why the failure tests
             // expect it empty rather than missing.
             Trainer::bookTrainer("tok-1", "1-On-1", [o](const auto& r, const std::string& errors, const auto& e) {
                 o->record(r, e);
                 o->message = errors;
             });
         },
         {{"access_token", "tok-1"}, {"workout_size", "1-On-1"}}},
        {"getWorkouts", "GET", "workouts", [=](auto o) { Workouts::getWorkouts("tok-1", plain(o)); },
         {{"access_token", "tok-1"}}},
        {"cancelWorkout", "POST", "workouts", [=](auto o) { Workouts::cancelWorkout("tok-1", "s5", withMessage(o)); },
         {{"access_token", "tok-1"}, {"sessionId", "s5"}}},
        {"forceCancelWorkout", "POST", "workouts",
         [=](auto o) { Workouts::forceCancelWorkout("tok-1", "s5", withMessage(o)); },
         {{"access_token", "tok-1"}, {"sessionId", "s5"}, {"force", "1"}}},
        {"fetchClassTypes", "GET", "globalTrainersInfo",
         [=](auto o) {
             // value records whether the optional flag came, here and in the rating, reviews and
             // copy entries below.
             Search::fetchClassTypes([o](const auto& flag, const auto& e) {
                 o->record(std::nullopt, e);
                 o->value = flag.has_value();
             });
         },
         {}},
        {"getTrainerRating", "GET", "reviews",
         [=](auto o) {
             Reviews::getTrainerRating("h7", [o](const auto& avg, const auto& e) {
                 o->record(std::nullopt, e);
                 o->value = avg.has_value();
             });
         },
         {{"id", "h7"}}},
        {"getTrainerReviews", "GET", "reviews",
         [=](auto o) {
             Reviews::getTrainerReviews("h7", [o](const auto& avg, const auto& e) {
                 o->record(std::nullopt, e);
                 o->value = avg.has_value();
             });
         },
         {{"id", "h7"}}},
        {"generateCode", "GET", "smscode", [=](auto o) { Password::generateCode("generate", "+1 555 0101", plain(o)); },
         {{"action", "generate"}, {"mobile", "+1 555 0101"}}},
        {"verifyCode", "GET", "smscode",
         [=](auto o) {
             // The code's leading space must reach the wire unchanged.
             Password::verifyCode("verify", "+1 555 0101", " 1234", [o](const auto& r, const auto& token, const auto& e) {
                 o->record(r, e);
                 o->value = token.has_value();
             });
         },
         {{"action", "verify"}, {"mobile", "+1 555 0101"}, {"code", " 1234"}}},
        {"Password.changePassword", "POST", "changepassword",
         [=](auto o) { Password::changePassword("n3w pass", plain(o)); },
         {{"access_token", "tok-1"}, {"password", "n3w pass"}}},
        {"changeEmail", "POST", "account", [=](auto o) { UpdateProfile::changeEmail("new@example.com", plain(o)); },
         {{"access_token", "tok-1"}, {"email", "new@example.com"}}},
        {"UpdateProfile.changePassword", "POST", "account",
         [=](auto o) { UpdateProfile::changePassword("n3w", plain(o)); },
         {{"access_token", "tok-1"}, {"password", "n3w"}}},
        {"changeMobile", "POST", "account", [=](auto o) { UpdateProfile::changeMobile("555 0202", plain(o)); },
         {{"access_token", "tok-1"}, {"mobile", "555 0202"}}},
        {"getCopy", "GET", "copy",
         [=](auto o) {
             Copy::getCopy([o](const auto& flag, const auto& e) {
                 o->record(std::nullopt, e);
                 o->value = flag.has_value();
             });
         },
         {}},
    };
}

// Everything a reply could change, as one comparable text.
std::string snapshot() {
    // ordered_json keeps keys in insertion order, so two snapshots of the same state dump to the
    // same text.
    const User& u = *user();
    ordered_json s;
    s["user"] = {u.user_id, u.accessToken, u.firstname, u.lastname, u.email, u.mobile, u.location, u.passport,
                 u.passport_start, u.orderPlaced, u.billingMonthEndDate, u.stripeCustomer, u.remainingWorkouts,
                 u.ccBrand, u.ccLast4, u.type, u.trainerDashboardURL};
    // Lists are compared by size only, so a reply that swapped one entry for another would not
    // show here.
    s["lists"] = {trainers().size(), trevalyneTrainer().size(), upcomingWorkouts().size(), pastWorkouts().size(),
                  trainerReviews().size(), trainerReviewsNoComment().size()};
    s["classTypes"] = classTypes();
    s["prices"] = {singleSession(), passport4Session(), passport8Session(), passport1(), passport2(), passport4(),
                   passport8()};
    s["settings"] = {advanceHour(), latestAppVersion()};
    s["copy"] = {sharePage(), shareSMS(), trainerSharePage(), trainerShareSMS(), goldDescription(),
                 platinumDescription()};
    return s.dump();
}

void fillState() {
    // Sets non-default values, so a reply that cleared or reset any of them would change the
    // snapshot.
    User& u = *user();
    u.user_id = "u1";
    u.accessToken = "tok-1";
    u.firstname = "Ann";
    u.passport = 4;
    u.orderPlaced = 1;
    u.remainingWorkouts = 3;
    u.ccBrand = "Visa";
    u.ccLast4 = "4242";
    u.type = "User";
    u.trainerDashboardURL = "https://dash.example/ann";
    trainers().push_back(std::make_shared<Trainer>());
    upcomingWorkouts().push_back(std::make_shared<Workouts>());
    pastWorkouts().push_back(std::make_shared<Workouts>());
    trainerReviews().push_back(std::make_shared<Reviews>());
    classTypes() = {"Yoga"};
    singleSession() = 60;
    passport8() = 400;
    advanceHour() = 3;
    latestAppVersion() = "1.2";
    sharePage() = "Share";
    goldDescription() = "Gold";
}

class RequestsTest : public BackendTest {};

}  // namespace

TEST_F(RequestsTest, EachRequestSendsItsMethodEndpointAndParametersInOrder) {
    // Several calls take no token argument yet must send access_token tok-1; they read it from the
    // stored user, and because resetAppState clears it, the token is set again after every reset.
    user()->accessToken = "tok-1";
    auto all = endpoints();
    for (const auto& e : all) {
        SCOPED_TRACE(e.name);
        // Records are cleared and the route is replaced for each entry, because several endpoints
        // share a path.
        backend->clearRequests();
        backend->on(e.method, e.endpoint, FakeBackend::json({{"result", "success"}}));
        auto outcome = std::make_shared<Outcome>();
        e.call(outcome);
        settle(outcome);
        auto sent = backend->requests(e.method, e.endpoint);
        ASSERT_EQ(sent.size(), 1u);
        // Parameters compare as an ordered list of pairs, so both their order and their exact
        // values count.
        EXPECT_EQ(sent[0].parameters, e.params);
        if (e.method == "GET") {
            EXPECT_EQ(sent[0].body, "");
            if (e.params.empty()) {
                // With no parameters, a GET target carries no query string at all.
                EXPECT_EQ(sent[0].target.find('?'), std::string::npos);
            }
        } else {
            // A post carries its parameters in the body only.
            EXPECT_EQ(sent[0].target, "/api/" + e.endpoint);
        }
        // Resetting keeps one endpoint's stored reply from feeding the next endpoint.
        trevalyne::resetAppState();
        user()->accessToken = "tok-1";
    }
}

TEST_F(RequestsTest, UnusableRepliesStoreNothingAndCompleteOnceWithTheErrorOnly) {
    // Inside this test the local name Reply hides the library's Reply type.
    struct Reply {
        std::string name;
        FakeBackend::Response response;
        std::optional<std::string> domain;  // expected error domain, when fixed
    };
    // Replies no endpoint can use: bodies that are not JSON, a JSON list where an object belongs,
    // and a connection dropped before any reply. The expected domain is "json" when the body does
    // not parse, "reply" when it parses but is no object, and unset for the dropped connection.
    const std::vector<Reply> replies = {
        {"html page", FakeBackend::raw("<html><body>Service Unavailable</body></html>"), "json"},
        {"html with 500", FakeBackend::raw("<html>Internal Server Error</html>", "text/html", 500), "json"},
        {"empty body", FakeBackend::raw("", "text/plain"), "json"},
        {"list", FakeBackend::json(ordered_json::array({1, "success", ordered_json::object()})), "reply"},
        {"dropped connection", FakeBackend::drop(), std::nullopt},
    };
    // Reads whose every reply field is optional (an action's reply that is
    // no object says neither yes nor no: it fails).
    const std::set<std::string> withoutRequiredFields = {"getReview", "getAvailability"};
    // Actions whose reply may have come after the backend acted: what came
    // (or no read back, here none answers) says it could not be confirmed.
    // The cart's is told as what came, a reply that could not be read.
    const std::set<std::string> settled = {"Password.changePassword", "UpdateProfile.changePassword", "addPassport",
                                           "bookTrainer", "cancelWorkout", "changeEmail", "changeMobile",
                                           "enterPromoCode", "forceCancelWorkout", "saveReview"};
    // Every endpoint meets every unusable reply, each time starting from the same filled state.
    for (const auto& e : endpoints()) {
        for (const auto& reply : replies) {
            SCOPED_TRACE(e.name + " / " + reply.name);
            fillState();
            const std::string before = snapshot();
            backend->on(e.method, e.endpoint, reply.response);
            auto outcome = std::make_shared<Outcome>();
            e.call(outcome);
            settle(outcome);
            EXPECT_EQ(outcome->calls, 1);
            EXPECT_FALSE(outcome->offMain);
            // A false value means no optional payload came with the failure.
            EXPECT_FALSE(outcome->value);
            if (reply.name == "list" && withoutRequiredFields.count(e.name)) {
                // JSON of another kind carries none of the optional fields:
                // nothing to read, but no failure either.
                EXPECT_FALSE(outcome->error.has_value());
                EXPECT_FALSE(outcome->result.has_value());
                EXPECT_FALSE(outcome->message.has_value());
                EXPECT_EQ(snapshot(), before);
                trevalyne::resetAppState();
                continue;
            }
            ASSERT_TRUE(outcome->error.has_value());
            if (reply.domain) {
                // For example, addPassport with the HTML page expects the domain "reply", while
                // login with the same page expects "json".
                EXPECT_EQ(outcome->error->domain, settled.count(e.name) ? "reply" : *reply.domain);
            }
            if (e.name == "search") {
                ASSERT_TRUE(outcome->result.has_value());
                // Search still hands back a non-empty message alongside the error.
                EXPECT_FALSE(outcome->result->empty());
            } else if (e.name == "bookTrainer") {
                // bookTrainer reports "error" as its result and an empty error text, not a missing
                // one.
                EXPECT_EQ(outcome->result, std::optional<std::string>("error"));
                EXPECT_EQ(outcome->message, std::optional<std::string>(""));
            } else {
                EXPECT_FALSE(outcome->result.has_value());
                EXPECT_FALSE(outcome->message.has_value());
            }
            // Whatever failed, nothing the reply could have touched has changed.
            EXPECT_EQ(snapshot(), before);
            trevalyne::resetAppState();
        }
    }
}

TEST_F(RequestsTest, JsonRefusalWithStatus500IsReadLikeAnyReply) {
    // name -> expected result text (nullopt: none) and whether an error comes.
    struct Expect {
        std::optional<std::string> result;
        bool error;
    };
    // Every action's refusal comes with a refused error, its words left
    // out: a server's fault gives no reason to show.
    const std::map<std::string, Expect> expected = {
        // A server's fault judged neither the password nor the token: the
        // sign-in reads take it as no answer, not as a refusal.
        {"login", {std::nullopt, true}},
        {"logout", {"declined", true}},
        {"signup", {"declined", true}},
        {"profile", {std::nullopt, true}},
        // A refusal comes with a refused error, its words left out: a
        // server's fault gives no reason to show.
        {"addPassport", {"declined", true}},
        {"getCreditCard", {"declined", false}},
        {"addCreditCard", {std::nullopt, true}},
        {"enterPromoCode", {"declined", true}},
        {"getReview", {std::nullopt, false}},
        {"saveReview", {std::nullopt, true}},
        {"getPassport", {std::nullopt, true}},
        {"getAvailability", {std::nullopt, false}},
        {"search", {Trainer::searchFailedMessage, true}},
        {"addToCart", {std::nullopt, true}},
        {"bookTrainer", {"declined", true}},
        {"getWorkouts", {std::nullopt, true}},
        {"cancelWorkout", {"declined", true}},
        {"forceCancelWorkout", {"declined", true}},
        {"fetchClassTypes", {std::nullopt, true}},
        {"getTrainerRating", {std::nullopt, true}},
        {"getTrainerReviews", {std::nullopt, true}},
        {"generateCode", {"declined", true}},
        {"verifyCode", {"declined", true}},
        {"Password.changePassword", {"declined", true}},
        {"changeEmail", {"declined", true}},
        {"UpdateProfile.changePassword", {"declined", true}},
        {"changeMobile", {"declined", true}},
        {"getCopy", {std::nullopt, true}},
    };
    // A readable JSON refusal sent with the failing status 500.
    const auto refusal = FakeBackend::json({{"result", "declined"}, {"errors", {"Nope"}}, {"message", "Nope"}}, 500);
    for (const auto& e : endpoints()) {
        SCOPED_TRACE(e.name);
        // Requires the table to name every endpoint, so a new endpoint cannot pass unchecked.
        ASSERT_EQ(expected.count(e.name), 1u);
        const auto& want = expected.at(e.name);
        fillState();
        const std::string before = snapshot();
        backend->on(e.method, e.endpoint, refusal);
        auto outcome = std::make_shared<Outcome>();
        e.call(outcome);
        settle(outcome);
        EXPECT_EQ(outcome->calls, 1);
        // For example, logout expects "declined" as its result together with an error, while
        // getCreditCard expects "declined" without one.
        EXPECT_EQ(outcome->result, want.result);
        EXPECT_EQ(outcome->error.has_value(), want.error);
        EXPECT_EQ(snapshot(), before);  // a refusal stores nothing either
        trevalyne::resetAppState();
    }
}

// A result that says success in another spelling is neither yes nor no: no
// refusal (no wrong reason is told), nothing stored.
TEST_F(RequestsTest, ResultThatDiffersOnlyInCaseIsNoAnswer) {
    // The result is spelled "Success", with a capital S.
    backend->on("GET", "login", FakeBackend::json({{"result", "Success"}, {"access_token", "t"}}));
    auto outcome = std::make_shared<Outcome>();
    user()->login("a", "b", [outcome](const auto& r, const auto& e) { outcome->record(r, e); });
    settle(outcome);
    EXPECT_EQ(outcome->result, std::nullopt);
    EXPECT_TRUE(outcome->error.has_value());
    // isRefused is false: the error is not a refusal, so no refusal reason reaches the user.
    EXPECT_FALSE(Reply::isRefused(outcome->error));
    EXPECT_EQ(user()->accessToken, "");
}

TEST_F(RequestsTest, OverlappingCallsEachCompleteAndTheLastReplyWins) {
    // Replies are served in the order the requests arrive: the first request gets the held reply
    // and the second gets the prompt one.
    backend->queue("GET", "globalTrainersInfo",
                   // Held until the second request has overtaken it.
                   FakeBackend::json({{"classType", {"Yoga"}}, {"advanceHour", 1}, {"appVersion", "1.0"}}).heldBack());
    backend->queue("GET", "globalTrainersInfo",
                   FakeBackend::json({{"classType", {"Boxing"}}, {"advanceHour", 2}, {"appVersion", "2.0"}}));
    int calls = 0;
    std::vector<std::string> storedAtCompletion;
    auto completion = [&](const auto&, const auto&) {
        ++calls;
        storedAtCompletion.push_back(latestAppVersion());
    };
    Search::fetchClassTypes(completion);
    // Waits until the first request has arrived, so the next call is the second in the queue.
    ASSERT_TRUE(backend->waitForRequests(1));
    Search::fetchClassTypes(completion);
    // The second request's reply lands first and completes first.
    ASSERT_TRUE(pump([&] { return calls == 1; }));
    backend->releaseHeld();
    ASSERT_TRUE(pump([&] { return calls == 2; }));
    // Each completion sees what was stored when it ran: "2.0" from the second reply, then "1.0"
    // from the held first reply, which overwrote it.
    EXPECT_EQ(storedAtCompletion, (std::vector<std::string>{"2.0", "1.0"}));
    // The held reply, arriving last, also stored its class types.
    EXPECT_EQ(classTypes(), std::vector<std::string>{"Yoga"});
    EXPECT_EQ(latestAppVersion(), "1.0");
}

TEST_F(RequestsTest, RepliesToRequestsMadeBeforeAResetAreIgnored) {
    // The reply is held so the reset can happen while the login is in flight.
    backend->on("GET", "login", FakeBackend::json({{"result", "success"}, {"access_token", "old"}}).heldBack());
    int calls = 0;
    user()->login("a", "b", [&](const auto&, const auto&) { ++calls; });
    ASSERT_TRUE(backend->waitForRequests(1));
    // The reset comes after the request was sent and before it was answered.
    trevalyne::resetAppState();
    ASSERT_TRUE(backend->releaseHeld("GET", "login"));
    ASSERT_TRUE(quiet::untilQuiet());  // the reply has come and been handled
    // No completion and no stored token: the reply belonging to the time before the reset was
    // dropped.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(user()->accessToken, "");
}
