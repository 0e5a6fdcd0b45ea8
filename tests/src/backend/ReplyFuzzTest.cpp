// Feeds every reply reader a few thousand generated malformed replies: none
// may crash or complete more than once.
#include <random>

#include "BackendFixture.h"
#include "support/JsonMutation.h"
#include "backend/Copy.h"
#include "backend/Password.h"
#include "backend/Reply.h"

using namespace backendtest;
using namespace trevalyne;

namespace {

// Builds random JSON replies from one seeded engine, so a given seed always yields the same
// sequence of replies and errors; every method draws through pick, so the order of calls decides
// what each call gets.
class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    // Returns a scalar, a string, an object or a list. From depth 4 on, pick(7) reaches only the
    // scalar cases 0 to 6, which caps nesting: value(3) may still open object(4), but each value
    // inside it is a scalar.
    net::JSON value(int depth) {
        switch (pick(depth > 3 ? 7 : 10)) {
        case 0: return nullptr;
        case 1: return pick(2) == 0;
        // pick(21) gives 0 to 20, so the integer lands in -10 to 10.
        case 2: return static_cast<int>(pick(21)) - 10;
        // An extreme value near the double limit, or a negative fraction.
        case 3: return pick(2) ? 1e308 : -0.5;
        case 4: return word();
        case 5: return "success";
        case 6: return "";
        case 7:
        case 8: return object(depth + 1);
        default: {
            net::JSON list = net::JSON::array();
            // Zero to three elements, each one level deeper; an empty list is as likely as any
            // other length.
            for (unsigned i = pick(4); i > 0; --i) list.push_back(value(depth + 1));
            return list;
        }
        }
    }
    net::JSON object(int depth) {
        net::JSON out = net::JSON::object();
        // Keys come from the readers' own field names, so some random objects get past the first
        // checks. A repeated key overwrites the earlier one, so the object may hold fewer than
        // pick(6) fields.
        for (unsigned i = pick(6); i > 0; --i) out[key()] = value(depth);
        return out;
    }
    // Of eight equal outcomes, one gives no reply at all and one gives any value, possibly not an
    // object. Two give a random object and four a mutated template, so half the replies start from
    // a well-formed shape.
    std::optional<net::JSON> reply() {
        switch (pick(8)) {
        case 0: return std::nullopt;
        case 1: return value(2);
        case 2:
        case 3: return object(0);
        default: return mutated(templates()[pick(templates().size())]);
        }
    }
    // A well-formed reply with one node replaced or removed.
    net::JSON mutated(net::JSON reply) {
        // The two lambdas give mutateOneNode this generator's random choice and a replacement node
        // at depth 3, so the mutation is reproducible from the same seed.
        return fuzzsupport::mutateOneNode(
            std::move(reply), [this](unsigned n) { return pick(n); }, [this] { return value(3); });
    }
    static const std::vector<net::JSON>& templates() {
        // Holds one well-formed reply for each family of readers; the function-local static is
        // built once, on first use, and shared by every Generator.
        static const std::vector<net::JSON> all = {
            {{"result", "success"}, {"access_token", "t"}, {"url", "u"},
             {"data", {{"orderPlaced", 1}, {"passport", 4}, {"brand", "Visa"}, {"last4", "1"}, {"firstname", "A"}}}},
            {{"result", "error"}, {"errors", {"e"}}, {"message", "m"}},
            {{"data", {{"plans", {{"subscriptionPrice", {{"1", 1}, {"2", 2}, {"4", 4}, {"8", 8}}},
                                  {"persession", {{"1", 1}, {"4", 4}, {"8", 8}}}}}}}},
            {{"a", {{"host_id", "h"}, {"firstname", "Sam"}, {"rating", 2}}},
             {"b", {{"firstname", "Let Us Choose"}, {"result", {{"error", "no"}}}}}},
            {{"slots-available", {{"2024-03-11", {"09:00:00"}}}}, {"classType", {"Yoga"}}},
            {{"result", "success"},
             {"data", net::JSON::array({net::JSON{{"id", "1"}, {"date", "2024-03-11"}, {"start", "09:00:00"}, {"status", 1},
                        {"trainer", {{"avatarUrl", "a"}, {"thumbnailUrl", "t"}, {"firstname", "S"}}}}})}},
            {{"data", {{"avgRating", 4}, {"reviews", net::JSON::array({net::JSON{{"comments", "c"}, {"firstname", "f"},
                                                                                {"lastname", "l"}, {"rating", "5"}}})}}}},
            {{"classType", {"Yoga"}}, {"advanceHour", 2}, {"appVersion", "1"}},
            {{"data", {{"sharePage", "a"}, {"shareSMS", "b"}, {"trainerSharePage", "c"}, {"trainershareSMS", "d"},
                       {"4session", "e<r>"}, {"8session", "f"}}}},
        };
        return all;
    }
    std::optional<net::Error> error(bool hasReply) {
        // A missing reply always comes with the error. A present one comes with it one time in
        // four (pick(4) == 0), so both the reply-and-error case and the error-only case occur.
        if (hasReply && pick(4) != 0) return std::nullopt;
        return net::Error{"url", -1004, "Could not connect to the server."};
    }

private:
    // n must be at least 1, because the distribution spans 0 to n - 1 inclusive.
    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }
    std::string key() {
        static const char* keys[] = {"result", "data", "errors", "message", "access_token", "url", "orderPlaced",
                                     "passport", "firstname", "type", "brand", "last4", "plans", "subscriptionPrice",
                                     "persession", "1", "2", "4", "8", "slots-available", "classType", "advanceHour",
                                     "appVersion", "trainer", "avatarUrl", "thumbnailUrl", "status", "date", "start",
                                     "avgRating", "reviews", "comments", "lastname", "rating", "sharePage", "shareSMS",
                                     "trainerSharePage", "trainershareSMS", "4session", "8session", "error", "host_id",
                                     "result", "description", "token", "id"};
        // sizeof keys / sizeof keys[0] counts the array's entries, so adding a key needs no other
        // change.
        return keys[pick(sizeof keys / sizeof keys[0])];
    }
    std::string word() {
        static const char* words[] = {"error", "Let Us Choose", "Trevalyne's Choice", "2024-03-11", "09:00:00",
                                      "<r>", "\xF0\x9F\x91\x8D", "x", "http://127.0.0.1:1/a b.png"};
        return words[pick(sizeof words / sizeof words[0])];
    }
    // The only source of randomness; every draw advances it.
    std::mt19937 rng_;
};

class ReplyFuzzTest : public BackendTest {};

}  // namespace

TEST_F(ReplyFuzzTest, EveryReaderCompletesExactlyOnceOnAnyReply) {
    // Follow-up requests that readers start (ratings, profile refreshes) fail
    // at once without touching the network.
    url() = "none://";
    foundation::Console::shared().setEcho(false);
    // A fixed seed makes any failing round reproducible by running the test again.
    Generator gen(20240310);
    auto account = user();
    int failures = 0;

    // Each round feeds one reply and error pair to every reader in turn against the same account,
    // so state that one reader stores can shape what the next reader sees.
    for (int round = 0; round < 2500; ++round) {
        auto reply = gen.reply();
        // Called after reply(), because a missing reply forces an error.
        auto error = gen.error(reply.has_value());
        int calls = 0;
        // Checks the count the previous reader left and then resets it, so each reader is judged
        // alone; Reply::printable masks and shortens the reply it reports.
        auto once = [&](const char* name) {
            if (calls != 1) {
                ++failures;
                ADD_FAILURE() << name << " completed " << calls << " times on " << Reply::printable(reply);
            }
            calls = 0;
        };
        // Generic lambdas that ignore their arguments fit readers whose completions differ only in
        // argument types; three serves the readers with three-argument completions.
        auto plain = [&](const auto&, const auto&) { ++calls; };
        auto three = [&](const auto&, const auto&, const auto&) { ++calls; };

        account->readLogin(reply, error, plain);
        once("login");
        // The token is read after readLogin ran, so it is whatever that call left on the account.
        account->readLogout(account->accessToken, reply, error, plain);
        once("logout");
        account->readSignup(reply, error, three);
        once("signup");
        account->readProfile(reply, error, plain);
        once("profile");
        account->readPassportPurchase(reply, error, three);
        once("passport");
        account->readCreditCard(reply, error, plain);
        once("cards");
        account->readAddCreditCard(reply, error, plain);
        once("add card");
        User::readPromoCode(reply, error, three);
        once("promo");
        User::readReview(reply, error, three);
        once("review");
        User::readSaveReview(reply, error, plain);
        once("save review");
        User::readPassportPrices(reply, error, plain);
        once("prices");
        // The availability completion takes four arguments and the cart completion below takes
        // one, so each gets its own counting lambda.
        Trainer::readAvailability(reply, error, [&](const auto&, const auto&, const auto&, const auto&) { ++calls; });
        once("availability");
        Trainer::readSearch(reply, error, plain);
        once("search");
        Trainer::readCart(reply, error, [&](const auto&) { ++calls; });
        once("cart");
        Trainer::readBooking(reply, error, three);
        once("book");
        Workouts::readWorkouts(reply, error, plain);
        once("workouts");
        Workouts::readCancel(reply, error, three);
        once("cancel");
        Search::readClassTypes(reply, error, plain);
        once("class types");
        Reviews::readTrainerRating(reply, error, plain);
        once("rating");
        Reviews::readTrainerReviews(reply, error, plain);
        once("reviews");
        Password::readResult(reply, error, plain);
        once("result");
        Password::readVerify(reply, error, three);
        once("verify");
        Copy::readCopy(reply, error, plain);
        once("copy");
        // Stops once more than five failures pile up, so a broken reader does not repeat the same
        // complaint for every remaining round.
        if (failures > 5) break;

        if (round % 100 == 0) {
            // Keep memory flat: lists only grow during the run.
            trainers().clear();
            trevalyneTrainer().clear();
            upcomingWorkouts().clear();
            pastWorkouts().clear();
            trainerReviews().clear();
            trainerReviewsNoComment().clear();
            foundation::Console::shared().clear();
            // Gives the main run loop a bounded chance to run the work the readers posted, such as
            // failing follow-up requests, before the next batch of rounds.
            foundation::RunLoop::main().runUntilIdle(0.05);
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(ReplyFuzzTest, DeeplyNestedRepliesAreRefusedBeforeReading) {
    // 100000 opening brackets and then as many closing ones make valid JSON nested far deeper than
    // any reply needs.
    std::string body;
    for (int i = 0; i < 100000; ++i) body += "[";
    for (int i = 0; i < 100000; ++i) body += "]";
    std::string object = "{\"result\":\"success\",\"access_token\":\"t\",\"data\":" + body + "}";
    // raw serves the body unchanged, so the deep nesting reaches the client's parsing intact.
    backend->on("GET", "profile", FakeBackend::raw(object, "application/json"));
    auto o = std::make_shared<Outcome>();
    user()->getUserProfile("t", [o](const auto& r, const auto& e) { o->record(r, e); });
    settle(o);
    // One completion, carrying an error and no result, with the access token still empty: the
    // success and token fields beside the deep value were never stored.
    EXPECT_EQ(o->calls, 1);
    EXPECT_FALSE(o->result);
    EXPECT_TRUE(o->error);
    EXPECT_EQ(user()->accessToken, "");
}

TEST_F(ReplyFuzzTest, PrintedRepliesMaskSecretsAtAnyDepth) {
    // Secrets sit at the top level, in a nested object under a capitalized "Token", and in an
    // object inside a list; "name" is an ordinary key whose value must stay visible.
    net::JSON reply = {{"access_token", "s1"},
                       {"data", {{"Token", "s2"}, {"password", "s3"}, {"code", "s4"}, {"list", {{{"token", "s5"}}}}}},
                       {"name", "visible"}};
    const std::string printed = Reply::printable(reply);
    // Each secret value must be absent from the printed text, whatever its depth and whatever the
    // case of its key.
    for (const char* secret : {"s1", "s2", "s3", "s4", "s5"}) EXPECT_EQ(printed.find(secret), std::string::npos);
    EXPECT_NE(printed.find("visible"), std::string::npos);
    // A missing reply prints as "nil" rather than as an empty string.
    EXPECT_EQ(Reply::printable(std::nullopt), "nil");
}

// Nothing to mask, nothing too deep: printed as the reply's own text.
TEST_F(ReplyFuzzTest, PrintedRepliesWithoutSecretsAreTheReplyItself) {
    net::JSON reply = {{"result", "success"}, {"data", {{"name", "visible"}, {"list", {1, 2.5, "x\xff"}}}}};
    // The dump is compact, leaves non-ASCII text as is, and replaces invalid UTF-8 instead of
    // throwing (the "x\xff" string holds such a byte). printable must match this library form
    // exactly.
    EXPECT_EQ(Reply::printable(reply), reply.dump(-1, ' ', false, net::JSON::error_handler_t::replace));
    net::JSON deep = net::JSON::array();
    // Wraps the previous array in a new one 100 times, giving 101 levels of nesting.
    for (int i = 0; i < 100; ++i) deep = net::JSON::array({deep});
    // The nesting is too deep to print in full, so printable cuts it short and marks the cut with
    // "...".
    EXPECT_NE(Reply::printable(deep).find("..."), std::string::npos);
}
