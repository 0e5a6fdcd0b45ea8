// The account requests: what each reply stores into the account object.
#include "BackendFixture.h"
#include "backend/Password.h"
#include "backend/ReadBack.h"
#include "backend/Reply.h"
#include "backend/Trainer.h"
#include "backend/Workouts.h"
#include "backend/UpdateProfile.h"

using namespace backendtest;
using namespace trevalyne;

namespace {

// Strips spaces and newlines from both ends, and only those, so a tab or carriage return at an
// edge stays. When a case gives no `as`, this is the expected shown text. For example "  You
// already have this plan for this month.\n" becomes the sentence alone.
std::string trimmedForTest(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.erase(text.begin());
    return text;
}

// Fixture whose helpers each register a canned reply for one endpoint, then send the matching
// request with fixed arguments. The callback records into a shared Outcome. The lambda captures
// the pointer, so the Outcome outlives the request, and the helper hands it back after settle.
class UserTest : public BackendTest {
protected:
    // Replaces the GET login handler on every call, so the latest reply decides. The credentials
    // sent are always the same.
    std::shared_ptr<Outcome> login(const ordered_json& reply) {
        backend->on("GET", "login", FakeBackend::json(reply));
        auto o = std::make_shared<Outcome>();
        user()->login("ann@example.com", "secret", [o](const auto& r, const auto& e) { o->record(r, e); });
        settle(o);
        return o;
    }
    std::shared_ptr<Outcome> profile(const ordered_json& reply) {
        backend->on("GET", "profile", FakeBackend::json(reply));
        auto o = std::make_shared<Outcome>();
        // The token passed here is fixed. Tests that check the stored token therefore see whatever
        // the reply or its data supplied, not this argument.
        user()->getUserProfile("tok-1", [o](const auto& r, const auto& e) { o->record(r, e); });
        settle(o);
        return o;
    }
    // Signup's callback has a middle argument, the message. It is kept in Outcome::message after
    // the result and error are recorded.
    std::shared_ptr<Outcome> signup(const ordered_json& reply) {
        backend->on("POST", "signup", FakeBackend::json(reply));
        auto o = std::make_shared<Outcome>();
        user()->signup("Ann", "Lee", "555", "ann@example.com", "secret",
                       [o](const auto& r, const auto& m, const auto& e) {
                           o->record(r, e);
                           o->message = m;
                       });
        settle(o);
        return o;
    }
    std::shared_ptr<Outcome> cards(const ordered_json& reply) {
        backend->on("GET", "cards", FakeBackend::json(reply));
        auto o = std::make_shared<Outcome>();
        user()->getCreditCard("tok-1", [o](const auto& r, const auto& e) { o->record(r, e); });
        settle(o);
        return o;
    }
    // Joins every console line with a trailing newline, so a search can match text from any line
    // of the run.
    std::string console() const {
        std::string all;
        for (const auto& line : foundation::Console::shared().lines()) all += line + "\n";
        return all;
    }
};

}  // namespace

TEST_F(UserTest, LoginStoresTheTokenOnSuccessAndTheDashboardAddressWheneverItComes) {
    // First step: a success with a token stores that token.
    auto o = login({{"result", "success"}, {"access_token", "tok-9"}});
    EXPECT_EQ(o->result, std::optional<std::string>("success"));
    EXPECT_FALSE(o->error);
    EXPECT_EQ(account().accessToken, "tok-9");

    // A success reply without a url must leave an existing dashboard address alone.
    account().trainerDashboardURL = "https://dash.example/old";
    login({{"result", "success"}, {"access_token", "tok-10"}});
    EXPECT_EQ(account().trainerDashboardURL, "https://dash.example/old");

    // An error reply still stores the url it carries. The token stays the one from the second
    // login, so only the address changes.
    o = login({{"result", "error"}, {"url", "https://dash.example/trainer"}});
    EXPECT_EQ(o->result, std::optional<std::string>("error"));
    EXPECT_EQ(account().trainerDashboardURL, "https://dash.example/trainer");
    EXPECT_EQ(account().accessToken, "tok-10");
}

TEST_F(UserTest, LoginSuccessWithoutATokenFailsAndStoresNothing) {
    // The url is present but is not stored, because the whole reply fails for lack of a token.
    auto o = login({{"result", "success"}, {"url", "https://dash.example/x"}});
    EXPECT_FALSE(o->result);
    ASSERT_TRUE(o->error);
    EXPECT_EQ(o->error->domain, "reply");
    EXPECT_EQ(account().trainerDashboardURL, "");
    EXPECT_EQ(account().accessToken, "");
}

TEST_F(UserTest, LoginDashboardAddressOfAnotherKindCountsAsAbsent) {
    account().trainerDashboardURL = "keep";
    // A null, a number and an array each leave the earlier address in place while the login still
    // succeeds.
    for (const ordered_json& url : {ordered_json(nullptr), ordered_json(5), ordered_json::array({"x"})}) {
        auto o = login({{"result", "success"}, {"access_token", "t"}, {"url", url}});
        EXPECT_EQ(o->result, std::optional<std::string>("success"));
        EXPECT_EQ(account().trainerDashboardURL, "keep");
    }
}

TEST_F(UserTest, SignupSuccessStoresTheTokenHandsOnAnEmptyMessageAndLoadsTheProfileOnce) {
    // The follow-up profile load is answered with an error, so the only account change checked
    // here is the signup's own token.
    backend->on("GET", "profile", FakeBackend::json({{"result", "error"}}));
    auto o = signup({{"result", "success"}, {"access_token", "tok-new"}});
    EXPECT_EQ(o->result, std::optional<std::string>("success"));
    EXPECT_EQ(o->message, std::optional<std::string>(""));
    EXPECT_EQ(account().accessToken, "tok-new");
    // Two requests are the signup and the one profile load it triggers.
    ASSERT_TRUE(backend->waitForRequests(2));
    ASSERT_TRUE(quiet::untilQuiet());  // a second load would be on its way or made by now
    auto loads = backend->requests("GET", "profile");
    ASSERT_EQ(loads.size(), 1u);
    // The load uses the token the signup reply just stored, not an earlier one.
    EXPECT_EQ(loads[0].value("access_token"), std::optional<std::string>("tok-new"));
}

TEST_F(UserTest, SignupRefusalHandsOnTheFirstErrorAndKeepsTheToken) {
    account().accessToken = "before";
    // Only the first entry of errors becomes the message. The account's token and the profile are
    // left untouched.
    auto o = signup({{"result", "error"}, {"errors", {"Email already taken", "second"}}});
    EXPECT_EQ(o->result, std::optional<std::string>("error"));
    EXPECT_EQ(o->message, std::optional<std::string>("Email already taken"));
    EXPECT_EQ(account().accessToken, "before");
    EXPECT_EQ(backend->requests("GET", "profile").size(), 0u);
}

TEST_F(UserTest, SignupRepliesMissingWhatTheirResultNeedsFail) {
    // A success without a token gives no result and no message. Its error is not classed as a
    // refusal, so the result was wrong rather than refused.
    auto o = signup({{"result", "success"}});
    EXPECT_FALSE(o->result);
    EXPECT_FALSE(o->message);
    EXPECT_TRUE(o->error);
    EXPECT_FALSE(Reply::isRefused(o->error));
    EXPECT_EQ(account().accessToken, "");
    // A refusal without words is a refusal all the same, with nothing to show.
    for (const ordered_json& reply : {ordered_json{{"result", "error"}},
                                      ordered_json{{"result", "error"}, {"errors", ordered_json::array()}},
                                      ordered_json{{"result", "error"}, {"errors", {3}}}}) {
        SCOPED_TRACE(reply.dump());
        o = signup(reply);
        EXPECT_EQ(o->result, std::optional<std::string>("error"));
        EXPECT_FALSE(o->message);
        EXPECT_TRUE(Reply::isRefused(o->error));
        EXPECT_EQ(Reply::toldWhy(o->error), std::nullopt);
        EXPECT_EQ(account().accessToken, "");
    }
}

// remainingWorkouts comes from passport minus orderPlaced, 8 − 3 = 5; the 99 in the reply is
// ignored. An unknown key such as favouriteColour is dropped.
TEST_F(UserTest, ProfileSetsKnownFieldsByNameAndComputesRemainingWorkouts) {
    auto o = profile({{"result", "success"},
                      {"access_token", "tok-2"},
                      {"data",
                       {{"user_id", "77"},
                        {"firstname", "Ann"},
                        {"passport", 8},
                        {"orderPlaced", 3},
                        {"type", "User"},
                        {"stripeCustomer", "cus_1"},
                        {"favouriteColour", "green"},
                        {"remainingWorkouts", 99}}}});
    EXPECT_EQ(o->result, std::optional<std::string>("success"));
    EXPECT_EQ(account().accessToken, "tok-2");
    EXPECT_EQ(account().user_id, "77");
    EXPECT_EQ(account().firstname, "Ann");
    EXPECT_EQ(account().passport, 8);
    EXPECT_EQ(account().orderPlaced, 3);
    EXPECT_EQ(account().remainingWorkouts, 5);
    EXPECT_EQ(account().type, "User");
    EXPECT_EQ(account().stripeCustomer, "cus_1");

    // The difference is not clamped: 4 − 5 gives −1.
    profile({{"result", "success"}, {"access_token", "tok-2"}, {"data", {{"passport", 4}, {"orderPlaced", 5}}}});
    EXPECT_EQ(account().remainingWorkouts, -1);
}

// Fields whose value is of the wrong kind keep what the account held before. Email and mobile
// therefore stay empty. An accessToken key inside data replaces the top-level token.
TEST_F(UserTest, ProfileIgnoresValuesOfAnotherKindAndLetsDataOverwriteTheToken) {
    account().firstname = "Ann";
    account().lastname = "Lee";
    account().passport = 4;
    auto o = profile({{"result", "success"},
                      {"access_token", "tok-2"},
                      {"data",
                       {{"orderPlaced", 1},
                        {"firstname", 5},
                        {"lastname", nullptr},
                        {"passport", 8},
                        {"email", {{"nested", true}}},
                        {"mobile", true},
                        {"accessToken", "tok-from-data"}}}});
    EXPECT_EQ(o->result, std::optional<std::string>("success"));
    EXPECT_EQ(account().firstname, "Ann");
    EXPECT_EQ(account().lastname, "Lee");
    EXPECT_EQ(account().passport, 8);
    EXPECT_EQ(account().email, "");
    EXPECT_EQ(account().mobile, "");
    EXPECT_EQ(account().accessToken, "tok-from-data");
    // 8 − 1 = 7, computed from the passport that did land and the orderPlaced of 1.
    EXPECT_EQ(account().remainingWorkouts, 7);
}

// One field of the profile that is null, missing or of another kind costs
// that field only: the load succeeds and the other fields land. A kind not
// read is a client's. A plan count null or missing is none (no plan, no
// session used), in digits as text is that number; one of another kind is
// not guessed, and costs only what needs it: the account is not current
// until a read brings it, unless it is the sessions used of an account
// without a plan, which pays by card whatever they are.
TEST_F(UserTest, AProfileFieldThatCannotBeReadCostsThatFieldOnly) {
    // One case per unreadable field. countsRead says whether the plan counts could be taken from
    // the reply. trainer is the expected isTrainer(). remaining is checked only when countsRead
    // holds.
    struct Case {
        const char* name;
        ordered_json patch;  // keys set over the data; a discarded value leaves the key out
        bool countsRead;
        bool trainer;
        double remaining;  // when countsRead
    };
    // A discarded value marks a key to erase from the base data rather than set, so "missing" and
    // "null" can be told apart.
    const ordered_json missing = ordered_json::value_t::discarded;
    const std::vector<Case> cases = {
        {"orderPlaced null", {{"orderPlaced", nullptr}}, true, true, 8},
        {"orderPlaced missing", {{"orderPlaced", missing}}, true, true, 8},
        {"orderPlaced in digits", {{"orderPlaced", "1"}}, true, true, 7},
        {"orderPlaced a word", {{"orderPlaced", "one"}}, false, true, 0},
        {"orderPlaced a decimal text", {{"orderPlaced", "1.5"}}, false, true, 0},
        {"orderPlaced true", {{"orderPlaced", true}}, false, true, 0},
        {"passport null", {{"passport", nullptr}}, true, true, -2},
        {"passport missing", {{"passport", missing}}, true, true, -2},
        {"passport in digits", {{"passport", "4"}}, true, true, 2},
        {"passport a word", {{"passport", "four"}}, false, true, 0},
        {"passport a list", {{"passport", ordered_json::array({8})}}, false, true, 0},
        {"no plan, orderPlaced a word", {{"passport", nullptr}, {"orderPlaced", "x"}}, true, true, 0},
        {"no plan, orderPlaced null", {{"passport", 0}, {"orderPlaced", nullptr}}, true, true, 0},
        {"type null", {{"type", nullptr}}, true, false, 6},
        {"type missing", {{"type", missing}}, true, false, 6},
        {"type another text", {{"type", "Coach"}}, true, false, 6},
        {"type a number", {{"type", 2}}, true, false, 6},
        {"stripeCustomer null", {{"stripeCustomer", nullptr}}, true, true, 6},
        {"firstname a list", {{"firstname", ordered_json::array({"Bob"})}}, true, true, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset app so nothing from the previous case leaks into the
        // checks.
        resetAppState();
        // Read before as a trainer's account with a known plan.
        account().type = "Trainer";
        account().passport = 4;
        account().orderPlaced = 1;
        account().remainingWorkouts = 3;
        // Base data gives 8 − 2 = 6 when nothing is patched. Examples: orderPlaced "1" gives 8 − 1
        // = 7, a null passport gives 0 − 2 = −2, and a passport of "4" gives 4 − 2 = 2.
        ordered_json data = {{"firstname", "Bob"}, {"email", "bob@example.com"}, {"type", "Trainer"},
                             {"passport", 8},      {"orderPlaced", 2},           {"stripeCustomer", "cus_1"}};
        // Patch keys either overwrite the base value or, when discarded, remove the key
        // altogether.
        for (const auto& [key, value] : c.patch.items()) {
            if (value.is_discarded()) data.erase(key);
            else data[key] = value;
        }
        auto o = profile({{"result", "success"}, {"access_token", "tok-2"}, {"data", data}});
        EXPECT_EQ(o->result, std::optional<std::string>("success"));
        EXPECT_FALSE(o->error.has_value());
        EXPECT_EQ(account().accessToken, "tok-2");
        EXPECT_EQ(account().email, "bob@example.com");
        // firstname is checked only when the case leaves it alone. The list case expects only that
        // the load still succeeds.
        if (!c.patch.contains("firstname")) {
            EXPECT_EQ(account().firstname, "Bob");
        }
        // Only a type of exactly "Trainer" keeps the account a trainer's. Null, missing, other
        // text and numbers all give false, while the load still succeeds.
        EXPECT_EQ(account().isTrainer(), c.trainer);
        EXPECT_EQ(account().countsRead(), c.countsRead);
        // With readable counts the account becomes Current. With unreadable counts the old 3 stays
        // and the read is marked Failed.
        if (c.countsRead) {
            EXPECT_EQ(account().remainingWorkouts, c.remaining);
            EXPECT_EQ(account().accountRead(), User::AccountRead::Current);
        } else {
            // Not guessed from what was read before or from half a reply.
            EXPECT_EQ(account().remainingWorkouts, 3);
            EXPECT_EQ(account().accountRead(), User::AccountRead::Failed);
        }
    }
}

// Covers an error reply, a success without a top-level token, and a success whose data is an
// array. None may touch the token or firstname, even though two of them carry a token or a name.
TEST_F(UserTest, ProfileRefusalOrIncompleteSuccessChangesNothing) {
    account().accessToken = "tok-1";
    account().firstname = "Ann";
    const std::vector<ordered_json> replies = {
        {{"result", "error"}, {"access_token", "x"}, {"data", {{"firstname", "Bob"}, {"orderPlaced", 1}}}},
        {{"result", "success"}, {"data", {{"firstname", "Bob"}, {"orderPlaced", 1}}}},
        {{"result", "success"}, {"access_token", "x"}, {"data", ordered_json::array()}},
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.dump());
        auto o = profile(reply);
        // Only the error reply yields a result. The two incomplete successes yield none.
        EXPECT_EQ(o->result.has_value(), reply["result"] == "error");
        EXPECT_EQ(account().accessToken, "tok-1");
        EXPECT_EQ(account().firstname, "Ann");
    }
}

// A dashboard address carries its page's key: masked like a token.
TEST_F(UserTest, ConsoleLinesOfRepliesMaskTokensAtAnyDepth) {
    // Secrets sit at the top level, nested in data, inside an object in a list, and in a dashboard
    // URL's query. The account stores the URL as sent, but the console text must hold none of
    // them.
    profile({{"result", "success"},
             {"access_token", "sekrit-1"},
             {"data",
              {{"orderPlaced", 0},
               {"token", "sekrit-2"},
               {"list", {{{"access_token", "sekrit-3"}}}},
               {"trainerDashboardURL", "https://dash.example/t/3?key=sekrit-6"}}}});
    EXPECT_EQ(account().trainerDashboardURL, "https://dash.example/t/3?key=sekrit-6");
    // The purchase both sends a secret as its argument and gets one back, so the request side and
    // the reply side of its log line are both checked.
    backend->on("POST", "passport", FakeBackend::json({{"result", "success"}, {"access_token", "sekrit-4"}}));
    auto o = std::make_shared<Outcome>();
    user()->addPassport("sekrit-5", "4", [o](const auto& r, const auto&, const auto& e) { o->record(r, e); });
    settle(o);
    const std::string text = console();
    EXPECT_NE(text.find("Get User Profile: "), std::string::npos);
    EXPECT_NE(text.find("addPassport JSON: "), std::string::npos);
    // The masked form replaces the value with three asterisks and keeps the key.
    EXPECT_NE(text.find("\"access_token\":\"***\""), std::string::npos);
    EXPECT_EQ(text.find("sekrit"), std::string::npos) << text;
    // The console must not show the local host's address either.
    EXPECT_EQ(text.find("127.0.0.1"), std::string::npos);
}

TEST_F(UserTest, ProfileFailurePrintsTheMissingReply) {
    // A non-JSON body leaves no reply to print, and the log line shows "nil" in its place.
    backend->on("GET", "profile", FakeBackend::raw("<html></html>"));
    auto o = std::make_shared<Outcome>();
    user()->getUserProfile("tok-1", [o](const auto& r, const auto& e) { o->record(r, e); });
    settle(o);
    EXPECT_NE(console().find("Get User Profile: nil"), std::string::npos);
}

// A success gives an empty message. An error takes the first entry of errors. An error without
// errors gives no message. A null result gives no result, but the message is still read from
// errors.
TEST_F(UserTest, PassportPurchaseMessages) {
    struct Case {
        ordered_json reply;
        std::optional<std::string> result, message;
    };
    const std::vector<Case> cases = {
        {{{"result", "success"}}, "success", ""},
        {{{"result", "error"}, {"errors", {"Card declined"}}}, "error", "Card declined"},
        {{{"result", "error"}}, "error", std::nullopt},
        {{{"result", nullptr}, {"errors", {"Your card was declined."}}}, std::nullopt, "Your card was declined."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        backend->on("POST", "passport", FakeBackend::json(c.reply));
        auto o = std::make_shared<Outcome>();
        user()->addPassport("tok-1", "4", [o](const auto& r, const auto& m, const auto& e) {
            o->record(r, e);
            o->message = m;
        });
        settle(o);
        EXPECT_EQ(o->result, c.result);
        EXPECT_EQ(o->message, c.message);
        // A refusal's words come as they are, and as what the client may be shown.
        EXPECT_EQ(o->error.has_value(), c.result != "success");
        if (c.result != "success") {
            EXPECT_EQ(Reply::toldWhy(o->error), c.message);
        }
    }
}

// What of a refusal's words a client is shown: a plain sentence of reasonable
// length, never a server's fault, markup, JSON, a trace or a code name.
TEST(ReasonToShow, OnlyAPlainSentenceOfReasonableLengthFromARefusal) {
    struct Case {
        std::optional<std::string> words;
        int status;
        bool shown;
        std::optional<std::string> as = std::nullopt;  // shown otherwise than trimmed
    };
    // longest + " b" is exactly maxReasonLength characters and is shown. One character more,
    // longest + " bc", is refused. For a limit of 200, that means 198 + 2 passes and 198 + 3 does
    // not.
    const std::string longest(Reply::maxReasonLength - 2, 'a');
    // Status 500, 503 and 401 hide even plain text, while 400 shows it. Two lines pass and three
    // do not. A single Unicode or CRLF line break is shown as "\n". Known HTML entities are
    // decoded, and an unknown one, or one that decodes to a control or markup, refuses the text. A
    // bare "&" is fine.
    const Case cases[] = {
        {"This workout is cancelled already.", 200, true},
        {"  You already have this plan for this month.\n", 400, true},
        {"The card on file has changed.\nPlease check your payment.", 200, true},
        {"Votre carte a \u00e9t\u00e9 refus\u00e9e.", 200, true},
        {"Your session at 10:30:00 on 2024-03-11 is taken (try #2).", 200, true},
        {longest + " b", 200, true},
        {longest + " bc", 200, false},
        {std::nullopt, 200, false},
        {"", 200, false},
        {"   ", 200, false},
        {"No", 200, false},
        {"card_declined", 200, false},
        {"Server exploded", 500, false},
        {"Service unavailable. Try later.", 503, false},
        {R"({"error":"slot taken"})", 200, false},
        {R"(["Slot taken"])", 200, false},
        {"<html><body>Slot taken</body></html>", 200, false},
        {"Slot taken <b>today</b>", 200, false},
        {"Traceback (most recent call last):\n  File \"app.py\", line 12", 200, false},
        {"java.lang.NullPointerException at Booking.confirm(Booking.java:42)", 200, false},
        {"Error in /srv/app/book.php:12 near line 3", 200, false},
        {"Fatal error: Uncaught Error in book.php on line 12", 200, false},
        {"Segmentation fault at 0x7ffd5e8a", 200, false},
        {"One line.\nTwo lines.\nThree lines.", 200, false},
        {"Slot\ttaken", 200, false},
        {"Invalid token", 200, false},
        {"Invalid token", 401, false},
        {"CARD DECLINED", 200, false},
        {"Failed with ERR42", 200, false},
        {"Error cardDeclined", 200, false},
        {"See card.declined for more", 200, false},
        {"Your card was \u202Edenilced\u202C.", 200, false},
        {"Your card was \u2067declined\u2069 today.", 200, false},
        {"Your card was\u0091 declined.", 200, false},
        {"Your card was\u200B declined.", 200, false},
        {"Your card was declined.\u2028Try another.\u2029Or call.", 200, false},
        {"Your card was declined.\u0085Try another.\r\nOr call.", 200, false},
        {"Your card was declined.\u2028Try another card.", 200, true, "Your card was declined.\nTry another card."},
        {"Your card was declined.\r\nTry another card.", 200, true, "Your card was declined.\nTry another card."},
        {"Tom &amp; Jerry are booked &#8212; try later.", 200, true, "Tom & Jerry are booked \u2014 try later."},
        {"Fees &#x24;5 apply to this card.", 200, true, "Fees $5 apply to this card."},
        {"Your card &#8238;denilced&#8236; today.", 200, false},
        {"Your card &bogus; was declined.", 200, false},
        {"Slot &lt;b&gt;taken&lt;/b&gt; today", 200, false},
        {"Tom & Jerry are booked today.", 200, true},
        {"\xff\xfe is not text", 200, false},
        // Bytes that were not UTF-8, as a reply is read (U+FFFD in their place).
        {"Your card was d\uFFFDclined.", 200, false},
        {"Gracias, su tarjeta fue rechazada \U0001F44D\u200D\U0001F3FD.", 200, true},
        {"\u60A8\u7684\u5361\u88AB\u62D2\u7EDD\u4E86\u3002", 200, true},
    };
    // Each case is traced by its words and status, so a failure names the input that broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.value_or("(none)") + " " + std::to_string(c.status));
        auto shown = Reply::reasonToShow(c.words, c.status);
        EXPECT_EQ(shown.has_value(), c.shown);
        // The text is compared only when both sides agree it is shown. A mismatch in shown is
        // already reported above.
        if (shown && c.shown) {
            EXPECT_EQ(*shown, c.as ? *c.as : std::string(trimmedForTest(*c.words)));
        }
    }
}

// Account actions whose reply says neither yes nor no are told as the
// profile read back shows them (a plan bought, an e-mail or a number
// changed); where no read can tell (a password, a promo code) or the read
// fails too, they are not confirmed. Refusals and acceptances read nothing.
TEST_F(UserTest, AccountActionsWithoutAYesOrNoAreToldAsTheProfileReadBackShows) {
    // Action is what was sent, Read is what the follow-up profile read returns, and Told is how
    // the outcome is classed. Exactly one of the four Reply predicates is expected to hold per
    // case.
    enum class Action { Purchase, Email, Mobile, Password, PromoCode };
    enum class Read { None, Shows, ShowsNot, Fails };
    enum class Told { Done, Refused, Unconfirmed, NotMade };
    struct Case {
        const char* name;
        Action action;
        FakeBackend::Response reply;
        Read read;
        Told told;
    };
    const auto json = [](const ordered_json& body) { return FakeBackend::json(body); };
    // A capitalised "Success", a 204, an empty body or an array is neither yes nor no, so it leads
    // to a read. "success." with a trailing period for a mobile change is confirmed once the read
    // shows the new number.
    const std::vector<Case> cases = {
        {"purchase accepted", Action::Purchase, json({{"result", "success"}}), Read::None, Told::Done},
        {"purchase refused", Action::Purchase, json({{"result", "error"}, {"message", "No card."}}), Read::None,
         Told::Refused},
        {"purchase lost, bought", Action::Purchase, FakeBackend::drop(), Read::Shows, Told::Done},
        // Not bought only once a second read agrees: not confirmed meanwhile.
        {"purchase Success, not bought", Action::Purchase, json({{"result", "Success"}}), Read::ShowsNot,
         Told::Unconfirmed},
        {"purchase 204, read fails", Action::Purchase, FakeBackend::raw("", "application/json", 204), Read::Fails,
         Told::Unconfirmed},
        {"purchase success false", Action::Purchase, json({{"success", false}}), Read::None, Told::Refused},
        {"e-mail lost, changed", Action::Email, FakeBackend::drop(), Read::Shows, Told::Done},
        // Not changed, as read back: never told as a refusal of the address.
        {"e-mail array, not changed", Action::Email, json(ordered_json::array()), Read::ShowsNot, Told::NotMade},
        {"e-mail empty body, read fails", Action::Email, FakeBackend::raw("", "text/plain"), Read::Fails,
         Told::Unconfirmed},
        {"e-mail error", Action::Email, json({{"error", "Taken"}}), Read::None, Told::Refused},
        {"number success., changed", Action::Mobile, json({{"result", "success."}}), Read::Shows, Told::Done},
        {"password 204", Action::Password, FakeBackend::raw("", "application/json", 204), Read::None, Told::Unconfirmed},
        {"password Success", Action::Password, json({{"result", "Success"}}), Read::None, Told::Unconfirmed},
        {"password status error", Action::Password, json({{"status", "error"}}), Read::None, Told::Refused},
        {"promo code Success", Action::PromoCode, json({{"result", "Success"}, {"message", "$10 off"}}), Read::None,
         Told::Unconfirmed},
        {"promo code array", Action::PromoCode, json(ordered_json::array()), Read::None, Told::Unconfirmed},
        {"promo code message only", Action::PromoCode, json({{"message", "No such code"}}), Read::None, Told::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trevalyne::resetAppState();
        user()->accessToken = "tok-1";
        user()->email = "old@example.com";
        user()->mobile = "5550100";
        backend->clearRequests();
        // The read data shows the change only for the case's own action: passport 4, the new
        // e-mail or the new number. Otherwise the old values come back.
        const bool shows = c.read == Read::Shows;
        ordered_json data = {{"orderPlaced", 0},
                             {"passport", shows && c.action == Action::Purchase ? 4 : 0},
                             {"email", shows && c.action == Action::Email ? "new@example.com" : "old@example.com"},
                             {"mobile", shows && c.action == Action::Mobile ? "5550199" : "5550100"}};
        // A dropped profile request makes the read fail, so the outcome cannot be confirmed from
        // it.
        if (c.read == Read::Fails) backend->on("GET", "profile", FakeBackend::drop());
        else backend->on("GET", "profile", json({{"result", "success"}, {"access_token", "tok-1"}, {"data", data}}));
        auto o = std::make_shared<Outcome>();
        // Two callback shapes: e-mail, mobile and password report result and error, while
        // purchases and promo codes also pass a message, which is ignored here.
        auto two = [o](const auto& r, const auto& e) { o->record(r, e); };
        auto three = [o](const auto& r, const auto&, const auto& e) { o->record(r, e); };
        switch (c.action) {
        case Action::Purchase:
            backend->on("POST", "passport", c.reply);
            user()->addPassport("tok-1", "4", three);
            break;
        case Action::Email:
            backend->on("POST", "account", c.reply);
            UpdateProfile::changeEmail("new@example.com", two);
            break;
        case Action::Mobile:
            backend->on("POST", "account", c.reply);
            UpdateProfile::changeMobile("555-0199", two);
            break;
        case Action::Password:
            backend->on("POST", "changepassword", c.reply);
            Password::changePassword("n3w-secret", two);
            break;
        case Action::PromoCode:
            backend->on("POST", "promocode", c.reply);
            user()->enterPromoCode("tok-1", "TEN", three);
            break;
        }
        settle(o);
        // A purchase, whatever its outcome, is followed by the account's read: once.
        EXPECT_EQ(backend->requests("GET", "profile").size(),
                  c.read == Read::None && c.action != Action::Purchase ? 0u : 1u);
        EXPECT_EQ(Reply::isSuccess(o->result), c.told == Told::Done);
        EXPECT_EQ(Reply::isRefused(o->error), c.told == Told::Refused);
        EXPECT_EQ(Reply::isUnconfirmed(o->error), c.told == Told::Unconfirmed);
        EXPECT_EQ(Reply::wasNotMade(o->error), c.told == Told::NotMade);
    }
}

// Every field set below is cleared by a successful logout except type, which stays "User".
TEST_F(UserTest, LogoutSuccessResetsEveryFieldButType) {
    User& u = account();
    u.user_id = "1";
    u.accessToken = "tok-1";
    u.firstname = "Ann";
    u.passport = 8;
    u.remainingWorkouts = 2;
    u.ccLast4 = "4242";
    u.type = "User";
    u.trainerDashboardURL = "x";
    backend->on("GET", "logout", FakeBackend::json({{"result", "success"}}));
    auto o = std::make_shared<Outcome>();
    u.logout("tok-1", [o](const auto& r, const auto& e) { o->record(r, e); });
    settle(o);
    EXPECT_EQ(o->result, std::optional<std::string>("success"));
    EXPECT_EQ(u.type, "User");
    EXPECT_EQ(u.user_id, "");
    EXPECT_EQ(u.accessToken, "");
    EXPECT_EQ(u.firstname, "");
    EXPECT_EQ(u.passport, 0);
    EXPECT_EQ(u.remainingWorkouts, 0);
    EXPECT_EQ(u.ccLast4, "");
    EXPECT_EQ(u.trainerDashboardURL, "");
}

TEST_F(UserTest, LateLogoutReplyDoesNotWipeTheNextAccount) {
    account().accessToken = "tok-old";
    // The logout reply is held back so the account can change before it arrives.
    backend->on("GET", "logout", FakeBackend::json({{"result", "success"}}).heldBack());
    auto o = std::make_shared<Outcome>();
    user()->logout("tok-old", [o](const auto& r, const auto& e) { o->record(r, e); });
    // Someone else signs in before the reply comes.
    account().accessToken = "tok-new";
    account().firstname = "Bob";
    // Release reports whether a held reply was waiting. Failing here means the logout was never
    // sent.
    ASSERT_TRUE(backend->releaseHeld("GET", "logout"));
    settle(o);
    EXPECT_EQ(o->result, std::optional<std::string>("success"));
    // The late success must leave the new session's token and name alone.
    EXPECT_EQ(account().accessToken, "tok-new");
    EXPECT_EQ(account().firstname, "Bob");
}

TEST_F(UserTest, LogoutWithoutAResultResetsNothing) {
    account().accessToken = "tok-1";
    // A reply with status but no result gives no result, and the account keeps its token.
    backend->on("GET", "logout", FakeBackend::json({{"status", "ok"}}));
    auto o = std::make_shared<Outcome>();
    user()->logout("tok-1", [o](const auto& r, const auto& e) { o->record(r, e); });
    settle(o);
    EXPECT_FALSE(o->result);
    EXPECT_EQ(account().accessToken, "tok-1");
}

// Brand and last4 land only from a successful reply whose data is a non-empty object with both as
// strings. An array, an empty object, a string or missing data still succeed but keep the old
// values. A list of objects, a missing last4 or a numeric last4 fail with an error.
TEST_F(UserTest, CardLoadStoresBrandAndLastFourOnlyFromASuccessfulNonEmptyObject) {
    struct Case {
        ordered_json reply;
        std::optional<std::string> result;
        std::string brand, last4;
    };
    const std::vector<Case> cases = {
        {{{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}}, "success", "Visa", "4242"},
        {{{"result", "success"}, {"data", ordered_json::array()}}, "success", "Old", "0000"},
        {{{"result", "success"}, {"data", ordered_json::object()}}, "success", "Old", "0000"},
        {{{"result", "success"}, {"data", "none"}}, "success", "Old", "0000"},
        {{{"result", "success"}}, "success", "Old", "0000"},
        {{{"result", "error"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}}, "error", "Old", "0000"},
        {{{"result", "success"}, {"data", {{{"brand", "Visa"}, {"last4", "4242"}}}}}, std::nullopt, "Old", "0000"},
        {{{"result", "success"}, {"data", {{"brand", "Visa"}}}}, std::nullopt, "Old", "0000"},
        {{{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", 4242}}}}, std::nullopt, "Old", "0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        // Old values are set before each case, so a case that stores nothing is visible.
        account().ccBrand = "Old";
        account().ccLast4 = "0000";
        auto o = cards(c.reply);
        EXPECT_EQ(o->result, c.result);
        EXPECT_EQ(o->error.has_value(), !c.result.has_value());
        EXPECT_EQ(account().ccBrand, c.brand);
        EXPECT_EQ(account().ccLast4, c.last4);
    }
}

TEST_F(UserTest, CardPostReportsFirstThenRefreshesProfileAndCardWithTheCurrentToken) {
    account().accessToken = "tok-1";
    backend->on("POST", "cards", FakeBackend::drop());
    auto o = std::make_shared<Outcome>();
    // 99 stands in until the callback runs. If the callback never ran, the check of 0 below fails.
    std::size_t refreshesAtCompletion = 99;
    // The callback counts refresh requests already sent, then changes the token. This shows the
    // refreshes start only after the caller is told, and read the token current at that moment.
    user()->addCreditCard("tok_card", [&, o](const auto& r, const auto& e) {
        o->record(r, e);
        refreshesAtCompletion = backend->requests("GET", "profile").size() + backend->requests("GET", "cards").size();
        account().accessToken = "tok-2";
    });
    settle(o);
    EXPECT_FALSE(o->result);
    EXPECT_TRUE(o->error);
    EXPECT_EQ(refreshesAtCompletion, 0u);
    // Three requests are the dropped POST plus one profile and one card refresh.
    ASSERT_TRUE(backend->waitForRequests(3));
    auto profiles = backend->requests("GET", "profile");
    auto cardLoads = backend->requests("GET", "cards");
    ASSERT_EQ(profiles.size(), 1u);
    ASSERT_EQ(cardLoads.size(), 1u);
    EXPECT_EQ(profiles[0].value("access_token"), std::optional<std::string>("tok-2"));
    EXPECT_EQ(cardLoads[0].value("access_token"), std::optional<std::string>("tok-2"));
}

TEST_F(UserTest, CardPostAndRatingPostHandOnARefusalAsAnError) {
    // A refused card's message becomes the error description. The rating reply has no message at
    // all.
    backend->on("POST", "cards", FakeBackend::json({{"result", "error"}, {"message", "Your card was declined."}}));
    backend->on("POST", "review", FakeBackend::json({{"result", "error"}}));
    auto card = std::make_shared<Outcome>();
    user()->addCreditCard("tok_card", [card](const auto& r, const auto& e) { card->record(r, e); });
    auto rating = std::make_shared<Outcome>();
    // saveReview is static and is sent alongside the card request; each outcome is settled in
    // turn.
    User::saveReview("t", "e", "c", "5", [rating](const auto& r, const auto& e) { rating->record(r, e); });
    settle(card);
    settle(rating);
    ASSERT_TRUE(card->error);
    EXPECT_EQ(card->error->domain, "reply");
    EXPECT_EQ(card->error->description, "Your card was declined.");
    EXPECT_FALSE(card->result);
    ASSERT_TRUE(rating->error);
    EXPECT_EQ(rating->error->domain, "reply");
    EXPECT_EQ(rating->error->code, Reply::Refused);
    // A bare refusal has no words of its own for the client.
    EXPECT_EQ(rating->error->description, "");

    // A plain success for the card then carries no error.
    backend->on("POST", "cards", FakeBackend::json({{"result", "success"}}));
    auto ok = std::make_shared<Outcome>();
    user()->addCreditCard("tok_card", [ok](const auto& r, const auto& e) { ok->record(r, e); });
    settle(ok);
    EXPECT_FALSE(ok->error);
}

// Both a result and a string message are needed. An error without a message, or a numeric message,
// gives neither.
TEST_F(UserTest, PromoCodeNeedsResultAndMessage) {
    struct Case {
        ordered_json reply;
        std::optional<std::string> result, message;
    };
    const std::vector<Case> cases = {
        {{{"result", "success"}, {"message", "10% off"}}, "success", "10% off"},
        {{{"result", "error"}, {"message", "Invalid code"}}, "error", "Invalid code"},
        {{{"result", "error"}}, std::nullopt, std::nullopt},
        {{{"result", "success"}, {"message", 10}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        backend->on("POST", "promocode", FakeBackend::json(c.reply));
        auto o = std::make_shared<Outcome>();
        user()->enterPromoCode("t", "CODE", [o](const auto& r, const auto& m, const auto& e) {
            o->record(r, e);
            o->message = m;
        });
        settle(o);
        EXPECT_EQ(o->result, c.result);
        EXPECT_EQ(o->message, c.message);
    }
}

// A promo code whose reply says neither yes nor no is sent once more, the
// same code with the same token, and that answer decides; lost too, it is
// unconfirmed. The session's code is the last accepted (or, marked unsure,
// the one lost twice); a refusal replaces nothing, and a booking or plan
// that used it leaves none.
TEST_F(UserTest, APromoCodeWhoseReplyIsLostIsAskedAgainAndTheSessionKeepsTheAcceptedOne) {
    // The same two canned replies are reused across cases: one accepted with its message, one
    // refused with its message.
    const auto accepted = FakeBackend::json({{"result", "success"}, {"message", "$10 off"}});
    const auto refused = FakeBackend::json({{"result", "error"}, {"message", "No such code"}});
    enum class Told { Accepted, Refused, Unconfirmed };
    struct Case {
        const char* name;
        std::vector<FakeBackend::Response> replies;
        Told told;
        User::HeldCode held;
    };
    const Case cases[] = {
        {"accepted", {accepted}, Told::Accepted, {"TEN", true}},
        {"refused", {refused}, Told::Refused, {"OLD", true}},
        {"dropped, then accepted", {FakeBackend::drop(), accepted}, Told::Accepted, {"TEN", true}},
        {"204, then refused", {FakeBackend::raw("", "application/json", 204), refused}, Told::Refused, {"OLD", true}},
        {"Success, then dropped", {FakeBackend::json({{"result", "Success"}}), FakeBackend::drop()}, Told::Unconfirmed,
         {"TEN", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first has "OLD" accepted, so a refusal or loss of "TEN" can be seen leaving
        // "OLD" held.
        trevalyne::resetAppState();
        user()->accessToken = "tok-1";
        backend->queue("POST", "promocode", accepted);
        auto first = std::make_shared<Outcome>();
        user()->enterPromoCode("tok-1", "OLD", [first](const auto& r, const auto&, const auto& e) { first->record(r, e); });
        settle(first);
        backend->clearRequests();
        // Each queued reply answers one send, so the list's length is how many sends the case
        // expects.
        for (const auto& reply : c.replies) backend->queue("POST", "promocode", reply);
        auto o = std::make_shared<Outcome>();
        user()->enterPromoCode("tok-1", "TEN", [o](const auto& r, const auto& m, const auto& e) {
            o->record(r, e);
            o->message = m;
        });
        settle(o);
        // However many sends are made, the caller hears exactly once.
        EXPECT_EQ(o->calls, 1);
        const auto sent = backend->requests("POST", "promocode");
        ASSERT_EQ(sent.size(), c.replies.size());
        // A resend repeats the same code and token as the first send.
        for (const auto& request : sent) {
            EXPECT_EQ(request.value("promocode"), std::optional<std::string>("TEN"));
            EXPECT_EQ(request.value("access_token"), std::optional<std::string>("tok-1"));
        }
        EXPECT_EQ(Reply::isSuccess(o->result), c.told == Told::Accepted);
        EXPECT_EQ(Reply::isUnconfirmed(o->error), c.told == Told::Unconfirmed);
        if (c.told == Told::Accepted) {
            EXPECT_EQ(o->message, std::optional<std::string>("$10 off"));
        }
        // After "Success" then a drop, "TEN" is held but marked not sure. An accepted "TEN" is
        // sure, and a refusal keeps "OLD" as sure.
        const auto held = user()->promoCodeHeld("tok-1");
        EXPECT_EQ(held.code, c.held.code);
        EXPECT_EQ(held.sure, c.held.sure);
        // Another session's code is none of this one's, and one used is gone.
        EXPECT_EQ(user()->promoCodeHeld("tok-2").code, "");
        user()->promoCodeUsed("tok-2");
        EXPECT_EQ(user()->promoCodeHeld("tok-1").code, c.held.code);
        user()->promoCodeUsed("tok-1");
        EXPECT_EQ(user()->promoCodeHeld("tok-1").code, "");
    }
}

// Only an object under data counts as a session awaiting a rating. Null, an array, a string or no
// data give none.
TEST_F(UserTest, SessionAwaitingARatingIsTheDataObjectOnly) {
    const std::vector<std::pair<ordered_json, bool>> cases = {
        {{{"data", {{"id", "ev1"}, {"trainer", "Sam"}}}}, true},
        {{{"data", nullptr}}, false},
        {{{"data", ordered_json::array()}}, false},
        {{{"data", "none"}}, false},
        {ordered_json::object(), false},
    };
    for (const auto& [reply, has] : cases) {
        SCOPED_TRACE(reply.dump());
        backend->on("GET", "review", FakeBackend::json(reply));
        auto o = std::make_shared<Outcome>();
        std::optional<net::JSON> session;
        // getReview passes neither a result nor an error in any of these cases, only the optional
        // session.
        User::getReview("t", [&, o](const auto& r, const auto& s, const auto& e) {
            o->record(r, e);
            session = s;
        });
        settle(o);
        EXPECT_FALSE(o->result);
        EXPECT_FALSE(o->error);
        EXPECT_EQ(session.has_value(), has);
        if (has) {
            EXPECT_EQ((*session)["id"], "ev1");
        }
    }
}

TEST_F(UserTest, PlanPricesAreStoredAllTogetherOrNotAtAll) {
    // Two price tables keyed by plan size. The subscription table includes a decimal price, which
    // is kept as 440.5.
    ordered_json prices = {{"data",
                            {{"plans",
                              {{"subscriptionPrice", {{"1", 70}, {"2", 130}, {"4", 240}, {"8", 440.5}}},
                               {"persession", {{"1", 75}, {"4", 60}, {"8", 55}}}}}}}};
    backend->on("GET", "passport", FakeBackend::json(prices));
    auto o = std::make_shared<Outcome>();
    User::getPassport([o](const auto& r, const auto& e) { o->record(r, e); });
    settle(o);
    EXPECT_FALSE(o->error);
    EXPECT_EQ(singleSession(), 75);
    EXPECT_EQ(passport4Session(), 60);
    EXPECT_EQ(passport8Session(), 55);
    EXPECT_EQ(passport1(), 70);
    EXPECT_EQ(passport2(), 130);
    EXPECT_EQ(passport4(), 240);
    EXPECT_EQ(passport8(), 440.5);

    // A missing "2" makes the set incomplete, and the per-session "1" changed to 1 would show if
    // anything were stored. The checks below expect an error and the old 75 and 440.5 kept.
    prices["data"]["plans"]["subscriptionPrice"].erase("2");
    prices["data"]["plans"]["persession"]["1"] = 1;
    backend->on("GET", "passport", FakeBackend::json(prices));
    auto failed = std::make_shared<Outcome>();
    User::getPassport([failed](const auto& r, const auto& e) { failed->record(r, e); });
    settle(failed);
    EXPECT_TRUE(failed->error);
    EXPECT_EQ(singleSession(), 75);
    EXPECT_EQ(passport8(), 440.5);
}

// The old account's profile, card and workouts answer after it signed out,
// and again after a second account signed in: none of it lands.
TEST_F(UserTest, RepliesOfASignedOutSessionWriteNothing) {
    const ordered_json oldProfile = {{"result", "success"},
                                     {"access_token", "tok-a"},
                                     {"data", {{"firstname", "Ann"}, {"user_id", "1"}, {"passport", 4}}}};
    ordered_json sessions = ordered_json::array();
    // Three hundred upcoming sessions make a large workouts reply, so none of it landing is a
    // clear signal.
    for (int i = 0; i < 300; ++i)
        sessions.push_back({{"id", std::to_string(i)},
                            {"date", "2024-03-20"},
                            {"start", "09:00:00"},
                            {"status", 1},
                            {"trainer", {{"avatarUrl", "a"}, {"thumbnailUrl", "t"}, {"firstname", "Sam"}}}});
    // Run once ending signed out and once after a second account signs in, both before the old
    // replies are released.
    for (bool secondSignIn : {false, true}) {
        SCOPED_TRACE(secondSignIn ? "after the next log-in" : "after log-out");
        trevalyne::resetAppState();
        backend->clearRequests();
        // All three old replies are held, so they answer only after the sign-out.
        backend->queue("GET", "profile", FakeBackend::json(oldProfile).heldBack());
        backend->queue("GET", "cards",
                       FakeBackend::json({{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}})
                           .heldBack());
        backend->queue("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", sessions}}).heldBack());
        backend->on("GET", "logout", FakeBackend::json({{"result", "success"}}));
        backend->on("GET", "login", FakeBackend::json({{"result", "success"}, {"access_token", "tok-b"}}));

        account().accessToken = "tok-a";
        auto profile = std::make_shared<Outcome>(), card = std::make_shared<Outcome>(),
             workouts = std::make_shared<Outcome>();
        user()->getUserProfile("tok-a", [profile](const auto& r, const auto& e) { profile->record(r, e); });
        user()->getCreditCard("tok-a", [card](const auto& r, const auto& e) { card->record(r, e); });
        Workouts::getWorkouts("tok-a", [workouts](const auto& r, const auto& e) { workouts->record(r, e); });
        // Waits until all three old requests were sent, so they are in flight when the session
        // ends.
        ASSERT_TRUE(backend->waitForRequests(3));

        auto out = std::make_shared<Outcome>();
        user()->logout("tok-a", [out](const auto& r, const auto& e) { out->record(r, e); });
        settle(out);
        EXPECT_EQ(account().accessToken, "");
        if (secondSignIn) {
            auto in = std::make_shared<Outcome>();
            user()->login("b@example.com", "pw", [in](const auto& r, const auto& e) { in->record(r, e); });
            settle(in);
            EXPECT_EQ(account().accessToken, "tok-b");
        }

        // Releases every held reply. Each must fail with a reply-domain error and write nothing.
        backend->releaseHeld();
        ASSERT_TRUE(pump([&] { return profile->calls && card->calls && workouts->calls; }));
        for (const auto& o : {profile, card, workouts}) {
            EXPECT_FALSE(o->result);
            ASSERT_TRUE(o->error);
            EXPECT_EQ(o->error->domain, "reply");
        }
        // The token is empty after sign-out alone, or the second account's token after its login.
        EXPECT_EQ(account().accessToken, secondSignIn ? "tok-b" : "");
        EXPECT_EQ(account().firstname, "");
        EXPECT_EQ(account().passport, 0);
        EXPECT_EQ(account().ccLast4, "");
        EXPECT_TRUE(upcomingWorkouts().empty());
        EXPECT_TRUE(pastWorkouts().empty());
    }
}

// Every change of the account, whatever its outcome (a booking, a refused
// cart, a plan, a cancel, a card), is followed by a read of the profile and
// the card: the account is Reading until both answered, then Current, or
// Failed when one of them failed. A change sent for an account no longer
// signed in reads nothing.
TEST_F(UserTest, EveryChangeIsFollowedByAReadOfTheAccount) {
    // method and endpoint name the request the change sends, reply is its canned answer, and send
    // starts the change with a callback that ignores the outcome.
    struct Change {
        const char* name;
        const char* method;
        const char* endpoint;
        ordered_json reply;
        std::function<void()> send;
    };
    const auto ok = ordered_json{{"result", "success"}};
    const auto refused = ordered_json{{"result", "error"}, {"message", "No."}};
    const std::vector<Change> changes = {
        {"booking", "POST", "book", ok, [] { Trainer::bookTrainer("tok-1", "1-On-1", [](const auto&, const auto&, const auto&) {}); }},
        {"booking refused", "POST", "book", refused,
         [] { Trainer::bookTrainer("tok-1", "1-On-1", [](const auto&, const auto&, const auto&) {}); }},
        {"cart refused", "POST", "cart", refused,
         [] { Trainer::addToCart("tok-1", "t1", "2030-01-01", "10:00", "Yoga", "Here", "", [](const auto&) {}); }},
        {"plan", "POST", "passport", ok,
         [] { user()->addPassport("tok-1", "4", [](const auto&, const auto&, const auto&) {}); }},
        {"cancel", "POST", "workouts", ok,
         [] { Workouts::cancelWorkout("tok-1", "s1", [](const auto&, const auto&, const auto&) {}); }},
        {"card", "POST", "cards", ok, [] { user()->addCreditCard("card-token", [](const auto&, const auto&) {}); }},
    };
    // Runs every change once with the profile read answering and once with it dropped, so both
    // Current and Failed are reached.
    for (const bool profileLost : {false, true})
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.name) + (profileLost ? ", profile lost" : ""));
            resetAppState();
            account().accessToken = "tok-1";
            backend->clearRequests();
            backend->on(c.method, c.endpoint, FakeBackend::json(c.reply));
            // The card read always succeeds, so the read's state rests on the profile read alone.
            backend->on("GET", "cards", FakeBackend::json({{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}}));
            if (profileLost) backend->on("GET", "profile", FakeBackend::drop());
            else backend->on("GET", "profile", FakeBackend::json({{"result", "success"}, {"access_token", "tok-1"},
                                                                  {"data", {{"passport", 4}, {"orderPlaced", 1}}}}));
            c.send();
            // Waits for the profile read to start, then for quiet, so a second read would already
            // be counted.
            ASSERT_TRUE(pump([&] { return !backend->requests("GET", "profile").empty(); }));
            ASSERT_TRUE(quiet::untilQuiet());
            EXPECT_EQ(account().accountRead(), profileLost ? User::AccountRead::Failed : User::AccountRead::Current);
            // One profile read and one card read per change, whatever the change's own outcome.
            EXPECT_EQ(backend->requests("GET", "profile").size(), 1u);
            EXPECT_EQ(backend->requests("GET", "cards").size(), 1u);
        }
    // Signed out before the answer: nothing is read.
    resetAppState();
    backend->clearRequests();
    backend->on("POST", "book", FakeBackend::json(ok));
    Trainer::bookTrainer("tok-old", "1-On-1", [](const auto&, const auto&, const auto&) {});
    ASSERT_TRUE(quiet::untilQuiet());
    EXPECT_TRUE(backend->requests("GET", "profile").empty());
    EXPECT_EQ(account().accountRead(), User::AccountRead::Current);
}
