// The sandbox's front door reads every request one way, and the server
// behind it gets only what the door read: no head it could read apart, no
// body it could inflate, and bounds on the body's data, not its framing.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "RawRequests.h"
#include "SandboxFixture.h"
#include "sandbox/Door.h"

using namespace sandboxtest;

namespace {

// A bomb: 256 MB of zeros in about 250 kB of gzip.
const std::string& bomb() {
    static const std::string bytes = zlibCoded("", true, 256 << 20);
    return bytes;
}

// Inflating any of the bombs would take far more than this.
constexpr long long kMemoryBound = 64 << 20;

// A door with a server behind it that only notes what it was handed.
class DoorTest : public ::testing::Test {
protected:
    struct Handed {
        std::string body;
        httplib::Headers headers;
        httplib::Params params;
    };

    void SetUp() override {
        auto note = [this](const httplib::Request& req, httplib::Response& res) {
            if (entered) entered(req.path);
            std::lock_guard<std::mutex> lock(mutex);
            handed.push_back(Handed{req.body, req.headers, req.params});
            res.set_content("{}", "application/json");
        };
        door.Get(".*", note);
        door.Post(".*", note);
        port = door.bindLoopback();
        ASSERT_GT(port, 0);
        thread = std::thread([this] { door.listen_after_bind(); });
        const auto until = std::chrono::steady_clock::now() + quiet::kWaitTime;
        while (!door.is_running() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_TRUE(door.is_running());
    }
    void TearDown() override {
        door.stop();
        if (thread.joinable()) thread.join();
        door.close();
    }
    std::vector<Handed> seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return handed;
    }

    sandbox::Door door;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::vector<Handed> handed;
    // Called by the worker serving a request, with its path, before it is noted.
    std::function<void(const std::string&)> entered;
};

// The message of a refusal's JSON body; "" when there is none.
std::string message(const RawReply& reply) {
    const JSON body = JSON::parse(reply.body(), nullptr, false);
    return body.is_object() && body.contains("message") && body["message"].is_string()
               ? body["message"].get<std::string>()
               : "";
}

// A first length that covers a second head: its length and coding, then
// `body`. A reader that takes a bare LF for a line's end reads only the
// first head; one that skips such lines reads the second, whose end (a
// bare LF, then CRLF) is no blank line to the first.
std::string secondHead(const char* coding, const std::string& body) {
    const std::string second = "Content-Length: " + std::to_string(body.size()) + "\r\nContent-Encoding: " + coding +
                               "\r\nX-End: 1\n\r\n" + body;
    return "Content-Length: " + std::to_string(second.size()) + "\n\n" + second;
}

std::string post(const std::string& fields) { return "POST /hook HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields; }
std::string length(std::size_t n) { return "Content-Length: " + std::to_string(n) + "\r\n"; }

// Each head has a bomb behind it. The door refuses it, or hands the server
// the bomb's bytes as they came, under a head of its own: one length, no
// coding, nothing the server would inflate.
TEST_F(DoorTest, EveryHeadIsReadOneWayAndNoBodyIsInflated) {
    const std::string& b = bomb();
    ASSERT_LT(b.size(), 1u << 20);
    const std::string bl = length(b.size());
    const std::string pad(66'000, 'a');
    struct Case {
        const char* what;
        std::string request;
        int status;
        bool handed;  // the bomb's bytes, plain
    };
    const std::vector<Case> cases = {
        {"a bare LF, a blank LF line, then a second head with a coding", post(secondHead("gzip", b)), 400, false},
        {"bare LFs throughout",
         "POST /hook HTTP/1.1\nContent-Encoding: gzip\n" + bl.substr(0, bl.size() - 2) + "\n\n" + b,
         400, false},
        {"a bare CR ending a field", post("X-Note: a\rContent-Encoding: gzip\r\n" + bl + "\r\n") + b, 400, false},
        {"a bare CR ending the request line", "POST /hook HTTP/1.1\rContent-Encoding: gzip\r\n" + bl + "\r\n" + b, 400,
         false},
        {"a coding folded onto identity", post("Content-Encoding: identity\r\n gzip\r\n" + bl + "\r\n") + b, 400,
         false},
        {"a field folded over lines", post("X-Note: a\r\n\tb\r\n" + bl + "\r\n") + b, 400, false},
        {"a space before the colon of a coding", post("Content-Encoding : gzip\r\n" + bl + "\r\n") + b, 400, false},
        {"a space before the colon of a length", post("Content-Length : " + std::to_string(b.size()) + "\r\n\r\n") + b,
         400, false},
        {"a tab before the colon", post("Content-Encoding\t: gzip\r\n" + bl + "\r\n") + b, 400, false},
        {"a control character in a value", post(std::string("X-Note: a\x01z\r\n") + bl + "\r\n") + b, 400, false},
        {"a length and chunks", post(bl + "Transfer-Encoding: chunked\r\n\r\n") + inChunks(b, 65536), 400, false},
        {"two lengths that agree", post(bl + bl + "\r\n") + b, 400, false},
        {"two lengths that differ", post(length(10) + bl + "\r\n") + b, 400, false},
        {"a length that is a list", post("Content-Length: " + std::to_string(b.size()) + ", " +
                                         std::to_string(b.size()) + "\r\n\r\n") + b,
         400, false},
        {"a transfer coding without chunks", post("Transfer-Encoding: gzip\r\n\r\n") + b, 400, false},
        {"a transfer coding before chunks", post("Transfer-Encoding: gzip, chunked\r\n\r\n") + inChunks(b, 65536), 501,
         false},
        {"chunks not last", post("Transfer-Encoding: chunked, gzip\r\n\r\n") + inChunks(b, 65536), 400, false},
        {"chunks twice", post("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n") + inChunks(b, 65536),
         400, false},
        {"a head of 66,000 bytes", post("X-Pad: " + pad + "\r\nContent-Encoding: gzip\r\n" + bl + "\r\n") + b, 431,
         false},
        {"a head past 64 KB that never ends", post("X-Pad: " + pad), 431, false},
        {"a field past 8 KB", post("X-Pad: " + pad.substr(0, 9000) + "\r\n" + bl + "\r\n") + b, 431, false},
        {"an HTTP version not read", "POST /hook HTTP/1.2\r\nContent-Encoding: gzip\r\n" + bl + "\r\n" + b, 505, false},
        {"two spaces in the request line", "POST  /hook HTTP/1.1\r\nContent-Encoding: gzip\r\n" + bl + "\r\n" + b, 400,
         false},
        {"a coded body", post("Content-Encoding: gzip\r\n" + bl + "\r\n") + b, 415, false},
        {"a coded body in chunks", post("Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n") +
                                       inChunks(b, 65536),
         415, false},
        {"a coding written with escapes", post("Content-Encoding: %67zip\r\n" + bl + "\r\n") + b, 415, false},
        {"a coding in a second field",
         post("Content-Encoding: identity\r\nContent-Encoding: gzip\r\n" + bl + "\r\n") + b,
         415, false},
        {"a brotli coding", post("Content-Encoding: br\r\n" + bl + "\r\n") + b, 415, false},
        // Read the same by both: the bytes are the body.
        {"no coding", post(bl + "\r\n") + b, 200, true},
        {"the identity coding", post("Content-Encoding: identity\r\n" + bl + "\r\n") + b, 200, true},
        {"chunks", post("Transfer-Encoding: Chunked\r\n\r\n") + inChunks(b, 4096), 200, true},
        {"framing fields in lower case", post("content-length:" + std::to_string(b.size()) + "  \r\n\r\n") + b, 200,
         true},
    };
    const bool reset = resetPeakMemory();
    const long long before = peakMemory();
    for (const auto& c : cases) {
        const std::size_t handedBefore = seen().size();
        const RawReply reply = rawExchange(port, c.request);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.bytes.substr(0, 300);
        const auto now = seen();
        ASSERT_EQ(now.size(), handedBefore + (c.handed ? 1 : 0)) << c.what;
        if (!c.handed) {
            EXPECT_FALSE(message(reply).empty()) << c.what << ": " << reply.body();
            continue;
        }
        const Handed& h = now.back();
        EXPECT_TRUE(h.body == b) << c.what << ": " << h.body.size() << " bytes handed";
        EXPECT_EQ(h.headers.count("Content-Encoding"), 0u) << c.what;
        EXPECT_EQ(h.headers.count("Transfer-Encoding"), 0u) << c.what;
        ASSERT_EQ(h.headers.count("Content-Length"), 1u) << c.what;
        EXPECT_EQ(h.headers.find("Content-Length")->second, std::to_string(b.size())) << c.what;
    }
    if (reset && before > 0) {
        EXPECT_LT(peakMemory() - before, kMemoryBound);
    }
}

// The server gets the fields as the door read them, each once, and the
// door's own framing; what asks for a go-ahead is answered by the door.
TEST_F(DoorTest, TheServerGetsTheHeadTheDoorRead) {
    const std::string body = "{\"a\":1}";
    RawReply reply = rawExchange(port, post("X-Note:   spaced out \t\r\nExpect: 100-continue\r\n"
                                            "Transfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n"));
    // A coded body asking for a go-ahead is refused before it is sent.
    EXPECT_EQ(reply.status, 415);
    reply = rawExchange(port, post("X-Note:   spaced out \t\r\nX-Escaped: 100%41%25\r\nExpect: 100-continue\r\n"
                                   "Content-Encoding: identity\r\n"
                                   "Transfer-Encoding: chunked\r\n\r\n") +
                                  inChunks(body, 3));
    // Maybe after a go-ahead, when the body came after the head.
    EXPECT_NE(reply.bytes.find("HTTP/1.1 200 "), std::string::npos) << reply.bytes;
    const auto handed = seen();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].body, body);
    EXPECT_EQ(handed[0].headers.count("Expect"), 0u);
    EXPECT_EQ(handed[0].headers.count("Content-Encoding"), 0u);
    ASSERT_EQ(handed[0].headers.count("X-Note"), 1u);
    EXPECT_EQ(handed[0].headers.find("X-Note")->second, "spaced out");
    // As sent: the server decodes no escapes the door did not.
    ASSERT_EQ(handed[0].headers.count("X-Escaped"), 1u);
    EXPECT_EQ(handed[0].headers.find("X-Escaped")->second, "100%41%25");
}

// The 1 MB bound counts data: the same megabyte is read with a length, in
// large chunks or in small ones with extensions, and one byte more is not.
TEST_F(DoorTest, TheBodyBoundCountsDataNotFraming) {
    const std::string megabyte(1 << 20, 'm');
    std::string small;
    for (std::size_t at = 0; at < megabyte.size(); at += 64)
        small += "40;part=x\r\n" + megabyte.substr(at, 64) + "\r\n";
    small += "0\r\n\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        {"a megabyte with a length", post(length(megabyte.size()) + "\r\n") + megabyte, 200},
        {"a megabyte in chunks", post("Transfer-Encoding: chunked\r\n\r\n") + inChunks(megabyte, 10'000), 200},
        {"a megabyte in small chunks", post("Transfer-Encoding: chunked\r\n\r\n") + small, 200},
        {"a byte more with a length", post(length(megabyte.size() + 1) + "\r\n") + megabyte + "m", 413},
        {"a byte more in chunks", post("Transfer-Encoding: chunked\r\n\r\n") + inChunks(megabyte + "m", 10'000), 413},
    };
    for (const auto& c : cases) {
        const std::size_t before = seen().size();
        const RawReply reply = rawExchange(port, c.request);
        EXPECT_EQ(reply.status, c.status) << c.what;
        const auto handed = seen();
        if (c.status == 200) {
            ASSERT_EQ(handed.size(), before + 1) << c.what;
            EXPECT_TRUE(handed.back().body == megabyte) << c.what;
        } else {
            EXPECT_EQ(handed.size(), before) << c.what;
            EXPECT_EQ(message(reply), "The body is larger than 1 MB") << c.what;
        }
    }
}

// What a request held is given back once it is answered, its head too:
// more heads in all than the door holds at once (each near its bound, a
// few callers at a time) leave room for a megabyte after them.
TEST_F(DoorTest, AnsweredRequestsGiveBackWhatTheyHeld) {
    std::string fields;
    for (int n = 0; n < 7; ++n) fields += "X-Pad-" + std::to_string(n) + ": " + std::string(8000, 'h') + "\r\n";
    const std::string heavy = post(fields + length(2) + "\r\n") + "{}";
    constexpr int kCallers = 8, kEach = 130;  // about 60 MB of heads in all
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&] {
            for (int n = 0; n < kEach; ++n) answered += rawExchange(port, heavy).status == 200;
        });
    for (auto& caller : callers) caller.join();
    ASSERT_EQ(answered.load(), kCallers * kEach);
    const std::string megabyte(1 << 20, 'm');
    const RawReply reply = rawExchange(port, post(length(megabyte.size()) + "\r\n") + megabyte);
    EXPECT_EQ(reply.status, 200);
    const auto handed = seen();
    ASSERT_EQ(handed.size(), static_cast<std::size_t>(kCallers * kEach + 1));
    EXPECT_TRUE(handed.back().body == megabyte);
}

// With every worker busy, a caller holding one connection is served before
// another holding several, whose requests came first: a flood of
// connections never keeps an ordinary caller waiting for its turns.
TEST_F(DoorTest, ACallerHoldingFewConnectionsIsServedBeforeOneHoldingMany) {
    constexpr int kWorkers = 16;  // the door's
    std::mutex gate;
    std::condition_variable changed;
    int holding = 0, passes = 0;
    std::vector<std::string> after;  // paths served once a worker was let go
    entered = [&](const std::string& path) {
        std::unique_lock<std::mutex> lock(gate);
        if (path == "/hold") {
            ++holding;
            changed.notify_all();
            changed.wait(lock, [&] { return passes > 0; });
            --passes;
        } else {
            after.push_back(path);
            changed.notify_all();
        }
    };
    // Every worker let go, however the test ends.
    struct LetGo {
        std::mutex& gate;
        std::condition_variable& changed;
        int& passes;
        ~LetGo() {
            std::lock_guard<std::mutex> lock(gate);
            passes = 1 << 20;
            changed.notify_all();
        }
    } letGo{gate, changed, passes};
    std::vector<int> fds;
    auto send = [&](const std::string& from, const std::string& path) {
        const int fd = connectFrom(port, from);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        ASSERT_TRUE(sendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    };
    for (int n = 0; n < kWorkers; ++n) send("127.0.1.1", "/hold");
    {
        std::unique_lock<std::mutex> lock(gate);
        ASSERT_TRUE(changed.wait_for(lock, quiet::kWaitTime, [&] { return holding == kWorkers; }));
    }
    for (int n = 0; n < 4; ++n) send("127.0.1.2", "/many-" + std::to_string(n));
    send("127.0.0.1", "/few");
    ASSERT_TRUE(door.waitForQueued(5, std::chrono::duration_cast<std::chrono::milliseconds>(quiet::kWaitTime)));
    std::unique_lock<std::mutex> lock(gate);
    ++passes;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, quiet::kWaitTime, [&] { return !after.empty(); }));
    EXPECT_EQ(after.front(), "/few");
    passes = 1 << 20;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, quiet::kWaitTime, [&] { return after.size() == 5; }));
    lock.unlock();
    for (int fd : fds) EXPECT_EQ(readReply(fd).status, 200);
    for (int fd : fds) ::close(fd);
}

// The door reads the query where the server does (every '?' before it
// skipped) or refuses the target: with a form naming `firstname`, a target
// naming it too is refused, and one the server reads once is handed on.
TEST_F(DoorTest, TheAddressIsReadAsTheServerReadsIt) {
    const std::string form = "firstname=B";
    struct Case {
        const char* target;
        int status;
    };
    const std::vector<Case> cases = {
        {"/hook?firstname=A", 400},
        {"/hook??firstname=A", 400},
        {"/hook???firstname=A", 400},
        {"/hook?&firstname=A", 400},
        {"/hook?x=1&&firstname=A&", 400},
        {"/hook?=firstname=A", 400},
        {"/hook?firstname", 400},
        {"/hook?firstnam%65=A", 400},
        {"/hook?x=1?firstname=A", 400},
        {"/hook?x=1#firstname=A", 400},
        {"/hook#?firstname=A", 400},
        {"/hook?x=1", 200},
        {"/hook??x=1", 200},
        {"/hook?%3Ffirstname=A", 200},
        {"/hook?x=1&x=1", 200},
        {"/hook", 200},
    };
    for (const auto& c : cases) {
        const std::size_t before = seen().size();
        const RawReply reply = rawExchange(
            port, std::string("POST ") + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\n" + length(form.size()) + "\r\n" + form);
        EXPECT_EQ(reply.status, c.status) << c.target << ": " << reply.body();
        const auto handed = seen();
        ASSERT_EQ(handed.size(), before + (c.status == 200 ? 1 : 0)) << c.target;
        if (c.status != 200) continue;
        EXPECT_EQ(handed.back().params.count("firstname"), 1u) << c.target;
        EXPECT_EQ(handed.back().params.find("firstname")->second, "B") << c.target;
    }
}

class SandboxDoorTest : public SandboxTest {
protected:
    int port() const {
        const std::string origin = box->origin();
        return std::stoi(origin.substr(origin.rfind(':') + 1));
    }
    int chatLines() {
        int n = 0;
        for (const auto& line : console()) n += line.rfind("[chat]", 0) == 0;
        return n;
    }
};

// The requests that once took the sandbox past a gigabyte are answered, and
// it stays small; a chunked body of the largest size allowed is read as it
// would be with a length, on the webhook and as a backend form.
TEST_F(SandboxDoorTest, HeldOutRequestsAreAnsweredAndTheSandboxStaysSmall) {
    const std::string brotli = brotliCoded(std::string(2000, '{'));
    const std::string& gzip = bomb();
    auto behindBareLF = [](const std::string& path, const char* coding, const std::string& body) {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
               secondHead(coding, body);
    };
    // Exactly 1 MB of data: the hook padded with spaces.
    std::string hook = R"({"attachments":[{"title":"Booked","text":"Casey with Maya"}]})";
    hook += std::string((1 << 20) - hook.size(), ' ');
    const std::string hooks = "POST /hooks/sandbox HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    // Exactly 80,000 bytes of form, and one more.
    std::string form = "firstname=Ada&lastname=Lovelace&mobile=2124080101&type=User&email=ada%40sandbox.test&"
                       "password=secret-1&comments=";
    form += std::string(80'000 - form.size(), 'x');
    const std::string forms = "POST /api/signup HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
        int chats;  // chat lines the webhook posted
    };
    const std::vector<Case> cases = {
        {"brotli behind a bare LF, to the webhook", behindBareLF("/hooks/sandbox", "br", brotli), 400, 0},
        {"brotli behind a bare LF, to an unknown path", behindBareLF("/nothing/here", "br", brotli), 400, 0},
        {"gzip behind a bare LF, to the card-token service", behindBareLF("/payments/tokens", "gzip", gzip), 400, 0},
        {"gzip behind a bare LF, to the webhook", behindBareLF("/hooks/sandbox", "gzip", gzip), 400, 0},
        {"a head of 66,000 bytes",
         hooks + "X-Pad: " + std::string(66'000, 'a') + "\r\nContent-Encoding: gzip\r\n" + length(gzip.size()) +
             "\r\n" + gzip,
         431, 0},
        {"1 MB of data in chunks", hooks + "Transfer-Encoding: chunked\r\n\r\n" + inChunks(hook, 4096), 200, 1},
        {"the same with a length", hooks + length(hook.size()) + "\r\n" + hook, 200, 1},
        {"a form one byte past 80,000 in chunks", forms + inChunks(form + "x", 1000), 413, 0},
        {"a form of 80,000 bytes in chunks", forms + inChunks(form, 1000), 200, 0},
    };
    const bool reset = resetPeakMemory();
    const long long before = peakMemory();
    for (const auto& c : cases) {
        const int chats = chatLines();
        const RawReply reply = rawExchange(port(), c.request);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body().substr(0, 200);
        EXPECT_EQ(chatLines(), chats + c.chats) << c.what;
    }
    if (reset && before > 0) {
        EXPECT_LT(peakMemory() - before, kMemoryBound);
    }
    EXPECT_FALSE(tokenFor("ada@sandbox.test", "secret-1").empty());
    EXPECT_EQ(get("/api/globalTrainersInfo").status, 200);
}

// A request whose parts could name one thing twice (a parameter in the
// address and the form, a field, a JSON key) is refused whole: which of the
// two counts would depend on who reads it. Only a form body is parameters.
TEST_F(SandboxDoorTest, EachThingARequestNamesIsNamedOnce) {
    const std::string hooks = "POST /hooks/sandbox HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    auto hook = [&](const std::string& json, const std::string& more = "") {
        return hooks + more + length(json.size()) + "\r\n" + json;
    };
    auto signUp = [](const std::string& email) {
        return "firstname=Ada&lastname=Lovelace&mobile=2124080101&type=User&password=secret-1&email=" + email;
    };
    auto form = [](const std::string& target, const std::string& body, const std::string& type) {
        return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type + "\r\n" +
               length(body.size()) + "\r\n" + body;
    };
    const std::string formType = "application/x-www-form-urlencoded";
    // A card-token request typed `type` ("": untyped).
    auto card = [](const std::string& json, const std::string& type) {
        return "POST /payments/tokens HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer pk_test\r\n" +
               (type.empty() ? std::string() : "Content-Type: " + type + "\r\n") + length(json.size()) + "\r\n" +
               json;
    };
    const std::string twoNumbers = R"({"number":"4000000000000002","number":"4242424242424242",)"
                                   R"("cvc":"123","expMonth":12,"expYear":2099})";
    auto untypedHook = [&](const std::string& json, const std::string& type) {
        return "POST /hooks/sandbox HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
               (type.empty() ? std::string() : "Content-Type: " + type + "\r\n") + length(json.size()) + "\r\n" +
               json;
    };
    struct Case {
        const char* what;
        std::string request;
        int status;
        int chats;                // chat lines the webhook posted
        std::string madeAccount;  // an account the request made, "" for none
    };
    const std::vector<Case> cases = {
        {"a query parameter twice", "GET /api/globalTrainersInfo?zip=10001&zip=94105 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         400, 0, ""},
        {"a form field twice", form("/api/signup", signUp("a1%40sandbox.test") + "&email=a2%40sandbox.test", formType),
         400, 0, ""},
        {"one field in the address and the form",
         form("/api/signup?email=b1%40sandbox.test", signUp("b2%40sandbox.test"), formType), 400, 0, ""},
        {"one field spelled two ways", form("/api/signup", signUp("c1%40sandbox.test") + "&%65mail=c2%40sandbox.test", formType),
         400, 0, ""},
        // Refused as the contract refuses a sign-up: no field was read.
        {"a form sent as plain text", form("/api/signup", signUp("d1%40sandbox.test"), "text/plain"), 200, 0, ""},
        {"a form", form("/api/signup", signUp("e1%40sandbox.test"), formType + "; charset=utf-8"), 200, 0,
         "e1@sandbox.test"},
        {"two Content-Type fields", hook(R"({"attachments":[{"title":"T","text":"x"}]})", "Content-Type: text/plain\r\n"),
         400, 0, ""},
        {"two Host fields", hook(R"({"attachments":[{"title":"T","text":"x"}]})", "Host: 127.0.0.2\r\n"), 400, 0, ""},
        {"a JSON key twice",
         hook(R"({"attachments":[{"title":"T","text":"x"}],"attachments":[{"title":"U","text":"y"}]})"), 400, 0, ""},
        {"a JSON key twice in an inner object", hook(R"({"attachments":[{"title":"T","title":"U","text":"x"}]})"), 400,
         0, ""},
        {"one key in two objects", hook(R"({"attachments":[{"title":"T","text":"x"},{"title":"U","text":"y"}]})"), 200,
         1, ""},
        // The server skips every '?' before the query: so does the door.
        {"a field after two '?' and in the form",
         form("/api/signup??email=f1%40sandbox.test", signUp("f2%40sandbox.test"), formType), 400, 0, ""},
        {"a field after three '?' and in the form",
         form("/api/signup???email=g1%40sandbox.test", signUp("g2%40sandbox.test"), formType), 400, 0, ""},
        {"a log-in after two '?'",
         "GET /api/login??email=client%40sandbox.test&password=sandbox-client HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         200, 0, ""},
        // Read as JSON whatever it is typed.
        {"a card number twice as plain text", card(twoNumbers, "text/plain"), 400, 0, ""},
        {"a card number twice, untyped", card(twoNumbers, ""), 400, 0, ""},
        {"a card number twice as a form", card(twoNumbers, formType), 400, 0, ""},
        {"a JSON key twice in a hook as plain text",
         untypedHook(R"({"attachments":[{"title":"T","title":"U","text":"x"}]})", "text/plain"), 400, 0, ""},
        {"a JSON key twice in an untyped hook", untypedHook(R"({"text":"a","text":"b"})", ""), 400, 0, ""},
        {"a card as plain text", card(R"({"number":"4242424242424242","cvc":"123","expMonth":12,"expYear":2099})",
                                      "text/plain"),
         200, 0, ""},
    };
    for (const auto& c : cases) {
        const int chats = chatLines();
        const RawReply reply = rawExchange(port(), c.request);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body().substr(0, 200);
        EXPECT_EQ(chatLines(), chats + c.chats) << c.what;
        if (!c.madeAccount.empty()) {
            EXPECT_FALSE(tokenFor(c.madeAccount, "secret-1").empty()) << c.what;
        }
    }
    for (const char* email : {"a1", "a2", "b1", "b2", "c1", "c2", "d1", "f1", "f2", "g1", "g2"})
        EXPECT_TRUE(tokenFor(std::string(email) + "@sandbox.test", "secret-1").empty()) << email;
}

// A post far longer than the app's notices is printed cut, with its size.
TEST_F(SandboxDoorTest, AChatPostIsPrintedAtAReadableLength) {
    const std::string text(500'000, 'x');
    const std::string json = R"({"attachments":[{"title":"Long","text":")" + text + R"("}]})";
    const RawReply reply = rawExchange(port(), "POST /hooks/sandbox HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                               "Content-Type: application/json\r\n" +
                                                   length(json.size()) + "\r\n" + json);
    EXPECT_EQ(reply.status, 200);
    std::vector<std::string> chats;
    for (const auto& line : console())
        if (line.rfind("[chat]", 0) == 0) chats.push_back(line);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_LT(chats[0].size(), 1100u);
    EXPECT_EQ(chats[0].rfind("[chat] Long | xxxx", 0), 0u) << chats[0].substr(0, 100);
    EXPECT_NE(chats[0].find("(" + std::to_string(std::string("Long | ").size() + text.size()) + " bytes in all)"),
              std::string::npos)
        << chats[0].substr(chats[0].size() - std::min<std::size_t>(chats[0].size(), 100));
}

// What a caller posts is printed as its own: its lines after the first
// marked, so none passes for the sandbox's own ("[sms to ...]", "[chat]"),
// and control characters other than line breaks, the other line breaks and
// the direction controls written as escapes, so none reaches the terminal.
// The app's own notices, several lines each, stay readable.
TEST_F(SandboxDoorTest, AChatPostIsPrintedAsTheCallersOwn) {
    struct Case {
        const char* what;
        std::string json;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"forged console lines",
         R"({"text":"line one\n[sms to 5550100] Your code is 123456\n[chat] Session Booked | Client - Forged"})",
         "[chat] line one\n  | [sms to 5550100] Your code is 123456\n  | [chat] Session Booked | Client - Forged"},
        {"escape codes, a terminal title and a bare CR",
         R"({"text":"\u001b[2J\u001b]0;Owned\u0007red\rover"})",
         "[chat] \\x1b[2J\\x1b]0;Owned\\x07red\\x0dover"},
        {"CRLF, a tab and an 8-bit control", R"({"text":"a\r\nb\u009b1m\tc"})", "[chat] a\n  | b\\u009b1m\\x09c"},
        {"an app's notice", R"({"attachments":[{"title":"Session Booked","text":"Client - Robin\nTrainer - Theo"}]})",
         "[chat] Session Booked | Client - Robin\n  | Trainer - Theo"},
        {"text beyond ASCII", R"({"text":"Zoë at 1:00\u202fPM"})", "[chat] Zoë at 1:00\u202fPM"},
        {"line and paragraph separators", R"({"text":"a\u2028[chat] Forged\u2029b"})",
         "[chat] a\\u2028[chat] Forged\\u2029b"},
        {"direction controls", R"({"text":"Client \u202eevE\u202c \u2067x\u2069 \u200e\u200f\u061c\u202a\u202b\u202d"})",
         "[chat] Client \\u202eevE\\u202c \\u2067x\\u2069 \\u200e\\u200f\\u061c\\u202a\\u202b\\u202d"},
    };
    for (const auto& c : cases) {
        const RawReply reply = rawExchange(port(), "POST /hooks/x HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                   "Content-Type: application/json\r\n" +
                                                       length(c.json.size()) + "\r\n" + c.json);
        EXPECT_EQ(reply.status, 200) << c.what;
        ASSERT_FALSE(console().empty()) << c.what;
        EXPECT_EQ(console().back(), c.printed) << c.what;
    }
}

// While callers flood the door with large bodies (sent whole or held
// unfinished, from many addresses or one), with large forms of tiny
// parameters, known paths and unknown, or with more connections than it
// keeps, each sending a small request whole and again once answered, an
// ordinary caller's log-ins are each answered with a token. Beside a held
// flood the log-in is sent in two parts with the flood between them, so it
// is still coming in as the flood fills the door; beside one sent again and
// again it is sent while that goes on.
TEST_F(SandboxDoorTest, OrdinaryRequestsAreAnsweredWhileOthersFlood) {
    constexpr std::size_t kMegabyte = 1 << 20;
    const std::string json = R"({"text":")" + std::string(kMegabyte - 12, 'f') + R"("})";
    std::string tiny;
    for (int n = 0; tiny.size() + 16 < kMegabyte; ++n) tiny += "p" + std::to_string(n) + "=1&";
    auto request = [](const std::string& path, const std::string& type, const std::string& body, bool chunked) {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type + "\r\n" +
               (chunked ? "Transfer-Encoding: chunked\r\n\r\n" + inChunks(body, 65536)
                        : length(body.size()) + "\r\n" + body);
    };
    const std::string formType = "application/x-www-form-urlencoded";
    // Each flood: all but the last byte held open; sent again and again, a
    // connection at a time; or sent whole on many connections at once, each
    // sent again once answered.
    enum class Flood { Held, Resent, Connections };
    struct Case {
        const char* what;
        std::string request;
        int callers;      // addresses flooding
        int connections;  // in all, the callers' in turn
        Flood flood;
    };
    // Another account's: each hashes its password, so the flood outpaces the workers.
    const std::string otherLogin =
        "GET /api/login?email=gold%40sandbox.test&password=sandbox-gold HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::vector<Case> cases = {
        {"1 MB bodies held, to the webhook, from 80 callers", request("/hooks/sandbox", "application/json", json, false),
         80, 80, Flood::Held},
        {"1 MB bodies held, to an unknown path, from one caller", request("/nothing/here", "text/plain", json, false), 1,
         80, Flood::Held},
        {"1 MB bodies held in chunks, to an unknown path, from 40 callers",
         request("/nothing/here", "application/octet-stream", json, true), 40, 80, Flood::Held},
        {"1 MB bodies sent whole, to the webhook, from 30 callers",
         request("/hooks/sandbox", "application/json", json, false), 30, 1, Flood::Resent},
        {"1 MB bodies sent whole, to an unknown path, from 30 callers",
         request("/nothing/here", "application/json", json, false), 30, 1, Flood::Resent},
        {"1 MB forms of tiny parameters, to the sign-up, from 20 callers", request("/api/signup", formType, tiny, false),
         20, 1, Flood::Resent},
        {"1 MB forms of tiny parameters in chunks, to an unknown path, from 20 callers",
         request("/nothing/here", formType, tiny, true), 20, 1, Flood::Resent},
        {"1 MB forms of tiny parameters held, to the sign-up, from 70 callers",
         request("/api/signup", formType, tiny, false), 70, 70, Flood::Held},
        // Past the door's bound on connections, with every request whole.
        {"log-ins on 1,030 connections from one caller", otherLogin, 1, 1030, Flood::Connections},
        {"log-ins on 1,100 connections from 100 callers", otherLogin, 100, 1100, Flood::Connections},
    };
    // Both ends of every connection live in this process.
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur < 4096 && files.rlim_max > files.rlim_cur) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    const std::string login =
        "GET /api/login?email=client%40sandbox.test&password=sandbox-client HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Connection: close\r\n\r\n";
    const std::size_t half = login.size() / 2;
    auto address = [](int caller) { return "127.0.1." + std::to_string(caller + 1); };
    auto logIns = [&](const Case& c) {
        for (int round = 0; round < 3; ++round) {
            const int fd = connectFrom(port(), "127.0.0.1");
            ASSERT_GE(fd, 0) << c.what;
            const RawReply reply = sendAll(fd, login) ? readReply(fd) : RawReply{};
            EXPECT_EQ(reply.status, 200) << c.what << ", round " << round;
            const JSON body = JSON::parse(reply.body(), nullptr, false);
            EXPECT_TRUE(body.is_object() && !body.value("access_token", "").empty())
                << c.what << ", round " << round << ": " << reply.body().substr(0, 200);
        }
    };
    for (const auto& c : cases) {
        if (c.flood == Flood::Connections) {
            if (files.rlim_cur < 4096) {
                std::cerr << c.what << ": skipped, as this test would hold more than 2,200 files\n";
                continue;
            }
            std::vector<std::string> from;
            for (int n = 0; n < c.connections; ++n) from.push_back(address(n % c.callers));
            Resending flood(port(), from, c.request, 20 * static_cast<std::size_t>(c.connections));
            // Once every connection has sent its request, the door is full.
            const auto until = std::chrono::steady_clock::now() + quiet::kWaitTime;
            while (!flood.allSentOnce() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            logIns(c);
            flood.stop();
            continue;
        }
        if (c.flood == Flood::Held) {
            {
                const int fd = connectFrom(port(), "127.0.0.1");
                ASSERT_GE(fd, 0) << c.what;
                EXPECT_TRUE(sendAll(fd, login.substr(0, half))) << c.what;
                std::vector<int> flood;
                for (int n = 0; n < c.connections; ++n)
                    if (const int f = connectFrom(port(), address(n % c.callers)); f >= 0) flood.push_back(f);
                // As much as the sandbox takes: past its bound it reads no more.
                sendAllAtOnce(flood, c.request.substr(0, c.request.size() - 1), std::chrono::milliseconds(300));
                EXPECT_TRUE(sendAll(fd, login.substr(half))) << c.what;
                const RawReply reply = readReply(fd);
                EXPECT_EQ(reply.status, 200) << c.what;
                EXPECT_FALSE(JSON::parse(reply.body(), nullptr, false).value("access_token", "").empty())
                    << c.what << ": " << reply.body().substr(0, 200);
                for (int f : flood) ::close(f);
            }
            continue;
        }
        // Sent again and again until the log-ins are answered.
        std::atomic<bool> done{false};
        std::thread flooding([&] {
            for (int n = 0; !done && n < 200; ++n) {
                const int f = connectFrom(port(), address(n % c.callers));
                if (f < 0) continue;
                sendAll(f, c.request);
                ::close(f);
            }
        });
        logIns(c);
        done = true;
        flooding.join();
    }
}

}  // namespace
