#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/RunLoop.h"
#include "support/Quiet.h"

using namespace foundation;

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().adoptCurrentThread();
        RunLoop::main().reset();
        foundation::clock().setManual(1000);
    }
    void TearDown() override { RunLoop::main().reset(); }
};

TEST_F(RunLoopTest, TimersFireInClockOrderWhenTheManualClockPassesThem) {
    std::vector<int> fired;
    RunLoop::main().schedule(0.5, [&] { fired.push_back(2); });
    RunLoop::main().schedule(0.2, [&] { fired.push_back(1); });
    RunLoop::main().schedule(2.0, [&] { fired.push_back(3); });
    foundation::clock().advance(0.1);
    EXPECT_TRUE(fired.empty());
    foundation::clock().advance(0.5);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    foundation::clock().advance(1.4);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
}

TEST_F(RunLoopTest, TimerSeesItsOwnMomentDuringALongAdvance) {
    double seenAt = 0;
    RunLoop::main().schedule(0.25, [&] { seenAt = foundation::clock().now(); });
    foundation::clock().advance(1);
    EXPECT_DOUBLE_EQ(seenAt, 1000.25);
    EXPECT_DOUBLE_EQ(foundation::clock().now(), 1001);
}

TEST_F(RunLoopTest, CancelledTimerNeverRuns) {
    bool ran = false;
    auto id = RunLoop::main().schedule(0.1, [&] { ran = true; });
    RunLoop::main().cancel(id);
    foundation::clock().advance(1);
    EXPECT_FALSE(ran);
}

TEST_F(RunLoopTest, BackgroundWorkHopsToTheMainThread) {
    std::atomic<bool> ranOffMain{false};
    bool onMain = false;
    DispatchQueue::global()->async([&] {
        ranOffMain = !RunLoop::main().isMainThread();
        DispatchQueue::main()->async([&] { onMain = RunLoop::main().isMainThread(); });
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return onMain; }, quiet::kWait));
    EXPECT_TRUE(ranOffMain);
}

TEST_F(RunLoopTest, SerialQueueRunsTasksOneAtATimeInOrder) {
    auto queue = DispatchQueue::makeSerial("test.serial");
    std::vector<int> order;
    std::mutex m;
    std::atomic<int> active{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i) {
        queue->async([&, i] {
            if (active.fetch_add(1) != 0) overlapped = true;
            { std::lock_guard lock(m); order.push_back(i); }
            active.fetch_sub(1);
            done++;
        });
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done == 20; }, quiet::kWait));
    EXPECT_FALSE(overlapped);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(RunLoopTest, ConsoleKeepsPrintedLines) {
    Console::shared().clear();
    Console::shared().setEcho(false);
    print("Workout Data: {}");
    Console::shared().setEcho(true);
    EXPECT_EQ(Console::shared().lines(), std::vector<std::string>{"Workout Data: {}"});
}

namespace {

// Makes every sleep of the main thread long and says when it began: only a
// wake-up can end such a sleep early, so a lost one leaves the run loop
// asleep past its caller's deadline.
class LongSleep : public WaitSource {
public:
    LongSleep() : fd_(::eventfd(0, EFD_CLOEXEC)) {}
    ~LongSleep() override { ::close(fd_); }
    bool beginWait(double& seconds, std::vector<pollfd>& fds) override {
        seconds = 10;
        fds.push_back(pollfd{fd_, POLLIN, 0});  // never written: only the run loop's own wake-up ends the sleep
        std::lock_guard lock(mutex_);
        ++sleeps_;
        cv_.notify_all();
        return true;
    }
    void endWait(const pollfd* fds, std::size_t count) override {
        std::lock_guard lock(mutex_);
        if (count == 1 && fds[0].fd == fd_ && fds[0].revents == 0) ++wokenByPost_;
    }
    // Another thread: waits until the main thread begins a sleep after
    // `seen` ones; -1 once the test gave up.
    int awaitSleep(int seen) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return sleeps_ > seen || abandoned_; });
        return abandoned_ ? -1 : sleeps_;
    }
    void abandon() {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        cv_.notify_all();
    }
    int wokenByPost() {
        std::lock_guard lock(mutex_);
        return wokenByPost_;
    }

private:
    int fd_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int sleeps_ = 0;
    int wokenByPost_ = 0;
    bool abandoned_ = false;
};

}  // namespace

// Each task is posted just as the main thread goes to sleep (before or
// after it starts polling): every one wakes it, and they run in order.
TEST_F(RunLoopTest, APostFromAnotherThreadAlwaysWakesTheSleepingMainThread) {
    constexpr int rounds = 300;
    LongSleep sleep;
    WaitSource* previous = RunLoop::main().setWaitSource(&sleep);
    std::vector<int> ran;
    std::thread poster([&] {
        int seen = 0;
        for (int i = 0; i < rounds; ++i) {
            seen = sleep.awaitSleep(seen);
            if (seen < 0) return;
            RunLoop::main().post([&ran, i] { ran.push_back(i); });
        }
    });
    const bool done = RunLoop::main().runUntil([&] { return ran.size() == rounds; }, quiet::kWait);
    sleep.abandon();
    poster.join();
    RunLoop::main().setWaitSource(previous);
    ASSERT_TRUE(done);
    for (int i = 0; i < rounds; ++i) ASSERT_EQ(ran[i], i);
    EXPECT_GE(sleep.wokenByPost(), rounds);
}

// stop() from another thread ends run() even when it comes before the main
// thread's sleep begins.
TEST_F(RunLoopTest, StopFromAnotherThreadEndsRun) {
    LongSleep sleep;
    WaitSource* previous = RunLoop::main().setWaitSource(&sleep);
    std::thread stopper([&] {
        sleep.awaitSleep(0);
        RunLoop::main().stop();
    });
    int frames = 0;
    RunLoop::main().run([&] { ++frames; });
    sleep.abandon();
    stopper.join();
    RunLoop::main().setWaitSource(previous);
    EXPECT_GE(frames, 1);
}
