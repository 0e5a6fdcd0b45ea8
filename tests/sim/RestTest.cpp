// The simulator's steps wait for the app to be at rest instead of a fixed
// time, and its window host draws only frames that can differ. Both run on
// the manual clock here: settling moves it forward rather than sleeping.
#include <gtest/gtest.h>

#include <memory>

#include "Host.h"
#include "foundation/RunLoop.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Animation.h"
#include "ui/BasicAnimation.h"
#include "ui/Label.h"
#include "ui/Window.h"

namespace {

// Later than any real time a test before this one left animations at.
constexpr double kStart = 4e9;

class RestTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(kStart);
    }
    void TearDown() override {
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(0);
    }
    static double elapsed() { return foundation::clock().now() - kStart; }
    static void after(double delay, std::function<void()> task) {
        foundation::RunLoop::main().schedule(delay, std::move(task));
    }
};

TEST_F(RestTest, WaitsForTransitionsEndingWithinTheHorizonOnly) {
    bool pushed = false, chained = false, later = false;
    // A transition's end, whose completion starts a second one.
    after(0.3, [&] {
        pushed = true;
        after(0.35, [&] { chained = true; });
    });
    after(3, [&] { later = true; });
    EXPECT_TRUE(sim::settle({0.05, 0.5, 5}));
    EXPECT_TRUE(pushed);
    EXPECT_TRUE(chained);
    EXPECT_FALSE(later);
    // At rest once the second transition ended and a quiet spell passed.
    EXPECT_GE(elapsed(), 0.65 + 0.05 - 1e-9);
    EXPECT_LT(elapsed(), 0.65 + 0.1);
}

TEST_F(RestTest, AnIdleAppRestsAfterTheQuietSpell) {
    int ran = 0;
    foundation::RunLoop::main().post([&] { ++ran; });
    EXPECT_TRUE(sim::settle({0.05, 0.5, 5}));
    EXPECT_EQ(ran, 1);
    EXPECT_NEAR(elapsed(), 0.05, 0.011);
    // The first frame waits for no quiet spell at all.
    const double before = elapsed();
    EXPECT_TRUE(sim::settle({0, 0.5, 5}));
    EXPECT_NEAR(elapsed(), before, 1e-3);
}

TEST_F(RestTest, WaitsWhileTheCallerSaysBusyUpToTheLimit) {
    bool spinning = true;
    after(2, [&] { spinning = false; });  // a reply that stops the spinner
    EXPECT_TRUE(sim::settle({0.05, 0.5, 5}, [&] { return spinning; }));
    EXPECT_FALSE(spinning);
    EXPECT_GE(elapsed(), 2.0);
    EXPECT_LT(elapsed(), 2.1);

    // A spinner that never stops: not at rest, given up at the limit.
    const double before = elapsed();
    EXPECT_FALSE(sim::settle({0.05, 0.5, 1.5}, [] { return true; }));
    EXPECT_NEAR(elapsed() - before, 1.5, 0.02);
}

TEST_F(RestTest, TimersThatKeepComingAreGivenUpAtTheLimit) {
    std::function<void()> tick = [&] { after(0.1, tick); };
    after(0.1, tick);
    EXPECT_FALSE(sim::settle({0.05, 0.5, 2}));
    EXPECT_NEAR(elapsed(), 2, 0.11);
    foundation::RunLoop::main().reset();
}

TEST_F(RestTest, TheWindowHostDrawsOnlyFramesThatCanDiffer) {
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 480});
    auto label = std::make_shared<ui::Label>(ui::Rect{10, 10, 200, 30});
    label->setText("Hello");
    window->addSubview(label);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::Rect{10, 60, 40, 40});
    window->addSubview(spinner);
    auto& loop = foundation::RunLoop::main();

    sim::Redraws redraws;
    EXPECT_TRUE(redraws.needed(*window)) << "the first frame";
    redraws.drawn();
    EXPECT_FALSE(redraws.needed(*window)) << "nothing happened";
    foundation::clock().advance(1);
    EXPECT_FALSE(redraws.needed(*window)) << "time alone changes nothing";

    redraws.inputArrived();
    EXPECT_TRUE(redraws.needed(*window)) << "a click";
    redraws.drawn();

    loop.post([&] { label->setText("Changed"); });
    loop.runOnce();
    EXPECT_TRUE(redraws.needed(*window)) << "the run loop ran something";
    redraws.drawn();
    EXPECT_FALSE(redraws.needed(*window));

    // A view animation: every frame until it ends, then none.
    loop.post([&] { ui::animate(1, [&] { label->setAlpha(0.2); }); });
    loop.runOnce();
    redraws.drawn();
    foundation::clock().advance(0.5);
    EXPECT_TRUE(redraws.needed(*window)) << "half-way through a fade";
    redraws.drawn();
    foundation::clock().advance(0.6);
    EXPECT_TRUE(redraws.needed(*window)) << "the fade's end ran its completion";
    redraws.drawn();
    EXPECT_FALSE(redraws.needed(*window)) << "the fade is over";

    // A layer animation kept after its end moves only while it runs.
    auto pulse = std::make_shared<ui::BasicAnimation>("opacity");
    pulse->fromValue = 1.0;
    pulse->toValue = 0.5;
    pulse->duration = 1;
    pulse->removedOnCompletion = false;
    pulse->fillMode = ui::FillMode::Forwards;
    label->layer().addAnimation(pulse, "pulse");
    EXPECT_TRUE(redraws.needed(*window)) << "a layer animation runs";
    redraws.drawn();
    foundation::clock().advance(1.5);
    EXPECT_FALSE(redraws.needed(*window)) << "the layer animation ended";

    spinner->startAnimating();
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(redraws.needed(*window)) << "a turning spinner, frame " << frame;
        redraws.drawn();
        foundation::clock().advance(1.0 / 60);
    }
    spinner->stopAnimating();
    EXPECT_FALSE(redraws.needed(*window)) << "the spinner stopped (and hides)";
}

}  // namespace
