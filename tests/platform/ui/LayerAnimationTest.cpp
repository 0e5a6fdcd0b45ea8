/*
 * These tests cover media timing, timing curves, BasicAnimation's timing and fill rules, and
 * interpolation of colours and 3D transforms. They also cover a layer's keyed animations and
 * presentation values, BezierPath arcs with their sweep and trimming, and ShapeLayer stroking into
 * a cairo image surface. The fixture sets a manual clock at kEpoch, so currentMediaTime and the
 * begin time stamped by addAnimation are known exactly. Time then moves only through
 * clock().advance. The main run loop is reset both before and after each fixture test. Tests
 * outside the fixture pass explicit times and do not read the clock.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/RunLoop.h"
#include "ui/BasicAnimation.h"
#include "ui/BezierPath.h"
#include "ui/Draw.h"
#include "ui/MediaTiming.h"
#include "ui/ShapeLayer.h"

using namespace ui;

namespace {

// The fixed media time at which fixture tests start; addAnimation's begin time is checked against
// it.
constexpr double kEpoch = 1500000000;

class LayerAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(kEpoch);
    }
    void TearDown() override { foundation::RunLoop::main().reset(); }
};

// Builds an animation for a key path with its end values and duration. The animation is returned
// shared so a test can hand it to addAnimation and change it afterwards.
std::shared_ptr<BasicAnimation> animation(const std::string& path, AnimationValue from, AnimationValue to,
                                          double duration) {
    auto a = std::make_shared<BasicAnimation>(path);
    a->fromValue = from;
    a->toValue = to;
    a->duration = duration;
    return a;
}

// Walks 16 doubles starting at m11, which requires the matrix elements to sit consecutively from
// m11 onward.
void expectTransformNear(const Transform3D& a, const Transform3D& b, double eps = 1e-9) {
    const double* pa = &a.m11;
    const double* pb = &b.m11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(pa[i], pb[i], eps) << "element " << i;
}

}  // namespace

TEST_F(LayerAnimationTest, MediaTimeFollowsTheRunLoopClock) {
    // Media time reads straight from the manual clock.
    EXPECT_DOUBLE_EQ(currentMediaTime(), kEpoch);
    foundation::clock().advance(1.25);
    EXPECT_DOUBLE_EQ(currentMediaTime(), kEpoch + 1.25);
}

TEST(TimingFunctionTest, NamedCurvesAndControlPoints) {
    EXPECT_DOUBLE_EQ(TimingFunction::named("linear").evaluate(0.3), 0.3);
    const auto inOut = TimingFunction::named("easeInEaseOut");
    EXPECT_NEAR(inOut.evaluate(0.5), 0.5, 1e-9);
    // The easeInEaseOut curve passes through 0.5 at 0.5, lies below the diagonal early and above
    // it late.
    EXPECT_LT(inOut.evaluate(0.2), 0.2);
    EXPECT_GT(inOut.evaluate(0.8), 0.8);
    EXPECT_LT(TimingFunction::named("easeIn").evaluate(0.5), 0.5);
    EXPECT_GT(TimingFunction::named("easeOut").evaluate(0.5), 0.5);
    EXPECT_GT(TimingFunction::named("default").evaluate(0.5), 0.5);
    // The points are returned as x1, y1, x2, y2 of the two inner control points.
    EXPECT_EQ(TimingFunction::named("easeOut").points(), (std::array<double, 4>{0, 0, 0.58, 1}));

    // The curve's value at a parameter is found again through its x.
    const auto f = TimingFunction::controlPoints(0.25, 0.8, 0.7, 2.0);
    const double t = 0.7, u = 1 - t;
    const double x = 3 * u * u * t * 0.25 + 3 * u * t * t * 0.7 + t * t * t;
    // At t = 0.7 and u = 0.3, x = 0.04725 + 0.3087 + 0.343 = 0.69895 and y = 0.1512 + 0.882 +
    // 0.343 = 1.3762. To return y, evaluate(x) has to invert x(t) to recover t.
    const double y = 3 * u * u * t * 0.8 + 3 * u * t * t * 2.0 + t * t * t;
    EXPECT_NEAR(f.evaluate(x), y, 1e-7);
    EXPECT_GT(y, 1.0);  // this curve overshoots
    // The endpoints map exactly to themselves, even on an overshooting curve.
    EXPECT_DOUBLE_EQ(f.evaluate(0), 0);
    EXPECT_DOUBLE_EQ(f.evaluate(1), 1);
}

TEST(BasicAnimationTest, FillModesDecideWhatShowsOutsideTheActiveTime) {
    struct Case { FillMode mode; bool before; bool after; };
    for (const auto& c : {Case{FillMode::Removed, false, false}, Case{FillMode::Forwards, false, true},
                          Case{FillMode::Backwards, true, false}, Case{FillMode::Both, true, true}}) {
        BasicAnimation a("opacity");
        a.fromValue = 0.2;
        a.toValue = 0.8;
        a.duration = 1;
        a.beginTime = 10;
        a.fillMode = c.mode;
        // The active time runs from 10 to 11. Time 9 lies before it and 11.5 after it; backward
        // fill holds fromValue, and forward fill holds toValue.
        const auto before = a.valueAt(9, 1.0);
        const auto after = a.valueAt(11.5, 1.0);
        EXPECT_EQ(before.has_value(), c.before);
        EXPECT_EQ(after.has_value(), c.after);
        if (before) {
            EXPECT_DOUBLE_EQ(std::get<double>(*before), 0.2);
        }
        if (after) {
            EXPECT_DOUBLE_EQ(std::get<double>(*after), 0.8);
        }
        // Inside the active time every mode gives a value: a quarter of the way from 0.2 to 0.8 is
        // 0.2 + 0.25 * 0.6 = 0.35.
        EXPECT_NEAR(std::get<double>(*a.valueAt(10.25, 1.0)), 0.35, 1e-12);
    }
}

TEST(BasicAnimationTest, AutoreverseAndRepeatCount) {
    BasicAnimation a("opacity");
    a.fromValue = 0.0;
    a.toValue = 1.0;
    a.duration = 1;
    a.autoreverses = true;
    a.repeatCount = 2;
    a.beginTime = 0.0001;  // any fixed start
    const double b = a.beginTime;
    // Each cycle runs forward then back, taking 2 seconds, and two repeats make 4.
    EXPECT_DOUBLE_EQ(a.activeDuration(), 4);
    EXPECT_NEAR(*a.progressAt(b + 0.5), 0.5, 1e-9);
    // At 1.5 the animation is half-way back, so progress is 1 - 0.5 = 0.5; at 1.75 it is 0.25.
    EXPECT_NEAR(*a.progressAt(b + 1.5), 0.5, 1e-9);   // on the way back
    EXPECT_NEAR(*a.progressAt(b + 1.75), 0.25, 1e-9);
    EXPECT_NEAR(*a.progressAt(b + 2.25), 0.25, 1e-9); // second cycle
    // Past the end of the active duration, with the fill mode left as constructed, there is no
    // value.
    EXPECT_FALSE(a.progressAt(b + 4.1).has_value());

    a.fillMode = FillMode::Forwards;
    // Forward fill holds the final progress, and an autoreversed cycle ends at 0.
    EXPECT_NEAR(*a.progressAt(b + 5), 0, 1e-12);  // ends where it started
    a.autoreverses = false;
    a.repeatCount = 1.5;
    // With 1.5 repeats the active time is 1.5 seconds, so the fill holds the middle of the second
    // cycle.
    EXPECT_NEAR(*a.progressAt(b + 5), 0.5, 1e-12);  // stops half-way through its last cycle

    // A huge count runs for as long as anyone looks.
    a.repeatCount = 3.4028235e38;
    // Even with a count this large, the end time is finite and the animation is still running at
    // 1e12.
    EXPECT_TRUE(std::isfinite(a.endTime()));
    EXPECT_FALSE(a.hasFinished(1e12));
}

TEST(BasicAnimationTest, ColoursInterpolateByComponent) {
    // Each component is averaged: r = 0.5, g = (0.2 + 0.4) / 2 = 0.3, b = 0.5.
    const auto mid = interpolate(AnimationValue{Color::rgba(0, 0.2, 1, 1)}, AnimationValue{Color::rgba(1, 0.4, 0, 1)}, 0.5);
    const Color c = std::get<Color>(mid);
    EXPECT_NEAR(c.r, 0.5, 1e-12);
    EXPECT_NEAR(c.g, 0.3, 1e-12);
    EXPECT_NEAR(c.b, 0.5, 1e-12);
}

TEST(BasicAnimationTest, TransformsInterpolateAsRotationsWithPerspective) {
    Transform3D p;
    // p is identity apart from m34, a perspective term applied after each rotation about x.
    p.m34 = -0.002;
    const auto from = Transform3D::rotation(M_PI / 2, 1, 0, 0).concat(p);
    const auto to = Transform3D::rotation(-M_PI, 1, 0, 0).concat(p);
    expectTransformNear(interpolate(from, to, 0), from);
    expectTransformNear(interpolate(from, to, 1), to);
    // Quarter turn on, the shorter way from 90 to 180 degrees.
    expectTransformNear(interpolate(from, to, 0.5), Transform3D::rotation(3 * M_PI / 4, 1, 0, 0).concat(p), 1e-9);
    // Scale and translation move linearly.
    const auto grown = interpolate(Transform3D::scale(0.5, 0.5, 1).concat(Transform3D::translation(10, 0, 0)),
                                   Transform3D::scale(1, 1, 1), 0.5);
    // Halfway, scale 0.5 to 1 gives 0.75 and translation 10 to 0 gives 5.
    expectTransformNear(grown, Transform3D::scale(0.75, 0.75, 1).concat(Transform3D::translation(5, 0, 0)), 1e-9);
    // A flat scale (z 0) cannot be taken apart; its elements blend.
    const auto flat = interpolate(Transform3D::scale(0.3, 0.3, 0), Transform3D::identity(), 0.5);
    // Element-wise halfway, 0.3 to 1 gives 0.65 and z 0 to 1 gives 0.5.
    expectTransformNear(flat, Transform3D::scale(0.65, 0.65, 0.5));
}

TEST_F(LayerAnimationTest, AddingUnderAKeyCopiesStartsNowAndReplaces) {
    Layer layer;
    auto fade = animation("opacity", 0.0, 1.0, 1);
    layer.addAnimation(fade, "fade");
    // The layer's stored copy keeps duration 1, however the original changes.
    fade->duration = 50;  // the layer holds its own copy
    ASSERT_TRUE(layer.animationForKey("fade"));
    // The begin time is stamped with the current media time when the animation is added.
    EXPECT_DOUBLE_EQ(layer.animationForKey("fade")->beginTime, kEpoch);
    EXPECT_DOUBLE_EQ(layer.animationForKey("fade")->duration, 1);

    layer.addAnimation(animation("opacity", 0.5, 0.0, 2), "other");
    layer.addAnimation(animation("opacity", 1.0, 0.0, 1), "fade");
    // Adding under an existing key drops the old entry and appends the new one, so "fade" now
    // follows "other".
    EXPECT_EQ(layer.animationKeys(), (std::vector<std::string>{"other", "fade"}));
    EXPECT_DOUBLE_EQ(std::get<double>(layer.animationForKey("fade")->fromValue.value()), 1.0);

    layer.removeAnimationForKey("other");
    EXPECT_EQ(layer.animationKeys(), (std::vector<std::string>{"fade"}));
    layer.removeAllAnimations();
    EXPECT_TRUE(layer.animationKeys().empty());
}

TEST_F(LayerAnimationTest, PresentationFollowsTheClockAndFinishedAnimationsDropOut) {
    Layer layer;
    layer.opacity = 1;
    layer.addAnimation(animation("opacity", 0.0, 0.5, 1), "fade");
    auto held = animation("cornerRadius", 0.0, 10.0, 2);
    held->removedOnCompletion = false;
    held->fillMode = FillMode::Forwards;
    layer.addAnimation(held, "corner");

    // Halfway through the 1-second fade from 0 to 0.5 gives 0.25; a quarter of the 2-second radius
    // animation to 10 gives 2.5.
    EXPECT_NEAR(layer.presentationDouble("opacity", kEpoch + 0.5), 0.25, 1e-12);
    EXPECT_NEAR(layer.presentationDouble("cornerRadius", kEpoch + 0.5), 2.5, 1e-12);
    auto copy = layer.presentationLayer(kEpoch + 0.5);
    EXPECT_NEAR(copy->opacity, 0.25, 1e-12);
    EXPECT_NEAR(copy->cornerRadius, 2.5, 1e-12);
    // The presentation copy has values only and carries no animations.
    EXPECT_TRUE(copy->animationKeys().empty());
    EXPECT_DOUBLE_EQ(layer.opacity, 1);  // the model value stays

    foundation::clock().advance(3);
    // After 3 seconds, fade has ended and is removed, while corner stays because
    // removedOnCompletion is false.
    EXPECT_EQ(layer.animationKeys(), (std::vector<std::string>{"corner"}));
    // With no animation left, opacity presents its model value of 1.
    EXPECT_DOUBLE_EQ(layer.presentationDouble("opacity", currentMediaTime()), 1);
    // Forward fill keeps the final radius of 10.
    EXPECT_DOUBLE_EQ(layer.presentationDouble("cornerRadius", currentMediaTime()), 10);
    EXPECT_FALSE(layer.presentationValue("noSuchKey", currentMediaTime()).has_value());
}

TEST_F(LayerAnimationTest, ActionTableIsKeptAsSet) {
    ShapeLayer layer;
    layer.actions["strokeStart"] = false;
    layer.actions["strokeEnd"] = false;
    // With false entries for both stroke keys, setting strokeEnd shows in the presentation at
    // once.
    layer.strokeEnd = 0.4;  // takes effect at once
    EXPECT_DOUBLE_EQ(layer.presentationDouble("strokeEnd", currentMediaTime()), 0.4);
    // The table holds exactly the two entries set, unchanged.
    EXPECT_EQ(layer.actions.size(), 2u);
    EXPECT_FALSE(layer.actions.at("strokeEnd"));
}

TEST(BezierPathTest, ArcStartsWithALineFromTheCurrentPoint) {
    BezierPath path;
    path.moveTo({35, 15});
    path.lineTo({35, 40});
    path.moveTo({35, 50});
    // A unit arc at (35,50) starting at angle 0 begins at (36,50). The arc therefore adds a LineTo
    // there first, making five segments: move, line, move, line, arc.
    path.addArc({35, 50}, 1, 0, 2 * M_PI, true);
    const auto& segs = path.segments();
    ASSERT_EQ(segs.size(), 5u);
    EXPECT_EQ(segs[3].kind, PathSegment::Kind::LineTo);
    EXPECT_EQ(segs[3].point, (Point{36, 50}));
    EXPECT_EQ(segs[4].kind, PathSegment::Kind::Arc);
    EXPECT_NEAR(segs[4].sweep(), 2 * M_PI, 1e-12);
    // The length is 25 for the first line, plus 1 for the added line, plus 2π for the circle;
    // moves add nothing.
    EXPECT_NEAR(path.length(), 25 + 1 + 2 * M_PI, 1e-3);

    // Without a current point the arc begins its own subpath.
    BezierPath circle;
    circle.addArc({10, 10}, 10, 0, 2 * M_PI, false);
    EXPECT_EQ(circle.segments()[0].kind, PathSegment::Kind::MoveTo);
    // Passing false gives a negative sweep here, and the length is 2π times 10.
    EXPECT_NEAR(circle.segments()[1].sweep(), -2 * M_PI, 1e-12);
    EXPECT_NEAR(circle.length(), 2 * M_PI * 10, 1e-2);
    const Rect b = circle.bounds();
    EXPECT_NEAR(b.width(), 20, 1e-6);
    EXPECT_NEAR(b.height(), 20, 1e-6);
}

TEST(BezierPathTest, ArcDirectionsAndTrimmingByLength) {
    struct Case { double start, end; bool clockwise; double sweep; };
    // The angles differ by 7π/9, so the false case sweeps -(2π - 7π/9) = -11π/9 and the true case
    // sweeps 7π/9. From 0 to -π/2 with true wraps to 3π/2, and equal angles sweep 0, not a full
    // turn.
    for (const auto& c : {Case{M_PI / 3, 10 * M_PI / 9, false, -(2 * M_PI - (10 * M_PI / 9 - M_PI / 3))},
                          Case{M_PI / 3, 10 * M_PI / 9, true, 10 * M_PI / 9 - M_PI / 3},
                          Case{0, -M_PI / 2, true, 3 * M_PI / 2}, Case{0, 0, true, 0}}) {
        PathSegment arc{PathSegment::Kind::Arc, {0, 0}, 1, c.start, c.end, c.clockwise};
        EXPECT_NEAR(arc.sweep(), c.sweep, 1e-12) << c.start << " " << c.end << " " << c.clockwise;
    }
    BezierPath line;
    line.moveTo({0, 0});
    line.lineTo({100, 0});
    line.lineTo({100, 100});
    // The total length is 200, so fractions 0.25 to 0.75 span lengths 50 to 150. That gives one
    // piece from (50,0) round the corner to (100,50).
    const auto part = line.trimmed(0.25, 0.75);
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(part[0].front(), (Point{50, 0}));
    EXPECT_EQ(part[0].back(), (Point{100, 50}));
    // Equal start and end fractions give no pieces.
    EXPECT_TRUE(line.trimmed(0.6, 0.6).empty());
    line.close();
    // Closing adds the diagonal from (100,100) back to (0,0), which is 100√2 long.
    EXPECT_NEAR(line.length(), 200 + 100 * std::sqrt(2.0), 1e-9);
}

TEST_F(LayerAnimationTest, ShapeLayerStrokesOnlyThePartBetweenStartAndEnd) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 20);
    // Flushes the surface, then reads byte 3 of the four-byte pixel at (x,y), stepping rows by the
    // surface's stride.
    auto alphaAt = [&](int x, int y) {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        return data[y * stride + x * 4 + 3];
    };
    ShapeLayer layer;
    BezierPath path;
    path.moveTo({0, 10});
    path.lineTo({100, 10});
    layer.path = path;
    layer.fillColor = Color::clear();
    layer.strokeColor = Color::rgba(1, 0, 0, 1);
    layer.lineWidth = 4;
    layer.lineCap = LineCap::Round;
    auto grow = animation("strokeEnd", 0.0, 1.0, 1);
    layer.addAnimation(grow, "strokeEnd");
    // Halfway through the 1-second strokeEnd animation from 0 to 1, strokeEnd is 0.5, so the
    // stroke runs from x = 0 to 50.
    foundation::clock().advance(0.5);  // half-way: the left half only
    {
        cairo_t* cr = cairo_create(surface);
        DrawContext ctx(cr);
        layer.draw(ctx);
        cairo_destroy(cr);
    }
    EXPECT_EQ(alphaAt(20, 10), 255);
    // The round cap reaches only 2 points past x = 50, so x = 80 stays empty.
    EXPECT_EQ(alphaAt(80, 10), 0);
    // The 4-wide stroke along y = 10 covers y from 8 to 12, so y = 2 is clear.
    EXPECT_EQ(alphaAt(20, 2), 0);
    cairo_surface_destroy(surface);
}
