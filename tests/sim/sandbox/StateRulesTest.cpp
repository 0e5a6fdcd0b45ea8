// The sandbox behaves like a backend: the rules of booking, cancelling,
// plans and the app's requests with a token that is not (or no longer) good.
#include <algorithm>

#include "SandboxFixture.h"

#include "backend/Trainer.h"
#include "backend/Workouts.h"

using namespace sandboxtest;
using namespace trevalyne;

namespace {

class StateRulesTest : public SandboxTest {
protected:
    // Books `trainer` `hours` from now, at a place of the trainer's city, for
    // the first class the trainer teaches (what a rebooking is offered).
    JSON book(const std::string& token, const std::string& trainer, int hours) {
        // slotIn turns an offset in hours into the date and start time that the cart needs, so a
        // negative offset gives a slot in the past.
        auto [date, start] = slotIn(hours);
        // value() falls back to an empty array when the reply has no classType, and the next line
        // then books "Yoga" for a trainer with no classes.
        const JSON classes = get("/api/trainersInfo", {{"id", trainer}}).json().value("classType", JSON::array());
        const std::string type = classes.empty() ? "Yoga" : classes[0].get<std::string>();
        auto cart = post("/api/cart", {{"access_token", token}, {"trainer_id", trainer}, {"date", date}, {"time", start},
                                       {"session_class_type", type}, {"location", placeFor(trainer)}})
                        .json();
        // A failed cart reply is returned as it stands, so /api/book is never called on an empty
        // cart. The cart step must come first because booking takes what the cart holds.
        if (cart["result"] != "success") return cart;
        return post("/api/book", {{"access_token", token}, {"workout_size", "1-On-1"}}).json();
    }
    JSON profile(const std::string& token) { return get("/api/profile", {{"access_token", token}}).json()["data"]; }
    JSON workoutsOf(const std::string& token) {
        JSON list = get("/api/workouts", {{"access_token", token}}).json()["data"];
        return list;
    }
    // The newest booked session of the account.
    std::string newestWorkout(const std::string& token) {
        // The id stays empty when the account has no workouts.
        std::string id;
        for (const auto& w : workoutsOf(token))
            if (id.empty() || std::stoi(w["id"].get<std::string>()) > std::stoi(id)) id = w["id"];
        return id;
    }
    int statusOf(const std::string& token, const std::string& id) {
        for (const auto& w : workoutsOf(token))
            if (w["id"] == id) return w["status"];
        // Returns 0 for an id not in the list. No case expects 0, so a vanished workout fails the
        // status check.
        return 0;
    }
};

TEST_F(StateRulesTest, CancellingFollowsTheTwelveHourRule) {
    struct Case {
        int hoursAhead;
        bool force;
        std::string result;
        std::string message;  // "" : any message but the plain one
        int statusAfter;      // 1 kept, -1 cancelled, 2 cancelled and charged
    };
    // Cases 48 and 13 hours ahead are past the twelve-hour line and cancel plainly even when
    // forced. At 6 hours a plain request succeeds but keeps the session (status 1) with a
    // different message. Forcing it cancels with a full charge (status 2).
    const std::vector<Case> cases = {
        {48, false, "success", "Workout successfully cancelled", -1},
        {48, true, "success", "Workout successfully cancelled", -1},
        {13, false, "success", "Workout successfully cancelled", -1},
        {6, false, "success", "", 1},
        {6, true, "success", "Workout cancelled; the session is charged in full.", 2},
    };
    const std::string token = tokenFor(kGold, kGoldPassword);
    // Each case books a new trainer, t10 to t14, so no case collides with an earlier one on a
    // slot.
    int trainer = 10;
    for (const auto& c : cases) {
        ASSERT_EQ(book(token, "t" + std::to_string(trainer++), c.hoursAhead)["result"], "success") << c.hoursAhead;
        // This assumes a new booking gets a larger id than every earlier one, so the newest id is
        // the session just booked.
        const std::string id = newestWorkout(token);
        httplib::Params params = {{"access_token", token}, {"sessionId", id}};
        // force is only sent when the case sets it. A plain request sends no force field at all,
        // not force=0.
        if (c.force) params.emplace("force", "1");
        auto reply = post("/api/workouts", params).json();
        EXPECT_EQ(reply["result"], c.result) << c.hoursAhead << (c.force ? " forced" : "");
        if (c.message.empty())
            EXPECT_NE(reply["message"], "Workout successfully cancelled") << c.hoursAhead;
        else
            EXPECT_EQ(reply["message"], c.message) << c.hoursAhead;
        EXPECT_EQ(statusOf(token, id), c.statusAfter) << c.hoursAhead << (c.force ? " forced" : "");
    }
    // A session cancelled once, or already begun, cannot be cancelled.
    const std::string cancelled = newestWorkout(token);
    EXPECT_EQ(post("/api/workouts", {{"access_token", token}, {"sessionId", cancelled}, {"force", "1"}}).json()["result"],
              "error");
    // The session starts in 3 hours, and advancing 4 hours puts its start 1 hour in the past.
    ASSERT_EQ(book(token, "t20", 3)["result"], "success");
    const std::string soon = newestWorkout(token);
    advance(4 * 3600);
    EXPECT_EQ(post("/api/workouts", {{"access_token", token}, {"sessionId", soon}, {"force", "1"}}).json()["result"],
              "error");
}

TEST_F(StateRulesTest, BookingPaysWithThePassportThenTheCard) {
    struct Case {
        const char* what;
        const char* account;
        const char* password;
        std::string trainer;
        int hours;
        std::string result;
        int orderPlacedAfter;
    };
    // The gold client has 4 sessions and has used 1.
    const std::vector<Case> cases = {
        {"passport session", kGold, kGoldPassword, "t21", 30, "success", 2},
        {"slot just taken", kGold, kGoldPassword, "t21", 30, "error", 2},
        {"another passport session", kGold, kGoldPassword, "t22", 31, "success", 3},
        {"last passport session", kGold, kGoldPassword, "t23", 32, "success", 4},
        {"sessions used up: the card pays", kGold, kGoldPassword, "t24", 33, "success", 4},
        {"time passed", kGold, kGoldPassword, "t25", -2, "error", 4},
        {"no passport, no card", kClient, kClientPassword, "t26", 30, "error", 0},
        {"our pick books a trainer", kGold, kGoldPassword, "pick", 34, "success", 4},
    };
    for (const auto& c : cases) {
        // A token is fetched for every case because the cases switch between the gold account and
        // the plain client.
        const std::string token = tokenFor(c.account, c.password);
        EXPECT_EQ(book(token, c.trainer, c.hours)["result"], c.result) << c.what;
        EXPECT_EQ(profile(token)["orderPlaced"], c.orderPlacedAfter) << c.what;
    }
    // A cancelled passport session is given back.
    const std::string gold = tokenFor(kGold, kGoldPassword);
    std::string passportSession;
    // The t21 session is found by its user_id, which holds the trainer's id. If t21 appears more
    // than once, the last match wins.
    for (const auto& w : workoutsOf(gold))
        if (w["user_id"] == "t21") passportSession = w["id"];
    // That session is 30 hours ahead, so a plain cancel succeeds and the used count drops from 4
    // back to 3.
    ASSERT_EQ(post("/api/workouts", {{"access_token", gold}, {"sessionId", passportSession}}).json()["message"],
              "Workout successfully cancelled");
    EXPECT_EQ(profile(gold)["orderPlaced"], 3);
}

TEST_F(StateRulesTest, OnlyClientsStoreCardsBuyPlansAndBook) {
    struct Case {
        const char* what;
        const char* account;
        const char* password;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"a trainer", kTrainer, kTrainerPassword, "error"},
        {"a client", kClient, kClientPassword, "success"},
    };
    for (const auto& c : cases) {
        const std::string token = tokenFor(c.account, c.password);
        ASSERT_FALSE(token.empty()) << c.what;
        // All four requests are sent even after a failure, in this order, so for the client the
        // card exists before the plan is bought and the plan before the booking.
        auto card = post("/api/cards", {{"access_token", token}, {"stripeToken", cardToken("4242424242424242")}}).json();
        auto plan = post("/api/passport", {{"access_token", token}, {"plan", "4"}}).json();
        auto cart = post("/api/cart", {{"access_token", token}, {"trainer_id", "t26"}, {"date", slotIn(30).first},
                                       {"time", slotIn(30).second}, {"session_class_type", "Yoga"},
                                       {"location", kLosAngelesPlace}})
                        .json();
        auto booked = post("/api/book", {{"access_token", token}, {"workout_size", "1-On-1"}}).json();
        // Every reply, not just the last, must carry the expected result.
        for (const JSON& reply : {card, plan, cart, booked}) {
            EXPECT_EQ(reply["result"], c.result) << c.what << ": " << reply.dump();
            // A refusal as the app reads one: the result, a message and its errors list.
            if (reply["result"] == "error") {
                // The first entry of errors must repeat the message word for word.
                EXPECT_EQ(reply["errors"][0], reply["message"]) << c.what;
            }
        }
        // When refused, the account must end with no card, passport 0 and no t26 session.
        // Otherwise it must have a card, a plan of 4 and a t26 session.
        const bool refused = std::string(c.result) == "error";
        EXPECT_EQ(get("/api/cards", {{"access_token", token}}).json()["data"].empty(), refused) << c.what;
        EXPECT_EQ(profile(token)["passport"], refused ? 0 : 4) << c.what;
        const JSON workouts = workoutsOf(token);
        EXPECT_EQ(std::none_of(workouts.begin(), workouts.end(), [](const JSON& w) { return w["user_id"] == "t26"; }),
                  refused)
            << c.what;
    }
}

TEST_F(StateRulesTest, PlansAndCardsChangeTheProfile) {
    const std::string token = tokenFor(kClient, kClientPassword);
    struct Step {
        const char* what;
        // Each step runs as a lambda that holds token by reference, so all steps act on the same
        // account, in the order listed.
        std::function<JSON()> act;
        std::string result;
        std::string customer;
        int passport;
    };
    const std::string declined = cardToken("4000000000000002");
    const std::string good = cardToken("5555555555554444");
    // Trace of stripeCustomer: the two failed steps leave it empty. The declining card still
    // creates cus_1, and later steps keep that id. Reusing its token fails, and a plan charged to
    // it fails with passport still 0. Only after the good card does plan 8 succeed.
    const std::vector<Step> steps = {
        {"plan without a card", [&] { return post("/api/passport", {{"access_token", token}, {"plan", "8"}}).json(); },
         "error", "", 0},
        {"a made-up card token", [&] { return post("/api/cards", {{"access_token", token}, {"stripeToken", "tok_x"}}).json(); },
         "error", "", 0},
        {"a declining card", [&] { return post("/api/cards", {{"access_token", token}, {"stripeToken", declined}}).json(); },
         "success", "cus_1", 0},
        {"its token again", [&] { return post("/api/cards", {{"access_token", token}, {"stripeToken", declined}}).json(); },
         "error", "cus_1", 0},
        {"plan on a declining card", [&] { return post("/api/passport", {{"access_token", token}, {"plan", "8"}}).json(); },
         "error", "cus_1", 0},
        {"a good card", [&] { return post("/api/cards", {{"access_token", token}, {"stripeToken", good}}).json(); },
         "success", "cus_1", 0},
        {"plan of 8", [&] { return post("/api/passport", {{"access_token", token}, {"plan", "8"}}).json(); },
         "success", "cus_1", 8},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(s.act()["result"], s.result) << s.what;
        auto data = profile(token);
        EXPECT_EQ(data["stripeCustomer"], s.customer) << s.what;
        EXPECT_EQ(data["passport"], s.passport) << s.what;
    }
    auto card = get("/api/cards", {{"access_token", token}}).json()["data"];
    // The stored card reads as the last one added, the good card, not the declining one.
    EXPECT_EQ(card, JSON({{"brand", "MasterCard"}, {"last4", "4444"}}));
    // A month on, the plan renews with its sessions unused.
    ASSERT_EQ(book(token, "t30", 30)["result"], "success");
    EXPECT_EQ(profile(token)["orderPlaced"], 1);
    // After 31 days the plan renews, and the used count goes back to 0.
    advance(31 * 86400);
    EXPECT_EQ(profile(token)["orderPlaced"], 0);
}

TEST_F(StateRulesTest, TheAppsRequestsWithABadTokenGetRefusals) {
    const std::string loggedOut = tokenFor(kClient, kClientPassword);
    get("/api/logout", {{"access_token", loggedOut}});
    // Three bad tokens are tried: an empty one, a made-up one and the logged-out one.
    for (const std::string& token : {std::string(), std::string("not-a-token"), loggedOut}) {
        std::vector<std::optional<std::string>> results;
        int pending = 0;
        auto collect = [&](const std::optional<std::string>& r) {
            results.push_back(r);
            --pending;
        };
        // pending is set before any call so that a callback fired during pump counts down from 5,
        // one for each request below.
        pending = 5;
        user()->getUserProfile(token, [&](const auto& r, const auto&) { collect(r); });
        user()->getCreditCard(token, [&](const auto& r, const auto&) { collect(r); });
        user()->addPassport(token, "4", [&](const auto& r, const auto&, const auto&) { collect(r); });
        user()->enterPromoCode(token, "TENOFF", [&](const auto& r, const auto&, const auto&) { collect(r); });
        Workouts::cancelWorkout(token, "4", [&](const auto& r, const auto&, const auto&) { collect(r); });
        // The test stops here if pump returns false before every callback has run.
        ASSERT_TRUE(pump([&] { return pending == 0; }));
        // Each of the five calls must pass "error" to its callback.
        for (const auto& r : results) EXPECT_EQ(r, std::optional<std::string>("error")) << "token \"" << token << "\"";

        bool booked = false;
        std::optional<std::string> booking;
        // Booking is checked on its own, and only for not reporting "success". Any other result,
        // or none at all, passes.
        Trainer::bookTrainer(token, "1-On-1", [&](const auto& r, const auto&, const auto&) {
            booking = r;
            booked = true;
        });
        ASSERT_TRUE(pump([&] { return booked; }));
        EXPECT_NE(booking, std::optional<std::string>("success"));
    }
    // After these refusals the client must hold no access token.
    EXPECT_TRUE(user()->accessToken.empty());
}

}  // namespace
