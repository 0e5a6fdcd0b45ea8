#include <gtest/gtest.h>

#include <atomic>

#include "foundation/RunLoop.h"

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
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return onMain; }));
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
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done == 20; }));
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
