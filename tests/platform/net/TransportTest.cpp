/*
 * Drives the HTTP transport end to end against RawServer instances on the loopback host. Each test
 * sends through net::request or Transport::shared().perform, then runs or blocks the main RunLoop
 * until handlers fire. It then compares what the client got with what the server logged. The
 * fixture binds the main loop to the test thread, resets it before and after each test and fixes
 * the clock, so queued work from one test cannot fire in another. Outcome records one handler
 * call, send() waits for exactly one, and compress() builds gzip and zlib bodies for the encoding
 * tests.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "foundation/RunLoop.h"
#include "net/HTTPClient.h"
#include "support/RawServer.h"
#include "support/Quiet.h"

using namespace net;
using foundation::RunLoop;

namespace {

// Holds what one response handler delivered. calls counts deliveries, so a test can tell one
// delivery from none or from a duplicate.
struct Outcome {
    std::optional<HTTPResponse> response;
    std::string body;
    std::optional<Error> error;
    int calls = 0;

    // A handler that records the answer here.
    auto recorder() {
        // The lambda captures this, so the Outcome must stay at one address until its handler
        // runs. The tests size their vectors of Outcome before sending anything, so the vectors do
        // not move their elements.
        return [this](const URLRequest&, const std::optional<HTTPResponse>& r, const std::optional<std::string>& data,
                      const std::optional<Error>& e) {
            response = r;
            // A missing body is stored as empty text, so body alone cannot tell an absent body
            // from an empty one.
            body = data.value_or("");
            error = e;
            ++calls;
        };
    }
};

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Handlers queued for the main thread run on this thread, and the reset drops anything
        // left over from an earlier test.
        RunLoop::main().adoptCurrentThread();
        RunLoop::main().reset();
        // Time is set by hand, so anything computed from the clock is the same on every run.
        foundation::clock().setManual(1425780000);
    }
    void TearDown() override { RunLoop::main().reset(); }

    // Sends one request and runs the main loop until its handler has run once or quiet::kWait
    // passes. A timeout fails the test but still returns what was recorded.
    Outcome send(URLRequest r) {
        Outcome o;
        request(std::move(r))->responseData(o.recorder());
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return o.calls == 1; }, quiet::kWait));
        return o;
    }
    static URLRequest make(Method method, std::string url, std::string body = {}) {
        URLRequest r;
        r.method = method;
        r.url = std::move(url);
        r.body = std::move(body);
        // Only POST gets a form content type; other methods send their body, if any, with no
        // header added.
        if (method == Method::POST) r.headers["Content-Type"] = "application/x-www-form-urlencoded";
        return r;
    }
};

// deflateInit2 with windowBits 31 writes a gzip wrapper and with 15 a zlib wrapper, the two forms
// HTTP calls gzip and deflate. deflateBound sizes the buffer so that one Z_FINISH call ends the
// stream, and the string is then cut to total_out.
std::string compress(const std::string& plain, int windowBits) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, plain.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
std::string gzip(const std::string& plain) { return compress(plain, 31); }
std::string zlibDeflate(const std::string& plain) { return compress(plain, 15); }

}  // namespace

// The server keeps the start-up loads' connections alive, then drops every
// connection after reading the request, as an overloaded backend does. Each
// call must reach it once: a resent sign-up makes a second account.
TEST_F(TransportTest, ARequestDroppedOnAKeptAliveConnectionIsNotResent) {
    std::mutex m;
    std::condition_variable cv;
    int waiting = 0;
    bool dropping = false;
    // Until dropping is set, each answer waits until three requests are in the handler at once.
    // That forces three separate connections, which the client then keeps alive. After dropping is
    // set, every request is read and then dropped.
    RawServer server([&](const RawServer::Request&) {
        std::unique_lock lock(m);
        if (dropping) return RawServer::drop();
        // Hold the first answers until three are in flight: three pooled connections.
        ++waiting;
        cv.notify_all();
        cv.wait_for(lock, quiet::kWaitTime, [&] { return waiting >= 3; });
        return RawServer::answer(200, R"({"result":"success"})");
    });
    // Round 0 sends a POST and round 1 a GET. Neither may be sent again after a drop on a reused
    // connection.
    for (int round = 0; round < 2; ++round) {
        {
            std::lock_guard lock(m);
            dropping = false;
            waiting = 0;
        }
        std::vector<Outcome> loads(3);
        for (auto& o : loads) {
            request(make(Method::GET, server.baseURL() + "/api/trainers"))
                ->responseData([&o](const URLRequest&, const std::optional<HTTPResponse>& r,
                                    const std::optional<std::string>&, const std::optional<Error>&) {
                    o.response = r;
                    ++o.calls;
                });
        }
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] { return loads[0].calls + loads[1].calls + loads[2].calls == 3; }, quiet::kWait));
        for (auto& o : loads) ASSERT_TRUE(o.response.has_value());
        {
            std::lock_guard lock(m);
            dropping = true;
        }
        // Counting from this point isolates the one request made by this call from the three
        // loads.
        const std::size_t before = server.requests().size();
        Outcome o = round == 0 ? send(make(Method::POST, server.baseURL() + "/api/signup", "email=a%40b.c&password=x"))
                               : send(make(Method::GET, server.baseURL() + "/api/login?email=a"));
        // A drop after the request was read shows up as an error with code -1005 and no response.
        ASSERT_TRUE(o.error.has_value());
        EXPECT_EQ(o.error->code, -1005);
        EXPECT_FALSE(o.response.has_value());
        EXPECT_EQ(server.requests().size() - before, 1u) << (round == 0 ? "POST" : "GET") << " went out more than once";
    }
}

TEST_F(TransportTest, BackendRedirectsStayOnTheirOrigin) {
    RawServer elsewhere([](const RawServer::Request&) { return RawServer::answer(200, R"({"result":"success"})"); });
    RawServer backend([&](const RawServer::Request& r) {
        if (r.target.find("/api/moved") == 0)
            return RawServer::answer(200, R"({"result":"success","here":true})");
        // The target picks the reply. A target containing 308 gets a 308, others get a 307. A
        // target containing "same" points to /api/moved on the backend, others point to the other
        // server.
        std::string status = r.target.find("308") != std::string::npos ? "308" : "307";
        std::string to = r.target.find("same") != std::string::npos ? backend.baseURL() + "/api/moved"
                                                                     : elsewhere.baseURL() + "/api/changepassword";
        return RawServer::Reply{false, "HTTP/1.1 " + status + " Moved\r\nLocation: " + to +
                                           "\r\nContent-Length: 0\r\n\r\n"};
    });
    // 307 and 308 keep the method and body. Pointed at another origin, both must be refused with
    // -1011 and no response.
    for (std::string path : {"/api/changepassword?307", "/api/changepassword?308"}) {
        Outcome o = send(make(Method::POST, backend.baseURL() + path, "access_token=secret&password=new"));
        ASSERT_TRUE(o.error.has_value()) << path;
        EXPECT_EQ(o.error->code, -1011);
        EXPECT_FALSE(o.response.has_value());
    }
    EXPECT_TRUE(elsewhere.requests().empty()) << "credentials reached another server";

    // A redirect to the same origin is followed, and the backend sees the POST again with its
    // body.
    Outcome same = send(make(Method::POST, backend.baseURL() + "/api/changepassword?307same", "a=1"));
    ASSERT_FALSE(same.error.has_value());
    EXPECT_NE(same.body.find("here"), std::string::npos);
    auto seen = backend.requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().method, "POST");
    EXPECT_EQ(seen.back().body, "a=1");
}

TEST_F(TransportTest, DownloadsFollowAnyWebRedirectWithoutABody) {
    RawServer photos([](const RawServer::Request&) {
        return RawServer::answer(200, "PNGBYTES", {{"Content-Type", "image/png"}});
    });
    RawServer site([&](const RawServer::Request&) {
        return RawServer::Reply{false, "HTTP/1.1 302 Found\r\nLocation: " + photos.baseURL() +
                                           "/p.png\r\nContent-Length: 0\r\n\r\n"};
    });
    URLRequest r = make(Method::GET, site.baseURL() + "/photo");
    // AnyWeb lets a GET follow a 302 to another host. The photo server must see exactly one GET
    // with an empty body.
    r.redirects = Redirects::AnyWeb;
    Outcome o = send(r);
    ASSERT_FALSE(o.error.has_value());
    EXPECT_EQ(o.body, "PNGBYTES");
    ASSERT_EQ(photos.requests().size(), 1u);
    EXPECT_EQ(photos.requests()[0].method, "GET");
    EXPECT_TRUE(photos.requests()[0].body.empty());
}

TEST(RedirectRuleTest, OnlyBodylessDownloadsLeaveTheirOrigin) {
    struct Case {
        Method method;
        Redirects rule;
        std::string from, to;
        bool allowed;
    };
    // Origin is scheme, host and port: host case and an explicit default port make no difference,
    // but a change of scheme or port does. SameOrigin refuses other hosts. AnyWeb lets a GET go to
    // any http or https address but not to other schemes, and lets no POST leave its origin.
    const Case cases[] = {
        {Method::POST, Redirects::SameOrigin, "https://api.example.com/api/x", "https://api.example.com/api/y", true},
        {Method::POST, Redirects::SameOrigin, "https://api.example.com/api/x", "https://API.example.com:443/y", true},
        {Method::POST, Redirects::SameOrigin, "https://api.example.com/api/x", "http://api.example.com/api/x", false},
        {Method::GET, Redirects::SameOrigin, "https://api.example.com/api/x", "https://evil.example.net/x", false},
        {Method::GET, Redirects::SameOrigin, "http://127.0.0.1:8000/api/x", "http://127.0.0.1:8001/api/x", false},
        {Method::GET, Redirects::SameOrigin, "https://api.example.com/x", "ftp://api.example.com/x", false},
        {Method::GET, Redirects::AnyWeb, "https://cdn.example.com/p.png", "http://other.example.org/p.png", true},
        {Method::GET, Redirects::AnyWeb, "https://cdn.example.com/p.png", "file:///etc/passwd", false},
        {Method::POST, Redirects::AnyWeb, "https://cdn.example.com/p", "https://other.example.org/p", false},
    };
    for (const Case& c : cases) {
        URLRequest r;
        r.method = c.method;
        r.url = c.from;
        r.redirects = c.rule;
        EXPECT_EQ(redirectAllowed(r, c.to), c.allowed) << c.from << " -> " << c.to;
    }
}

// A megabyte of gzip that inflates to far more than any reply needs: the
// transfer stops as the decoded bytes pass the limit and nothing is kept.
TEST_F(TransportTest, RepliesAreCappedAsTheyInflateAndOnlyGzipOrDeflateIsTaken) {
    // huge is twice the reply limit, so the inflated bomb passes the cap long before its end.
    const std::string huge(2 * URLRequest::kMaxReplyBytes, '0');
    const std::string bomb = gzip(R"({"result":"success","access_token":")" + huge + "\"}");
    const std::string small = R"({"result":"success","access_token":"t"})";
    // Bytes sent under a zstd header, an encoding the client does not offer.
    const std::string zstdish = std::string("\x28\xb5\x2f\xfd", 4) + "not really";
    std::string acceptEncoding;
    RawServer server([&](const RawServer::Request& r) {
        // Records the Accept-Encoding of the latest request, so the test can check the client
        // offers exactly gzip and deflate.
        acceptEncoding = r.headers.count("accept-encoding") ? r.headers.at("accept-encoding") : "";
        if (r.target == "/bomb") return RawServer::answer(200, bomb, {{"Content-Encoding", "gzip"}});
        if (r.target == "/gzip") return RawServer::answer(200, gzip(small), {{"Content-Encoding", "gzip"}});
        if (r.target == "/deflate") return RawServer::answer(200, zlibDeflate(small), {{"Content-Encoding", "deflate"}});
        if (r.target == "/zstd") return RawServer::answer(200, zstdish, {{"Content-Encoding", "zstd"}});
        if (r.target == "/br") return RawServer::answer(200, small, {{"Content-Encoding", "br"}});
        // Any other path, /long included, gets one byte more than the reply limit with no
        // encoding.
        return RawServer::answer(200, std::string(URLRequest::kMaxReplyBytes + 1, ' '));
    });
    Outcome bombed = send(make(Method::GET, server.baseURL() + "/bomb"));
    ASSERT_TRUE(bombed.error.has_value());
    // A reply past the limit fails with -1005, like a dropped connection, and keeps none of its
    // body.
    EXPECT_EQ(bombed.error->code, -1005);
    EXPECT_FALSE(bombed.response.has_value());
    EXPECT_TRUE(bombed.body.empty());
    EXPECT_EQ(acceptEncoding, "gzip, deflate");

    Outcome plainTooLong = send(make(Method::GET, server.baseURL() + "/long"));
    ASSERT_TRUE(plainTooLong.error.has_value());
    EXPECT_EQ(plainTooLong.error->code, -1005);

    // Both offered encodings are inflated back to the same JSON text.
    for (std::string path : {"/gzip", "/deflate"}) {
        Outcome o = send(make(Method::GET, server.baseURL() + path));
        ASSERT_FALSE(o.error.has_value()) << path;
        EXPECT_EQ(o.body, small) << path;
    }
    // zstd and br are refused, even though the br body is plain JSON: only what was offered is
    // taken.
    for (std::string path : {"/zstd", "/br"}) {
        Outcome o = send(make(Method::GET, server.baseURL() + path));
        ASSERT_TRUE(o.error.has_value()) << path;
        EXPECT_FALSE(o.response.has_value()) << path;
    }

    // A page keeps its beginning and says so (a bomb's too); a short one is whole.
    const std::string bombStart = (R"({"result":"success","access_token":")" + huge).substr(0, 1000);
    // With maxBodyBytes of 1000 and keepBeginning set, an oversize reply is not an error. The
    // first 1000 decoded bytes come back with cut set. For the bomb these are the start of the
    // inflated text, not of the compressed bytes.
    const struct {
        std::string path, body;
        bool cut;
    } pages[] = {{"/long", std::string(1000, ' '), true}, {"/bomb", bombStart, true}, {"/gzip", small, false}};
    for (const auto& c : pages) {
        URLRequest page = make(Method::GET, server.baseURL() + c.path);
        page.maxBodyBytes = 1000;
        page.keepBeginning = true;
        TransferResult got;
        bool done = false;
        Transport::shared().perform(page, [&](TransferResult r) {
            got = std::move(r);
            done = true;
        });
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return done; }, quiet::kWait)) << c.path;
        ASSERT_FALSE(got.error.has_value()) << c.path;
        ASSERT_TRUE(got.response.has_value()) << c.path;
        EXPECT_EQ(got.response->statusCode, 200) << c.path;
        EXPECT_EQ(got.body, c.body) << c.path;
        EXPECT_EQ(got.cut, c.cut) << c.path;
    }

    // Downloads get a little more room than replies.
    URLRequest photo = make(Method::GET, server.baseURL() + "/long");
    // kMaxDownloadBytes is larger than the reply limit, so the kMaxReplyBytes + 1 bytes of /long
    // arrive whole.
    photo.maxBodyBytes = URLRequest::kMaxDownloadBytes;
    Outcome downloaded = send(photo);
    ASSERT_FALSE(downloaded.error.has_value());
    EXPECT_EQ(downloaded.body.size(), URLRequest::kMaxReplyBytes + 1);
}

// A burst like the ratings of a large search. The server holds the first
// requests until as many are in as the transport may put on the wire to one
// host. The rest must wait for a connection, not fail, and none may reach
// the server twice. In the second burst every fourth request is dropped
// unanswered, as an overloaded backend does: its connection slot must come
// free for the next one.
TEST_F(TransportTest, ABurstStaysWithinTheConnectionBoundAndSendsEachRequestOnce) {
    // 60 requests to one host, odd n as POST and even n as GET, while the handler holds them until
    // kConnectionsPerHost are inside at once.
    constexpr int total = 60;
    constexpr int bound = Transport::kConnectionsPerHost;
    for (bool dropping : {false, true}) {
        SCOPED_TRACE(dropping ? "with drops" : "all answered");
        std::mutex m;
        std::condition_variable cv;
        int inHandler = 0, mostInHandler = 0;
        bool holding = true;
        // In the dropping round, n = 3, 7, 11 and so on are dropped: 15 of the 60.
        auto dropped = [&](int n) { return dropping && n % 4 == 3; };
        RawServer server([&](const RawServer::Request& r) {
            const int n = std::stoi(r.target.substr(r.target.find("n=") + 2));
            std::unique_lock lock(m);
            mostInHandler = std::max(mostInHandler, ++inHandler);
            // Once the bound is reached, holding is cleared for the rest of the round, so later
            // requests pass straight through. mostInHandler keeps the peak.
            if (inHandler >= bound) holding = false;
            cv.notify_all();
            cv.wait_for(lock, quiet::kWaitTime, [&] { return !holding; });
            --inHandler;
            if (dropped(n)) return RawServer::drop();
            return RawServer::answer(200, "{\"n\":" + std::to_string(n) + "}");
        });
        std::vector<Outcome> outcomes(total);
        for (int n = 0; n < total; ++n) {
            Outcome& o = outcomes[n];
            const std::string url = server.baseURL() + "/api/rating?n=" + std::to_string(n);
            URLRequest r = n % 2 ? make(Method::POST, url, "rating=5") : make(Method::GET, url);
            request(std::move(r))->responseData(o.recorder());
        }
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] {
                return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.calls == 1; });
            },
            quiet::kWait));

        // The peak must equal the bound. Fewer means the connections were not used side by side;
        // more means the limit was passed.
        EXPECT_EQ(mostInHandler, bound) << "the transport did not use its connections side by side";
        // A request dropped on a kept-alive connection makes libcurl connect
        // again before the once-only check stops it, so that burst may see
        // one empty connection more for a moment.
        if (!dropping) {
            EXPECT_LE(server.mostOpenAtOnce(), bound);
        }
        // Each target must reach the server exactly once, the dropped ones included, so nothing is
        // resent and nothing waiting is lost.
        std::map<std::string, int> seen;
        for (const auto& r : server.requests()) ++seen[r.target];
        for (int n = 0; n < total; ++n) {
            const std::string target = "/api/rating?n=" + std::to_string(n);
            EXPECT_EQ(seen[target], 1) << target;
            const Outcome& o = outcomes[n];
            // Dropped requests fail with -1005 and no response. Each of the others gets back a
            // reply carrying its own n.
            if (dropped(n)) {
                ASSERT_TRUE(o.error.has_value()) << target;
                EXPECT_EQ(o.error->code, -1005) << target;
                EXPECT_FALSE(o.response.has_value()) << target;
            } else {
                ASSERT_FALSE(o.error.has_value()) << target;
                ASSERT_TRUE(o.response.has_value()) << target;
                EXPECT_EQ(o.body, "{\"n\":" + std::to_string(n) + "}");
            }
        }
    }
}

// Connections kept for reuse are bounded in all, not only per host: bursts
// to several hosts leave no more open than the cache holds.
TEST_F(TransportTest, KeptConnectionsAreBoundedAcrossHosts) {
    constexpr int hosts = 4;
    constexpr int bound = Transport::kConnectionsPerHost;
    // Four hosts times the per-host bound is more than the cache holds, so the cache has to close
    // some kept connections.
    static_assert(hosts * bound > Transport::kCachedConnections);
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        int in = 0;
    };
    std::vector<std::unique_ptr<Gate>> gates;
    std::vector<std::unique_ptr<RawServer>> servers;
    for (int h = 0; h < hosts; ++h) {
        gates.push_back(std::make_unique<Gate>());
        Gate& g = *gates.back();
        // Each host's first requests wait until all its connections are open.
        servers.push_back(std::make_unique<RawServer>([&g](const RawServer::Request&) {
            std::unique_lock lock(g.m);
            ++g.in;
            g.cv.notify_all();
            // Each host's handler holds until bound requests are inside, which forces bound
            // connections open to that host at once.
            g.cv.wait_for(lock, quiet::kWaitTime, [&] { return g.in >= bound; });
            return RawServer::answer(200, "{}");
        }));
    }
    int answered = 0;
    // 2 × bound requests per host, sent in turn to each host.
    for (int i = 0; i < 2 * bound; ++i)
        for (auto& s : servers)
            request(make(Method::GET, s->baseURL() + "/api/rating"))
                ->responseData([&](const URLRequest&, const std::optional<HTTPResponse>& r,
                                   const std::optional<std::string>&, const std::optional<Error>&) {
                    if (r) ++answered;
                });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return answered == 2 * bound * hosts; }, quiet::kWait));
    // Each host saw at least the bound open at once, so more connections existed in total than the
    // cache may keep.
    for (auto& s : servers) EXPECT_GE(s->mostOpenAtOnce(), bound);
    auto open = [&] {
        int n = 0;
        for (auto& s : servers) n += s->openConnections();
        return n;
    };
    // After every transfer has ended, the open connections across all servers must fall to
    // kCachedConnections or fewer. runUntil gives the count time to fall.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return open() <= Transport::kCachedConnections; }, quiet::kWait)) << open();
}

// Easy handles are reused: nothing of one request (method, body, headers,
// redirect rule) may reach the next one.
TEST_F(TransportTest, EachRequestCarriesOnlyItsOwnMethodBodyHeadersAndRedirectRule) {
    RawServer elsewhere([](const RawServer::Request&) { return RawServer::answer(200, "elsewhere"); });
    RawServer server([&](const RawServer::Request& r) {
        // /away redirects to the other server with a 302; every other path is answered directly.
        if (r.target == "/away")
            return RawServer::Reply{false, "HTTP/1.1 302 Found\r\nLocation: " + elsewhere.baseURL() +
                                               "/p.png\r\nContent-Length: 0\r\n\r\n"};
        return RawServer::answer(200, "here");
    });
    struct Case {
        Method method;
        std::string body;
        bool traced;
        Redirects rule;
        std::string path;
        std::string seenMethod;
        std::string reply;  // empty: refused with -1011
    };
    // Methods, bodies and the trace header alternate, so each GET follows a request that carried
    // something. The last two cases use /away to check that the redirect rule goes back from
    // AnyWeb to SameOrigin.
    const Case cases[] = {
        {Method::POST, "a=1", true, Redirects::SameOrigin, "/api/x", "POST", "here"},
        {Method::GET, "", false, Redirects::SameOrigin, "/api/x", "GET", "here"},
        {Method::PUT, "b=2", true, Redirects::SameOrigin, "/api/x", "PUT", "here"},
        {Method::GET, "", false, Redirects::SameOrigin, "/api/x", "GET", "here"},
        {Method::DELETE_, "", true, Redirects::SameOrigin, "/api/x", "DELETE", "here"},
        {Method::GET, "", false, Redirects::SameOrigin, "/api/x", "GET", "here"},
        {Method::GET, "", false, Redirects::AnyWeb, "/away", "GET", "elsewhere"},
        {Method::GET, "", false, Redirects::SameOrigin, "/away", "GET", ""},
    };
    std::size_t step = 0;
    for (const Case& c : cases) {
        URLRequest r = make(c.method, server.baseURL() + c.path, c.body);
        r.redirects = c.rule;
        if (c.traced) r.headers["X-Trace"] = "1";
        Outcome o = send(r);
        const auto seen = server.requests();
        // Each case adds exactly one request to the log, even the refused redirect, which never
        // reaches the other server.
        ASSERT_EQ(seen.size(), ++step);
        EXPECT_EQ(seen.back().method, c.seenMethod) << step;
        EXPECT_EQ(seen.back().body, c.body) << step;
        EXPECT_EQ(seen.back().headers.count("x-trace"), c.traced ? 1u : 0u) << step;
        if (c.reply.empty()) {
            ASSERT_TRUE(o.error.has_value()) << step;
            EXPECT_EQ(o.error->code, -1011) << step;
        } else {
            ASSERT_FALSE(o.error.has_value()) << step;
            EXPECT_EQ(o.body, c.reply) << step;
        }
    }
    // The other server sees only the one redirect that AnyWeb allowed.
    EXPECT_EQ(elsewhere.requests().size(), 1u);
}

// Requests the main thread sends one after another, each from the previous
// one's handler, as a screen that loads page after page: every handler runs
// on the main thread, in order, and each request reaches the server once.
TEST_F(TransportTest, ChainedRequestsAnswerInOrderOnTheMainThread) {
    constexpr int total = 40;
    RawServer server([](const RawServer::Request& r) {
        return RawServer::answer(200, "{\"page\":" + r.target.substr(r.target.find("page=") + 5) + "}");
    });
    std::vector<int> pages;
    bool allOnMain = true;
    // Each handler starts the next load, so page i + 1 is sent only after reply i arrives. pages
    // records the number each reply carried, or -1 for a failure.
    std::function<void(int)> load = [&](int page) {
        net::request(Method::GET, server.baseURL() + "/api/list?page=" + std::to_string(page))
            ->responseJSON([&, page](const URLRequest&, const std::optional<HTTPResponse>& response,
                                     const std::optional<JSON>& json, const std::optional<Error>&) {
                // Checked in every handler; a single call off the main thread leaves allOnMain
                // false for the rest of the test.
                allOnMain = allOnMain && RunLoop::main().isMainThread();
                pages.push_back(response && json ? json->value("page", -1) : -1);
                if (page + 1 < total) load(page + 1);
            });
    };
    load(0);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return pages.size() == total; }, quiet::kWait));
    EXPECT_TRUE(allOnMain);
    const auto seen = server.requests();
    // Each page reaches the server once, in the order sent.
    ASSERT_EQ(seen.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) {
        EXPECT_EQ(pages[i], i);
        EXPECT_EQ(seen[i].target, "/api/list?page=" + std::to_string(i));
    }
}

// The main thread reads replies while it waits in its run loop; once it is
// blocked elsewhere, the network thread must read them, so work handed to
// other queues still completes.
TEST_F(TransportTest, RepliesKeepArrivingWhileTheMainThreadIsBlocked) {
    RawServer server([](const RawServer::Request&) { return RawServer::answer(200, "{\"ok\":true}"); });
    // Each round first lets the main loop drive a transfer. It then blocks the main thread on a
    // condition variable, so only another thread can finish the second transfer.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The main thread drives while it waits...
        Outcome warm = send(make(Method::GET, server.baseURL() + "/api/warm"));
        ASSERT_TRUE(warm.response.has_value());
        // ...then blocks until a transfer ends without it.
        std::mutex m;
        std::condition_variable cv;
        std::optional<TransferResult> result;
        bool onMain = true;
        // perform takes the callback directly. The callback records which thread ran it and wakes
        // the waiting main thread.
        Transport::shared().perform(make(Method::GET, server.baseURL() + "/api/blocked"), [&](TransferResult t) {
            std::lock_guard lock(m);
            onMain = RunLoop::main().isMainThread();
            result = std::move(t);
            cv.notify_all();
        });
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, quiet::kWaitTime, [&] { return result.has_value(); }));
        // The main thread is inside wait_for, so the callback must have run on another thread.
        EXPECT_FALSE(onMain);
        ASSERT_TRUE(result->response.has_value());
        EXPECT_EQ(result->body, "{\"ok\":true}");
    }
}

// Requests sent from other threads while the main thread sleeps in its run
// loop, and transfers that end before perform() returns (a refused address),
// are all delivered, each once and never inside perform().
TEST_F(TransportTest, TransfersFromAnyThreadAreDeliveredOnceAndNeverInsidePerform) {
    // The server echoes the target, so each answer names its own request.
    RawServer server([](const RawServer::Request& r) { return RawServer::answer(200, r.target); });
    constexpr int perThread = 10;
    std::mutex m;
    std::map<std::string, int> delivered;
    std::atomic<int> insidePerform{0};
    // performing is set per thread only while that thread is inside perform. A callback that runs
    // while its thread's flag is set counts as delivered inside perform.
    thread_local bool performing = false;
    auto sendFrom = [&](const std::string& url) {
        performing = true;
        Transport::shared().perform(make(Method::GET, url), [&, url](TransferResult t) {
            if (performing) ++insidePerform;
            std::lock_guard lock(m);
            ++delivered[url + (t.response ? " answered" : " refused")];
        });
        performing = false;
    };
    std::vector<std::thread> senders;
    for (int s = 0; s < 3; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < perThread; ++i) {
                sendFrom(server.baseURL() + "/api/t" + std::to_string(s) + "/" + std::to_string(i));
                // An ftp address is refused without reaching the server, so that transfer can end
                // before perform returns.
                sendFrom("ftp://127.0.0.1/t" + std::to_string(s) + "/" + std::to_string(i));
            }
        });
    }
    // The main thread sends its own refused requests before it runs its loop.
    for (int i = 0; i < perThread; ++i) sendFrom("ftp://127.0.0.1/main/" + std::to_string(i));
    const auto count = [&] {
        std::lock_guard lock(m);
        int n = 0;
        for (auto& [key, times] : delivered) n += times;
        return n;
    };
    // 3 threads × 10 × 2 requests, plus 10 from the main thread, make 70 deliveries.
    const bool done = RunLoop::main().runUntil([&] { return count() == 3 * perThread * 2 + perThread; }, quiet::kWait);
    // The senders are joined before the assertion, so a failed wait does not destroy running
    // threads.
    for (auto& t : senders) t.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(insidePerform, 0);
    std::lock_guard lock(m);
    // A count of 1 for every key rules out duplicate deliveries. The loop below rules out missing
    // ones.
    for (auto& [key, times] : delivered) EXPECT_EQ(times, 1) << key;
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < perThread; ++i) {
            const std::string tail = "t" + std::to_string(s) + "/" + std::to_string(i);
            EXPECT_EQ(delivered[server.baseURL() + "/api/" + tail + " answered"], 1) << tail;
            EXPECT_EQ(delivered["ftp://127.0.0.1/" + tail + " refused"], 1) << tail;
        }
    // Only the 30 http requests reach the server.
    EXPECT_EQ(server.requests().size(), static_cast<size_t>(3 * perThread));
}

// Requests sent one after another from another thread, each once the
// previous one is answered, while the main thread sleeps in its run loop (it
// watches, and is woken when a socket joins under it) or is blocked (the
// network thread watches). Every other reply closes its connection, so the
// next request goes out on a new socket, often under the old one's number.
// Each is answered, once and in order.
TEST_F(TransportTest, RequestsOnNewSocketsAreAnsweredWhicheverThreadWatches) {
    constexpr int total = 30;
    RawServer server([](const RawServer::Request& r) {
        std::vector<std::pair<std::string, std::string>> headers;
        // A target ending in an odd digit gets Connection: close, so every other request needs a
        // new socket.
        if (r.target.back() % 2 == 1) headers.emplace_back("Connection", "close");
        return RawServer::answer(200, r.target, headers);
    });
    for (const bool mainBlocked : {false, true}) {
        SCOPED_TRACE(mainBlocked ? "main thread blocked" : "main thread in its run loop");
        // Each phase uses its own path prefix, so the answers of the two phases cannot be mixed
        // up.
        const std::string base = server.baseURL() + "/api/n" + std::to_string(mainBlocked) + "/";
        std::mutex m;
        std::condition_variable cv;
        std::vector<std::string> answers;
        // The sender waits for answer i before sending i + 1, and stops without failing if the
        // wait times out.
        std::thread sender([&] {
            for (int i = 0; i < total; ++i) {
                Transport::shared().perform(make(Method::GET, base + std::to_string(i)), [&](TransferResult t) {
                    std::lock_guard lock(m);
                    answers.push_back(t.response ? t.body : "failed");
                    cv.notify_all();
                });
                std::unique_lock lock(m);
                if (!cv.wait_for(lock, quiet::kWaitTime, [&] { return answers.size() > static_cast<size_t>(i); }))
                    return;
            }
        });
        // Blocked, the main thread waits on cv and never runs its loop. Otherwise it runs its loop
        // and checks the answer count under the mutex.
        bool done;
        if (mainBlocked) {
            std::unique_lock lock(m);
            done = cv.wait_for(lock, quiet::kWaitTime, [&] { return answers.size() == total; });
        } else {
            done = RunLoop::main().runUntil(
                [&] {
                    std::lock_guard lock(m);
                    return answers.size() == total;
                },
                quiet::kWait);
        }
        sender.join();
        ASSERT_TRUE(done);
        std::lock_guard lock(m);
        // Answers must arrive in sending order, each naming its own target.
        for (int i = 0; i < total; ++i) EXPECT_EQ(answers[i], "/api/n" + std::to_string(mainBlocked) + "/" + std::to_string(i));
    }
    // 2 × 30 requests in all, each sent once.
    EXPECT_EQ(server.requests().size(), static_cast<size_t>(2 * total));
}

// GETs without body or headers reuse their handle as it was; whatever came
// between them (credentials in the address, headers, a body, another
// method) must not ride along on the next plain GET, nor the other way.
TEST_F(TransportTest, PlainGetsCarryNothingFromTheRequestsAroundThem) {
    RawServer server([](const RawServer::Request&) { return RawServer::answer(200, "here"); });
    // host is the host and port taken from the base URL, so a user and password can be put in
    // front of it.
    const std::string host = server.baseURL().substr(std::string("http://").size());
    struct Case {
        Method method;
        std::string url;
        std::string body;
        bool traced;
        bool authorized;  // the server sees credentials
    };
    // Plain GETs are mixed with a GET carrying a user and password in its address, a GET with a
    // header, a POST with a body, a GET with a query and a DELETE. Each plain GET after them must
    // arrive bare.
    const Case cases[] = {
        {Method::GET, "http://" + host + "/a", "", false, false},
        {Method::GET, "http://ann:secret@" + host + "/b", "", false, true},
        {Method::GET, "http://" + host + "/c", "", false, false},
        {Method::GET, "http://" + host + "/d", "", true, false},
        {Method::GET, "http://" + host + "/e", "", false, false},
        {Method::POST, "http://" + host + "/f", "a=1", false, false},
        {Method::GET, "http://" + host + "/g?x=1", "", false, false},
        {Method::DELETE_, "http://" + host + "/h", "", false, false},
        {Method::GET, "http://" + host + "/i", "", false, false},
    };
    std::size_t step = 0;
    for (const Case& c : cases) {
        URLRequest r = make(c.method, c.url, c.body);
        if (c.traced) r.headers["X-Trace"] = "1";
        Outcome o = send(r);
        ASSERT_FALSE(o.error.has_value()) << step;
        const auto seen = server.requests();
        ASSERT_EQ(seen.size(), ++step);
        EXPECT_EQ(seen.back().method, methodName(c.method)) << step;
        // The target the server saw must equal the path and query of the address sent.
        EXPECT_EQ(seen.back().target, c.url.substr(c.url.find('/', std::string("http://").size()))) << step;
        EXPECT_EQ(seen.back().body, c.body) << step;
        EXPECT_EQ(seen.back().headers.count("x-trace"), c.traced ? 1u : 0u) << step;
        // Only the request with credentials in its address carries an Authorization header; the
        // server logs header names in lower case.
        EXPECT_EQ(seen.back().headers.count("authorization"), c.authorized ? 1u : 0u) << step;
    }
}

// A main thread that keeps sending (requests refused at once) without ever
// sleeping in its run loop still gets its earlier request read: the
// network thread takes over once that transfer stalls.
TEST_F(TransportTest, ARequestIsReadWhileTheMainThreadOnlyKeepsSending) {
    RawServer server([](const RawServer::Request&) { return RawServer::answer(200, "{\"ok\":true}"); });
    send(make(Method::GET, server.baseURL() + "/api/warm"));  // the main thread has driven
    std::atomic<bool> answered{false};
    // This request is left waiting while the main thread goes on sending; answered is atomic
    // because another thread may set it.
    Transport::shared().perform(make(Method::GET, server.baseURL() + "/api/waiting"), [&](TransferResult t) {
        if (t.response && t.body == "{\"ok\":true}") answered = true;
    });
    int refused = 0;
    std::atomic<int> delivered{0};
    const auto deadline = std::chrono::steady_clock::now() + quiet::kWaitTime;
    // The loop only calls perform with refused ftp addresses until the waiting request is answered
    // or kWaitTime passes; it does not run the main loop.
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        Transport::shared().perform(make(Method::GET, "ftp://127.0.0.1/busy"), [&](TransferResult) { ++delivered; });
        ++refused;
    }
    EXPECT_TRUE(answered);
    // Once the main loop runs, every refused request's callback must arrive, so delivered catches
    // up with refused.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return delivered == refused; }, quiet::kWait));
}

TEST_F(TransportTest, AReceiverSeesTheBodyAsItComesAndStoppingClosesTheConnection) {
    // An endless body, and one of three pieces.
    RawServer server([](const RawServer::Request& r) {
        // A first reply on a connection kept open: the endless one comes on it.
        if (r.target == "/first") return RawServer::answer(200, "{}");
        // /three sends a 3000-byte body as three 1000-byte pieces. /endless declares a far larger
        // length and sends 64 KiB pieces for as long as they are read.
        RawServer::Reply reply;
        const bool endless = r.target == "/endless";
        // The server closes after a streamed reply, and says so: a request
        // sent on the connection meanwhile would be lost with it.
        reply.bytes = std::string("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/zip\r\n"
                                  "Content-Length: ") +
                      (endless ? "1073741824" : "3000") + "\r\n\r\n";
        // The piece count lives in a shared_ptr, so every copy of the stream function counts the
        // same pieces.
        auto pieces = std::make_shared<int>(0);
        reply.stream = [endless, pieces]() -> std::optional<std::string> {
            if (!endless && *pieces == 3) return std::nullopt;
            ++*pieces;
            return std::string(endless ? 65536 : 1000, 'z');
        };
        return reply;
    });
    std::mutex mutex;
    std::string seen;
    int heads = 0;
    URLRequest whole = make(Method::GET, server.baseURL() + "/three");
    // onData receives the response head with each piece, and returning true keeps the transfer
    // going. seen and heads are guarded by a mutex so the test thread can read them afterwards.
    whole.onData = [&](const HTTPResponse& head, std::string_view piece) {
        std::lock_guard lock(mutex);
        heads += head.statusCode == 200 && head.headers.count("content-type") ? 1 : 0;
        seen += piece;
        return true;
    };
    TransferResult got;
    bool done = false;
    Transport::shared().perform(whole, [&](TransferResult r) {
        got = std::move(r);
        done = true;
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, quiet::kWait));
    EXPECT_FALSE(got.error.has_value());
    EXPECT_FALSE(got.stopped);
    // With a receiver set, the result still holds the whole body, and what onData saw equals it.
    EXPECT_EQ(got.body, std::string(3000, 'z'));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(seen, got.body);
        EXPECT_GE(heads, 1);
    }

    // Stopped at its first piece: what came is the body, and the server sees
    // the connection go.
    done = false;
    Transport::shared().perform(make(Method::GET, server.baseURL() + "/first"), [&](TransferResult r) {
        got = std::move(r);
        done = true;
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, quiet::kWait));
    ASSERT_FALSE(got.error.has_value());
    URLRequest endless = make(Method::GET, server.baseURL() + "/endless");
    // Returning false at the first piece stops the transfer. The result then has no error, has
    // stopped set and a response, and holds less than a megabyte of body.
    endless.onData = [](const HTTPResponse&, std::string_view) { return false; };
    done = false;
    Transport::shared().perform(endless, [&](TransferResult r) {
        got = std::move(r);
        done = true;
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, quiet::kWait));
    EXPECT_FALSE(got.error.has_value());
    EXPECT_TRUE(got.stopped);
    ASSERT_TRUE(got.response.has_value());
    // The body is only what came before the stop, far short of the declared length.
    EXPECT_LT(got.body.size(), 1u << 20);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return server.streamsLeft() == 1; }, quiet::kWait))
        << server.streamedBytes() << " sent, " << server.openConnections() << " open";
}

// Requests a screen waits for take the next free connection to their host
// before those sent ahead of need (the server holds every reply until the
// test lets it go); a prefetch lifted to a screen's priority goes next; the
// prefetches dropped while they wait never go out and hear "cancelled".
TEST_F(TransportTest, ScreenRequestsGoBeforeWaitingPrefetchesAndDroppedOnesNeverGoOut) {
    // ahead is ten more prefetches than there are connections, so ten of them wait in the queue.
    constexpr int bound = Transport::kConnectionsPerHost;
    constexpr int ahead = bound + 10;
    std::mutex m;
    std::condition_variable cv;
    std::set<std::string> letGo;
    bool allGo = false;
    std::vector<std::string> arrived;
    // The handler logs each arrival, then holds its reply until that target is released or allGo
    // is set.
    RawServer server([&](const RawServer::Request& r) {
        std::unique_lock lock(m);
        arrived.push_back(r.target);
        cv.wait_for(lock, quiet::kWaitTime, [&] { return allGo || letGo.count(r.target) > 0; });
        return RawServer::answer(200, "{\"target\":\"" + r.target + "\"}");
    });
    auto seen = [&] {
        std::lock_guard lock(m);
        return arrived;
    };
    auto release = [&](const std::string& target) {
        std::lock_guard lock(m);
        letGo.insert(target);
        cv.notify_all();
    };
    auto photo = [](int n) { return "/photos/" + std::to_string(n) + ".png"; };

    std::vector<Outcome> prefetched(ahead);
    std::vector<std::shared_ptr<Request>> prefetches;
    for (int n = 0; n < ahead; ++n) {
        URLRequest r = make(Method::GET, server.baseURL() + photo(n));
        // Low priority marks these as sent ahead of need.
        r.priority = Priority::Low;
        prefetches.push_back(request(std::move(r)));
        prefetches.back()->responseData(prefetched[n].recorder());
    }
    // Waits until the first bound prefetches fill every connection.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return seen().size() == bound; }, quiet::kWait));
    Outcome screen;
    request(make(Method::GET, server.baseURL() + "/api/reviews?id=7"))->responseData(screen.recorder());

    // Releasing photo 0 frees one connection. The next request out must be the screen's, not photo
    // number bound.
    release(photo(0));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return seen().size() == bound + 1; }, quiet::kWait));
    EXPECT_EQ(seen()[bound], "/api/reviews?id=7") << "the screen's request waited behind prefetches";

    // Raising the last prefetch to Normal puts it ahead of the other waiting prefetches for the
    // next free connection.
    prefetches[ahead - 1]->setPriority(Priority::Normal);
    release(photo(1));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return seen().size() == bound + 2; }, quiet::kWait));
    EXPECT_EQ(seen()[bound + 1], photo(ahead - 1));

    // The screen that asked for them is left: the ones still waiting go.
    for (int n = 0; n < ahead; ++n) {
        // Photos 0 to bound - 1 are already sent, and photo ahead - 1 was raised and sent. So
        // cancel returns true only for those in between, which are still queued.
        const bool waiting = n >= bound && n < ahead - 1;
        EXPECT_EQ(prefetches[n]->cancel(), waiting) << photo(n);
    }
    {
        std::lock_guard lock(m);
        allGo = true;
        cv.notify_all();
    }
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            return screen.calls == 1 && std::all_of(prefetched.begin(), prefetched.end(),
                                                    [](const Outcome& o) { return o.calls == 1; });
        },
        quiet::kWait));
    EXPECT_EQ(screen.body, "{\"target\":\"/api/reviews?id=7\"}");
    const auto all = seen();
    // bound prefetches, the screen's request and the raised prefetch make bound + 2 arrivals in
    // all.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(bound + 2));
    for (int n = 0; n < ahead; ++n) {
        const Outcome& o = prefetched[n];
        const bool dropped = n >= bound && n < ahead - 1;
        EXPECT_EQ(std::count(all.begin(), all.end(), photo(n)), dropped ? 0 : 1) << photo(n);
        if (dropped) {
            ASSERT_TRUE(o.error.has_value()) << photo(n);
            EXPECT_EQ(o.error->code, Transport::kCancelled);
            EXPECT_FALSE(o.response.has_value());
        } else {
            EXPECT_FALSE(o.error.has_value()) << photo(n);
            EXPECT_EQ(o.body, "{\"target\":\"" + photo(n) + "\"}");
        }
    }
    // A request whose handler has already run cannot be cancelled, so cancel returns false.
    EXPECT_FALSE(prefetches[0]->cancel()) << "an answered request cannot be dropped";
}
