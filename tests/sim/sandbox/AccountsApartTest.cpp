// The sandbox keeps accounts apart as a real backend does: a phone number,
// however written, belongs to one account; a cart, a promo code and the card
// and plan last seen to the session; one plan is held at a time; the bounds
// on guessing, sign-ups and card tokens keep bounded state and leave the
// rightful owner a way in; idle sessions end; and a state it cannot write is
// said at start.
#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>
#include <tuple>

#include "SandboxFixture.h"
#include "sandbox/Db.h"
#include "support/Unwritable.h"
#include "support/Quiet.h"

using namespace sandboxtest;

namespace {

const char* const kNumberTaken = "That phone number belongs to another account.";
const char* const kTooManyPasswords = "Too many wrong passwords. Please try again later.";

class AccountsApartTest : public SandboxTest {
protected:
    std::string lastCode() {
        std::lock_guard<std::mutex> lock(consoleMutex);
        return smsCodes.empty() ? "" : smsCodes.back().second;
    }
    JSON askCode(const std::string& mobile, const std::string& from = "127.0.0.1") {
        return getFrom(from, "/api/smscode", {{"action", "generate"}, {"mobile", mobile}}).json();
    }
    JSON verifyCode(const std::string& mobile, const std::string& code, const std::string& from = "127.0.0.1") {
        return getFrom(from, "/api/smscode", {{"action", "verify"}, {"mobile", mobile}, {"code", code}}).json();
    }
    // The first of a refusal's "errors", as the sign-up form shows it.
    static std::string firstError(const JSON& reply) {
        const JSON errors = reply.is_object() ? reply.value("errors", JSON::array()) : JSON::array();
        return !errors.empty() && errors[0].is_string() ? errors[0].get<std::string>() : "";
    }
    static std::string wrong(const std::string& code) {
        return std::to_string((std::stoi(code) + 1) % 1000000 + 1000000).substr(1);
    }
    JSON profileOf(const std::string& token) { return get("/api/profile", {{"access_token", token}}).json(); }
    JSON changeMobile(const std::string& token, const std::string& mobile) {
        return post("/api/account", {{"access_token", token}, {"mobile", mobile}}).json();
    }
    JSON signUp(const std::string& email, const std::string& mobile) {
        return post("/api/signup", {{"firstname", "Ada"}, {"lastname", "Lovelace"}, {"mobile", mobile},
                                    {"type", "User"}, {"email", email}, {"password", "secret-1"}})
            .json();
    }
    // Rows of the state file, read beside the running sandbox.
    std::int64_t count(const std::string& sql) {
        sandbox::Db db(box->databasePath());
        return db.query(sql)[0].integer(0);
    }
    JSON cart(const std::string& token, const std::string& trainer, const std::pair<std::string, std::string>& at,
              const std::string& type, const std::string& comments) {
        return post("/api/cart", {{"access_token", token}, {"trainer_id", trainer}, {"date", at.first},
                                  {"time", at.second}, {"session_class_type", type}, {"location", placeFor(trainer)},
                                  {"comments", comments}})
            .json();
    }
    JSON book(const std::string& token) {
        return post("/api/book", {{"access_token", token}, {"workout_size", "1-On-1"}}).json();
    }
    // The result of storing a card of that number.
    std::string storeCard(const std::string& token, const std::string& number) {
        return post("/api/cards", {{"access_token", token}, {"stripeToken", cardToken(number)}})
            .json()
            .value("result", "");
    }
    // The last four digits of the card on file, as the session reads them.
    std::string cardRead(const std::string& token) {
        const JSON data = get("/api/cards", {{"access_token", token}}).json().value("data", JSON());
        return data.is_object() ? data.value("last4", "") : "";
    }
    // Two sessions of the client: the first stores a Visa, the second reads it.
    std::pair<std::string, std::string> twoPhonesWithAVisa() {
        const std::string phoneA = tokenFor(kClient, kClientPassword);
        const std::string phoneB = tokenFor(kClient, kClientPassword);
        EXPECT_EQ(storeCard(phoneA, "4242424242424242"), "success");
        EXPECT_EQ(cardRead(phoneB), "4242");
        return {phoneA, phoneB};
    }
};

TEST_F(AccountsApartTest, APhoneNumberBelongsToOneAccount) {
    const std::string client = tokenFor(kClient, kClientPassword);
    // No account takes a number another holds, however it is written...
    for (const char* taken : {"5550120", "555-0120", "(555) 01-20"}) {
        const JSON refused = changeMobile(client, taken);
        EXPECT_EQ(refused.value("result", ""), "error") << taken;
        EXPECT_EQ(refused.value("message", ""), kNumberTaken) << taken;
        const JSON signup = signUp("ada@sandbox.test", taken);
        EXPECT_EQ(signup.value("result", ""), "error") << taken;
        EXPECT_EQ(firstError(signup), kNumberTaken) << taken;
        EXPECT_FALSE(signup.contains("access_token")) << taken;
    }
    EXPECT_EQ(profileOf(client)["data"]["mobile"], "5550100");
    // ...while its own, written another way, and a free one are taken.
    EXPECT_EQ(changeMobile(client, "555-0100").value("result", ""), "success");
    EXPECT_EQ(signUp("ada@sandbox.test", "555-0177").value("result", ""), "success");
    EXPECT_EQ(firstError(signUp("ada2@sandbox.test", "5550177")), kNumberTaken);

    // The forgotten-password road of the number's holder opens its account.
    for (const auto& [mobile, email] : std::vector<std::pair<std::string, std::string>>{
             {"5550120", kNew}, {"555-0100", kClient}, {"5550177", "ada@sandbox.test"}}) {
        ASSERT_EQ(askCode(mobile).value("result", ""), "success") << mobile;
        const JSON in = verifyCode(mobile, lastCode());
        ASSERT_TRUE(in.contains("access_token")) << mobile << ": " << in.dump();
        EXPECT_EQ(profileOf(in.value("access_token", "")).value("data", JSON::object()).value("email", ""), email)
            << mobile;
    }
    // A number given up goes to the next who asks; a code sent to it before
    // opens no account.
    EXPECT_EQ(askCode("5550100").value("result", ""), "success");
    const std::string early = lastCode();
    EXPECT_EQ(changeMobile(client, "555-0101").value("result", ""), "success");
    const std::string gold = tokenFor(kGold, kGoldPassword);
    EXPECT_EQ(changeMobile(gold, "5550100").value("result", ""), "success");
    EXPECT_FALSE(verifyCode("5550100", early).contains("access_token"));
}

// Numbers are compared in one canonical form: every way of writing one line
// is one number, digits of other scripts included; what is not a number
// is refused.
TEST_F(AccountsApartTest, EveryWayOfWritingALineIsOneNumber) {
    ASSERT_EQ(signUp("ada@sandbox.test", "212 400 0601").value("result", ""), "success");
    const std::string client = tokenFor(kClient, kClientPassword);
    const std::vector<std::string> spellings = {
        "+1 212 400 0601",        "1-212-400-0601",
        "001 212 400 0601",       "011 1 212 400 0601",
        "tel:+1-212-400-0601",    "(212) 400.0601",
        "212\u200E400\u200E0601", "\u0662\u0661\u0662\u0664\u0660\u0660\u0660\u0666\u0660\u0661",
        "+1 (212) 400-0601",      "\uFF0B\uFF11 (\uFF12\uFF11\uFF12) \uFF14\uFF10\uFF10-\uFF10\uFF16\uFF10\uFF11"};
    int caller = 10;
    for (const auto& spelling : spellings) {
        EXPECT_EQ(changeMobile(client, spelling).value("message", ""), kNumberTaken) << spelling;
        EXPECT_EQ(firstError(signUp("eve@sandbox.test", spelling)), kNumberTaken) << spelling;
        // "Forgot password" typed that way opens the holder's account.
        const std::string from = "127.0.0." + std::to_string(caller++);
        ASSERT_EQ(askCode(spelling, from).value("result", ""), "success") << spelling;
        const JSON in = verifyCode(spelling, lastCode(), from);
        EXPECT_EQ(profileOf(in.value("access_token", "")).value("data", JSON::object()).value("email", ""),
                  "ada@sandbox.test")
            << spelling;
    }
    EXPECT_EQ(profileOf(client)["data"]["mobile"], "5550100");
    // The seed's short numbers, with the country code.
    ASSERT_EQ(askCode("+1 555-0100", "127.0.0.30").value("result", ""), "success");
    EXPECT_EQ(profileOf(verifyCode("5550100", lastCode(), "127.0.0.30")["access_token"])["data"]["email"], kClient);
    // Digits of another script are digits: the number is kept as written
    // and is the line its digits say.
    ASSERT_EQ(signUp("eve@sandbox.test", "212\u0664010017").value("result", ""), "success");
    EXPECT_EQ(firstError(signUp("eve2@sandbox.test", "(212) 401-0017")), kNumberTaken);
    EXPECT_EQ(signUp("eve2@sandbox.test", "212 401 0170").value("result", ""), "success");
    const std::string eve = tokenFor("eve@sandbox.test", "secret-1");
    EXPECT_EQ(profileOf(eve)["data"]["mobile"], "212\u0664010017");
    // Not a line: refused, never changed.
    for (const char* refused : {"0212 400 0601", "212 400 0601 ext 5", "12345", "+999 555 0100", "not a number"}) {
        EXPECT_EQ(firstError(signUp("zoe@sandbox.test", refused)), "Please enter a valid phone number.") << refused;
        EXPECT_EQ(changeMobile(eve, refused).value("message", ""), "Please enter a valid phone number.") << refused;
    }
    EXPECT_EQ(profileOf(eve)["data"]["mobile"], "212\u0664010017");
}

// The console line of a texted code names the number as the sandbox keeps
// it, one form however it was typed: never the caller's own text.
TEST_F(AccountsApartTest, ACodesConsoleLineNamesTheNumberAsStored) {
    ASSERT_EQ(signUp("ada@sandbox.test", "212 400 0601").value("result", ""), "success");
    const std::vector<std::pair<std::string, std::string>> typed = {
        {"(212) 400-0601", "+12124000601"},
        {"tel:+1-212-400-0601", "+12124000601"},
        {"212\u202E400\u202C0601", "+12124000601"},
        {"\u0662\u0661\u0662\u0664\u0660\u0660\u0660\u0666\u0660\u0661", "+12124000601"},
        {"555-0100", "+15550100"},
    };
    int caller = 40;
    for (const auto& [spelling, stored] : typed) {
        ASSERT_EQ(askCode(spelling, "127.0.0." + std::to_string(caller++)).value("result", ""), "success")
            << spelling;
        const auto lines = console();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "[sms to " + stored + "] Your code is " + lastCode()) << spelling;
    }
}

// Names are bounded in characters as people count them, the same for
// every script, and a refusal names the field as the form does.
TEST_F(AccountsApartTest, NamesAreBoundedInCharactersInEveryScript) {
    auto times = [](const std::string& text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    const std::string arabic = "\u0639";            // two bytes
    const std::string devanagari = "\u0915\u093F";  // one character of two code points, six bytes
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character, eighteen bytes
    // One character each: 25 bytes, 8, 3 and 9.
    const std::string familyOfFour = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    const std::string flag = "\U0001F1EB\U0001F1F7";
    const std::string eAcute = "e\u0301";
    const std::string jamo = "\u1100\u1161\u11A8";
    // One character of 41 bytes: a family of four, each with a skin tone.
    const std::string toned = "\U0001F468\U0001F3FB\u200D\U0001F469\U0001F3FC\u200D\U0001F467\U0001F3FD\u200D"
                              "\U0001F466\U0001F3FE";
    struct Case {
        std::string first, last, error;  // error "": signed up
    };
    const std::vector<Case> cases = {
        {times(arabic, 30) + " " + times(arabic, 29), "Haddad", ""},
        {times(arabic, 100), times("a", 100), ""},
        {times(devanagari, 100), "Rao", ""},
        {times(family, 100), "Emoji", ""},
        {times(familyOfFour, 100), times(flag, 100), ""},
        {times(eAcute, 100), times(jamo, 100), ""},
        {times(toned, 100), times(toned, 100), ""},
        {"Ada", times(toned, 101), "The Last Name can be at most 100 characters."},
        {times(familyOfFour, 101), "Emoji", "The First Name can be at most 100 characters."},
        {"Ada", times(flag, 101), "The Last Name can be at most 100 characters."},
        {times(eAcute, 101), "Kim", "The First Name can be at most 100 characters."},
        {times(arabic, 101), "Haddad", "The First Name can be at most 100 characters."},
        {"Ada", times("b", 101), "The Last Name can be at most 100 characters."},
        {"Ada", times(devanagari, 101), "The Last Name can be at most 100 characters."},
        {"", "Lovelace", "Please enter your First Name."},
    };
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        const JSON reply = post("/api/signup", {{"firstname", c.first},
                                                {"lastname", c.last},
                                                {"mobile", "212402" + std::to_string(10000 + n).substr(1)},
                                                {"type", "User"},
                                                {"email", "name" + std::to_string(n) + "@sandbox.test"},
                                                {"password", "secret-1"}})
                               .json();
        if (c.error.empty()) {
            ASSERT_EQ(reply.value("result", ""), "success") << n << ": " << reply.dump();
            EXPECT_EQ(profileOf(reply["access_token"])["data"]["firstname"], c.first) << n;
        } else {
            EXPECT_EQ(firstError(reply), c.error) << n;
        }
    }
}

// Files of earlier builds may hold a number on several accounts, and keep
// numbers as their ASCII digits: the sandbox still starts, the numbers move
// to the canonical form, and each is left with one account: the seed's,
// else the oldest.
TEST_F(AccountsApartTest, AStateWhereAccountsShareANumberStartsWithOneHolderEach) {
    ASSERT_EQ(signUp("ada@sandbox.test", "5550300").value("result", ""), "success");
    ASSERT_EQ(signUp("bob@sandbox.test", "5550301").value("result", ""), "success");
    ASSERT_EQ(signUp("cy@sandbox.test", "212 400 0601").value("result", ""), "success");
    box.reset();
    {
        sandbox::Db db(sandbox::databasePath(dir));
        db.script("DROP INDEX IF EXISTS accounts_by_mobile");
        db.run("UPDATE accounts SET mobile_digits = '5550120' WHERE email = ?", {kNew});
        db.run("UPDATE accounts SET mobile_digits = '5550199' WHERE email = ?", {kTrainer});
        db.run("UPDATE accounts SET mobile_digits = '5550300' WHERE email = 'ada@sandbox.test'");
        // The client took new@'s seeded number; bob took ada's.
        db.run("UPDATE accounts SET mobile = '555-0120', mobile_digits = '5550120' WHERE email = ?", {kClient});
        db.run("UPDATE accounts SET mobile = '5550300', mobile_digits = '5550300' WHERE email = 'bob@sandbox.test'");
        // Two numbers by their ASCII digits, one line: cy's and gold's.
        db.run("UPDATE accounts SET mobile_digits = '2124000601' WHERE email = 'cy@sandbox.test'");
        db.run("UPDATE accounts SET mobile = '+1 212 400 0601', mobile_digits = '12124000601' WHERE email = ?",
               {kGold});
    }
    startSandbox();
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {kNew, kNewPassword, "5550120"},
        {kClient, kClientPassword, ""},
        {"ada@sandbox.test", "secret-1", "5550300"},
        {"bob@sandbox.test", "secret-1", ""},
        {kGold, kGoldPassword, "+1 212 400 0601"},
        {"cy@sandbox.test", "secret-1", ""},
        {kTrainer, kTrainerPassword, "5550199"}};
    for (const auto& [email, password, mobile] : expected)
        EXPECT_EQ(profileOf(tokenFor(email, password))["data"]["mobile"], mobile) << email;
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE mobile_digits <> '' AND mobile_digits NOT LIKE '+%'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'accounts_by_mobile'"), 1);
    const auto lines = console();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("no longer has one") != std::string::npos; }),
              3);
    for (const auto& [mobile, email] :
         std::vector<std::pair<std::string, std::string>>{{"5550120", kNew}, {"212-400-0601", kGold}}) {
        ASSERT_EQ(askCode(mobile).value("result", ""), "success") << mobile;
        EXPECT_EQ(profileOf(verifyCode(mobile, lastCode())["access_token"])["data"]["email"], email) << mobile;
    }
}

// A password's minimum counts characters, not bytes: five accented letters
// (ten bytes) are too few, six are enough.
TEST_F(AccountsApartTest, APasswordsMinimumCountsCharacters) {
    struct Case {
        std::string password, error;  // error "": signed up
    };
    const std::vector<Case> cases = {
        {"\u00e9\u00e9\u00e9\u00e9\u00e9", "The password must be at least 6 characters."},
        {"e\u0301e\u0301e\u0301e\u0301e\u0301", "The password must be at least 6 characters."},
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        const JSON reply = post("/api/signup", {{"firstname", "Ada"},
                                                {"lastname", "Lovelace"},
                                                {"mobile", "212403" + std::to_string(10000 + n).substr(1)},
                                                {"type", "User"},
                                                {"email", "pw" + std::to_string(n) + "@sandbox.test"},
                                                {"password", c.password}})
                               .json();
        if (c.error.empty()) EXPECT_EQ(reply.value("result", ""), "success") << n << ": " << reply.dump();
        else EXPECT_EQ(firstError(reply), c.error) << n;
    }
}

// A comment of as many characters as the app lets a client type is taken
// whole, however many bytes its characters take: on the booking and on the
// rating; one character more is refused.
TEST_F(AccountsApartTest, ACommentOfFiveHundredEmojiIsTakenWhole) {
    // A family of four with skin tones: one character of 41 bytes.
    const std::string family = "\U0001F468\U0001F3FB\u200D\U0001F469\U0001F3FC\u200D\U0001F467\U0001F3FD\u200D"
                               "\U0001F466\U0001F3FE";
    std::string comment;
    for (int i = 0; i < 500; ++i) comment += family;
    const std::string token = tokenFor(kGold, kGoldPassword);
    const char* const tooLong = "The comments can be at most 500 characters.";
    EXPECT_EQ(cart(token, "t11", slotIn(6), "Yoga", comment + "a").value("message", ""), tooLong);
    EXPECT_EQ(cart(token, "t11", slotIn(6), "Yoga", comment + family).value("message", ""), tooLong);
    ASSERT_EQ(cart(token, "t11", slotIn(6), "Yoga", comment).value("result", ""), "success");
    ASSERT_EQ(book(token).value("result", ""), "success");
    sandbox::Db db(box->databasePath());
    const auto rows = db.query("SELECT id, comments FROM workouts WHERE trainer_id = 't11' ORDER BY id DESC LIMIT 1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].text(1) == comment) << rows[0].text(1).size() << " bytes kept";

    // The client's first workout that can still be rated takes it too.
    const std::string client = tokenFor(kClient, kClientPassword);
    std::string rated;
    const JSON workouts = get("/api/workouts", {{"access_token", client}}).json();
    ASSERT_FALSE(workouts["data"].empty());
    EXPECT_EQ(post("/api/review", {{"access_token", client}, {"eventId", workouts["data"][0]["id"].get<std::string>()},
                                   {"comments", comment + family}, {"rating", "5"}})
                  .json()
                  .value("message", ""),
              tooLong);
    for (const auto& workout : workouts["data"]) {
        const std::string id = workout["id"];
        const JSON reply =
            post("/api/review", {{"access_token", client}, {"eventId", id}, {"comments", comment}, {"rating", "5"}}).json();
        if (reply.value("result", "") == "success") {
            rated = id;
            break;
        }
    }
    ASSERT_FALSE(rated.empty());
    const auto ratedRows = db.query("SELECT rating_comments FROM workouts WHERE id = ?", {rated});
    ASSERT_EQ(ratedRows.size(), 1u);
    EXPECT_TRUE(ratedRows[0].text(0) == comment) << ratedRows[0].text(0).size() << " bytes kept";
}

TEST_F(AccountsApartTest, EachSessionBooksItsOwnCart) {
    const std::string phoneA = tokenFor(kGold, kGoldPassword);
    const std::string phoneB = tokenFor(kGold, kGoldPassword);
    ASSERT_NE(phoneA, phoneB);
    const auto two = slotIn(6), five = slotIn(9);
    ASSERT_EQ(cart(phoneA, "t11", two, "Yoga", "from A").value("result", ""), "success");
    ASSERT_EQ(cart(phoneB, "t12", five, "Boxing", "from B").value("result", ""), "success");
    const std::int64_t before = count("SELECT COUNT(*) FROM workouts");
    EXPECT_EQ(book(phoneA).value("result", ""), "success");
    EXPECT_EQ(count("SELECT COUNT(*) FROM workouts WHERE trainer_id = 't11' AND comments = 'from A'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM workouts WHERE trainer_id = 't12'"), 0);
    EXPECT_EQ(book(phoneB).value("result", ""), "success");
    EXPECT_EQ(count("SELECT COUNT(*) FROM workouts WHERE trainer_id = 't12' AND comments = 'from B'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM workouts"), before + 2);
    // Each cart was booked once; a session's cart ends with the session.
    EXPECT_EQ(book(phoneA).value("message", ""), "Your cart is empty.");
    ASSERT_EQ(cart(phoneA, "t11", slotIn(11), "Yoga", "").value("result", ""), "success");
    EXPECT_EQ(get("/api/logout", {{"access_token", phoneA}}).json().value("result", ""), "success");
    EXPECT_EQ(count("SELECT COUNT(*) FROM carts"), 0);
}

// A phone is charged only on the card it last saw: one another phone of the
// account stored since is refused until this phone reads the card again.
TEST_F(AccountsApartTest, APhoneIsChargedOnlyOnTheCardItLastSaw) {
    const char* const changed = "The card on file has changed. Please check your payment.";
    const auto [phoneA, phoneB] = twoPhonesWithAVisa();
    // A stores a MasterCard while B's review still shows the Visa.
    ASSERT_EQ(storeCard(phoneA, "5555555555554444"), "success");
    ASSERT_EQ(cart(phoneB, "t11", slotIn(6), "Yoga", "from B").value("result", ""), "success");
    const std::int64_t before = count("SELECT COUNT(*) FROM workouts");
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(book(phoneB).value("message", ""), changed) << attempt;
        EXPECT_EQ(post("/api/passport", {{"access_token", phoneB}, {"plan", "4"}}).json().value("message", ""), changed)
            << attempt;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM workouts"), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE passport > 0"), 1);  // the gold client's own
    // The phone that stored the card books on it; B once it has read it.
    ASSERT_EQ(cart(phoneA, "t12", slotIn(7), "Boxing", "from A").value("result", ""), "success");
    EXPECT_EQ(book(phoneA).value("result", ""), "success");
    EXPECT_EQ(cardRead(phoneB), "4444");
    EXPECT_EQ(book(phoneB).value("result", ""), "success");
    EXPECT_EQ(count("SELECT COUNT(*) FROM workouts"), before + 2);
    // A session that logs in after the change has seen the card on file,
    // read or not.
    const std::string phoneC = tokenFor(kClient, kClientPassword);
    ASSERT_EQ(cart(phoneC, "t11", slotIn(9), "Yoga", "from C").value("result", ""), "success");
    EXPECT_EQ(book(phoneC).value("result", ""), "success");
    EXPECT_EQ(post("/api/passport", {{"access_token", phoneC}, {"plan", "4"}}).json().value("result", ""), "success");
}

// Two phones of one account buying plans at once, the same one or two
// different ones: one purchase, and the other phone is told the account
// holds a plan; read again, the account shows the one bought.
TEST_F(AccountsApartTest, APlanTheAccountHoldsIsNotBoughtAgainNorBoughtOver) {
    const char* const same = "You already have this plan for this month.";
    struct Case {
        const char* what;
        std::string planA, planB;
    };
    const std::vector<Case> cases = {{"one plan", "4", "4"}, {"two plans", "4", "8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startSandbox(true);
        const auto [phoneA, phoneB] = twoPhonesWithAVisa();
        const std::vector<std::pair<std::string, std::string>> buyers = {{phoneA, c.planA}, {phoneB, c.planB}};
        std::vector<JSON> replies(buyers.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < buyers.size(); ++i)
            threads.emplace_back([&, i] {
                replies[i] =
                    post("/api/passport", {{"access_token", buyers[i].first}, {"plan", buyers[i].second}}).json();
            });
        for (auto& t : threads) t.join();
        const std::size_t won = replies[0].value("result", "") == "success" ? 0 : 1;
        const std::size_t lost = 1 - won;
        ASSERT_EQ(replies[won].value("result", ""), "success") << replies[won].dump();
        const std::string held = buyers[won].second;
        const std::string told = held == buyers[lost].second
                                     ? std::string(same)
                                     : "You already have the " + held + "-session Passport for this month.";
        EXPECT_EQ(replies[lost].value("result", ""), "error");
        EXPECT_EQ(replies[lost].value("message", ""), told);
        EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE email = 'client@sandbox.test' AND passport = " + held +
                        " AND order_placed = 0"),
                  1);
        // The refused phone, reading the account again, is shown the plan bought.
        EXPECT_EQ(profileOf(buyers[lost].first)["data"]["passport"], std::stoi(held));
    }
    // A month later the plan is still held (it renews): neither it nor
    // another is bought over it.
    advance(31 * 86400);
    const std::string phone = tokenFor(kClient, kClientPassword);
    const int held = profileOf(phone)["data"]["passport"].get<int>();
    ASSERT_TRUE(held == 4 || held == 8) << held;
    const std::string other = held == 4 ? "8" : "4";
    EXPECT_EQ(post("/api/passport", {{"access_token", phone}, {"plan", std::to_string(held)}}).json().value("message", ""),
              same);
    EXPECT_EQ(post("/api/passport", {{"access_token", phone}, {"plan", other}}).json().value("message", ""),
              "You already have the " + std::to_string(held) + "-session Passport for this month.");
    EXPECT_EQ(profileOf(phone)["data"]["passport"], held);
    const std::string gold = tokenFor(kGold, kGoldPassword);
    EXPECT_EQ(post("/api/passport", {{"access_token", gold}, {"plan", "4"}}).json().value("message", ""), same);
    EXPECT_EQ(post("/api/passport", {{"access_token", gold}, {"plan", "8"}}).json().value("message", ""),
              "You already have the 4-session Passport for this month.");
}

// A booking is paid the way its phone was last shown: from the plan only
// when the phone was last told of a session left on it, by card only when
// it was told of none. Otherwise it is refused with the reason and nothing
// is charged, until the phone reads the account again.
TEST_F(AccountsApartTest, APhoneIsChargedOnlyTheWayItLastSawThePlan) {
    const char* const usedUp = "Your Passport has no sessions left. Please check your payment.";
    const char* const paysNow = "Your Passport now has sessions left. Please check your payment.";
    auto remaining = [&](const std::string& token) {
        const JSON data = profileOf(token)["data"];
        return data["passport"].get<int>() - data["orderPlaced"].get<int>();
    };
    auto paid = [&](const std::string& comments) {
        return count("SELECT COUNT(*) FROM workouts WHERE comments = '" + comments + "' AND on_passport = 1") == 1
                   ? "plan"
                   : count("SELECT COUNT(*) FROM workouts WHERE comments = '" + comments + "'") == 1 ? "card"
                                                                                                     : "none";
    };
    // The gold client's plan has one session left; both phones show it.
    const std::string other = tokenFor(kGold, kGoldPassword);
    for (const auto& [trainer, hours] : {std::pair{"t11", 4}, std::pair{"t12", 5}}) {
        ASSERT_EQ(cart(other, trainer, slotIn(hours), trainer == std::string("t11") ? "Yoga" : "Boxing", "")
                      .value("result", ""),
                  "success");
        ASSERT_EQ(book(other).value("result", ""), "success");
    }
    const std::string phoneA = tokenFor(kGold, kGoldPassword);
    const std::string phoneB = tokenFor(kGold, kGoldPassword);
    ASSERT_EQ(remaining(phoneA), 1);
    ASSERT_EQ(remaining(phoneB), 1);
    // B uses the last session; A's review still says "Passport".
    ASSERT_EQ(cart(phoneB, "t11", slotIn(6), "Yoga", "gold B").value("result", ""), "success");
    ASSERT_EQ(book(phoneB).value("result", ""), "success");
    ASSERT_EQ(cart(phoneA, "t12", slotIn(7), "Boxing", "gold A").value("result", ""), "success");
    const std::int64_t before = count("SELECT COUNT(*) FROM workouts");
    EXPECT_EQ(book(phoneA).value("message", ""), usedUp);
    EXPECT_EQ(count("SELECT COUNT(*) FROM workouts"), before);
    // Once A has read the account (no session left: its card), it books on the card.
    EXPECT_EQ(remaining(phoneA), 0);
    EXPECT_EQ(book(phoneA).value("result", ""), "success");
    EXPECT_EQ(paid("gold B"), std::string("plan"));
    EXPECT_EQ(paid("gold A"), std::string("card"));

    // The reverse: B's review shows the card, and A buys a plan meanwhile.
    const auto [cardA, cardB] = twoPhonesWithAVisa();
    ASSERT_EQ(remaining(cardB), 0);
    ASSERT_EQ(post("/api/passport", {{"access_token", cardA}, {"plan", "4"}}).json().value("result", ""), "success");
    ASSERT_EQ(cart(cardB, "t11", slotIn(9), "Yoga", "client B").value("result", ""), "success");
    const std::int64_t beforeB = count("SELECT COUNT(*) FROM workouts");
    EXPECT_EQ(book(cardB).value("message", ""), paysNow);
    EXPECT_EQ(count("SELECT COUNT(*) FROM workouts"), beforeB);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE email = 'client@sandbox.test' AND order_placed = 0"), 1);
    // Read again, the plan pays; the phone that bought it knows of it unread.
    EXPECT_EQ(remaining(cardB), 4);
    EXPECT_EQ(book(cardB).value("result", ""), "success");
    ASSERT_EQ(cart(cardA, "t12", slotIn(10), "Boxing", "client A").value("result", ""), "success");
    EXPECT_EQ(book(cardA).value("result", ""), "success");
    EXPECT_EQ(paid("client B"), std::string("plan"));
    EXPECT_EQ(paid("client A"), std::string("plan"));
    // A session that logs in after the change has seen the plan as it is.
    const std::string phoneC = tokenFor(kClient, kClientPassword);
    ASSERT_EQ(cart(phoneC, "t11", slotIn(11), "Yoga", "client C").value("result", ""), "success");
    EXPECT_EQ(book(phoneC).value("result", ""), "success");
    EXPECT_EQ(paid("client C"), std::string("plan"));
}

// A promo code belongs to the session that applied it: only that session's
// next booking or purchase uses it.
TEST_F(AccountsApartTest, APromoCodeIsUsedByTheSessionThatAppliedIt) {
    const auto [phoneA, phoneB] = twoPhonesWithAVisa();
    ASSERT_EQ(post("/api/promocode", {{"access_token", phoneA}, {"promocode", "tenoff"}}).json().value("result", ""),
              "success");
    // B books first: without A's code.
    ASSERT_EQ(cart(phoneB, "t11", slotIn(6), "Yoga", "from B").value("result", ""), "success");
    ASSERT_EQ(book(phoneB).value("result", ""), "success");
    ASSERT_EQ(cart(phoneA, "t12", slotIn(7), "Boxing", "from A").value("result", ""), "success");
    ASSERT_EQ(book(phoneA).value("result", ""), "success");
    ASSERT_EQ(cart(phoneA, "t11", slotIn(9), "Yoga", "again from A").value("result", ""), "success");
    ASSERT_EQ(book(phoneA).value("result", ""), "success");
    EXPECT_EQ(count("SELECT COUNT(*) FROM workouts WHERE comments = 'from B' AND promo = ''"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM workouts WHERE comments = 'from A' AND promo = 'TENOFF'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM workouts WHERE comments = 'again from A' AND promo = ''"), 1);
    // A purchase uses the session's code too, and a log-out ends it.
    ASSERT_EQ(post("/api/promocode", {{"access_token", phoneB}, {"promocode", "SPRING20"}}).json().value("result", ""),
              "success");
    EXPECT_EQ(count("SELECT COUNT(*) FROM tokens WHERE promo = 'SPRING20'"), 1);
    ASSERT_EQ(post("/api/passport", {{"access_token", phoneB}, {"plan", "4"}}).json().value("result", ""), "success");
    EXPECT_EQ(count("SELECT COUNT(*) FROM tokens WHERE promo <> ''"), 0);
    ASSERT_EQ(post("/api/promocode", {{"access_token", phoneA}, {"promocode", "WELCOME10"}}).json().value("result", ""),
              "success");
    EXPECT_EQ(get("/api/logout", {{"access_token", phoneA}}).json().value("result", ""), "success");
    EXPECT_EQ(count("SELECT COUNT(*) FROM tokens WHERE promo <> ''"), 0);
}

// Each caller's texted code is its own: a stranger's asks and wrong tries
// neither replace nor end the holder's code; past the number's bound on
// wrong tries the stranger, who made them, is refused.
TEST_F(AccountsApartTest, AStrangersCodesLeaveTheHoldersCodeWorking) {
    const std::string stranger = "127.0.0.2";
    ASSERT_EQ(askCode("555-0100").value("result", ""), "success");
    const std::string holders = lastCode();
    ASSERT_EQ(askCode("5550100", stranger).value("result", ""), "success");
    const std::string strangers = lastCode();
    ASSERT_NE(strangers, holders);
    // The holder's code is not the stranger's, nor the other way round.
    EXPECT_FALSE(verifyCode("5550100", holders, stranger).contains("access_token"));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(verifyCode("5550100", wrong(strangers), stranger).contains("access_token")) << i;
    ASSERT_EQ(askCode("5550100", stranger).value("result", ""), "success");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(verifyCode("5550100", wrong(lastCode()), stranger).contains("access_token")) << i;
    // Ten wrong tries on the number: the stranger is refused from now on,
    // its right code included, and adds no state.
    const std::int64_t misses = count("SELECT COUNT(*) FROM sms_misses");
    EXPECT_EQ(misses, 10);
    ASSERT_EQ(askCode("5550100", stranger).value("result", ""), "success");
    const JSON refused = verifyCode("5550100", lastCode(), stranger);
    EXPECT_EQ(refused.value("message", ""), "Too many wrong codes. Please try again later.");
    EXPECT_FALSE(refused.contains("access_token"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sms_misses"), misses);
    // The holder's first code still opens the account.
    const JSON in = verifyCode("5550100", holders);
    ASSERT_TRUE(in.contains("access_token")) << in.dump();
    EXPECT_EQ(profileOf(in["access_token"])["data"]["email"], kClient);
    // One caller's wrong tries over many numbers are bounded too: ten on
    // each of three numbers, and it is refused on a fourth.
    const std::string roaming = "127.0.0.3";
    for (const char* number : {"5550150", "5550120", "5550199"})
        for (int code = 0; code < 2; ++code) {
            ASSERT_EQ(askCode(number, roaming).value("result", ""), "success") << number;
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(verifyCode(number, wrong(lastCode()), roaming).value("result", ""), "error") << number;
        }
    ASSERT_EQ(askCode("5550100", roaming).value("result", ""), "success");
    EXPECT_EQ(verifyCode("5550100", lastCode(), roaming).value("message", ""),
              "Too many wrong codes. Please try again later.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM sms_misses"), misses + 30);
    // The hour ends it all.
    advance(3601);
    ASSERT_EQ(askCode("5550100", stranger).value("result", ""), "success");
    EXPECT_TRUE(verifyCode("5550100", lastCode(), stranger).contains("access_token"));
}

// Strangers' wrong codes, asks and wrong passwords never count as the
// holder's: asking and typing where it asked, the holder gets in after a
// slip or two, and its right password gets it in from where it calls.
TEST_F(AccountsApartTest, StrangersNeverLockTheHolderOut) {
    // A stranger's ten wrong codes on the client's number, then the
    // holder's two typos.
    const std::string stranger = "127.0.0.2";
    for (int code = 0; code < 2; ++code) {
        ASSERT_EQ(askCode("5550100", stranger).value("result", ""), "success");
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(verifyCode("5550100", wrong(lastCode()), stranger).value("result", ""), "error") << i;
    }
    ASSERT_EQ(askCode("555-0100").value("result", ""), "success");
    const std::string holders = lastCode();
    for (int slip = 0; slip < 2; ++slip)
        EXPECT_EQ(verifyCode("5550100", wrong(holders)).value("message", ""), "That code is not right.") << slip;
    const JSON in = verifyCode("5550100", holders);
    ASSERT_TRUE(in.contains("access_token")) << in.dump();
    EXPECT_EQ(profileOf(in["access_token"])["data"]["email"], kClient);
    // Guessing from many addresses slows down: past the number's bound a
    // new caller has a slip or two, and no more.
    const std::string another = "127.0.0.3";
    ASSERT_EQ(askCode("5550100", another).value("result", ""), "success");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(verifyCode("5550100", wrong(lastCode()), another).value("message", ""), "That code is not right.");
    EXPECT_EQ(verifyCode("5550100", lastCode(), another).value("message", ""),
              "Too many wrong codes. Please try again later.");

    // Asked on one network and typed on another: the code is the asker's,
    // and asking again where one types opens the account.
    const std::string home = "127.0.0.7", street = "127.0.0.8";
    ASSERT_EQ(askCode("5550100", home).value("result", ""), "success");
    const std::string homeCode = lastCode();
    EXPECT_EQ(verifyCode("5550100", homeCode, street).value("message", ""), "Please ask for a new code.");
    ASSERT_EQ(askCode("5550100", street).value("result", ""), "success");
    const JSON there = verifyCode("5550100", lastCode(), street);
    EXPECT_TRUE(there.contains("access_token")) << there.dump();
    EXPECT_TRUE(verifyCode("5550100", homeCode, home).contains("access_token"));

    // Ten wrong passwords from ten addresses and twelve codes asked from
    // four leave the new client both ways in.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(getFrom("127.0.1." + std::to_string(i + 1), "/api/login",
                          {{"email", kNew}, {"password", "guess" + std::to_string(i)}})
                      .json()
                      .value("message", ""),
                  "Username or Password is invalid")
            << i;
    for (int caller = 1; caller <= 4; ++caller)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(askCode("5550120", "127.0.2." + std::to_string(caller)).value("result", ""), "success")
                << caller << " " << i;
    EXPECT_FALSE(tokenFor(kNew, kNewPassword).empty());
    ASSERT_EQ(askCode("5550120").value("result", ""), "success");
    EXPECT_TRUE(verifyCode("5550120", lastCode()).contains("access_token"));
    // Past the account's bound a caller has a slip or two: the third
    // wrong password refuses its right one.
    auto logInFrom = [&](const std::string& from, const std::string& password) {
        return getFrom(from, "/api/login", {{"email", kNew}, {"password", password}}).json();
    };
    for (int i = 0; i < 2; ++i) EXPECT_EQ(logInFrom("127.0.1.20", "slip").value("result", ""), "error");
    EXPECT_TRUE(logInFrom("127.0.1.20", kNewPassword).contains("access_token"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(logInFrom("127.0.1.21", "guess").value("result", ""), "error");
    EXPECT_EQ(logInFrom("127.0.1.21", kNewPassword).value("message", ""), kTooManyPasswords);
}

// "001", the international prefix, before one of the seed's seven-digit
// lines writes that line.
TEST_F(AccountsApartTest, TheInternationalPrefixBeforeASevenDigitLineIsThatLine) {
    const std::string gold = tokenFor(kGold, kGoldPassword);
    for (const char* spelling : {"001 555 0100", "00 1 555-0100", "0015550100", "+1 555 0100"})
        EXPECT_EQ(changeMobile(gold, spelling).value("message", ""), kNumberTaken) << spelling;
    ASSERT_EQ(askCode("001 555 0100").value("result", ""), "success");
    const JSON in = verifyCode("001 555 0100", lastCode());
    EXPECT_EQ(profileOf(in.value("access_token", "")).value("data", JSON::object()).value("email", ""), kClient);
}

// Numbers no line has are refused; the seed's seven-digit lines and real
// lines are taken.
TEST_F(AccountsApartTest, NumbersThatAreNoLineAreRefused) {
    const std::string client = tokenFor(kClient, kClientPassword);
    for (const char* junk :
         {"000 000 0000", "123-456-7890", "(555) 400-0601", "212 000 0000", "+1 111 111 1111", "000-0000", "1234567"}) {
        EXPECT_EQ(firstError(signUp("zoe@sandbox.test", junk)), "Please enter a valid phone number.") << junk;
        EXPECT_EQ(changeMobile(client, junk).value("message", ""), "Please enter a valid phone number.") << junk;
    }
    EXPECT_EQ(profileOf(client)["data"]["mobile"], "5550100");
    EXPECT_EQ(signUp("zoe@sandbox.test", "555-0177").value("result", ""), "success");
    EXPECT_EQ(signUp("zoe2@sandbox.test", "(212) 555-0142").value("result", ""), "success");
    EXPECT_EQ(changeMobile(client, "555-0100").value("result", ""), "success");
    EXPECT_EQ(profileOf(client)["data"]["mobile"], "555-0100");
    ASSERT_EQ(askCode("5550100").value("result", ""), "success");
    EXPECT_TRUE(verifyCode("555-0100", lastCode()).contains("access_token"));
}

// Sessions end when idle for 30 days, on the sandbox's clock; one in use
// lasts. A session never used again is gone from the state.
TEST_F(AccountsApartTest, IdleSessionsEnd) {
    const std::string used = tokenFor(kGold, kGoldPassword);
    const std::string left = tokenFor(kGold, kGoldPassword);
    EXPECT_FALSE(tokenFor(kClient, kClientPassword).empty());  // never used again
    for (int i = 0; i < 3; ++i) {
        advance(20 * 86400);
        EXPECT_EQ(profileOf(used).value("result", ""), "success") << i;
    }
    const HTTPReply idle = get("/api/profile", {{"access_token", left}});
    EXPECT_EQ(idle.status, 401);
    EXPECT_EQ(idle.json().value("message", ""), "Please log in again");
    advance(31 * 86400);
    EXPECT_EQ(get("/api/profile", {{"access_token", used}}).status, 401);
    EXPECT_FALSE(tokenFor(kGold, kGoldPassword).empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM tokens"), 1);
}

// Sign-ups and card tokens are bounded per caller: the state grows only so
// fast, and the rightful user, calling from elsewhere, is not held back.
TEST_F(AccountsApartTest, SignUpsAndCardTokensAreBoundedPerCaller) {
    auto signUpFrom = [&](const std::string& from, int n) {
        return postFrom(from, "/api/signup",
                        {{"firstname", "Ada"},
                         {"lastname", "Lovelace"},
                         {"mobile", "212400" + std::to_string(10000 + n).substr(1)},
                         {"type", "User"},
                         {"email", "ada" + std::to_string(n) + "@sandbox.test"},
                         {"password", "secret-1"}})
            .json();
    };
    for (int n = 0; n < 100; ++n) EXPECT_EQ(signUpFrom("127.0.0.2", n).value("result", ""), "success") << n;
    const JSON refused = signUpFrom("127.0.0.2", 100);
    EXPECT_EQ(firstError(refused), "Too many accounts were made from here. Please try again later.");
    EXPECT_FALSE(refused.contains("access_token"));
    EXPECT_EQ(signUpFrom("127.0.0.3", 101).value("result", ""), "success");
    const std::int64_t accounts = count("SELECT COUNT(*) FROM accounts");

    auto tokenFrom = [&](const std::string& from) {
        return requestFrom(
            from, "POST", "/payments/tokens",
            JSON{{"number", "4242424242424242"}, {"cvc", "123"}, {"expMonth", 12}, {"expYear", 2099}}.dump(),
            "Authorization: Bearer pk_test\r\nContent-Type: application/json\r\n");
    };
    for (int n = 0; n < 100; ++n) EXPECT_EQ(tokenFrom("127.0.0.2").status, 200) << n;
    const HTTPReply tooMany = tokenFrom("127.0.0.2");
    EXPECT_EQ(tooMany.status, 429);
    EXPECT_EQ(tooMany.json().value("message", ""), "Too many cards were entered. Please try again later.");
    EXPECT_EQ(tokenFrom("127.0.0.3").status, 200);
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_tokens"), 101);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), accounts);
    // The hour ends both bounds, and the tokens of that hour go.
    advance(3601);
    EXPECT_EQ(signUpFrom("127.0.0.2", 102).value("result", ""), "success");
    EXPECT_EQ(tokenFrom("127.0.0.2").status, 200);
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_tokens"), 1);
}

// A stranger's wrong passwords, then a code asked and guessed wrong, keep
// their bounds, and the number's holder still gets in, by its password or a
// new code.
TEST_F(AccountsApartTest, AStrangersGuessesLeaveTheNumbersHolderAWayIn) {
    const std::string stranger = "127.0.0.2";
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(getFrom(stranger, "/api/login", {{"email", kClient}, {"password", "guess" + std::to_string(i)}})
                      .json()
                      .value("message", ""),
                  "Username or Password is invalid")
            << i;
    EXPECT_EQ(getFrom(stranger, "/api/login", {{"email", kClient}, {"password", kClientPassword}})
                  .json()
                  .value("message", ""),
              kTooManyPasswords);
    EXPECT_FALSE(tokenFor(kClient, kClientPassword).empty());
    ASSERT_EQ(askCode("5550100", stranger).value("result", ""), "success");
    const std::string strangers = lastCode();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(verifyCode("5550100", wrong(strangers), stranger).value("result", ""), "error") << i;
    // The wrong codes ended that code...
    EXPECT_FALSE(verifyCode("5550100", strangers, stranger).contains("access_token"));
    // ...and the holder's own ask still goes to the number.
    const JSON asked = askCode("555-0100");
    ASSERT_EQ(asked.value("result", ""), "success") << asked.dump();
    const JSON in = verifyCode("5550100", lastCode());
    ASSERT_TRUE(in.contains("access_token")) << in.dump();
    const std::string token = in["access_token"];
    EXPECT_EQ(profileOf(token)["data"]["email"], kClient);
    // A new password is a way in at once: guesses at the old one do not
    // count, the stranger's own included.
    EXPECT_EQ(post("/api/changepassword", {{"access_token", token}, {"password", "sandbox-client-2"}})
                  .json()
                  .value("result", ""),
              "success");
    EXPECT_TRUE(getFrom(stranger, "/api/login", {{"email", kClient}, {"password", "sandbox-client-2"}})
                    .json()
                    .contains("access_token"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM login_misses WHERE key NOT LIKE 'caller:%'"), 0);

    // Each caller's asks count against its own share: three codes an hour
    // for a number, so that strangers asking never use up the holder's.
    for (int caller = 3; caller < 7; ++caller)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(askCode("5550100", "127.0.0." + std::to_string(caller)).value("result", ""), "success")
                << caller << " " << i;
    EXPECT_EQ(askCode("5550100", "127.0.0.3").value("message", ""),
              "Too many codes were asked for this number. Please try again later.");
    EXPECT_EQ(askCode("5550150", "127.0.0.3").value("result", ""), "success");
    ASSERT_EQ(askCode("5550100").value("result", ""), "success");
    EXPECT_TRUE(verifyCode("5550100", lastCode()).contains("access_token"));
    advance(3601);
    EXPECT_EQ(askCode("5550100", "127.0.0.3").value("result", ""), "success");
}

// A caller past its bound adds no state for the names it goes on trying.
TEST_F(AccountsApartTest, ABlockedCallerAddsNoStateForTheNamesItTries) {
    const std::string caller = "127.0.0.5";
    for (int i = 0; i < 30; ++i)
        getFrom(caller, "/api/login", {{"email", "someone" + std::to_string(i) + "@sandbox.test"}, {"password", "x"}});
    const std::int64_t rows = count("SELECT COUNT(*) FROM login_misses");
    for (int i = 30; i < 130; ++i)
        EXPECT_EQ(getFrom(caller, "/api/login", {{"email", "someone" + std::to_string(i) + "@sandbox.test"},
                                                  {"password", "x"}})
                      .json()
                      .value("message", ""),
                  kTooManyPasswords)
            << i;
    EXPECT_EQ(count("SELECT COUNT(*) FROM login_misses"), rows);
    // Right log-ins leave none either.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(tokenFor(kGold, kGoldPassword).empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM login_misses"), rows);
}

// Log-ins sent at once: the right ones all get in while the wrong ones are
// under the bound, and wrong ones sent at once never pass it.
TEST_F(AccountsApartTest, LogInsSentAtOnceKeepTheBoundAndLetTheRightOnesIn) {
    // Password checks are held until ten run at once, so that they overlap.
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0, group = 0;
    passwordWork = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        const int mine = group;
        // A group that never fills (when fewer get this far) goes after a
        // while rather than holding the server for good.
        if (++arrived == 10 || !changed.wait_for(lock, quiet::kWaitTime, [&] { return group != mine; })) {
            arrived = 0;
            ++group;
            changed.notify_all();
        }
    };
    startSandbox();
    auto atOnce = [&](const std::string& email, const std::string& password) {
        std::vector<JSON> replies(30);
        std::vector<std::thread> callers;
        for (std::size_t i = 0; i < replies.size(); ++i)
            callers.emplace_back([&, i] {
                httplib::Client client(box->origin());
                client.set_read_timeout(60, 0);
                auto res = client.Get("/api/login", httplib::Params{{"email", email}, {"password", password}},
                                      httplib::Headers{});
                if (res) replies[i] = JSON::parse(res->body, nullptr, false);
            });
        for (auto& c : callers) c.join();
        std::map<std::string, int> outcomes;
        for (const auto& r : replies)
            ++outcomes[r.is_object() ? (r.contains("access_token") ? "in" : r.value("message", "?")) : "no reply"];
        return outcomes;
    };
    EXPECT_EQ(atOnce(kClient, kClientPassword), (std::map<std::string, int>{{"in", 30}}));
    EXPECT_EQ(atOnce(kGold, "wrong-guess"),
              (std::map<std::string, int>{{"Username or Password is invalid", 10}, {kTooManyPasswords, 20}}));
    passwordWork = nullptr;
    EXPECT_EQ(get("/api/login", {{"email", kGold}, {"password", kGoldPassword}}).json().value("message", ""),
              kTooManyPasswords);
}

// A data folder that cannot be written is said at start, not at the first
// log-in: empty, or holding the state of an earlier run.
TEST_F(AccountsApartTest, AnUnwritableDataFolderIsSaidAtStart) {
    // A run ended by a kill leaves its journal beside the state: a copy of
    // the files while the sandbox runs.
    char killed[] = "/tmp/trevalyne-unwritable-XXXXXX";
    ASSERT_NE(mkdtemp(killed), nullptr);
    EXPECT_FALSE(tokenFor(kGold, kGoldPassword).empty());
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::copy_file(sandbox::databasePath(dir) + suffix, sandbox::databasePath(killed) + suffix);
    box.reset();
    char fresh[] = "/tmp/trevalyne-unwritable-XXXXXX";
    ASSERT_NE(mkdtemp(fresh), nullptr);
    for (const std::string& folder : {std::string(fresh), dir, std::string(killed)}) {
        SCOPED_TRACE(folder);
        std::vector<std::string> locked = {folder};
        for (const char* suffix : {"", "-wal", "-shm"})
            if (std::filesystem::exists(sandbox::databasePath(folder) + suffix))
                locked.push_back(sandbox::databasePath(folder) + suffix);
        testsupport::Unwritable unwritable(locked);
        if (!unwritable.held()) GTEST_SKIP() << "no way to make a folder unwritable here";
        sandbox::Options options;
        options.dataDir = folder;
        options.console = [](const std::string&) {};
        sandbox::Sandbox refused(options);
        std::string error;
        EXPECT_FALSE(refused.start(error));
        EXPECT_EQ(error, "the data folder " + folder + " cannot be written");
        EXPECT_FALSE(refused.running());
    }
    std::filesystem::remove_all(fresh);
    std::filesystem::remove_all(killed);
}

}  // namespace
