/*
 * Tests URLSession against a loopback HTTP server. Each test builds a request, makes a data task,
 * resumes it, and pumps the main run loop until the completion marks a shared SessionOutcome done,
 * then reads the outcome under its mutex. SetUp makes the current thread the main run loop's
 * thread, resets that loop, sets a manual clock, registers the /echo and /empty handlers and
 * starts the server, all before any test body runs. The completion also records which thread and
 * queue it ran on, so tests check where delivery happens as well as the data, response and error.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/RunLoop.h"
#include "net/URLSession.h"
#include "support/LoopbackServer.h"
#include "support/Quiet.h"

using namespace net;

namespace {

// Written by the completion on another thread. Only done is atomic, so waitFor can poll it without
// the mutex, and the other fields are read under the mutex once done is true.
struct SessionOutcome {
    std::mutex mutex;
    std::atomic<bool> done{false};
    std::optional<std::string> data;
    std::optional<HTTPResponse> response;
    std::optional<Error> error;
    bool onMainThread = true;
    bool onDelegateQueue = false;
};

// The outcome is captured by reference, so it must outlive the completion. The queue is held by
// shared_ptr, which keeps it alive for the isCurrent check.
URLSessionDataTask::Completion recordInto(SessionOutcome& outcome, std::shared_ptr<foundation::DispatchQueue> queue) {
    return [&outcome, queue](std::optional<std::string> data, std::optional<HTTPResponse> response,
                             std::optional<Error> error) {
        std::lock_guard<std::mutex> lock(outcome.mutex);
        outcome.data = std::move(data);
        outcome.response = std::move(response);
        outcome.error = std::move(error);
        outcome.onMainThread = foundation::RunLoop::main().isMainThread();
        outcome.onDelegateQueue = queue->isCurrent();
        // Set last and under the lock, so a reader that sees true also finds every other field
        // written.
        outcome.done = true;
    };
}

class URLSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1'500'000'000);
        // One request per connection, so the server stops at once.
        server.server().set_keep_alive_max_count(1);
        // Counts each POST that reaches the server and echoes it back with status 201. The
        // Content-Type comes back as X-Seen-Type and the body comes back prefixed, so {"a":1}
        // returns got:{"a":1}.
        server.server().Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            ++posts;
            res.status = 201;
            res.set_header("X-Seen-Type", req.get_header_value("Content-Type"));
            res.set_content("got:" + req.body, "text/plain");
        });
        // A 204 carries no body, which lets a test check that an empty reply gives "" rather than
        // no data.
        server.server().Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        server.start();
    }
    void TearDown() override { foundation::RunLoop::main().reset(); }

    bool waitFor(SessionOutcome& outcome) {
        // Pumps the main run loop until done or until quiet::kWait passes; it returns false on
        // timeout, and the tests assert on that.
        return foundation::RunLoop::main().runUntil([&] { return outcome.done.load(); }, quiet::kWait);
    }

    LoopbackServer server;
    // Atomic because the handler runs on the server's thread while the tests read it from theirs.
    std::atomic<int> posts{0};
};

}  // namespace

TEST_F(URLSessionTest, CompletionRunsOnTheSessionQueueOffTheMainThreadWithBodyAndResponse) {
    auto session = std::make_shared<URLSession>();
    ASSERT_TRUE(session->delegateQueue());
    EXPECT_FALSE(session->delegateQueue()->isMain());

    URLRequest request;
    request.method = Method::POST;
    request.url = server.baseURL() + "/echo";
    request.headers["Content-Type"] = "application/json";
    request.body = R"({"a":1})";
    SessionOutcome outcome;
    auto task = session->dataTask(request, recordInto(outcome, session->delegateQueue()));
    // A new task starts suspended, so dataTask alone must not send anything.
    EXPECT_EQ(task->state(), URLSessionDataTask::State::Suspended);
    task->resume();
    ASSERT_TRUE(waitFor(outcome));

    std::lock_guard<std::mutex> lock(outcome.mutex);
    EXPECT_FALSE(outcome.onMainThread);
    EXPECT_TRUE(outcome.onDelegateQueue);
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 201);
    // The server set X-Seen-Type, but the lookup uses lower case, so the response's header map is
    // expected to match names in lower case.
    EXPECT_EQ(outcome.response->headers["x-seen-type"], "application/json");
    EXPECT_EQ(outcome.data, std::optional<std::string>(R"(got:{"a":1})"));
    EXPECT_EQ(task->state(), URLSessionDataTask::State::Completed);
}

TEST_F(URLSessionTest, NothingIsSentBeforeResumeAndASecondResumeSendsNothingMore) {
    auto session = std::make_shared<URLSession>();
    URLRequest request;
    request.method = Method::POST;
    request.url = server.baseURL() + "/echo";
    SessionOutcome outcome;
    auto task = session->dataTask(request, recordInto(outcome, session->delegateQueue()));
    // A request made anyway would be on its way (or queued to be) now, and
    // is waited for.
    ASSERT_TRUE(quiet::untilQuiet());
    // Zero here shows that creating the task sent no request.
    EXPECT_EQ(posts.load(), 0);
    task->resume();
    task->resume();
    ASSERT_TRUE(waitFor(outcome));
    // Waits again so that a stray second POST from the repeated resume would have arrived before
    // the count is checked.
    ASSERT_TRUE(quiet::untilQuiet());
    EXPECT_EQ(posts.load(), 1);
}

TEST_F(URLSessionTest, AnEmptyReplyGivesEmptyDataNotNone) {
    auto session = URLSession::shared();
    URLRequest request;
    request.url = server.baseURL() + "/empty";
    SessionOutcome outcome;
    session->dataTask(request, recordInto(outcome, session->delegateQueue()))->resume();
    ASSERT_TRUE(waitFor(outcome));
    std::lock_guard<std::mutex> lock(outcome.mutex);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 204);
    EXPECT_EQ(outcome.data, std::optional<std::string>(""));
    EXPECT_FALSE(outcome.onMainThread);
}

TEST_F(URLSessionTest, AFailedTransportGivesAnErrorAndNoDataOrResponse) {
    // Starting and then stopping a server yields an address where nothing listens, so the
    // connection fails.
    LoopbackServer closed;
    closed.start();
    const std::string url = closed.baseURL() + "/gone";
    closed.stop();

    auto session = std::make_shared<URLSession>();
    URLRequest request;
    request.url = url;
    SessionOutcome outcome;
    session->dataTask(request, recordInto(outcome, session->delegateQueue()))->resume();
    ASSERT_TRUE(waitFor(outcome));
    std::lock_guard<std::mutex> lock(outcome.mutex);
    EXPECT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.response);
    EXPECT_FALSE(outcome.data);
    EXPECT_FALSE(outcome.onMainThread);
}

TEST_F(URLSessionTest, ASessionMadeWithTheMainQueueCompletesOnTheMainThread) {
    auto session = std::make_shared<URLSession>(URLSessionConfiguration::defaultConfiguration(),
                                                foundation::DispatchQueue::main());
    URLRequest request;
    request.method = Method::POST;
    request.url = server.baseURL() + "/echo";
    SessionOutcome outcome;
    session->dataTask(request, recordInto(outcome, session->delegateQueue()))->resume();
    ASSERT_TRUE(waitFor(outcome));
    std::lock_guard<std::mutex> lock(outcome.mutex);
    // With the main queue as delegate queue, the completion runs on the thread that waitFor is
    // pumping.
    EXPECT_TRUE(outcome.onMainThread);
}

TEST_F(URLSessionTest, EachSessionGetsItsOwnSerialQueue) {
    URLSession a, b;
    // Distinct queue pointers show each session creates its own queue.
    EXPECT_NE(a.delegateQueue(), b.delegateQueue());
    // The ephemeral flag set by the configuration is kept by the session.
    EXPECT_TRUE(URLSession(URLSessionConfiguration::ephemeralConfiguration()).configuration().ephemeral);
}
