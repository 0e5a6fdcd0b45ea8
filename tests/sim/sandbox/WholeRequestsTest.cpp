// Each request's writes are stored together or not at all: the store is
// stopped after each of a request's writes in turn, and the state is then
// as it was before the request; left to run, the request is stored whole.
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "SandboxFixture.h"

using namespace sandboxtest;

namespace {


// Every row of every table, as text.
using State = std::map<std::string, std::multiset<std::string>>;

// Test fixture that counts the store's writes through the afterWrite hook and throws on a chosen
// one, so a request can be cut short after any given write. The hook is set before the base SetUp
// runs. While stopAt is 0 it neither counts nor throws, so writes made by the set-up and by each
// case's preparation pass untouched.
class WholeRequestsTest : public SandboxTest {
protected:
    void SetUp() override {
        afterWrite = [this] {
            // The && short-circuits, so with stopAt at 0 the counter is not incremented. With
            // stopAt at 3, the first two writes bring writes to 1 and 2, and the third brings it
            // to 3 and throws.
            if (stopAt > 0 && ++writes == stopAt) throw std::runtime_error("the store stops here");
        };
        SandboxTest::SetUp();
    }

    // Reads the whole database through its own connection: every table except SQLite's internal
    // sqlite_ ones, with each row rendered as its values, each followed by '|'. A multiset per
    // table makes the comparison ignore row order but keep duplicate rows.
    State state() {
        sandbox::Db db(box->databasePath());
        State out;
        for (const auto& table :
             db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
            auto& rows = out[table.text(0)];
            for (const auto& row : db.query("SELECT * FROM \"" + table.text(0) + "\"")) {
                std::string line;
                for (std::size_t i = 0; i < row.values.size(); ++i) {
                    // Reals go through std::to_string, so 2.5 becomes "2.500000". NULL is written
                    // out so that it differs from an empty text value.
                    if (std::holds_alternative<double>(row.values[i])) line += std::to_string(row.real(i));
                    else if (row.isNull(i)) line += "NULL";
                    else line += row.text(i);
                    line += '|';
                }
                rows.insert(line);
            }
        }
        return out;
    }
    // The rows one state holds and the other does not.
    static std::string differences(const State& a, const State& b) {
        // Walks only the tables of a. For each one, rows present on one side and absent from the
        // other are listed, judged by presence rather than by how many times a row occurs.
        std::string out;
        for (const auto& [table, rows] : a) {
            // A table missing from b is taken as empty, so all of its rows in a show as before
            // only.
            const auto other = b.count(table) ? b.at(table) : std::multiset<std::string>();
            for (const auto& row : rows)
                if (!other.count(row)) out += "  before only, " + table + ": " + row + "\n";
            for (const auto& row : other)
                if (!rows.count(row)) out += "  after only, " + table + ": " + row + "\n";
        }
        return out;
    }

    // Stores a test card for the account and returns the reply's result, or "" when that field is
    // absent.
    std::string storeCard(const std::string& token) {
        return post("/api/cards", {{"access_token", token}, {"stripeToken", cardToken("4242424242424242")}})
            .json()
            .value("result", "");
    }
    // A cart for the first class the trainer teaches.
    JSON cart(const std::string& token, const std::string& trainer, const std::pair<std::string, std::string>& at) {
        // The trainer's class types. When the list is empty, the cart falls back to "Yoga".
        const JSON classes = get("/api/trainersInfo", {{"id", trainer}}).json().value("classType", JSON::array());
        const std::string type = classes.empty() ? "Yoga" : classes[0].get<std::string>();
        return post("/api/cart", {{"access_token", token}, {"trainer_id", trainer}, {"date", at.first},
                                  {"time", at.second}, {"session_class_type", type}, {"location", placeFor(trainer)},
                                  {"comments", "by the door"}})
            .json();
    }
    std::string promo(const std::string& token) {
        return post("/api/promocode", {{"access_token", token}, {"promocode", "TENOFF"}}).json().value("result", "");
    }

    // Writes seen since the request started; the one numbered `stopAt`
    // throws (0: none does).
    std::atomic<int> writes{0};
    // Reset to 0 after every request, so the next case's preparation is never cut short.
    std::atomic<int> stopAt{0};
};

// Each case is replayed with stop = 1, 2, 3 and so on. A stopped run must fail with 500 and leave
// the state as before, which is also what lets the same request be sent again for the next stop.
// For a request making three writes, stops 1 to 3 each throw; at stop 4, writes ends at 3 < 4, so
// the run completes and the loop ends with stop at 4.
TEST_F(WholeRequestsTest, ARequestStoppedBetweenItsWritesLeavesTheStateAsBefore) {
    struct Case {
        const char* what;
        // Sets the account up; the request to stop.
        std::function<std::function<HTTPReply()>()> prepare;
    };
    const std::vector<Case> cases = {
        {"a booking on the plan (the booking, the plan's count, the cart)",
         [&] {
             const std::string gold = tokenFor(kGold, kGoldPassword);
             EXPECT_EQ(cart(gold, "t11", slotIn(6)).value("result", ""), "success");
             // The closure copies the token, so it can be replayed after prepare has returned.
             return [=, this] { return post("/api/book", {{"access_token", gold}, {"workout_size", "1-On-1"}}); };
         }},
        {"a booking by card (the booking, the promo used, the cart)",
         [&] {
             const std::string client = tokenFor(kClient, kClientPassword);
             EXPECT_EQ(storeCard(client), "success");
             EXPECT_EQ(promo(client), "success");
             EXPECT_EQ(cart(client, "t12", slotIn(7)).value("result", ""), "success");
             return [=, this] { return post("/api/book", {{"access_token", client}, {"workout_size", "1-On-1"}}); };
         }},
        {"a cancel (the status, the session given back)",
         [&] {
             const std::string gold = tokenFor(kGold, kGoldPassword);
             EXPECT_EQ(cart(gold, "t13", dayAt(3, "10:00:00")).value("result", ""), "success");
             EXPECT_EQ(post("/api/book", {{"access_token", gold}, {"workout_size", "1-On-1"}}).json().value("result", ""),
                       "success");
             std::string id;
             const JSON workouts = get("/api/workouts", {{"access_token", gold}}).json();
             for (const auto& w : workouts["data"])
                 if (w["user_id"] == "t13") id = w["id"];
             EXPECT_FALSE(id.empty());
             return [=, this] { return post("/api/workouts", {{"access_token", gold}, {"sessionId", id}}); };
         }},
        {"a card stored (its token used, the card, the session's card, the customer)",
         [&] {
             const std::string client = tokenFor(kClient, kClientPassword);
             const std::string token = cardToken("5555555555554444");
             EXPECT_FALSE(token.empty());
             return [=, this] { return post("/api/cards", {{"access_token", client}, {"stripeToken", token}}); };
         }},
        {"a plan bought (the plan, the promo cleared, the plan seen)",
         [&] {
             const std::string fresh = tokenFor(kNew, kNewPassword);
             EXPECT_EQ(storeCard(fresh), "success");
             EXPECT_EQ(promo(fresh), "success");
             return [=, this] { return post("/api/passport", {{"access_token", fresh}, {"plan", "4"}}); };
         }},
        {"a sign-up (the account, the caller's count, the session)",
         [&] {
             // Needs no set-up: a stopped sign-up stores nothing, so the same address can be sent
             // again on each replay.
             return [this] {
                 return post("/api/signup", {{"firstname", "Ada"}, {"lastname", "Lovelace"}, {"mobile", "2124050101"},
                                             {"type", "User"}, {"email", "ada@sandbox.test"}, {"password", "secret-1"}});
             };
         }},
        {"a password changed (the hash, the other sessions ended)",
         [&] {
             const std::string client = tokenFor(kClient, kClientPassword);
             // A second log-in opens another session for the account, which the password change is
             // then expected to end.
             EXPECT_FALSE(tokenFor(kClient, kClientPassword).empty());
             return [=, this] {
                 return post("/api/changepassword", {{"access_token", client}, {"password", "another-one"}});
             };
         }},
    };
    for (const auto& c : cases) {
        // Preparation runs once per case; only the returned request is repeated.
        const auto request = c.prepare();
        int stop = 1;
        for (;; ++stop) {
            const State before = state();
            // Both counters are set right before the request, so only the request's own writes
            // count.
            writes = 0;
            stopAt = stop;
            const HTTPReply reply = request();
            stopAt = 0;
            // The count never reached the stop, so no write threw and the request ran to its end.
            if (writes < stop) {
                // Not stopped: stored whole.
                EXPECT_EQ(reply.status, 200) << c.what << ": " << reply.body;
                EXPECT_EQ(reply.json().value("result", ""), "success") << c.what << ": " << reply.body;
                EXPECT_FALSE(state() == before) << c.what << ": nothing stored";
                break;
            }
            EXPECT_EQ(reply.status, 500) << c.what << ", stopped after write " << stop;
            const State after = state();
            EXPECT_TRUE(after == before) << c.what << ", stopped after write " << stop << ":\n"
                                         << differences(before, after);
            // Bounds the replay loop: a request still being stopped at 50 fails the test.
            ASSERT_LT(stop, 50) << c.what;
        }
        // Stopped between writes at least twice: the request writes more than once.
        EXPECT_GE(stop, 3) << c.what;
    }
}

}  // namespace
