/*
 * Tests the alert's animated icons: the error cross, the warning mark with its colour pulse and
 * the success check. Each test reads the icon's layers, paths, styles and attached animations,
 * then samples presentation values at chosen media times. SetUp adopts this thread as the main run
 * loop, resets it and pins a manual clock, so t0 = now() and clock().advance() decide exactly
 * which moment of an animation a check sees. Icons are built through makeIcon. renderAt draws
 * their presentation layers into a 2× bitmap, whose pixels are checked and saved to the build's
 * gallery folder.
 */
#include "BuildPaths.h"
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "foundation/RunLoop.h"
#include "render/Renderer.h"
#include "ui/AlertIcons.h"
#include "ui/ColorPalette.h"
#include "ui/Draw.h"
#include "ui/MediaTiming.h"

using namespace trevalyne;
using ui::PathSegment;

namespace {

// Manual clock start for every test, so each t0 below is this value plus any advance made earlier
// in the same test.
constexpr double kEpoch = 1500000000;

// Expected pose of the error icon's circle: a rotation about the x axis concatenated with a
// perspective matrix whose m34 is -0.002. The tests use π/2 as the edge-on start pose and -π as
// the end pose of the flip.
ui::Transform3D perspectiveRotation(double angle) {
    ui::Transform3D p;
    p.m34 = -0.002;
    return ui::Transform3D::rotation(angle, 1, 0, 0).concat(p);
}

void expectNear(const ui::Transform3D& a, const ui::Transform3D& b, double eps = 1e-9) {
    // Walks the 16 matrix elements by pointer from m11, which relies on Transform3D keeping them
    // contiguous; a failure names the flat index.
    const double* pa = &a.m11;
    const double* pb = &b.m11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(pa[i], pb[i], eps) << "element " << i;
}

// The 0.01 tolerance suits path points that come out in thirds, such as 46.67.
void expectNear(ui::Point a, ui::Point b, double eps = 0.01) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

void expectColorNear(const ui::Color& a, const ui::Color& b, double eps = 1e-9) {
    EXPECT_NEAR(a.r, b.r, eps);
    EXPECT_NEAR(a.g, b.g, eps);
    EXPECT_NEAR(a.b, b.b, eps);
    EXPECT_NEAR(a.a, b.a, eps);
}

template <class Icon>
std::shared_ptr<Icon> makeIcon(double side = 70) {
    auto icon = std::make_shared<Icon>();  // as the alert makes them: zero frame
    // The frame is set only after construction, and both layout calls run, so the layers and paths
    // are built for this side whether or not layoutIfNeeded ran a pass.
    icon->setFrame({0, 0, side, side});
    icon->layoutIfNeeded();
    icon->layoutSubviews();
    return icon;
}

// The icon as it shows at media time t (layers at their presentation values).
render::Surface renderAt(const ui::View& icon, double t) {
    // At scale 2 a 70-point icon gives a 140×140 bitmap, so pixel (70,70) is the icon point
    // (35,35).
    const double scale = 2;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(icon.bounds().width() * scale),
                                                    static_cast<int>(icon.bounds().height() * scale));
    render::Surface surface(s, cairo_surface_destroy);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    {
        ui::DrawContext ctx(cr, scale);
        // Only sublayers are drawn, each as its presentation copy at t, so animations in flight
        // show as they would at that moment.
        for (const auto& sub : icon.layer().sublayers()) render::drawLayer(ctx, *sub->presentationLayer(t));
    }
    cairo_destroy(cr);
    // Flushing makes cairo's pending drawing reach the image data before pixelAt reads it.
    cairo_surface_flush(s);
    return surface;
}

void writeGallery(const render::Surface& surface, const std::string& name) {
    // Pictures go to gallery/ under the build directory for inspection; a failed write fails the
    // test through EXPECT_TRUE.
    const std::filesystem::path dir = std::filesystem::path(TREVALYNE_BUILD_DIR) / "gallery";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(render::writeSurfacePNG(surface, (dir / name).string()));
}

class AlertIconsTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(kEpoch);
    }
    // Resetting again on the way out keeps anything a test left queued from reaching the next
    // test.
    void TearDown() override { foundation::RunLoop::main().reset(); }
    static double now() { return ui::currentMediaTime(); }
};

}  // namespace

// Before animate(), the error icon holds two layers, circle first and cross second. Both share one
// stroke style, a 70-point bounds and the position (35,35).
TEST_F(AlertIconsTest, ErrorIconLayersAndPaths) {
    auto icon = makeIcon<CancelAnimatedView>();
    ASSERT_EQ(icon->layer().sublayers().size(), 2u);
    EXPECT_EQ(icon->layer().sublayers()[0], icon->circleLayer);
    EXPECT_EQ(icon->layer().sublayers()[1], icon->crossPathLayer);
    for (const auto& layer : {icon->circleLayer, icon->crossPathLayer}) {
        EXPECT_EQ(layer->strokeColor, UIColorFromRGB(0xF27474));
        EXPECT_EQ(layer->fillColor, ui::Color::clear());
        EXPECT_EQ(layer->lineCap, ui::LineCap::Round);
        EXPECT_EQ(layer->lineWidth, 4);
        EXPECT_EQ(layer->position, (ui::Point{35, 35}));
        EXPECT_EQ(layer->bounds.size, (ui::Size{70, 70}));
    }
    // The circle path is a move and a single arc of radius 35 about (35,35). A sweep of -2π makes
    // one whole turn in the negative direction.
    const auto& circle = icon->circleLayer->path->segments();
    ASSERT_EQ(circle.size(), 2u);
    EXPECT_EQ(circle[1].point, (ui::Point{35, 35}));
    EXPECT_EQ(circle[1].radius, 35);
    EXPECT_NEAR(circle[1].sweep(), -2 * M_PI, 1e-12);
    // The cross is two strokes, each a move and a line: (21,21) to (49,49), then (49,21) to
    // (21,49).
    const auto& cross = icon->crossPathLayer->path->segments();
    ASSERT_EQ(cross.size(), 4u);
    EXPECT_EQ(cross[0].point, (ui::Point{21, 21}));
    EXPECT_EQ(cross[1].point, (ui::Point{49, 49}));
    EXPECT_EQ(cross[2].kind, PathSegment::Kind::MoveTo);
    EXPECT_EQ(cross[2].point, (ui::Point{49, 21}));
    EXPECT_EQ(cross[3].point, (ui::Point{21, 49}));

    // Before animate(): circle edge-on, cross invisible.
    expectNear(icon->circleLayer->transform, perspectiveRotation(M_PI / 2));
    EXPECT_EQ(icon->crossPathLayer->opacity, 0);
    // With the circle edge-on and the cross at zero opacity, a grid sampled every 7 pixels across
    // the 140-pixel bitmap must stay at alpha 20 of 255 or lower.
    const auto blank = renderAt(*icon, now());
    for (int x = 0; x < 140; x += 7)
        for (int y = 0; y < 140; y += 7) EXPECT_LE(render::pixelAt(blank, x, y).a, 20) << x << "," << y;
}

// animate() starts a 0.3 s flip of the circle at t0, then at t0 + 0.3 a scale-up and a fade-in of
// the cross. The flip keeps its end pose (Forwards, not removed), while the grow removes itself
// when done.
TEST_F(AlertIconsTest, ErrorIconFlipsThenGrowsTheCross) {
    auto icon = makeIcon<CancelAnimatedView>();
    const double t0 = now();
    icon->animate();

    // The grow is stored under the key "scale" although its keyPath is "transform": lookups go by
    // key, presentation by keyPath.
    auto flip = icon->circleLayer->animationForKey("transform");
    auto grow = icon->crossPathLayer->animationForKey("scale");
    auto fade = icon->crossPathLayer->animationForKey("opacity");
    ASSERT_TRUE(flip && grow && fade);
    EXPECT_EQ(flip->keyPath, "transform");
    EXPECT_EQ(flip->duration, 0.3);
    EXPECT_EQ(flip->beginTime, t0);
    EXPECT_FALSE(flip->removedOnCompletion);
    EXPECT_EQ(flip->fillMode, ui::FillMode::Forwards);
    expectNear(std::get<ui::Transform3D>(*flip->toValue), perspectiveRotation(-M_PI));
    EXPECT_EQ(grow->keyPath, "transform");
    EXPECT_EQ(grow->beginTime, t0 + 0.3);
    EXPECT_TRUE(grow->removedOnCompletion);
    EXPECT_EQ(grow->fillMode, ui::FillMode::Removed);
    // A second control point y of 2.0 lets the cross's scale overshoot before it settles.
    EXPECT_EQ(grow->timingFunction->points(), (std::array<double, 4>{0.25, 0.8, 0.7, 2.0}));
    EXPECT_EQ(std::get<ui::Transform3D>(*grow->fromValue), ui::Transform3D::scale(0.3, 0.3, 0));
    EXPECT_EQ(fade->beginTime, t0 + 0.3);
    EXPECT_EQ(fade->fillMode, ui::FillMode::Forwards);

    // Half-way through the flip: a three-quarter turn towards facing.
    const auto mid = std::get<ui::Transform3D>(*icon->circleLayer->presentationValue("transform", t0 + 0.15));
    expectNear(mid, perspectiveRotation(3 * M_PI / 4), 1e-5);  // clock times are whole ulps of 1.5e9 s
    // No backward fill: the cross stays invisible until 0.3 s.
    EXPECT_EQ(icon->crossPathLayer->presentationDouble("opacity", t0 + 0.29), 0);
    // This 0.65 opacity is the value the rendered centre pixel is checked against below.
    EXPECT_NEAR(icon->crossPathLayer->presentationDouble("opacity", t0 + 0.45), 0.65, 1e-5);
    const auto grown = std::get<ui::Transform3D>(*icon->crossPathLayer->presentationValue("transform", t0 + 0.45));
    // The cross has grown past its 0.3 starting scale, evenly in x and y.
    EXPECT_GT(grown.m11, 0.3);
    EXPECT_EQ(grown.m11, grown.m22);

    auto midPicture = renderAt(*icon, t0 + 0.45);
    writeGallery(midPicture, "error_icon_0.45s.png");
    const auto centre = render::pixelAt(midPicture, 70, 70);  // where the cross's strokes meet
    // Alpha is expected near 0.65 × 255 ≈ 166, within 8 levels. A red channel near 0xF2 ties the
    // pixel to the stroke colour.
    EXPECT_NEAR(centre.a, 0.65 * 255, 8);
    EXPECT_NEAR(centre.r, 0xF2, 2);

    // One second later every animation is past its end: the grow has removed itself, while the
    // flip and the fade stay through Forwards fill.
    foundation::clock().advance(1);
    EXPECT_EQ(icon->crossPathLayer->animationKeys(), (std::vector<std::string>{"opacity"}));
    icon->setNeedsLayout();
    icon->layoutIfNeeded();
    icon->layoutSubviews();  // a layout pass leaves the end pose alone
    expectNear(std::get<ui::Transform3D>(*icon->circleLayer->presentationValue("transform", now())),
               perspectiveRotation(-M_PI));
    EXPECT_EQ(icon->crossPathLayer->presentationDouble("opacity", now()), 1);
    writeGallery(renderAt(*icon, now()), "error_icon_end.png");
}

// InfoAnimatedView keeps the whole mark in one layer's path. The stroke is complete before
// animate(), which only adds an endless colour pulse.
TEST_F(AlertIconsTest, WarningIconPathAndEndlessPulse) {
    auto icon = makeIcon<InfoAnimatedView>();
    ASSERT_EQ(icon->layer().sublayers().size(), 1u);
    const auto& segs = icon->circleLayer->path->segments();
    // From segment 2 on, the bar starts at (35,15) and reaches about (35,46.67), then comes the
    // point (35,56.67). A line one point to the right leads to the dot's start, and the dot is a
    // clockwise arc of radius 1.
    ASSERT_EQ(segs.size(), 7u);
    EXPECT_EQ(segs[2].point, (ui::Point{35, 15}));
    expectNear(segs[3].point, {35, 46.67});
    expectNear(segs[4].point, {35, 56.67});
    EXPECT_EQ(segs[5].kind, PathSegment::Kind::LineTo);  // the short piece to the dot's start
    expectNear(segs[5].point, {36, 56.67});
    EXPECT_EQ(segs[6].radius, 1);
    EXPECT_TRUE(segs[6].clockwise);
    EXPECT_EQ(icon->circleLayer->strokeColor, UIColorFromRGB(0xF8D486));
    EXPECT_TRUE(icon->circleLayer->animationKeys().empty());  // fully drawn before animate()

    const double t0 = now();
    icon->animate();
    auto pulse = icon->circleLayer->animationForKey("strokeColor");
    ASSERT_TRUE(pulse);
    EXPECT_TRUE(pulse->autoreverses);
    // The repeat count is the largest finite float; the check after advancing an hour shows the
    // pulse is still attached.
    EXPECT_FLOAT_EQ(static_cast<float>(pulse->repeatCount), 3.4028235e38f);
    EXPECT_EQ(*pulse->timingFunction, ui::TimingFunction::named("easeInEaseOut"));
    // With autoreverse, each one-second leg runs from the start colour to the far colour and back,
    // so t0 and t0 + 2 match and t0 + 1 is the far end.
    auto colorAt = [&](double t) { return std::get<ui::Color>(*icon->circleLayer->presentationValue("strokeColor", t)); };
    expectColorNear(colorAt(t0), UIColorFromRGB(0xF7D58B));
    expectColorNear(colorAt(t0 + 1), UIColorFromRGB(0xF2A665));
    expectColorNear(colorAt(t0 + 2), UIColorFromRGB(0xF7D58B));
    const ui::Color half = colorAt(t0 + 0.5);
    // Half-way in time gives the mean green channel, (213 + 166) / 2 / 255, because
    // ease-in-ease-out is symmetric and gives progress 0.5 at 0.5.
    EXPECT_NEAR(half.g, (213 + 166) / 2.0 / 255, 1e-9);
    writeGallery(renderAt(*icon, t0 + 0.5), "warning_icon_0.5s.png");

    foundation::clock().advance(3600);
    EXPECT_TRUE(icon->circleLayer->animationForKey("strokeColor"));
    // Only the presentation pulses; the model strokeColor keeps its own value.
    EXPECT_EQ(icon->circleLayer->strokeColor, UIColorFromRGB(0xF8D486));
}

// The success icon draws its arc and check as one path in circleLayer, revealed by its strokeStart
// and strokeEnd trims. Actions for those and for transform map to nothing, and both trims start at
// 0, so nothing shows before animate().
TEST_F(AlertIconsTest, SuccessIconPathShareAndLayers) {
    auto icon = makeIcon<SuccessAnimatedView>();
    ASSERT_EQ(icon->layer().sublayers().size(), 2u);
    EXPECT_EQ(icon->layer().sublayers()[0], icon->outlineLayer);
    EXPECT_EQ(icon->layer().sublayers()[1], icon->circleLayer);
    EXPECT_EQ(icon->outlineLayer->opacity, 0.1);
    EXPECT_TRUE(icon->circleLayer->bounds.isEmpty());
    EXPECT_EQ(icon->circleLayer->position, (ui::Point{0, 0}));
    EXPECT_FALSE(icon->circleLayer->actions.at("strokeStart"));
    EXPECT_FALSE(icon->circleLayer->actions.at("strokeEnd"));
    EXPECT_FALSE(icon->circleLayer->actions.at("transform"));
    EXPECT_EQ(icon->circleLayer->strokeStart, 0);
    EXPECT_EQ(icon->circleLayer->strokeEnd, 0);

    const auto path = *icon->circleLayer->path;
    const auto& segs = path.segments();
    // The path is a move, then a 220° arc of radius 35 swept negatively from (52.5, 65.31) to
    // (2.11, 23.03), then the check's two lines to (26,50) and (65,10).
    ASSERT_EQ(segs.size(), 4u);
    expectNear(segs[1].arcStart(), {52.5, 65.31});
    expectNear(segs[1].arcEnd(), {2.11, 23.03});
    EXPECT_NEAR(segs[1].sweep(), -220 * M_PI / 180, 1e-12);
    EXPECT_EQ(segs[2].point, (ui::Point{26, 50}));
    EXPECT_EQ(segs[3].point, (ui::Point{65, 10}));
    // The arc is 35·220π/180 ≈ 134.4 long, about 59 % of the ≈ 226.3 total. Adding the first check
    // line (≈ 36.0) brings the share to about 75 %.
    const double total = path.length();
    const double arc = 35 * 220 * M_PI / 180;
    EXPECT_NEAR(arc / total, 0.59, 0.01);
    EXPECT_NEAR((arc + std::hypot(26 - 2.11, 50 - 23.03)) / total, 0.75, 0.01);

    // The end state's stroke (68 % to 93 %) lies on the check's straight strokes only.
    for (const auto& poly : path.trimmed(0.68, 0.93))
        for (const auto& p : poly) EXPECT_GE(p.x, 2.0);
}

TEST_F(AlertIconsTest, SuccessStrokeRunsIntoTheCheck) {
    auto icon = makeIcon<SuccessAnimatedView>();
    const double t0 = now();
    icon->animate();
    EXPECT_EQ(icon->circleLayer->animationKeys(), (std::vector<std::string>{"strokeEnd", "strokeStart"}));
    auto end = icon->circleLayer->animationForKey("strokeEnd");
    auto start = icon->circleLayer->animationForKey("strokeStart");
    EXPECT_NEAR(end->duration, 0.45, 1e-12);
    EXPECT_NEAR(start->duration, 0.315, 1e-12);
    // 0.135 + 0.315 = 0.45, so both animations end together.
    EXPECT_NEAR(start->beginTime, t0 + 0.135, 1e-9);
    // Backwards fill holds strokeStart at its from-value 0 during the 0.135 s delay instead of
    // showing the model's 0.68.
    EXPECT_EQ(start->fillMode, ui::FillMode::Backwards);
    EXPECT_EQ(end->fillMode, ui::FillMode::Removed);
    EXPECT_EQ(start->timingFunction->points(), (std::array<double, 4>{0.3, 0.6, 0.8, 1.2}));
    EXPECT_EQ(icon->circleLayer->strokeStart, 0.68);  // model holds the end state
    EXPECT_EQ(icon->circleLayer->strokeEnd, 0.93);

    // At t0 + 0.1 the strokeEnd progress is 0.1 / 0.45 ≈ 0.222, eased and scaled by 0.93. At t0 +
    // 0.3 strokeStart uses (0.3 - 0.135) / 0.315 ≈ 0.524.
    const auto ease = ui::TimingFunction::controlPoints(0.3, 0.6, 0.8, 1.2);
    EXPECT_EQ(icon->circleLayer->presentationDouble("strokeStart", t0 + 0.1), 0);  // held back
    EXPECT_NEAR(icon->circleLayer->presentationDouble("strokeEnd", t0 + 0.1), 0.93 * ease.evaluate(0.1 / 0.45), 1e-5);
    EXPECT_NEAR(icon->circleLayer->presentationDouble("strokeStart", t0 + 0.3),
                0.68 * ease.evaluate((0.3 - 0.135) / 0.315), 1e-5);
    writeGallery(renderAt(*icon, t0 + 0.2), "success_icon_0.2s.png");

    // After 0.5 s both animations have ended and removed themselves, so presentation falls back to
    // the model's 0.68 and 0.93.
    foundation::clock().advance(0.5);
    EXPECT_TRUE(icon->circleLayer->animationKeys().empty());
    EXPECT_EQ(icon->circleLayer->presentationDouble("strokeStart", now()), 0.68);
    EXPECT_EQ(icon->circleLayer->presentationDouble("strokeEnd", now()), 0.93);
    icon->layoutSubviews();
    EXPECT_EQ(icon->circleLayer->strokeStart, 0.68);
    auto done = renderAt(*icon, now());
    writeGallery(done, "success_icon_end.png");
    // The long stroke of the check shows; the top of the circle is only faint.
    EXPECT_GT(render::pixelAt(done, static_cast<int>(2 * 45.5), static_cast<int>(2 * 30)).a, 200);
    EXPECT_LT(render::pixelAt(done, 70, 1).a, 60);
}

// A second animate() replaces the running animations under the same keys instead of adding more,
// and restarts them from their from-values at the new time.
TEST_F(AlertIconsTest, AnimatingAgainReplacesAndRestarts) {
    auto icon = makeIcon<SuccessAnimatedView>();
    icon->animate();
    foundation::clock().advance(0.3);
    icon->animate();
    EXPECT_EQ(icon->circleLayer->animationKeys().size(), 2u);
    EXPECT_EQ(icon->circleLayer->presentationDouble("strokeEnd", now()), 0);  // from its start value again

    auto error = makeIcon<CancelAnimatedView>();
    error->animate();
    foundation::clock().advance(1);
    // The error icon's flip restarts at π/2 even after the first run ended in its -π pose, and the
    // cross again carries both grow and fade.
    error->animate();
    expectNear(std::get<ui::Transform3D>(*error->circleLayer->presentationValue("transform", now())),
               perspectiveRotation(M_PI / 2));
    EXPECT_EQ(error->crossPathLayer->animationKeys().size(), 2u);
}

// At side 100 the circle's radius follows the side (50) and the warning bar moves to x = 50. The
// check's points, the bar's top y of 15 and the dot's radius of 1 stay fixed.
TEST_F(AlertIconsTest, OtherSizesScaleOnlyTheCircles) {
    auto success = makeIcon<SuccessAnimatedView>(100);
    const auto& segs = success->circleLayer->path->segments();
    EXPECT_EQ(segs[1].radius, 50);
    EXPECT_EQ(segs[2].point, (ui::Point{26, 50}));
    EXPECT_EQ(segs[3].point, (ui::Point{65, 10}));
    auto info = makeIcon<InfoAnimatedView>(100);
    const auto& bar = info->circleLayer->path->segments();
    EXPECT_EQ(bar[2].point, (ui::Point{50, 15}));
    EXPECT_EQ(bar[6].radius, 1);
    EXPECT_EQ(info->circleLayer->bounds.size, (ui::Size{100, 100}));
    // Zero size works too.
    auto tiny = std::make_shared<CancelAnimatedView>();
    EXPECT_EQ(tiny->crossPathLayer->path->segments()[0].point, (ui::Point{0, 0}));
    tiny->animate();
}
