// The sandbox as a server: tokens, other accounts' data, malformed requests,
// its state file, restarts and faults.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "RawRequests.h"
#include "SandboxFixture.h"
#include "support/Quiet.h"

using namespace sandboxtest;

namespace {

// Fixture for the whole file. It reaches the running sandbox through the fixture's get and post,
// or through raw sockets when a request must carry exact bytes or come from a chosen source
// address.
class SecurityTest : public SandboxTest {
protected:
    // Maps a table row's method name to a call under "/api/". Any text other than "GET", a
    // misspelled method included, is sent as a POST.
    HTTPReply call(const std::string& method, const std::string& endpoint, const httplib::Params& params) {
        return method == "GET" ? get("/api/" + endpoint, params) : post("/api/" + endpoint, params);
    }
    // The last SMS code the sandbox sent.
    std::string lastCode() {
        // The console callback may run on server threads, so the list is read under the same
        // mutex. With no code sent yet the result is empty, and a caller that parses it as a
        // number would throw.
        std::lock_guard<std::mutex> lock(consoleMutex);
        return smsCodes.empty() ? "" : smsCodes.back().second;
    }
    // A connection to the sandbox that the test writes by hand, from `from`
    // (a loopback address: another caller) when given; -1 when refused.
    int openConnection(const std::string& from = "") {
        const std::string origin = box->origin();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port is the text after the last colon of the origin, so an origin ending in ":8080"
        // gives 8080. std::stoi throws if that text does not begin with digits.
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1))));
        // The destination is always the loopback address; only the source address varies between
        // callers.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        sockaddr_in source{};
        source.sin_family = AF_INET;
        // Binding a source address before connect is what makes the server see a different caller.
        // An address inet_pton cannot read, or a failed bind, closes the socket so no descriptor
        // is left open.
        if (!from.empty() && (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
                              ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)) {
            ::close(fd);
            return -1;
        }
        // On a failed connect the socket is closed and -1 is returned. Callers either assert on
        // that or treat it as an empty reply.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        return -1;
    }
    static bool sendAll(int fd, const std::string& bytes) {
        // MSG_NOSIGNAL keeps a write to a connection the server already closed from raising
        // SIGPIPE in the test process. A short send counts as failure; there is no retry loop.
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // A text field of a reply's JSON body; "" when there is none.
    static std::string field(const HTTPReply& reply, const char* name) {
        // A missing field, a non-string value or a body that is not an object all give "". A
        // comparison against a message then fails cleanly instead of throwing.
        const JSON body = reply.json();
        return body.is_object() && body.contains(name) && body[name].is_string() ? body[name].get<std::string>() : "";
    }
    // The status and body of a raw reply (0: none).
    static HTTPReply parseReply(const std::string& bytes) {
        HTTPReply reply;
        // Only a status line starting "HTTP/1.1 " is read, and characters 9 to 11 hold the code:
        // "HTTP/1.1 413 ..." gives 413. The length check guarantees those three characters exist;
        // anything else leaves the status at 0.
        if (bytes.rfind("HTTP/1.1 ", 0) == 0 && bytes.size() >= 12) reply.status = std::atoi(bytes.substr(9, 3).c_str());
        const auto body = bytes.find("\r\n\r\n");
        // The body is everything after the first blank line, with no regard to Content-Length or
        // chunking. It is only whole when the server sends nothing after it.
        if (body != std::string::npos) reply.body = bytes.substr(body + 4);
        return reply;
    }
    // One request on a connection of its own, from `from` when given.
    HTTPReply exchange(const std::string& request, const std::string& from = "") {
        // Each call opens and closes its own socket, so nothing from one raw request carries over
        // to the next.
        const int fd = openConnection(from);
        if (fd < 0 || !sendAll(fd, request)) {
            if (fd >= 0) ::close(fd);
            // A refused connection or a failed send gives a default reply, which the checks then
            // see as status 0 and an empty body.
            return {};
        }
        const std::string bytes = readFrom(fd);
        ::close(fd);
        return parseReply(bytes);
    }
    int chatLines() {
        int n = 0;
        // Counts console lines that start with "[chat]". The webhook tests compare this count
        // before and after to tell whether a posted message was taken.
        for (const auto& line : console()) n += line.rfind("[chat]", 0) == 0;
        return n;
    }
    // The server still answers a plain request.
    void expectServing() {
        // A request that needs no token. Tests call it after abusive input to show the server
        // still answers normally.
        auto reply = get("/api/globalTrainersInfo");
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json()["result"], "success");
    }
};

// One endpoint that requires an access token, together with parameters it would otherwise accept.
// A refusal can then come only from the token.
struct Authenticated {
    const char* method;
    const char* endpoint;
    httplib::Params params;
};

const std::vector<Authenticated>& authenticatedRequests() {
    // Built once, on first use, as a function-local static. There are fourteen rows, each endpoint
    // taking an access token, and reads and writes are both included.
    static const std::vector<Authenticated> requests = {
        {"GET", "logout", {}},
        {"GET", "profile", {}},
        {"GET", "cards", {}},
        {"POST", "cards", {{"stripeToken", "tok_x"}}},
        {"POST", "passport", {{"plan", "4"}}},
        {"POST", "promocode", {{"promocode", "TENOFF"}}},
        {"GET", "review", {}},
        {"POST", "review", {{"eventId", "3"}, {"comments", ""}, {"rating", "5"}}},
        {"POST", "cart", {{"trainer_id", "t01"}, {"date", "2099-01-01"}, {"time", "10:00:00"},
                          {"session_class_type", "Yoga"}, {"location", "x"}, {"comments", ""}}},
        {"POST", "book", {{"workout_size", "1-On-1"}}},
        {"GET", "workouts", {}},
        {"POST", "workouts", {{"sessionId", "4"}}},
        {"POST", "changepassword", {{"password", "another-one"}}},
        {"POST", "account", {{"email", "x@sandbox.test"}}},
    };
    return requests;
}

// Runs every row of the token-only request table with each of four bad tokens, so 14 endpoints
// times 4 tokens gives 56 requests, all of which must be refused.
TEST_F(SecurityTest, EveryAccountRequestIsRefusedWithoutAValidToken) {
    // This token is real but retired. Logging it out first makes it the fourth kind of bad token,
    // beside missing, empty and made-up.
    const std::string loggedOut = tokenFor(kClient, kClientPassword);
    ASSERT_EQ(get("/api/logout", {{"access_token", loggedOut}}).json()["result"], "success");
    // Each name labels failure output. std::nullopt leaves the parameter off entirely, which
    // differs from sending it with an empty value.
    const std::vector<std::pair<std::string, std::optional<std::string>>> tokens = {
        {"missing", std::nullopt}, {"empty", ""}, {"wrong", std::string(64, 'a')}, {"logged out", loggedOut}};
    for (const auto& request : authenticatedRequests())
        for (const auto& [what, token] : tokens) {
            httplib::Params params = request.params;
            // The token is added beside the row's own parameters; the row's copy in params is what
            // changes, not the shared table.
            if (token) params.emplace("access_token", *token);
            auto reply = call(request.method, request.endpoint, params);
            auto body = reply.json();
            // Each refusal must have status 401 and the shape the app reads: a result of "error"
            // and a message.
            EXPECT_EQ(reply.status, 401) << request.endpoint << " " << what;
            EXPECT_EQ(body.value("result", ""), "error") << request.endpoint << " " << what;
            EXPECT_TRUE(body.contains("message")) << request.endpoint << " " << what;
        }
    // Nothing changed behind the refusals.
    EXPECT_FALSE(tokenFor(kClient, kClientPassword).empty());
    // After the 56 refusals the server still answers, and the log-in just above shows the account
    // was not locked by them.
    expectServing();
}

TEST_F(SecurityTest, NoAccountSeesOrChangesAnothersData) {
    // Two seeded accounts. The assertions below check that the client has workouts and no saved
    // card, and the gold account a card and no workouts, before relying on it.
    const std::string client = tokenFor(kClient, kClientPassword);
    const std::string gold = tokenFor(kGold, kGoldPassword);
    auto clientWorkouts = get("/api/workouts", {{"access_token", client}}).json()["data"];
    auto goldWorkouts = get("/api/workouts", {{"access_token", gold}}).json()["data"];
    ASSERT_FALSE(clientWorkouts.empty());
    EXPECT_TRUE(goldWorkouts.empty());
    EXPECT_TRUE(get("/api/cards", {{"access_token", client}}).json()["data"].empty());
    EXPECT_EQ(get("/api/cards", {{"access_token", gold}}).json()["data"]["last4"], "4242");

    for (const auto& workout : clientWorkouts) {
        const std::string id = workout["id"];
        // force=1 is sent so that a cancellation cannot be refused merely for timing. The refusal
        // then has to come from the workout belonging to someone else.
        auto cancel = post("/api/workouts", {{"access_token", gold}, {"sessionId", id}, {"force", "1"}}).json();
        EXPECT_EQ(cancel["result"], "error") << id;
        auto rate = post("/api/review", {{"access_token", gold}, {"eventId", id}, {"comments", "x"}, {"rating", "1"}}).json();
        EXPECT_EQ(rate["result"], "error") << id;
    }
    // Comparing the whole list shows none of the cancel or review attempts removed or altered a
    // workout.
    EXPECT_EQ(get("/api/workouts", {{"access_token", client}}).json()["data"], clientWorkouts);
    // A trainer's dashboard key opens only that trainer's page.
    EXPECT_EQ(get("/dashboard/1", {{"key", "0"}}).status, 403);
}

TEST_F(SecurityTest, MalformedRequestsGetTheContractsRefusalAndTheServerGoesOn) {
    const std::string token = tokenFor(kClient, kClientPassword);
    // 100 * 1024 = 102,400 bytes, used as an oversized field value.
    const std::string huge(100 * 1024, 'x');
    // Text with quotes and statement separators, sent wherever a value might reach a database
    // query.
    const std::string sql = "' OR '1'='1'; DROP TABLE accounts; --";
    struct Case {
        const char* what;
        const char* method;
        const char* endpoint;
        httplib::Params params;
    };
    // Each row names the input it breaks. Rows cover missing, empty, oversized, malformed and
    // unknown values, a signup type the app refuses, and an endpoint that does not exist.
    const std::vector<Case> cases = {
        {"missing email", "GET", "login", {{"password", "x"}}},
        {"empty password", "GET", "login", {{"email", kClient}, {"password", ""}}},
        {"100 kB email", "GET", "login", {{"email", huge}, {"password", "x"}}},
        {"SQL in the email", "GET", "login", {{"email", sql}, {"password", sql}}},
        {"SQL in the password", "GET", "login", {{"email", kClient}, {"password", sql}}},
        {"100 kB comments", "POST", "cart", {{"access_token", token}, {"trainer_id", "t01"}, {"date", "2099-01-01"},
                                              {"time", "10:00:00"}, {"session_class_type", "Yoga"},
                                              {"location", "x"}, {"comments", huge}}},
        {"bad date", "POST", "cart", {{"access_token", token}, {"trainer_id", "t01"}, {"date", "2099-02-31"},
                                       {"time", "10:00:00"}, {"session_class_type", "Yoga"}, {"location", "x"}}},
        {"bad time", "POST", "cart", {{"access_token", token}, {"trainer_id", "t01"}, {"date", "2099-01-01"},
                                       {"time", "25:00"}, {"session_class_type", "Yoga"}, {"location", "x"}}},
        {"unknown trainer", "POST", "cart", {{"access_token", token}, {"trainer_id", sql}, {"date", "2099-01-01"},
                                              {"time", "10:00:00"}, {"session_class_type", "Yoga"}, {"location", "x"}}},
        {"rating not a number", "POST", "review", {{"access_token", token}, {"eventId", "3"}, {"rating", "abc"}}},
        {"rating out of range", "POST", "review", {{"access_token", token}, {"eventId", "3"}, {"rating", "9"}}},
        {"unknown workout", "POST", "review", {{"access_token", token}, {"eventId", "999"}, {"rating", "4"}}},
        {"SQL as the workout", "POST", "workouts", {{"access_token", token}, {"sessionId", sql}}},
        {"force not 1", "POST", "workouts", {{"access_token", token}, {"sessionId", "4"}, {"force", "yes"}}},
        {"unknown plan", "POST", "passport", {{"access_token", token}, {"plan", "x"}}},
        {"no size", "POST", "book", {{"access_token", token}}},
        {"wrong size", "POST", "book", {{"access_token", token}, {"workout_size", "huge"}}},
        {"unknown action", "GET", "smscode", {{"action", "drop"}, {"mobile", "5550100"}}},
        {"SQL as the number", "GET", "smscode", {{"action", "generate"}, {"mobile", sql}}},
        {"no id", "GET", "reviews", {}},
        {"unknown id", "GET", "reviews", {{"id", sql}}},
        {"weak password", "POST", "changepassword", {{"access_token", token}, {"password", "abc"}}},
        {"not an address", "POST", "account", {{"access_token", token}, {"email", "no-at-sign"}}},
        {"nothing to change", "POST", "account", {{"access_token", token}}},
        {"not UTF-8", "POST", "signup", {{"firstname", "\xff\xfe"}, {"lastname", "x"}, {"mobile", "2125551234"},
                                          {"type", "User"}, {"email", "a@b.cd"}, {"password", "secret1"}}},
        {"a trainer signing up", "POST", "signup", {{"firstname", "A"}, {"lastname", "B"}, {"mobile", "2125551234"},
                                                     {"type", "Trainer"}, {"email", "a@b.cd"}, {"password", "secret1"}}},
        {"unknown endpoint", "GET", "nothing", {}},
    };
    for (const auto& c : cases) {
        auto reply = call(c.method, c.endpoint, c.params);
        auto body = reply.json();
        // ASSERT stops the test on a body that is not a JSON object, since the later checks would
        // read nothing useful. The first 200 characters are shown.
        ASSERT_TRUE(body.is_object()) << c.what << ": " << reply.body.substr(0, 200);
        EXPECT_EQ(body.value("result", ""), "error") << c.what;
        // A status under 500 keeps every refusal a client error, never a server failure.
        EXPECT_LT(reply.status, 500) << c.what;
        // Text such as "what()" in a body would mean an exception's text reached the reply.
        EXPECT_EQ(reply.body.find("what()"), std::string::npos) << c.what;
    }
    // The search's own refusal is its pick with an error.
    auto search = get("/api/trainerslist", {{"goal", sql}, {"zipcode", sql}, {"date", "x"}, {"time", "y"}}).json();
    EXPECT_TRUE(search["pick"]["result"].contains("error"));
    // Logging in afterward shows the malformed requests neither locked nor damaged the account.
    EXPECT_FALSE(tokenFor(kClient, kClientPassword).empty());
    expectServing();
}

// Books a workout, then stops the sandbox and scans its files for secrets. It checks the file's
// permissions, then restarts twice: once keeping state and once resetting it.
TEST_F(SecurityTest, TheStateFileHoldsNoClearPasswordOrTokenAndSurvivesARestart) {
    const std::string token = tokenFor(kGold, kGoldPassword);
    const auto [date, start] = dayAt(2, "08:30:00");
    // Adding to the cart and then booking writes a workout into the state file, which the restart
    // below must find again.
    ASSERT_EQ(post("/api/cart", {{"access_token", token}, {"trainer_id", "t05"}, {"date", date}, {"time", start},
                                 {"session_class_type", "Yoga"}, {"location", kNewYorkPlace}})
                  .json()["result"],
              "success");
    ASSERT_EQ(post("/api/book", {{"access_token", token}, {"workout_size", "small-group"}}).json()["result"], "success");
    // A trainer's log-in returns a dashboard URL instead of a token. Its key is the fourth secret
    // that must not appear in the files.
    const std::string dashboard = get("/api/login", {{"email", kTrainer}, {"password", kTrainerPassword}}).json()["url"];
    // Dropping the origin prefix leaves the path with its query, which get() can request directly.
    const std::string dashboardPath = dashboard.substr(box->origin().size());
    // Everything after the first "key=" is taken as the key, so this holds only while the key is
    // the last query parameter.
    const std::string dashboardKey = dashboard.substr(dashboard.find("key=") + 4);
    ASSERT_EQ(get(dashboardPath).status, 200);
    // The sandbox is stopped before its files are read.
    box->stop();

    std::string bytes;
    // Both the database file and the file with the "-wal" suffix beside it are read into one
    // buffer. A file that cannot be opened adds nothing.
    for (const char* suffix : {"", "-wal"}) {
        std::ifstream in(box->databasePath() + suffix, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        bytes += s.str();
    }
    // Guards against the secret checks passing only because nothing was read.
    ASSERT_FALSE(bytes.empty());
    // Each secret is searched for byte for byte, with the two passwords, the session token and the
    // dashboard key all included.
    for (const std::string& secret : {std::string(kClientPassword), std::string(kGoldPassword), token, dashboardKey})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    // The database file must not be readable by other users.
    EXPECT_EQ(std::filesystem::status(box->databasePath()).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);

    // A second run shows the first run's booking; a reset forgets it.
    startSandbox();
    // After a plain restart, the first run's booking, the gold token and the dashboard key all
    // still work.
    auto kept = get("/api/workouts", {{"access_token", token}}).json()["data"];
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["date"], date);
    EXPECT_EQ(get(dashboardPath).status, 200);
    // startSandbox(true) starts from a reset state. The old token is then refused, and a fresh
    // log-in sees no workouts.
    startSandbox(true);
    EXPECT_EQ(get("/api/workouts", {{"access_token", token}}).json()["result"], "error");
    EXPECT_TRUE(get("/api/workouts", {{"access_token", tokenFor(kGold, kGoldPassword)}}).json()["data"].empty());
}

// Checks the fault-option parser on accepted and refused texts. It then runs two sandboxes with
// the same rate and seed and compares what they do.
TEST_F(SecurityTest, FaultsAreReproducibleAndParsed) {
    struct Case {
        const char* text;
        bool ok;
        double rate;
        unsigned seed;
    };
    // "1" and "0" show that a bare rate takes seed 1. Rates above 1 or below 0, a trailing colon,
    // a seed that is not a number and plain text are refused.
    for (const Case& c : std::vector<Case>{{"0.2:7", true, 0.2, 7}, {"1", true, 1, 1}, {"0", true, 0, 1},
                                           {"1.5", false, 0, 0}, {"-0.1", false, 0, 0}, {"0.2:", false, 0, 0},
                                           {"0.2:x", false, 0, 0}, {"abc", false, 0, 0}}) {
        // Start values no accepted row expects: rate -1 and seed 0. A parse that reports success
        // without writing its outputs would fail here.
        double rate = -1;
        unsigned seed = 0;
        EXPECT_EQ(sandbox::parseFaults(c.text, rate, seed), c.ok) << c.text;
        // Outputs are compared only when the text is accepted; what a refused parse leaves in them
        // is not checked.
        if (c.ok) {
            EXPECT_EQ(rate, c.rate) << c.text;
            EXPECT_EQ(seed, c.seed) << c.text;
        }
    }

    // Destroys any running sandbox, then builds one on the same data directory with rate 0.5 and
    // seed 7. Its console lines are collected under a local mutex.
    auto faultsOfARun = [&] {
        box.reset();
        sandbox::Options options;
        options.dataDir = dir;
        options.faultRate = 0.5;
        options.faultSeed = 7;
        std::vector<std::string> lines;
        std::mutex m;
        options.console = [&](const std::string& line) {
            std::lock_guard<std::mutex> lock(m);
            lines.push_back(line);
        };
        box = std::make_unique<sandbox::Sandbox>(options);
        std::string error;
        EXPECT_TRUE(box->start(error)) << error;
        std::vector<int> statuses;
        // Twelve identical requests; their statuses in order are the fault pattern that is
        // compared.
        for (int i = 0; i < 12; ++i) statuses.push_back(get("/api/copy").status);
        // The sandbox is destroyed while lines and m, which its console callback captures by
        // reference, are still alive.
        box.reset();
        return std::make_pair(statuses, lines);
    };
    auto first = faultsOfARun();
    auto second = faultsOfARun();
    // The same rate and seed must give the same statuses in the same order and the same console
    // lines.
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first.second.empty());
    // At least one line was logged, but fewer than twelve.
    EXPECT_LT(first.second.size(), 12u);
}

TEST_F(SecurityTest, PhotosPlacesTokensAndWebhook) {
    auto png = get("/photos/t01.png");
    EXPECT_EQ(png.status, 200);
    // Only the image's signature bytes are checked, not its content.
    EXPECT_EQ(png.body.substr(1, 3), "PNG");
    auto jpeg = get("/photos/t01.jpg");
    EXPECT_EQ(jpeg.body.substr(0, 2), "\xff\xd8");
    // An unknown trainer's photo is 404.
    EXPECT_EQ(get("/photos/nobody.png").status, 404);
    EXPECT_EQ(get("/images/Profile-Picture.jpg").body.substr(0, 2), "\xff\xd8");

    // The places service checks its key: "places-key" is accepted here, and "wrong" is refused
    // below with REQUEST_DENIED.
    auto found = get("/maps/api/place/autocomplete/json", {{"input", "hollywood"}, {"key", "places-key"}, {"types", ""}}).json();
    ASSERT_EQ(found["status"], "OK");
    // The first prediction's id feeds the details lookup.
    const std::string place = found["predictions"][0]["place_id"];
    auto details = get("/maps/api/place/details/json", {{"placeid", place}, {"key", "places-key"}}).json();
    EXPECT_EQ(details["status"], "OK");
    EXPECT_TRUE(details["result"]["geometry"]["location"]["lat"].is_number());
    EXPECT_EQ(get("/maps/api/place/autocomplete/json", {{"input", "zzz"}, {"key", "places-key"}}).json()["status"],
              "ZERO_RESULTS");
    EXPECT_EQ(get("/maps/api/place/autocomplete/json", {{"input", "x"}, {"key", "wrong"}}).json()["status"],
              "REQUEST_DENIED");

    const JSON card = {{"number", "4242424242424242"}, {"cvc", "123"}, {"expMonth", 12}, {"expYear", 2099}};
    // The third argument is the bearer key. A wrong key gets 401 whatever the card holds.
    EXPECT_EQ(postJSON("/payments/tokens", card, "wrong").status, 401);
    auto token = postJSON("/payments/tokens", card, "pk_test");
    EXPECT_EQ(token.status, 200);
    // An accepted card gets an id beginning "tok_".
    EXPECT_EQ(token.json()["id"].get<std::string>().rfind("tok_", 0), 0u);
    JSON refused = card;
    refused["number"] = "4000000000000069";
    EXPECT_EQ(postJSON("/payments/tokens", refused, "pk_test").json()["message"], "Your card has expired.");
    JSON numericCode = card;
    // The field types are swapped: a numeric cvc and a string year are still accepted.
    numericCode["cvc"] = 123;
    numericCode["expYear"] = "2099";
    EXPECT_EQ(postJSON("/payments/tokens", numericCode, "pk_test").status, 200);
    // A numeric card number, or a body that is not an object, is a malformed request and gets 400.
    EXPECT_EQ(postJSON("/payments/tokens", {{"number", 4242}, {"cvc", "1"}}, "pk_test").status, 400);
    EXPECT_EQ(postJSON("/payments/tokens", JSON::array(), "pk_test").status, 400);
    JSON bad = card;
    bad["number"] = "4242424242424241";
    // A number that differs from the accepted one only in its last digit is refused as a payment
    // failure, 402, not as malformed.
    EXPECT_EQ(postJSON("/payments/tokens", bad, "pk_test").status, 402);

    // The webhook answers "ok" and logs the attachment as one "[chat]" line, with title and text
    // joined by " | ".
    auto hook = postJSON("/hooks/sandbox", {{"attachments", {{{"title", "Booked"}, {"text", "Casey with Maya"}}}}}, "");
    EXPECT_EQ(hook.body, "ok");
    EXPECT_EQ(console().back(), "[chat] Booked | Casey with Maya");
    // A numeric title and a fields list still give "ok" and a chat line; only the prefix is
    // checked.
    auto odd = postJSON("/hooks/sandbox", {{"attachments", {{{"title", 7}, {"fields", {{{"title", 1}, {"value", "v"}}}}}}}}, "");
    EXPECT_EQ(odd.body, "ok");
    EXPECT_EQ(console().back().rfind("[chat]", 0), 0u);
    // A top-level array is refused with 400.
    EXPECT_EQ(postJSON("/hooks/sandbox", JSON::array(), "").status, 400);
    EXPECT_EQ(get("/faq").status, 200);
    EXPECT_EQ(get("/terms").status, 200);
}

// The card-token service reads numbers as they are: one out of range is
// refused, never cut down to fit (2^32 + 1 is no January).
TEST_F(SecurityTest, CardNumbersOutOfRangeAreRefused) {
    // expMonth is 1 so that the month checks below differ only in the tested field. 4294967297 is
    // 2^32 + 1, which would read as January if cut to 32 bits.
    const JSON card = {{"number", "4242424242424242"}, {"cvc", "123"}, {"expMonth", 1}, {"expYear", 2099}};
    struct Case {
        const char* field;
        JSON value;
        const char* message;  // nullptr: a token
    };
    // The rows try values past 32 bits. 4294967308 is 2^32 + 12, and -4294967295 wraps to 1 in 32
    // bits. 18446744073709551615 is 2^64 - 1, 4294969395 is 2^32 + 2099, and 4294967419 is 2^32 +
    // 123. Each must be refused, not narrowed.
    const std::vector<Case> cases = {
        {"expMonth", 1, nullptr},
        {"expMonth", 4294967297ull, "Your card's expiration month is invalid."},
        {"expMonth", 4294967308ull, "Your card's expiration month is invalid."},
        {"expMonth", -4294967295ll, "Your card's expiration month is invalid."},
        {"expMonth", 18446744073709551615ull, "Your card's expiration month is invalid."},
        {"expYear", 4294969395ull, "Your card has expired."},
        {"cvc", 123, nullptr},
        {"cvc", 4294967419ull, "Your card's security code is invalid."},
    };
    for (const auto& c : cases) {
        JSON sent = card;
        // Only the tested field is replaced; the rest of the card stays valid.
        sent[c.field] = c.value;
        const HTTPReply reply = postJSON("/payments/tokens", sent, "pk_test");
        // Every failure in this iteration prints the body that was sent.
        SCOPED_TRACE(sent.dump());
        if (!c.message) {
            EXPECT_EQ(reply.status, 200);
            EXPECT_EQ(reply.json().value("id", "").rfind("tok_", 0), 0u);
        } else {
            EXPECT_EQ(reply.status, 402);
            EXPECT_EQ(reply.json().value("message", ""), c.message);
            // A refused card gets no token id at all.
            EXPECT_FALSE(reply.json().contains("id"));
        }
    }
}

// Walks scripted steps on one phone number: asking for codes, trying the right or a wrong one, and
// moving the clock. Each step's result and reply shape are checked.
TEST_F(SecurityTest, SMSCodesCannotBeGuessed) {
    // Steps on one number: "send" asks for a code, "right" and "wrong" try
    // the last code sent or another one, "expire" and "hour" move the clock.
    struct Step {
        const char* action;
        const char* result;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Five wrong tries, which with() appends to build the longer cases.
    const std::vector<Step> fiveWrong(5, Step{"wrong", "error"});
    // Takes the first list by value and appends to that copy, so nested calls build a new list
    // without changing the constants.
    auto with = [](std::vector<Step> steps, const std::vector<Step>& more) {
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    // All cases use the same number. The clock moves an hour after each case, so the hourly send
    // limit and leftover codes do not reach the next one.
    const std::vector<Case> cases = {
        {"a code works once", {{"send", "success"}, {"right", "success"}, {"right", "error"}}},
        {"four wrong tries leave the code working",
         {{"send", "success"}, {"wrong", "error"}, {"wrong", "error"}, {"wrong", "error"}, {"wrong", "error"},
          {"right", "success"}}},
        {"a code ends after five wrong tries", with(with({{"send", "success"}}, fiveWrong), {{"right", "error"}})},
        {"a new code takes its own tries",
         {{"send", "success"}, {"wrong", "error"}, {"wrong", "error"}, {"wrong", "error"}, {"send", "success"},
          {"wrong", "error"}, {"wrong", "error"}, {"wrong", "error"}, {"wrong", "error"}, {"right", "success"}}},
        {"after five wrong tries a new code can be asked for",
         with(with({{"send", "success"}}, fiveWrong), {{"send", "success"}, {"right", "success"}})},
        {"an expired code", {{"send", "success"}, {"expire", ""}, {"right", "error"}}},
        {"three codes an hour",
         {{"send", "success"}, {"send", "success"}, {"send", "success"}, {"send", "error"}, {"hour", ""},
          {"send", "success"}, {"right", "success"}}},
    };
    for (const auto& c : cases) {
        int index = 0;
        for (const auto& step : c.steps) {
            const std::string action = step.action;
            const std::string where = std::string(c.what) + ", step " + std::to_string(++index);
            if (action == "hour" || action == "expire") {
                // "hour" moves 3601 seconds, just past an hour, and "expire" moves 601. Neither
                // sends a request, and their result text is unused.
                advance(action == "hour" ? 3601 : 601);
                continue;
            }
            JSON reply;
            if (action == "send") {
                // The code is asked for as "555-0100" but checked as "5550100". The cases pass
                // only if both spellings reach one number.
                reply = get("/api/smscode", {{"action", "generate"}, {"mobile", "555-0100"}}).json();
            } else {
                // lastCode gives the code the sandbox logged for the most recent send.
                std::string code = lastCode();
                // The wrong code is derived from the right one, so it always differs and keeps six
                // digits. "123456" becomes 1123457, cut to "123457"; "999999" becomes 1000000, cut
                // to "000000".
                if (action == "wrong") code = std::to_string((std::stoi(code) + 1) % 1000000 + 1000000).substr(1);
                reply = get("/api/smscode", {{"action", "verify"}, {"mobile", "5550100"}, {"code", code}}).json();
            }
            // Refusals keep the shape the app reads: a result, a message, no token.
            EXPECT_EQ(reply.value("result", ""), step.result) << where;
            // A token comes back only on a successful "right" step. Every other reply, successful
            // sends included, has none.
            EXPECT_EQ(reply.contains("access_token"), action == "right" && std::string(step.result) == "success")
                << where;
            if (std::string(step.result) == "error") {
                EXPECT_TRUE(reply["message"].is_string()) << where;
            }
        }
        // The next case starts with a clean slate on the number.
        advance(3601);
    }
    // Another number was never touched by the guessing.
    EXPECT_EQ(get("/api/smscode", {{"action", "generate"}, {"mobile", "5550150"}}).json()["result"], "success");
}

// Holds many connections open, each idle or stopped partway through a request. Meanwhile the
// server must keep answering new requests from this process.
TEST_F(SecurityTest, TheServerAnswersWhileCallersHoldConnectionsOpen) {
    struct Case {
        const char* what;
        int connections;
        std::string opening;
        std::string more;  // sent after the first answer
        bool firstClosed;  // by the server, to make room
    };
    // Only the first case relies on the server closing a connection: 1100 idle connections, more
    // than it keeps. The others leave each connection mid-request: trickling headers, a body short
    // of its length, an endless chunked body, a length over 1 MB, or a wait for 100 Continue.
    const std::vector<Case> cases = {
        {"more idle connections than may wait", 1100, "", "", true},
        {"headers trickling in", 32, "GET /api/globalTrainersInfo HTTP/1.1\r\n", "Host: 127.0.0.1\r\n", false},
        {"a body that never comes", 32, "POST /api/login HTTP/1.1\r\nContent-Length: 100\r\n\r\n", "email=",
         false},
        {"a chunked body that never ends", 64,
         "POST /api/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nemail=\r\n", "1\r\nx\r\n", false},
        {"a stated length over 1 MB", 64, "POST /api/login HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n",
         "email=", false},
        {"callers waiting for a go-ahead", 64,
         "POST /api/login HTTP/1.1\r\nContent-Length: 100\r\nExpect: 100-continue\r\n\r\n", "email=", false},
    };
    // Both ends of every connection live in this process.
    rlimit files{};
    // Each held connection costs this process one descriptor and the server another, so 1100
    // connections need more than 2200. The soft limit is raised toward 4096 when the hard limit
    // allows it; the result is not checked.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur < 4096 && files.rlim_max > files.rlim_cur) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    for (const auto& c : cases) {
        std::vector<int> held;
        for (int i = 0; i < c.connections; ++i) {
            const int fd = openConnection();
            ASSERT_GE(fd, 0) << c.what << " " << i;
            held.push_back(fd);
            // An empty opening leaves the connection idle, with no bytes sent.
            if (!c.opening.empty()) {
                ASSERT_EQ(::send(fd, c.opening.data(), c.opening.size(), MSG_NOSIGNAL),
                          static_cast<ssize_t>(c.opening.size()));
            }
        }
        SCOPED_TRACE(c.what);
        // A new request must be answered while every held connection stays open.
        expectServing();
        for (int fd : held)
            if (!c.more.empty()) ::send(fd, c.more.data(), c.more.size(), MSG_NOSIGNAL);
        expectServing();
        if (c.firstClosed) {
            pollfd first{held.front(), POLLIN, 0};
            // In the idle case, the oldest connection must become readable within 5 seconds.
            // Reading it then gives end of file or an error, meaning the server closed it.
            ASSERT_EQ(::poll(&first, 1, 5000), 1);
            char byte;
            EXPECT_LE(::recv(held.front(), &byte, 1, 0), 0);
        }
        // Closing every connection before the next case frees descriptors on both ends.
        for (int fd : held) ::close(fd);
    }
    // A login still goes through after them all.
    EXPECT_FALSE(tokenFor(kClient, kClientPassword).empty());
}

TEST_F(SecurityTest, BodiesComeWholeBeforeTheServerTakesTheRequest) {
    const std::string hook = R"({"attachments":[{"title":"Booked","text":"Casey with Maya"}]})";
    // Builds a raw POST head to the webhook. fields must end with CRLF, and the final CRLF ends
    // the head.
    auto head = [](const std::string& fields) {
        return "POST /hooks/sandbox HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + fields +
               "\r\n";
    };
    // Frames data as a single chunk, with the size in hex, CRLF, the data and CRLF. Twenty bytes
    // give "14\r\n".
    auto chunk = [](const std::string& data) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", data.size());
        return size + data + "\r\n";
    };
    const std::string chunked = head("Transfer-Encoding: chunked\r\n");
    struct Case {
        const char* what;
        std::string request;
        int status;
        bool posted;
        // Defaults to empty, so rows without a reason check only the status and the chat count.
        std::string reason = "";  // the refusal's message, when the door refuses
    };
    // Several rows turn on hex sizes. "200000" is 2,097,152 bytes, over 1 MB, so that chunk is
    // refused from its size line alone. "14" and "000000000014" both mean the 20-byte first half
    // of hook.
    const std::vector<Case> cases = {
        {"a chunked body", chunked + chunk(hook.substr(0, 20)) + chunk(hook.substr(20)) + "0\r\n\r\n", 200, true},
        {"a stated length", head("Content-Length: " + std::to_string(hook.size()) + "\r\n") + hook, 200, true},
        {"a stated length over 1 MB", head("Content-Length: 2000000\r\n") + "{", 413, false},
        {"a go-ahead asked for a body over 1 MB", head("Content-Length: 2000000\r\nExpect: 100-continue\r\n"), 413,
         false},
        {"a chunk over 1 MB", chunked + "200000\r\n{", 413, false, "The body is larger than 1 MB"},
        {"a chunk size that is no number", chunked + "zz\r\n{}\r\n0\r\n\r\n", 400, false,
         "A chunk's size cannot be read"},
        {"a post without a length", head("") + hook, 400, false},
        {"a chunked body with a trailer",
         chunked + chunk(hook.substr(0, 20)) + chunk(hook.substr(20)) + "0\r\nX-Checksum: 1a2b\r\n\r\n", 200, true},
        {"chunks with extensions and bare line feeds",
         chunked + "14;part=1\n" + hook.substr(0, 20) + "\n" + chunk(hook.substr(20)) + "0\n\n", 200, true},
        {"a chunk size with leading zeros",
         chunked + "000000000014\r\n" + hook.substr(0, 20) + "\r\n" + chunk(hook.substr(20)) + "0\r\n\r\n", 200, true},
        {"a chunk longer than its size", chunked + "2\r\n{}}\r\n0\r\n\r\n", 400, false,
         "A chunk does not end where its size says"},
        {"a size line past its number", chunked + "2 zz\r\n{}\r\n0\r\n\r\n", 400, false,
         "A chunk's size cannot be read"},
        {"a stated length with a sign", head("Content-Length: +96\r\n") + hook, 400, false,
         "The body's length cannot be read"},
        {"two stated lengths that differ",
         head("Content-Length: " + std::to_string(hook.size()) + "\r\nContent-Length: 3\r\n") + hook, 400, false,
         "The body's length cannot be read"},
        {"a length and chunks", head("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n") + "0\r\n\r\n", 400,
         false, "The body has both a length and chunks"},
        {"a transfer coding besides chunks", head("Transfer-Encoding: gzip, chunked\r\n") + "0\r\n\r\n", 501,
         false, "Only chunked bodies can be read"},
    };
    for (const auto& c : cases) {
        // The chat count before and after shows whether the webhook took the body.
        const int before = chatLines();
        // Each is answered at once, though the caller does not close.
        const HTTPReply reply = exchange(c.request);
        EXPECT_EQ(reply.status, c.status) << c.what;
        // Each posted row adds exactly one chat line; each refused row adds none.
        EXPECT_EQ(chatLines(), before + (c.posted ? 1 : 0)) << c.what;
        if (!c.reason.empty()) {
            EXPECT_EQ(field(reply, "message"), c.reason) << c.what;
        }
    }

    // A caller that waits for the go-ahead gets it once, then its answer.
    const int fd = openConnection();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, head("Content-Length: " + std::to_string(hook.size()) + "\r\nExpect: 100-continue\r\n")));
    EXPECT_EQ(readFrom(fd, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    const int before = chatLines();
    ASSERT_TRUE(sendAll(fd, hook));
    // After the body is sent, the rest is the final reply. Parsing only that part keeps the
    // interim 100 line from hiding the 200.
    const std::string rest = readFrom(fd);
    ::close(fd);
    EXPECT_EQ(parseReply(rest).status, 200) << rest;
    EXPECT_EQ(parseReply(rest).body, "ok");
    EXPECT_EQ(chatLines(), before + 1);
    expectServing();
}

// A body is bounded by what it holds, not by what it weighs: coded bodies
// are refused on every path, unread, and so hold no memory; plain ones
// (and those coded "identity") are read as they are.
TEST_F(SecurityTest, CodedBodiesAreRefusedOnEveryPathWithoutBeingInflated) {
    const std::string card = R"({"number":"4242424242424242","cvc":"123","expMonth":12,"expYear":2099})";
    const std::string hook = R"({"attachments":[{"title":"Booked","text":"Casey with Maya"}]})";
    const std::string form = "firstname=Ada&lastname=Lovelace&mobile=2124060101&type=User&email=ada%40sandbox.test&"
                             "password=secret-1";
    const std::string tokens = "POST /payments/tokens HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer pk_test\r\n"
                               "Content-Type: application/json\r\n";
    const std::string hooks = "POST /hooks/sandbox HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    const std::string signup = "POST /api/signup HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n";
    const std::string unknown = "POST /nothing/here HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // States the exact body length, so only the coding header can cause a refusal.
    auto withLength = [](const std::string& head, const std::string& fields, const std::string& body) {
        return head + fields + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // Sends the whole body as one chunk, followed by the last-chunk marker.
    auto chunked = [](const std::string& head, const std::string& fields, const std::string& body) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", body.size());
        return head + fields + "Transfer-Encoding: chunked\r\n\r\n" + size + body + "\r\n0\r\n\r\n";
    };
    // 64 MB of zeros in about 64 kB.
    const std::string bomb = zlibCoded(hook, true, 64 << 20);
    // The coded bomb must stay under 1 MB. Its refusal must then come from the coding, not from
    // the body-size bound.
    ASSERT_LT(bomb.size(), 1u << 20);
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    // Every row expects 415 and the same message. The coding varies in name and case, in its place
    // after "identity", in a second header, and on a request that waits for 100 Continue before
    // any body.
    const std::vector<Case> cases = {
        {"a gzip card to the card-token service", withLength(tokens, "Content-Encoding: gzip\r\n", zlibCoded(card, true)),
         415},
        {"a brotli card to the card-token service", withLength(tokens, "Content-Encoding: br\r\n", brotliCoded(card)),
         415},
        {"a deflate post to the chat webhook", withLength(hooks, "Content-Encoding: deflate\r\n", zlibCoded(hook, false)),
         415},
        {"a brotli post to the chat webhook, chunked", chunked(hooks, "Content-Encoding: br\r\n", brotliCoded(hook)),
         415},
        {"a gzip sign-up form", withLength(signup, "Content-Encoding: gzip\r\n", zlibCoded(form, true)), 415},
        {"a gzip bomb to an unknown path", withLength(unknown, "Content-Encoding: gzip\r\n", bomb), 415},
        {"a gzip bomb to the card-token service, chunked", chunked(tokens, "Content-Encoding: gzip\r\n", bomb), 415},
        {"a coding in capitals", withLength(hooks, "Content-Encoding: GZIP\r\n", zlibCoded(hook, true)), 415},
        {"a coding after identity", withLength(hooks, "Content-Encoding: identity, gzip\r\n", zlibCoded(hook, true)),
         415},
        {"a coding in a second field",
         withLength(hooks, "Content-Encoding: identity\r\nContent-Encoding: gzip\r\n", zlibCoded(hook, true)), 415},
        {"a coding asking for the go-ahead",
         hooks + "Content-Encoding: gzip\r\nExpect: 100-continue\r\nContent-Length: 2000\r\n\r\n", 415},
    };
    // Counts rows straight from the state file through a separate Db handle. Before-and-after
    // counts show the refused requests stored nothing.
    auto cardTokens = [&] {
        sandbox::Db db(box->databasePath());
        return db.query("SELECT COUNT(*) FROM card_tokens")[0].integer(0);
    };
    auto accounts = [&] {
        sandbox::Db db(box->databasePath());
        return db.query("SELECT COUNT(*) FROM accounts")[0].integer(0);
    };
    const std::int64_t tokensBefore = cardTokens(), accountsBefore = accounts();
    const int chatBefore = chatLines();
    for (const auto& c : cases) {
        const HTTPReply reply = exchange(c.request);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        EXPECT_EQ(field(reply, "message"), "Coded request bodies are not accepted") << c.what;
    }
    EXPECT_EQ(cardTokens(), tokensBefore);
    EXPECT_EQ(accounts(), accountsBefore);
    EXPECT_EQ(chatLines(), chatBefore);

    // No coding, or "identity", is read as it comes.
    EXPECT_EQ(exchange(withLength(hooks, "Content-Encoding: identity\r\n", hook)).status, 200);
    EXPECT_EQ(chatLines(), chatBefore + 1);
    // With no coding header, the card is taken and one token row is stored.
    EXPECT_EQ(exchange(withLength(tokens, "", card)).status, 200);
    EXPECT_EQ(cardTokens(), tokensBefore + 1);
    expectServing();
}

// A form the backend cannot read is refused for what it is, with a short
// reason: not as too large, and never as the server's own failure.
TEST_F(SecurityTest, FormsThatCannotBeReadAreRefusedForWhatTheyAre) {
    const std::string form = "firstname=Ada&lastname=Lovelace&mobile=2124070101&type=User&email=ada%40sandbox.test&"
                             "password=secret-1";
    const std::string head = "POST /api/signup HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string urlEncoded = head + "Content-Type: application/x-www-form-urlencoded\r\n";
    char size[16];
    // The hex length of the form, without CRLF, used by the chunked row below.
    std::snprintf(size, sizeof size, "%zx", form.size());
    // A small multipart body with boundary "b". Its length is stated exactly, so only its type can
    // cause the refusal.
    const std::string multipart =
        "--b\r\nContent-Disposition: form-data; name=\"firstname\"\r\n\r\nAda\r\n--b--\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
        std::string reason;  // "": signed up
    };
    // In the oversized row, the body is the form, "&comments=" (10 bytes) and 80001 - form.size()
    // - 10 x's. That makes it exactly the stated 80,001 bytes.
    const std::vector<Case> cases = {
        {"a chunk size that is no number",
         urlEncoded + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + form + "\r\n0\r\n\r\n", 400,
         "A chunk's size cannot be read"},
        {"a stated length with a sign", urlEncoded + "Content-Length: +" + std::to_string(form.size()) + "\r\n\r\n" + form,
         400, "The body's length cannot be read"},
        {"a multipart form",
         head + "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
             std::to_string(multipart.size()) + "\r\n\r\n" + multipart,
         415, "Forms are read URL-encoded only"},
        {"a form past 80,000 bytes",
         urlEncoded + "Content-Length: 80001\r\n\r\n" + form + "&comments=" + std::string(80001 - form.size() - 10, 'x'),
         413, "The request is too large"},
        {"a chunked form with a trailer",
         urlEncoded + "Transfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + form + "\r\n0\r\nX-Sum: 1\r\n\r\n",
         200, ""},
    };
    for (const auto& c : cases) {
        const HTTPReply reply = exchange(c.request);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        if (c.reason.empty()) {
            EXPECT_EQ(field(reply, "result"), "success") << c.what << ": " << reply.body;
        } else {
            EXPECT_EQ(field(reply, "message"), c.reason) << c.what;
        }
    }
    // Only the chunked row with a trailer is expected to sign up, and this log-in confirms that
    // account exists.
    EXPECT_FALSE(tokenFor("ada@sandbox.test", "secret-1").empty());
    expectServing();
}

// A HEAD request is answered as GET would be in its head, so the backend
// acts on none: a log-in that way makes no session nobody would receive.
TEST_F(SecurityTest, AHeadRequestMakesNoSession) {
    // Counts session rows in the tokens table directly from the state file.
    auto sessions = [&] {
        sandbox::Db db(box->databasePath());
        return db.query("SELECT COUNT(*) FROM tokens")[0].integer(0);
    };
    const std::int64_t before = sessions();
    // The credentials go in the query string, escaped with httplib's encoder, so the same target
    // as a GET would log in.
    const std::string target = "/api/login?email=" + httplib::detail::encode_query_param(kClient) +
                               "&password=" + httplib::detail::encode_query_param(kClientPassword);
    // Connection: close asks the server to end the connection after its reply.
    const HTTPReply reply = exchange("HEAD " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // The log-in endpoint refuses HEAD with 405 and an empty body, and no session row is added.
    EXPECT_EQ(reply.status, 405);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(sessions(), before);
    // Pages still answer it.
    EXPECT_EQ(exchange("HEAD /faq HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n").status, 200);
    EXPECT_FALSE(tokenFor(kClient, kClientPassword).empty());
    // The GET log-in through tokenFor adds exactly one session, so the counter does register new
    // ones.
    EXPECT_EQ(sessions(), before + 1);
}

TEST_F(SecurityTest, RequestsWaitOutTheLatencySideBySide) {
    // Forty-eight requests held at once, which the comment below says is more than there are
    // workers.
    constexpr int kAtOnce = 48;
    auto request = [](int i) {
        char path[32];
        // Spreads requests over photos t01 to t20: i % 20 + 1 maps 0 to t01, 19 to t20 and 20 back
        // to t01.
        std::snprintf(path, sizeof path, "/photos/t%02d.png", i % 20 + 1);
        return std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    };
    {
        // Far longer than the test: none is answered while it looks.
        latencyMs = 600000;
        startSandbox();
        std::vector<int> held;
        for (int i = 0; i < kAtOnce; ++i) {
            const int fd = openConnection();
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(sendAll(fd, request(i)));
            held.push_back(fd);
        }
        // All wait at once, more than there are workers to serve them.
        ASSERT_TRUE(box->waitForDelayedRequests(kAtOnce)) << box->delayedRequests();
        std::vector<pollfd> polls;
        for (int fd : held) polls.push_back(pollfd{fd, POLLIN, 0});
        // A poll with zero timeout finds no descriptor readable, so no request has been answered
        // yet.
        EXPECT_EQ(::poll(polls.data(), polls.size(), 0), 0);
        // Stopping ends them without an answer.
        box.reset();
        for (int fd : held) {
            EXPECT_EQ(readFrom(fd), "");
            ::close(fd);
        }
    }

    // With faults as well: each waits at least the latency, then gets its
    // reply or its fault; the same run gives the same faults.
    auto run = [&] {
        // A 200 ms latency with rate 0.5 and seed 7. startSandbox restarts with these values on
        // each run.
        latencyMs = 200;
        faultRate = 0.5;
        faultSeed = 7;
        startSandbox();
        std::vector<std::pair<int, std::chrono::steady_clock::time_point>> sent;
        for (int i = 0; i < kAtOnce; ++i) {
            const int fd = openConnection();
            EXPECT_GE(fd, 0);
            EXPECT_TRUE(sendAll(fd, "GET /api/copy HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
            sent.emplace_back(fd, std::chrono::steady_clock::now());
        }
        std::vector<int> statuses;
        for (const auto& [fd, at] : sent) {
            // Each read is bounded by quiet::kWaitTime. The time since the send must be at least
            // the latency, whether the reply is a success or a fault.
            const std::string reply = readFrom(fd, "", quiet::kWaitTime);
            EXPECT_GE(std::chrono::steady_clock::now() - at, std::chrono::milliseconds(latencyMs));
            statuses.push_back(parseReply(reply).status);
            ::close(fd);
        }
        // Sorting removes the order in which replies finish, leaving only the set of statuses to
        // compare between runs.
        std::sort(statuses.begin(), statuses.end());
        return statuses;
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first, second);
    // No status 0 means every connection got a reply. There must be at least one success and at
    // least one fault of 500 or above.
    EXPECT_EQ(std::count(first.begin(), first.end(), 0), 0);
    EXPECT_GT(std::count(first.begin(), first.end(), 200), 0);
    EXPECT_GT(std::count_if(first.begin(), first.end(), [](int s) { return s >= 500; }), 0);
}

TEST_F(SecurityTest, OthersAskingForCodesNeverLockANumber) {
    // Each caller comes from a loopback address of its own.
    auto ask = [&](const std::string& from, const std::string& mobile) {
        // The mobile number is put into the query string as given, without escaping.
        return exchange("GET /api/smscode?action=generate&mobile=" + mobile + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                        from)
            .json();
    };
    // Someone else asks for the client's codes over and over...
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ask("127.0.0.2", "5550100").value("result", ""), "success") << i;
    EXPECT_EQ(ask("127.0.0.2", "5550100").value("message", ""),
              "Too many codes were asked for this number. Please try again later.");
    // ...and the client still gets one and logs in with it.
    EXPECT_EQ(ask("127.0.0.1", "555-0100").value("result", ""), "success");
    // The client verifies with the code just sent from its own address. A token shows the other
    // caller's asks did not lock the number for it.
    const JSON verified = exchange("GET /api/smscode?action=verify&mobile=5550100&code=" + lastCode() +
                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                   "127.0.0.1")
                              .json();
    EXPECT_FALSE(verified.value("access_token", "").empty()) << verified.dump();

    // Which numbers have accounts can be asked only so often per caller,
    // numbers without one included.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ask("127.0.0.3", "55599" + std::to_string(10 + i)).value("message", ""),
                  "No account uses that phone number.")
            << i;
    const JSON refused = ask("127.0.0.3", "5550120");
    EXPECT_EQ(refused.value("result", ""), "error");
    EXPECT_EQ(refused.value("message", ""), "Too many codes were asked. Please try again later.");
    EXPECT_FALSE(refused.contains("access_token"));
    // Another caller is not held back by it, and the hour ends it.
    EXPECT_EQ(ask("127.0.0.4", "5550120").value("result", ""), "success");
    advance(3601);
    // Once the hour has passed, the held-back caller is served again.
    EXPECT_EQ(ask("127.0.0.3", "5550120").value("result", ""), "success");
}

}  // namespace

namespace {

// Makes wrong log-ins from several loopback callers. Limits apply per caller on one account and
// per caller across accounts, and each lasts an hour.
TEST_F(SecurityTest, WrongPasswordsAreBoundedPerAccountAndPerCaller) {
    const std::string tooMany = "Too many wrong passwords. Please try again later.";
    // Each caller comes from a loopback address of its own.
    auto logIn = [&](const std::string& from, const std::string& email, const std::string& password) {
        // This lambda hides the fixture's member of the same name inside the test, so the owner's
        // log-in below is written this->logIn. Email and password go into the query unescaped.
        return exchange("GET /api/login?email=" + email + "&password=" + password + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                        from)
            .json();
    };
    // Ten wrong passwords for one account, from callers taking turns...
    for (int i = 0; i < 10; ++i) {
        const JSON wrong = logIn(i % 2 ? "127.0.0.2" : "127.0.0.3", kClient, "guess" + std::to_string(i));
        EXPECT_EQ(wrong.value("message", ""), "Username or Password is invalid") << i;
    }
    // ...and the callers that made them take no more tries on it for the
    // hour, the right one included; a refusal as the app reads one.
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        // Both callers are refused even with the right password, and get no token.
        const JSON locked = logIn(from, kClient, kClientPassword);
        EXPECT_EQ(locked.value("result", ""), "error") << from;
        EXPECT_EQ(locked.value("message", ""), tooMany) << from;
        EXPECT_FALSE(locked.contains("access_token")) << from;
    }
    // The owner, calling from elsewhere, gets in; another caller has a slip
    // or two on the account and no more.
    EXPECT_FALSE(this->logIn(kClient, kClientPassword).empty());
    // A caller with no slips on the account logs in at once.
    EXPECT_FALSE(logIn("127.0.0.4", kClient, kClientPassword).value("access_token", "").empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(logIn("127.0.0.7", kClient, "slip").value("message", ""), "Username or Password is invalid") << i;
    EXPECT_EQ(logIn("127.0.0.7", kClient, kClientPassword).value("message", ""), tooMany);
    // Other accounts are not held back, and the hour ends it.
    EXPECT_FALSE(logIn("127.0.0.2", kGold, kGoldPassword).value("access_token", "").empty());
    advance(3601);
    EXPECT_FALSE(logIn("127.0.0.2", kClient, kClientPassword).value("access_token", "").empty());

    // One caller guessing over many accounts, known or not, is held back
    // after thirty...
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(logIn("127.0.0.5", "someone" + std::to_string(i) + "@sandbox.test", "guess").value("message", ""),
                  "Username or Password is invalid")
            << i;
    EXPECT_EQ(logIn("127.0.0.5", kGold, kGoldPassword).value("message", ""), tooMany);
    // ...while the account answers others, and the caller after the hour.
    EXPECT_FALSE(logIn("127.0.0.6", kGold, kGoldPassword).value("access_token", "").empty());
    advance(3601);
    EXPECT_FALSE(logIn("127.0.0.5", kGold, kGoldPassword).value("access_token", "").empty());
}

// Hashing a password takes tens of milliseconds: it runs without the state
// lock, so that a log-in, a sign-up or a password change holds up no one.
TEST_F(SecurityTest, OtherRequestsAreAnsweredWhileAPasswordIsHashed) {
    // The hook blocks each hash: hashing counts entries and release decides when to let go.
    // release starts true, so the setup log-ins below pass straight through.
    std::mutex mutex;
    std::condition_variable changed;
    int hashing = 0;
    bool release = true;
    // Set before startSandbox, which is where the sandbox is built with it.
    passwordWork = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        ++hashing;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    };
    startSandbox();
    const std::string other = tokenFor(kGold, kGoldPassword);
    struct Case {
        const char* what;
        std::function<HTTPReply()> send;
    };
    const std::string client = tokenFor(kClient, kClientPassword);
    const std::vector<Case> cases = {
        {"a log-in", [&] { return get("/api/login", {{"email", kGold}, {"password", kGoldPassword}}); }},
        {"a sign-up",
         [&] {
             return post("/api/signup", {{"firstname", "Ada"}, {"lastname", "Hash"}, {"mobile", "2125551234"},
                                         {"type", "User"}, {"email", "ada@sandbox.test"}, {"password", "secret-1"}});
         }},
        {"a password change",
         [&] { return post("/api/changepassword", {{"access_token", client}, {"password", "sandbox-client-2"}}); }},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Reset under the lock, so the wait below counts only this case's hash and that hash
            // blocks.
            hashing = 0;
            release = false;
        }
        HTTPReply held;
        // The request runs on its own thread, since it blocks inside the hook until released.
        std::thread caller([&] { held = c.send(); });
        bool entered = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Waits up to quiet::kWaitTime for exactly one hash to begin.
            entered = changed.wait_for(lock, quiet::kWaitTime, [&] { return hashing == 1; });
        }
        // While it hashes, others are answered.
        httplib::Client plain(box->origin());
        plain.set_read_timeout(20, 0);
        auto profile = plain.Get("/api/profile", httplib::Params{{"access_token", other}}, httplib::Headers{});
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Release comes before any ASSERT. Returning early with caller still joinable would
            // destroy a joinable std::thread and end the process through std::terminate.
            release = true;
        }
        changed.notify_all();
        caller.join();
        ASSERT_TRUE(entered) << c.what;
        ASSERT_TRUE(profile) << c.what;
        EXPECT_EQ(nlohmann::json::parse(profile->body, nullptr, false).value("result", ""), "success") << c.what;
        EXPECT_EQ(held.json().value("result", ""), "success") << c.what << ": " << held.body;
    }
    // What was hashed is what is kept.
    passwordWork = nullptr;
    // Log-ins with the new passwords show that the hashes made while held are the ones stored.
    EXPECT_FALSE(tokenFor("ada@sandbox.test", "secret-1").empty());
    EXPECT_FALSE(tokenFor(kClient, "sandbox-client-2").empty());
}

// Open connections are counted, not descriptor numbers: past what the file
// limit leaves, the oldest idle connections are closed and no more, and
// requests are answered meanwhile.
TEST_F(SecurityTest, IdleConnectionsPastTheBoundCloseTheOldestAndRequestsAreAnswered) {
    // The sandbox takes its bound from the file limit as it starts: 512
    // leaves room for 448 connections. This process then takes a higher
    // limit for its own ends of them.
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // Skipped when the hard limit is below 4096, since the test holds 600 connections with both
    // ends in this process.
    if (files.rlim_max < 4096) GTEST_SKIP() << "this test holds more than 1,024 files";
    const rlimit original = files;
    // The sandbox reads its bound from the soft limit as it starts. So 512 is set just before
    // startSandbox and raised again right after.
    files.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    startSandbox();
    // At least 4096, enough for the test's own ends of 600 connections and the server's.
    files.rlim_cur = std::max<rlim_t>(original.rlim_cur, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);

    // 448 is the bound given above for a limit of 512. With 600 idle connections, at least 600 -
    // 448 = 152 must be closed.
    constexpr int kBound = 448;
    constexpr int kIdle = 600;
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
        const int fd = openConnection();
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    // Whether the server has closed the connection.
    auto closed = [](int fd) {
        // A zero-timeout poll followed by a peek. Readable with no data, or with an error, counts
        // as closed; a connection with nothing to read counts as open.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1) return false;
        char byte;
        return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    };
    auto closedCount = [&] { return std::count_if(idle.begin(), idle.end(), closed); };
    // Waits through the fixture's pump until at least 152 connections are seen closed.
    ASSERT_TRUE(pump([&] { return closedCount() >= kIdle - kBound; }));
    // The oldest went first.
    EXPECT_TRUE(closed(idle.front()));
    EXPECT_FALSE(closed(idle.back()));
    // A request is answered while the rest wait; its connection makes room
    // for itself by closing one more.
    expectServing();
    // The request's own connection may close one more, so at most 153 are closed.
    EXPECT_LE(closedCount(), kIdle - kBound + 1);
    for (int fd : idle) ::close(fd);
    // After every idle connection is closed, the server still answers.
    expectServing();
    ::setrlimit(RLIMIT_NOFILE, &original);
}

}  // namespace
