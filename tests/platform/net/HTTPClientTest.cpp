/*
 * Tests the net client against a local httplib server: how parameters become a query string or a
 * form body, JSON and raw-body handlers, cookie keeping, time-outs, and the error codes for
 * refused, dropped, non-http and self-signed connections. SetUp registers the routes. Two echo
 * routes copy each request into seen_ under its mutex, others return fixed statuses and bodies,
 * and a slow route blocks on a condition variable until TearDown releases it. Each test starts a
 * request, attaches handlers that fill an Answer, and drives the main run loop with wait() until
 * the handler has run. DroppingListener supplies a raw socket that accepts connections but never
 * replies.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/RunLoop.h"
#include "net/HTTPClient.h"
#include "support/LoopbackServer.h"
#include "support/Quiet.h"

using namespace net;
using foundation::RunLoop;

namespace {

// Filled on the server thread under mutex; hits counts the requests that reached an echo route,
// and the other fields hold only the latest one.
struct Seen {
    std::mutex mutex;
    std::string method, target, body, contentType, cookie;
    httplib::Params params;
    int hits = 0;
};

// Optionals let tests tell which of response, JSON and error arrived; onMain notes the thread of
// the last call, and calls shows the handler ran only once.
struct Answer {
    std::optional<HTTPResponse> response;
    std::optional<JSON> json;
    std::optional<std::string> data;
    std::optional<Error> error;
    bool onMain = false;
    int calls = 0;
};

// Captures the Answer by reference, so the Answer must outlive the request; each call overwrites
// the previous values.
Request::JSONHandler recordJSON(Answer& a) {
    return [&a](const URLRequest&, const std::optional<HTTPResponse>& r, const std::optional<JSON>& j,
                const std::optional<Error>& e) {
        a.response = r;
        a.json = j;
        a.error = e;
        a.onMain = RunLoop::main().isMainThread();
        ++a.calls;
    };
}

// A TCP listener on 127.0.0.1 that accepts connections and closes them
// after reading the request, without ever answering.
class DroppingListener {
public:
    DroppingListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the system for a free port, which getsockname then reads back.
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Each connection is read once and closed, so the client sees it dropped with no reply;
        // the loop ends only when accept fails.
        thread_ = std::thread([this] {
            for (;;) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                ++accepted_;
                char buf[4096];
                (void)::recv(c, buf, sizeof buf, 0);
                ::close(c);
            }
        });
    }
    // join returns only after accept fails, so the socket is shut down and closed first.
    ~DroppingListener() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    int accepted() const { return accepted_; }

private:
    int fd_ = -1;
    int port_ = 0;
    // Atomic because the listener thread increments it while the test thread reads it.
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

class HTTPClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().adoptCurrentThread();
        RunLoop::main().reset();
        foundation::clock().setManual(1425780000);
        // Cookies live in the shared transport, so they are cleared here; otherwise a session
        // cookie from one test would be sent in the next.
        Transport::shared().clearCookies();

        // get_header_value gives an empty string for a missing header, which the cookie test
        // relies on.
        auto record = [this](const httplib::Request& req) {
            std::lock_guard lock(seen_.mutex);
            seen_.method = req.method;
            seen_.target = req.target;
            seen_.body = req.body;
            seen_.params = req.params;
            seen_.contentType = req.get_header_value("Content-Type");
            seen_.cookie = req.get_header_value("Cookie");
            ++seen_.hits;
        };
        auto& s = server_.server();
        // The GET echo body carries n = 1, which a later test reads back.
        s.Get("/api/echo", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(R"({"result":"success","n":1})", "application/json");
        });
        s.Post("/api/echo", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(R"({"result":"success"})", "application/json");
        });
        s.Get("/api/refused", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_header("X-Mixed-Case", "yes");
            // The keys are out of sorted order and the header name is mixed case, so tests can
            // check that JSON keeps body order and that headers are looked up in lower case.
            res.set_content(R"({"result":"Invalid token","b":2,"a":1})", "application/json");
        });
        s.Get("/api/html", [](const httplib::Request&, httplib::Response& res) {
            res.status = 502;
            res.set_content("<html><body>Bad gateway</body></html>", "text/html");
        });
        s.Get("/api/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        s.Get("/api/setcookie", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "session=abc123; Path=/");
            res.set_content("{}", "application/json");
        });
        // Holds the answer until releaseSlow_ is set or quiet::kWaitTime passes, long past the 0.3
        // s time-out test.
        s.Get("/api/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(slowMutex_);
            slowCv_.wait_for(lock, quiet::kWaitTime, [this] { return releaseSlow_; });
            res.set_content("{}", "application/json");
        });
        server_.start();
    }
    void TearDown() override {
        {
            std::lock_guard lock(slowMutex_);
            releaseSlow_ = true;
        }
        slowCv_.notify_all();
        RunLoop::main().reset();
    }
    std::string url(const std::string& path) const { return server_.baseURL() + "/api/" + path; }
    // Returns false after quiet::kWait, so an ASSERT fails instead of the test hanging.
    bool wait(const std::function<bool()>& cond) { return RunLoop::main().runUntil(cond, quiet::kWait); }

    Seen seen_;
    LoopbackServer server_;
    std::mutex slowMutex_;
    std::condition_variable slowCv_;
    bool releaseSlow_ = false;
};

}  // namespace

TEST_F(HTTPClientTest, GetWithoutParametersHasNoQueryString) {
    Answer a, b;
    request(Method::GET, url("echo"))->responseJSON(recordJSON(a));
    request(Method::GET, url("echo"), JSON::object())->responseJSON(recordJSON(b));
    // Neither no parameters nor an empty object adds a question mark, and hits confirms that both
    // requests arrived.
    ASSERT_TRUE(wait([&] { return a.calls == 1 && b.calls == 1; }));
    EXPECT_EQ(seen_.target, "/api/echo");
    EXPECT_EQ(seen_.hits, 2);
    EXPECT_EQ(seen_.method, "GET");
    ASSERT_TRUE(a.json.has_value());
    EXPECT_EQ((*a.json)["result"], "success");
    EXPECT_FALSE(a.error.has_value());
    EXPECT_EQ(a.response->statusCode, 200);
}

TEST_F(HTTPClientTest, GetEncodesParametersIntoTheQueryInOrder) {
    JSON p;
    p["q"] = "a b&c=d";
    p["u"] = "\xC3\xA9\xE2\x9C\x93";
    p["n"] = 12;
    p["f"] = 12.5;
    p["b"] = true;
    p["z"] = nullptr;
    p["access_token"] = "t/k+1";
    Answer a;
    request(Method::GET, url("echo"), p)->responseJSON(recordJSON(a));
    ASSERT_TRUE(wait([&] { return a.calls == 1; }));
    // Keys keep insertion order, space becomes +, reserved characters and non-ASCII bytes are
    // percent-escaped one by one, numbers and true appear as written, and null gives an empty
    // value.
    EXPECT_EQ(seen_.target, "/api/echo?q=a+b%26c%3Dd&u=%C3%A9%E2%9C%93&n=12&f=12.5&b=true&z=&access_token=t%2Fk%2B1");
    EXPECT_EQ(seen_.params.find("q")->second, "a b&c=d");
    EXPECT_EQ(seen_.params.find("u")->second, "\xC3\xA9\xE2\x9C\x93");
    EXPECT_EQ(seen_.params.find("access_token")->second, "t/k+1");
}

TEST_F(HTTPClientTest, GetAppendsToAnExistingQuery) {
    Answer a;
    request(Method::GET, url("echo?x=1"), JSON{{"y", "2"}})->responseJSON(recordJSON(a));
    ASSERT_TRUE(wait([&] { return a.calls == 1; }));
    // The new parameter is joined to the existing query with & rather than starting a second
    // query.
    EXPECT_EQ(seen_.target, "/api/echo?x=1&y=2");
}

TEST_F(HTTPClientTest, PostSendsAFormBody) {
    JSON p;
    p["email"] = "a+b@example.com";
    p["password"] = "p w&=";
    p["amount"] = 99;
    Answer a;
    request(Method::POST, url("echo"), p)->responseJSON(recordJSON(a));
    ASSERT_TRUE(wait([&] { return a.calls == 1; }));
    EXPECT_EQ(seen_.method, "POST");
    EXPECT_EQ(seen_.target, "/api/echo");
    // Parameters go in the body, not the target; + and @ are escaped, and space becomes +.
    EXPECT_EQ(seen_.body, "email=a%2Bb%40example.com&password=p+w%26%3D&amount=99");
    // rfind at position 0 is a starts-with test, since a charset may follow the media type.
    EXPECT_EQ(seen_.contentType.rfind("application/x-www-form-urlencoded", 0), 0u);
    EXPECT_EQ(seen_.params.find("password")->second, "p w&=");
}

TEST_F(HTTPClientTest, PostWithoutParametersHasAnEmptyBody) {
    Answer a;
    request(Method::POST, url("echo"))->responseJSON(recordJSON(a));
    ASSERT_TRUE(wait([&] { return a.calls == 1; }));
    EXPECT_EQ(seen_.method, "POST");
    EXPECT_EQ(seen_.body, "");
}

TEST_F(HTTPClientTest, JSONIsDecodedWhateverTheStatusInKeyOrder) {
    Answer a;
    // A 500 is not an error by itself: the JSON body is decoded and no error is set.
    request(Method::GET, url("refused"))->responseJSON(recordJSON(a));
    ASSERT_TRUE(wait([&] { return a.calls == 1; }));
    ASSERT_TRUE(a.response.has_value());
    EXPECT_EQ(a.response->statusCode, 500);
    EXPECT_EQ(a.response->headers.at("x-mixed-case"), "yes");
    ASSERT_TRUE(a.json.has_value());
    EXPECT_EQ((*a.json)["result"], "Invalid token");
    EXPECT_EQ(a.json->begin().key(), "result");
    // b follows result as it does in the body; sorted keys would put a there.
    EXPECT_EQ(std::next(a.json->begin()).key(), "b");
    EXPECT_FALSE(a.error.has_value());
}

TEST_F(HTTPClientTest, BodiesThatAreNotJSONGiveAJSONError) {
    // An HTML body and an empty one both keep the response but give an error in the json domain.
    for (std::string path : {"html", "empty"}) {
        Answer a;
        request(Method::GET, url(path))->responseJSON(recordJSON(a));
        ASSERT_TRUE(wait([&] { return a.calls == 1; })) << path;
        EXPECT_TRUE(a.response.has_value()) << path;
        EXPECT_FALSE(a.json.has_value()) << path;
        ASSERT_TRUE(a.error.has_value()) << path;
        EXPECT_EQ(a.error->domain, "json") << path;
    }
}

TEST_F(HTTPClientTest, DataHandlerGetsTheRawBody) {
    std::optional<std::string> body;
    int status = 0, calls = 0;
    request(Method::GET, url("html"))
        ->responseData([&](const URLRequest&, const std::optional<HTTPResponse>& r,
                           const std::optional<std::string>& d, const std::optional<Error>& e) {
            body = d;
            // The raw body arrives with a 502 status and no error.
            status = r ? r->statusCode : 0;
            EXPECT_FALSE(e.has_value());
            ++calls;
        });
    ASSERT_TRUE(wait([&] { return calls == 1; }));
    EXPECT_EQ(status, 502);
    EXPECT_EQ(body, "<html><body>Bad gateway</body></html>");
}

TEST_F(HTTPClientTest, RefusedAndDroppedConnectionsAreTransportErrors) {
    int closedPort;
    {
        LoopbackServer gone;
        gone.start();
        closedPort = gone.port();
    }
    DroppingListener dropping;
    struct Case { std::string url; int code; };
    // A closed port must give -1004, and a connection dropped after the request must give -1005;
    // the error description must not contain the host address.
    for (const Case& c : {Case{"http://127.0.0.1:" + std::to_string(closedPort) + "/api/x", -1004},
                          Case{"http://127.0.0.1:" + std::to_string(dropping.port()) + "/api/x", -1005}}) {
        Answer a;
        request(Method::GET, c.url, JSON{{"k", "v"}})->responseJSON(recordJSON(a));
        ASSERT_TRUE(wait([&] { return a.calls == 1; })) << c.url;
        EXPECT_FALSE(a.response.has_value());
        EXPECT_FALSE(a.json.has_value());
        ASSERT_TRUE(a.error.has_value());
        EXPECT_EQ(a.error->domain, "url");
        EXPECT_EQ(a.error->code, c.code) << c.url;
        EXPECT_EQ(a.error->description.find("127.0.0.1"), std::string::npos);
    }
    EXPECT_GE(dropping.accepted(), 1);
}

TEST_F(HTTPClientTest, OtherSchemesAreRefusedWithoutConnecting) {
    DroppingListener listener;
    std::string port = std::to_string(listener.port());
    // Non-http schemes, a URL with no scheme and an empty string all give -1002, and none of them
    // may reach the listener.
    for (const std::string& u : std::vector<std::string>{"ftp://127.0.0.1:" + port + "/x", "file:///etc/hostname", "gopher://127.0.0.1:" + port,
                          "127.0.0.1:" + port + "/x", ""}) {
        Answer a;
        request(Method::GET, u)->responseJSON(recordJSON(a));
        // Even this failure is reported through the run loop, never inside request().
        EXPECT_EQ(a.calls, 0) << "answered before the run loop turned: " << u;
        ASSERT_TRUE(wait([&] { return a.calls == 1; })) << u;
        ASSERT_TRUE(a.error.has_value()) << u;
        EXPECT_EQ(a.error->code, -1002) << u;
        EXPECT_FALSE(a.response.has_value());
    }
    EXPECT_EQ(listener.accepted(), 0);
}

TEST_F(HTTPClientTest, HandlersRunOnTheMainThreadOnceInOrderEvenWhenLate) {
    std::vector<std::string> order;
    Answer first;
    std::weak_ptr<Request> weak;
    {
        auto r = request(Method::GET, url("echo"));
        weak = r;
        r->responseJSON(recordJSON(first))
            ->responseData([&](const URLRequest&, const std::optional<HTTPResponse>&,
                               const std::optional<std::string>&, const std::optional<Error>&) {
                order.push_back("data");
            })
            ->responseJSON([&](const URLRequest&, const std::optional<HTTPResponse>&, const std::optional<JSON>&,
                               const std::optional<Error>&) { order.push_back("json"); });
    }  // the caller keeps no reference
    // All three handlers still run, once each and on the main thread, in the order they were
    // attached.
    ASSERT_TRUE(wait([&] { return first.calls == 1 && order.size() == 2; }));
    EXPECT_TRUE(first.onMain);
    EXPECT_EQ(order, (std::vector<std::string>{"data", "json"}));

    // Attached after the answer is in: still called, once, on the main thread.
    auto r = request(Method::GET, url("echo"));
    Answer early, late;
    r->responseJSON(recordJSON(early));
    ASSERT_TRUE(wait([&] { return early.calls == 1; }));
    // The answer is already in, yet the new handler is not called at once; it runs on a later turn
    // of the loop.
    r->responseJSON(recordJSON(late));
    EXPECT_EQ(late.calls, 0);
    ASSERT_TRUE(wait([&] { return late.calls == 1; }));
    EXPECT_TRUE(late.onMain);
    ASSERT_TRUE(late.json.has_value());
    EXPECT_EQ((*late.json)["n"], 1);
    // An extra 0.2 s of running gives any repeated delivery a chance to show.
    RunLoop::main().runUntilIdle(0.2);
    EXPECT_EQ(early.calls, 1);
    EXPECT_EQ(late.calls, 1);
    EXPECT_EQ(first.calls, 1);
}

TEST_F(HTTPClientTest, CookiesAreKeptBetweenRequestsUntilCleared) {
    Answer a, b, c;
    request(Method::GET, url("setcookie"))->responseJSON(recordJSON(a));
    ASSERT_TRUE(wait([&] { return a.calls == 1; }));
    request(Method::GET, url("echo"))->responseJSON(recordJSON(b));
    ASSERT_TRUE(wait([&] { return b.calls == 1; }));
    // The cookie set by the earlier response is sent back without its Path attribute, and after
    // clearing no Cookie header is sent at all.
    EXPECT_EQ(seen_.cookie, "session=abc123");
    Transport::shared().clearCookies();
    request(Method::GET, url("echo"))->responseJSON(recordJSON(c));
    ASSERT_TRUE(wait([&] { return c.calls == 1; }));
    EXPECT_EQ(seen_.cookie, "");
}

TEST_F(HTTPClientTest, ShortTimeOutGivesTimedOut) {
    URLRequest r;
    r.url = url("slow");
    // 0.3 s is far shorter than the slow route's wait, so the transport gives up first.
    r.timeout = 0.3;
    std::mutex m;
    std::optional<TransferResult> result;
    // performing, guarded by m, is true only until perform() returns; if the callback ran inside
    // perform() it would record true.
    bool performing = true, answeredInside = false;
    Transport::shared().perform(r, [&](TransferResult t) {
        std::lock_guard lock(m);
        answeredInside = performing;
        result = std::move(t);
    });
    {
        std::lock_guard lock(m);
        performing = false;
    }
    ASSERT_TRUE(wait([&] {
        std::lock_guard lock(m);
        return result.has_value();
    }));
    std::lock_guard lock(m);
    EXPECT_FALSE(answeredInside);  // the transport answers later, never inside perform()
    EXPECT_FALSE(result->response.has_value());
    ASSERT_TRUE(result->error.has_value());
    EXPECT_EQ(result->error->code, -1001);
}

TEST(FormEncodingTest, EscapesAndJoinsInOrder) {
    EXPECT_EQ(formEscape("AZaz09-_.~"), "AZaz09-_.~");
    // Space becomes + and reserved characters are percent-escaped with upper-case hex.
    EXPECT_EQ(formEscape("a b+c&d=e/f?g"), "a+b%2Bc%26d%3De%2Ff%3Fg");
    EXPECT_EQ(formEscape("\xE2\x82\xAC"), "%E2%82%AC");
    JSON p;
    p["z"] = 1;
    p["a"] = -3;
    p["f"] = 0.1;
    p["g"] = 3.0;
    p["no"] = false;
    // Keys stay in insertion order, 3.0 prints as 3, 0.1 keeps its short form, and booleans are
    // written as words.
    EXPECT_EQ(formEncode(p), "z=1&a=-3&f=0.1&g=3&no=false");
    EXPECT_EQ(formEncode(JSON::object()), "");
    EXPECT_EQ(methodName(Method::DELETE_), "DELETE");
}

// Builds a throwaway self-signed certificate, serves HTTPS with it, and expects the client to
// refuse with -1202 before any request reaches the handler.
TEST_F(HTTPClientTest, ASelfSignedCertificateIsRefused) {
    // mkdtemp replaces the trailing X characters in place with a unique directory name.
    char tmpl[] = "/tmp/trevalyne-tls-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                             " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
                             " -keyout " + key + " -out " + cert + " >/dev/null 2>&1";
    // The test is skipped rather than failed when the openssl command is missing or fails.
    if (std::system(make.c_str()) != 0) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "the openssl command could not make a test certificate";
    }

    httplib::SSLServer tls(cert.c_str(), key.c_str());
    // The server has read the key and certificate when it was built, so the files can be removed
    // at once.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(tls.is_valid());
    // Each connection serves at most one request.
    tls.set_keep_alive_max_count(1);
    std::atomic<int> hits{0};
    tls.Get("/api/echo", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content(R"({"result":"success"})", "application/json");
    });
    const int port = tls.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // Serves on its own thread; the loop below polls until the server is running, so the request
    // cannot race its start.
    std::thread serving([&] { tls.listen_after_bind(); });
    while (!tls.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    Answer a;
    request(Method::GET, "https://127.0.0.1:" + std::to_string(port) + "/api/echo")->responseJSON(recordJSON(a));
    ASSERT_TRUE(wait([&] { return a.calls == 1; }));
    EXPECT_FALSE(a.response.has_value());
    EXPECT_FALSE(a.json.has_value());
    ASSERT_TRUE(a.error.has_value());
    EXPECT_EQ(a.error->code, -1202);
    EXPECT_EQ(hits.load(), 0);

    // The server itself works: a client that skips verification gets through.
    httplib::SSLClient unchecked("127.0.0.1", port);
    // With verification off, the same server answers 200, so the refusal came from the certificate
    // alone.
    unchecked.enable_server_certificate_verification(false);
    auto res = unchecked.Get("/api/echo");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(hits.load(), 1);

    tls.stop();
    serving.join();
}

TEST_F(HTTPClientTest, JSONHandlersBeforeAndAfterTheAnswerGetTheSameValue) {
    Answer early, late;
    auto req = request(Method::GET, url("refused"));
    req->responseJSON(recordJSON(early));
    ASSERT_TRUE(wait([&] { return early.calls == 1; }));
    // The answer is in: a handler attached now still gets it, asynchronously.
    req->responseJSON(recordJSON(late));
    EXPECT_EQ(late.calls, 0);
    ASSERT_TRUE(wait([&] { return late.calls == 1; }));
    ASSERT_TRUE(early.json.has_value());
    ASSERT_TRUE(late.json.has_value());
    // Both handlers get the same JSON, printed with its keys in body order.
    EXPECT_EQ(early.json->dump(), R"({"result":"Invalid token","b":2,"a":1})");
    EXPECT_EQ(late.json->dump(), early.json->dump());
    EXPECT_EQ(late.response->statusCode, 500);
}
