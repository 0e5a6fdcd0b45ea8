// The screen tests' fixture: drain() waits for replies on their way however
// long they take, and a restart lets nothing of the previous run reach the
// next one.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"
#include "net/Transport.h"
#include "support/ScreenFixture.h"

namespace {

using ::testing::ElementsAre;

class ScreenFixtureTest : public screentest::ScreenTest {
protected:
    ScreenFixtureTest() : ScreenTest("/tmp/trevalyne-screenfixture-XXXXXX") {}

    // GET `endpoint` of the fake backend; its body is recorded on the main
    // thread, then `then` runs there.
    void get(const std::string& endpoint, std::function<void()> then = {}) {
        net::URLRequest request;
        request.url = backend->baseURL() + endpoint;
        net::Transport::shared().perform(request, [this, then](net::TransferResult result) {
            foundation::RunLoop::main().post([this, then, body = result.body] {
                bodies.push_back(body);
                if (then) then();
            });
        });
    }

    std::vector<std::string> bodies;
};

TEST_F(ScreenFixtureTest, DrainWaitsForAReplyHoweverLongItTakes) {
    // Longer than any fixed wait a test would choose, on a quiet machine.
    backend->on("GET", "slow", FakeBackend::raw("slow", "text/plain").after(0.5));
    get("slow");
    drain();
    EXPECT_THAT(bodies, ElementsAre("slow"));
}

TEST_F(ScreenFixtureTest, DrainLeavesAHeldReplyHeldAndWaitsForItOnceLetGo) {
    backend->queue("GET", "held", FakeBackend::raw("held", "text/plain").heldBack());
    backend->on("GET", "other", FakeBackend::raw("other", "text/plain"));
    get("held");
    get("other");
    ASSERT_TRUE(backend->waitForRequests(2));
    drain();
    EXPECT_THAT(bodies, ElementsAre("other"));
    ASSERT_TRUE(backend->releaseHeld("GET", "held"));
    drain();
    EXPECT_THAT(bodies, ElementsAre("other", "held"));
}

TEST_F(ScreenFixtureTest, ARestartEndsWhatThePreviousRunLeftOnItsWay) {
    // The previous run's list is held; once it comes, a second request
    // follows it, as a screen reads again what a reply changed.
    backend->queue("GET", "list", FakeBackend::raw("first list", "text/plain").heldBack());
    backend->queue("GET", "again", FakeBackend::raw("first again", "text/plain"));
    get("list", [this] { get("again"); });
    ASSERT_TRUE(backend->waitForRequests(1));
    start({375, 667});
    EXPECT_THAT(bodies, ElementsAre("first list", "first again"));
    EXPECT_EQ(net::Transport::shared().underway(), 0u);

    // The next run's reply is its own.
    bodies.clear();
    backend->queue("GET", "again", FakeBackend::raw("second again", "text/plain"));
    get("again");
    ASSERT_TRUE(pump([&] { return !bodies.empty(); }));
    EXPECT_THAT(bodies, ElementsAre("second again"));
}

}  // namespace
