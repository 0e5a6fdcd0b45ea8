/*
 * Tests the animation functions against a manual clock set to kStart. A block's model values
 * change at once, while the presentation queries interpolate at a time given to them. A completion
 * runs once the clock passes its end, or on the next run loop turn when its animation is cut or
 * lasts zero seconds. SetUp adopts the main run loop, resets it and makes a new 100x100 view, and
 * log records the order in which completions arrive.
 */
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/View.h"

using namespace ui;

namespace {

// Tests name times as kStart plus an offset, because the clock starts here.
constexpr double kStart = 1'700'000'000;

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(kStart);
        view = std::make_shared<View>(Rect{0, 0, 100, 100});
    }
    std::shared_ptr<View> view;
    std::vector<std::string> log;
};

// Duration 0.5 and delay 0.25, so the animation runs from 0.25 to 0.75. At 0.5 its progress is
// (0.5 - 0.25) / 0.5 = 0.5, which gives alpha 0.5 and x 50.
TEST_F(AnimationTest, ModelValuesApplyAtOnceAndCompletionRunsAtTheEnd) {
    animate(0.5, 0.25, AnimationOptions::CurveLinear, [&] {
        view->setAlpha(0);
        view->setFrame({100, 0, 100, 100});
    }, [&](bool finished) { log.push_back(finished ? "done" : "cut"); });
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(view->frame().x(), 100);
    // Drawing interpolates: before the delay the old values, then linear.
    EXPECT_DOUBLE_EQ(presentationAlpha(*view, kStart + 0.1), 1);
    EXPECT_DOUBLE_EQ(presentationAlpha(*view, kStart + 0.5), 0.5);
    EXPECT_DOUBLE_EQ(presentationFrame(*view, kStart + 0.5).x(), 50);
    EXPECT_DOUBLE_EQ(presentationFrame(*view, kStart + 1).x(), 100);
    EXPECT_TRUE(isAnimating(*view, kStart + 0.3));

    // At 0.7 the 0.75 end has not come, so nothing is logged; 0.05 more reaches it.
    foundation::clock().advance(0.7);
    EXPECT_TRUE(log.empty());
    foundation::clock().advance(0.05);
    EXPECT_EQ(log, (std::vector<std::string>{"done"}));
    EXPECT_FALSE(isAnimating(*view, kStart + 0.75));
}

TEST_F(AnimationTest, NewerAnimationOfTheSamePropertyCutsTheOlderShort) {
    animate(0.5, [&] { view->setTransform(AffineTransform::translation(0, 304)); },
            [&](bool finished) { log.push_back(std::string("open:") + (finished ? "1" : "0")); });
    foundation::clock().advance(0.2);
    // At 0.2 a newer transform animation starts, so the open animation completes with finished
    // false.
    animate(0.5, [&] { view->setTransform(AffineTransform::identity()); },
            [&](bool finished) { log.push_back(std::string("close:") + (finished ? "1" : "0")); });
    EXPECT_TRUE(log.empty());  // the cut one completes at the next turn
    foundation::RunLoop::main().runOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"open:0"}));
    // The newer one starts from what was on screen.
    const double shown = presentationTransform(*view, kStart + 0.2).ty;
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 304);
    foundation::clock().advance(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"open:0", "close:1"}));
}

TEST_F(AnimationTest, DifferentPropertiesDoNotCutEachOther) {
    animate(0.5, [&] { view->setAlpha(0.5); }, [&](bool f) { log.push_back(f ? "alpha" : "alpha-cut"); });
    animate(0.3, [&] { view->setFrame({0, 0, 10, 10}); }, [&](bool f) { log.push_back(f ? "frame" : "frame-cut"); });
    foundation::clock().advance(1);
    // The 0.3 frame animation ends before the 0.5 alpha one, so it completes first.
    EXPECT_EQ(log, (std::vector<std::string>{"frame", "alpha"}));
}

TEST_F(AnimationTest, ZeroDurationCompletesAtTheNextTurn) {
    animate(0, [&] { view->setAlpha(0.3); }, [&](bool f) { log.push_back(f ? "done" : "cut"); });
    // The model value is set at once even with zero duration.
    EXPECT_EQ(view->alpha(), 0.3);
    EXPECT_TRUE(log.empty());
    foundation::RunLoop::main().runOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"done"}));
}

TEST_F(AnimationTest, SpringAndTransitionComplete) {
    animateWithSpring(0.5, 0, 1.0, 0.8, AnimationOptions::CurveEaseOut,
                      [&] { view->setTransform(AffineTransform::translation(0, 100)); },
                      [&](bool f) { log.push_back(f ? "spring" : "cut"); });
    const double mid = presentationTransform(*view, kStart + 0.25).ty;
    // At 0.25, half the duration, the spring is already more than half way to 100.
    EXPECT_GT(mid, 50);  // a spring moves fast early
    EXPECT_LT(mid, 100);
    bool changed = false;
    transitionWithView(*view, 0.3, AnimationOptions::TransitionCrossDissolve, [&] { changed = true; view->setAlpha(0.5); },
                       [&](bool f) { log.push_back(f ? "transition" : "cut"); });
    EXPECT_TRUE(changed);
    // The transition's changes are not interpolated property by property: alpha is already 0.5 at
    // 0.1.
    EXPECT_DOUBLE_EQ(presentationAlpha(*view, kStart + 0.1), 0.5);  // not animated one by one
    ASSERT_TRUE(transitionProgress(*view, kStart + 0.15).has_value());
    foundation::clock().advance(0.6);
    // The 0.3 transition ends before the 0.5 spring.
    EXPECT_EQ(log, (std::vector<std::string>{"transition", "spring"}));
    EXPECT_FALSE(transitionProgress(*view, kStart + 0.6).has_value());
}

TEST_F(AnimationTest, ChangesOutsideABlockAreNotRecorded) {
    view->setAlpha(0.2);
    EXPECT_EQ(activeAnimationCount(), 0u);
    // Changes made in performWithoutAnimation inside a block record no animation and show at once.
    animate(1, [&] { performWithoutAnimation([&] { view->setAlpha(0.4); }); });
    EXPECT_EQ(activeAnimationCount(), 0u);
    EXPECT_DOUBLE_EQ(presentationAlpha(*view, kStart + 0.5), 0.4);
}

TEST_F(AnimationTest, TimingCurves) {
    EXPECT_DOUBLE_EQ(timingCurve(AnimationOptions::CurveLinear, 0.25), 0.25);
    // Ease in-out is symmetric, so at half time it is half done.
    EXPECT_DOUBLE_EQ(timingCurve(AnimationOptions::CurveEaseInOut, 0.5), 0.5);
    EXPECT_LT(timingCurve(AnimationOptions::CurveEaseIn, 0.5), 0.5);
    EXPECT_GT(timingCurve(AnimationOptions::CurveEaseOut, 0.5), 0.5);
}

}  // namespace
