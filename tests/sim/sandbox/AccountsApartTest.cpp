// The sandbox keeps accounts apart as a real backend does: a phone number
// belongs to one account, a cart to the session that filled it, the bounds
// on guessing keep bounded state and leave the rightful owner a way in, and
// a state it cannot write is said at start.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

#include "SandboxFixture.h"
#include "sandbox/Db.h"
#include "support/Unwritable.h"

using namespace sandboxtest;

namespace {

const char* const kNumberTaken = "That phone number belongs to another account.";
const char* const kTooManyPasswords = "Too many wrong passwords. Please try again later.";
constexpr const char* kNew = "new@sandbox.test";
constexpr const char* kNewPassword = "sandbox-new";

class AccountsApartTest : public SandboxTest {
protected:
    // A GET from the loopback address `from` (another caller), as the
    // sandbox sees callers apart by their address.
    HTTPReply getFrom(const std::string& from, const std::string& path, const httplib::Params& params) {
        const std::string origin = box->origin();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1))));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return {};
        if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return {};
        }
        std::string query;
        for (const auto& [key, value] : params)
            query += (query.empty() ? "?" : "&") + key + "=" + httplib::detail::encode_query_param(value);
        const std::string request = "GET " + path + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string bytes;
        char buffer[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) break;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        HTTPReply reply;
        if (bytes.rfind("HTTP/1.1 ", 0) == 0 && bytes.size() >= 12) reply.status = std::atoi(bytes.substr(9, 3).c_str());
        if (const auto body = bytes.find("\r\n\r\n"); body != std::string::npos) reply.body = bytes.substr(body + 4);
        return reply;
    }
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

// Files of earlier builds may hold a number on several accounts: the
// sandbox still starts, and each number is left with one account.
TEST_F(AccountsApartTest, AStateWhereAccountsShareANumberStartsWithOneHolderEach) {
    ASSERT_EQ(signUp("ada@sandbox.test", "5550300").value("result", ""), "success");
    ASSERT_EQ(signUp("bob@sandbox.test", "5550301").value("result", ""), "success");
    box.reset();
    {
        sandbox::Db db(sandbox::databasePath(dir));
        db.script("DROP INDEX IF EXISTS accounts_by_mobile");
        // The client took new@'s seeded number; bob took ada's.
        db.run("UPDATE accounts SET mobile = '555-0120', mobile_digits = '5550120' WHERE email = ?", {kClient});
        db.run("UPDATE accounts SET mobile = '5550300', mobile_digits = '5550300' WHERE email = 'bob@sandbox.test'");
    }
    startSandbox();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {kNew, "5550120"}, {kClient, ""}, {"ada@sandbox.test", "5550300"}, {"bob@sandbox.test", ""}};
    for (const auto& [email, mobile] : expected) {
        const std::string token = tokenFor(email, email == kNew ? kNewPassword
                                                  : email == kClient ? kClientPassword
                                                                     : "secret-1");
        EXPECT_EQ(profileOf(token)["data"]["mobile"], mobile) << email;
    }
    const auto lines = console();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("no longer has one") != std::string::npos; }),
              2);
    ASSERT_EQ(askCode("5550120").value("result", ""), "success");
    EXPECT_EQ(profileOf(verifyCode("5550120", lastCode())["access_token"])["data"]["email"], kNew);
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
    const std::string phoneA = tokenFor(kClient, kClientPassword);
    const std::string phoneB = tokenFor(kClient, kClientPassword);
    ASSERT_EQ(post("/api/cards", {{"access_token", phoneA}, {"stripeToken", cardToken("4242424242424242")}})
                  .json()
                  .value("result", ""),
              "success");
    EXPECT_EQ(get("/api/cards", {{"access_token", phoneB}}).json()["data"]["last4"], "4242");
    // A stores a MasterCard while B's review still shows the Visa.
    ASSERT_EQ(post("/api/cards", {{"access_token", phoneA}, {"stripeToken", cardToken("5555555555554444")}})
                  .json()
                  .value("result", ""),
              "success");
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
    EXPECT_EQ(get("/api/cards", {{"access_token", phoneB}}).json()["data"]["last4"], "4444");
    EXPECT_EQ(book(phoneB).value("result", ""), "success");
    EXPECT_EQ(count("SELECT COUNT(*) FROM workouts"), before + 2);
    // A session that logs in after the change has seen the card on file,
    // read or not.
    const std::string phoneC = tokenFor(kClient, kClientPassword);
    ASSERT_EQ(cart(phoneC, "t11", slotIn(9), "Yoga", "from C").value("result", ""), "success");
    EXPECT_EQ(book(phoneC).value("result", ""), "success");
    EXPECT_EQ(post("/api/passport", {{"access_token", phoneC}, {"plan", "4"}}).json().value("result", ""), "success");
}

// Two phones of one account buying one plan at once: one purchase, and
// the other phone is told the account holds it.
TEST_F(AccountsApartTest, APlanTheAccountHoldsIsNotBoughtAgain) {
    const char* const held = "You already have this plan for this month.";
    std::vector<std::string> phones = {tokenFor(kClient, kClientPassword), tokenFor(kClient, kClientPassword)};
    ASSERT_EQ(post("/api/cards", {{"access_token", phones[0]}, {"stripeToken", cardToken("4242424242424242")}})
                  .json()
                  .value("result", ""),
              "success");
    EXPECT_EQ(get("/api/cards", {{"access_token", phones[1]}}).json()["data"]["last4"], "4242");
    std::vector<JSON> replies(phones.size());
    std::vector<std::thread> buyers;
    for (std::size_t i = 0; i < phones.size(); ++i)
        buyers.emplace_back([&, i] { replies[i] = post("/api/passport", {{"access_token", phones[i]}, {"plan", "4"}}).json(); });
    for (auto& b : buyers) b.join();
    std::map<std::string, int> outcomes;
    for (const auto& r : replies) ++outcomes[r.value("result", "") + ": " + r.value("message", "")];
    EXPECT_EQ(outcomes, (std::map<std::string, int>{{"success: ", 1}, {std::string("error: ") + held, 1}}));
    // A month later the plan is still held (it renews); another plan is bought.
    advance(31 * 86400);
    const std::string phone = tokenFor(kClient, kClientPassword);
    EXPECT_EQ(post("/api/passport", {{"access_token", phone}, {"plan", "4"}}).json().value("message", ""), held);
    EXPECT_EQ(post("/api/passport", {{"access_token", phone}, {"plan", "8"}}).json().value("result", ""), "success");
    EXPECT_EQ(profileOf(phone)["data"]["passport"], 8);
    const std::string gold = tokenFor(kGold, kGoldPassword);
    EXPECT_EQ(post("/api/passport", {{"access_token", gold}, {"plan", "4"}}).json().value("message", ""), held);
}

// A stranger's wrong passwords, then a code asked and guessed wrong, keep
// their bounds, and the number's holder still gets in by a new code.
TEST_F(AccountsApartTest, AStrangersGuessesLeaveTheNumbersHolderAWayIn) {
    const std::string stranger = "127.0.0.2";
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(getFrom(stranger, "/api/login", {{"email", kClient}, {"password", "guess" + std::to_string(i)}})
                      .json()
                      .value("message", ""),
                  "Username or Password is invalid")
            << i;
    EXPECT_EQ(get("/api/login", {{"email", kClient}, {"password", kClientPassword}}).json().value("message", ""),
              kTooManyPasswords);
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
    // A new password is a way in at once: guesses at the old one do not count.
    EXPECT_EQ(post("/api/changepassword", {{"access_token", token}, {"password", "sandbox-client-2"}})
                  .json()
                  .value("result", ""),
              "success");
    EXPECT_FALSE(tokenFor(kClient, "sandbox-client-2").empty());

    // Guessing stays bounded: a number gets ten codes an hour, however many
    // callers ask, and only asks use them up.
    int sent = 2;
    for (int caller = 3; sent < 10; ++caller)
        for (int i = 0; i < 3 && sent < 10; ++i, ++sent)
            EXPECT_EQ(askCode("5550100", "127.0.0." + std::to_string(caller)).value("result", ""), "success") << sent;
    const JSON eleventh = askCode("5550100", "127.0.0.9");
    EXPECT_EQ(eleventh.value("message", ""), "Too many codes were asked for this number. Please try again later.");
    EXPECT_EQ(askCode("5550150", "127.0.0.9").value("result", ""), "success");
    advance(3601);
    EXPECT_EQ(askCode("5550100", "127.0.0.9").value("result", ""), "success");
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
        if (++arrived == 10 || !changed.wait_for(lock, std::chrono::seconds(20), [&] { return group != mine; })) {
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
