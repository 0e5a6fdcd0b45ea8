/*
 * Three alert icons that draw with shape layers sized from the view's width and play layer
 * animations when animate() is called. Each icon's setupLayers runs in its constructor and again
 * on every layout pass, setting its paths from the current bounds. The error icon flips a red
 * circle into view and then grows a cross. The warning icon pulses the colour of a circle with an
 * exclamation mark. The success icon runs a stroke window along an arc that ends in a check mark,
 * over a faint full circle.
 */
#include "ui/AlertIcons.h"

#include <cmath>

#include "ui/BasicAnimation.h"
#include "ui/ColorPalette.h"
#include "ui/MediaTiming.h"

namespace trevalyne {

namespace {

constexpr double kPi = M_PI;

ui::Color successGreen() { return ui::Color::rgba(150 / 255.0, 216 / 255.0, 115 / 255.0, 1); }

// Tilted towards the viewer, the eye 500 points away.
ui::Transform3D perspective() {
    ui::Transform3D p;
    p.m34 = -0.002;
    return p;
}

// Rotation applied before `t`.
ui::Transform3D rotate(const ui::Transform3D& t, double angle, double x, double y, double z) {
    return ui::Transform3D::rotation(angle, x, y, z).concat(t);
}

void styleStroke(ui::ShapeLayer& layer, const ui::Color& stroke) {
    layer.fillColor = ui::Color::clear();
    layer.strokeColor = stroke;
    layer.lineCap = ui::LineCap::Round;
    // Every icon line shares this style: no fill, so only outlines show, with round caps and a
    // 4-point width.
    layer.lineWidth = 4;
}

ui::BezierPath fullCircle(double s) {
    ui::BezierPath path;
    // A circle inscribed in the s-by-s square: centre (s/2, s/2) and radius s/2. Half of the
    // 4-point stroke therefore lies outside the bounds.
    path.addArc({s / 2, s / 2}, s / 2, 0, 2 * kPi, false);
    return path;
}

}  // namespace

// ---- error icon ----

CancelAnimatedView::CancelAnimatedView(const ui::Rect& frame)
    : AnimatableView(frame),
      circleLayer(std::make_shared<ui::ShapeLayer>()),
      crossPathLayer(std::make_shared<ui::ShapeLayer>()) {
    setupLayers();
    // Edge-on circle, hidden cross: nothing shows until animate().
    circleLayer->transform = rotate(perspective(), kPi / 2, 1, 0, 0);
    crossPathLayer->opacity = 0;
}

ui::BezierPath CancelAnimatedView::outlineCircle() const { return fullCircle(bounds().width()); }

ui::BezierPath CancelAnimatedView::crossPath() const {
    const double s = bounds().width();
    // For s = 70, d = 14 and c = 35, so the strokes run from (21,21) to (49,49) and from (49,21)
    // to (21,49). That is a cross 28 points on a side.
    const double d = s / 5, c = s / 2;
    ui::BezierPath path;
    path.moveTo({c - d, c - d});
    path.lineTo({c + d, c + d});
    path.moveTo({c + d, c - d});
    path.lineTo({c - d, c + d});
    return path;
}

void CancelAnimatedView::setupLayers() {
    const double s = bounds().width();
    const ui::Color red = UIColorFromRGB(0xF27474);
    circleLayer->path = outlineCircle();
    styleStroke(*circleLayer, red);
    circleLayer->setFrame({0, 0, s, s});
    circleLayer->position = {s / 2, s / 2};
    layer().addSublayer(circleLayer);

    crossPathLayer->path = crossPath();
    styleStroke(*crossPathLayer, red);
    crossPathLayer->setFrame({0, 0, s, s});
    crossPathLayer->position = {s / 2, s / 2};
    layer().addSublayer(crossPathLayer);
}

void CancelAnimatedView::layoutSubviews() { setupLayers(); }

void CancelAnimatedView::animate() {
    const double now = ui::currentMediaTime();

    auto flip = std::make_shared<ui::BasicAnimation>("transform");
    // The flip starts from the edge-on value set in the constructor and turns to -pi about x,
    // where the symmetric circle faces the viewer. The layer's own transform stays edge-on, so the
    // forwards fill and the kept animation are what leave the circle visible.
    flip->fromValue = rotate(perspective(), kPi / 2, 1, 0, 0);
    flip->toValue = rotate(perspective(), -kPi, 1, 0, 0);
    flip->duration = 0.3;
    flip->removedOnCompletion = false;
    flip->fillMode = ui::FillMode::Forwards;
    circleLayer->addAnimation(flip, "transform");

    auto grow = std::make_shared<ui::BasicAnimation>("transform");
    grow->fromValue = ui::Transform3D::scale(0.3, 0.3, 0);
    grow->toValue = ui::Transform3D::identity();
    grow->duration = 0.3;
    // The grow starts at 0.3 s, as the flip ends. A control-point y of 2.0 makes the cross
    // overshoot its full size before it settles. After the grow ends, the layer falls back to its
    // own identity transform, which equals the end value.
    grow->beginTime = now + 0.3;
    grow->timingFunction = ui::TimingFunction::controlPoints(0.25, 0.8, 0.7, 2.0);
    // "scale" only names this animation on the layer; the property it drives is "transform".
    crossPathLayer->addAnimation(grow, "scale");

    auto fadeIn = std::make_shared<ui::BasicAnimation>("opacity");
    // The layer's own opacity stays 0. Because the fade-in has no backwards fill, the cross stays
    // invisible until 0.3 s. The forwards fill keeps it at 1 afterwards.
    fadeIn->fromValue = 0.3;
    fadeIn->toValue = 1.0;
    fadeIn->duration = 0.3;
    fadeIn->beginTime = now + 0.3;
    fadeIn->removedOnCompletion = false;
    fadeIn->fillMode = ui::FillMode::Forwards;
    crossPathLayer->addAnimation(fadeIn, "opacity");
}

// ---- warning icon ----

InfoAnimatedView::InfoAnimatedView(const ui::Rect& frame)
    : AnimatableView(frame), circleLayer(std::make_shared<ui::ShapeLayer>()) {
    setupLayers();
}

ui::BezierPath InfoAnimatedView::outlineCircle() const {
    const double s = bounds().width();
    ui::BezierPath path = fullCircle(s);
    // The exclamation mark: a bar from y = 15 down to s/1.5 (about 46.7 for s = 70). A moveTo
    // lifts the pen so that no line joins the bar to the dot below it.
    path.moveTo({s / 2, 15});
    path.lineTo({s / 2, s / 1.5});
    path.moveTo({s / 2, s / 1.5 + 10});
    // The dot is a circle of radius 1, 10 points below the bar's end.
    path.addArc({s / 2, s / 1.5 + 10}, 1, 0, 2 * kPi, true);
    return path;
}

void InfoAnimatedView::setupLayers() {
    const double s = bounds().width();
    circleLayer->path = outlineCircle();
    styleStroke(*circleLayer, UIColorFromRGB(0xF8D486));
    circleLayer->setFrame({0, 0, s, s});
    circleLayer->position = {s / 2, s / 2};
    layer().addSublayer(circleLayer);
}

void InfoAnimatedView::layoutSubviews() { setupLayers(); }

void InfoAnimatedView::animate() {
    auto pulse = std::make_shared<ui::BasicAnimation>("strokeColor");
    pulse->fromValue = UIColorFromRGB(0xF7D58B);
    pulse->toValue = UIColorFromRGB(0xF2A665);
    pulse->duration = 1.0;
    pulse->autoreverses = true;
    pulse->repeatCount = 3.4028235e38;  // for as long as the view lives
    pulse->timingFunction = ui::TimingFunction::named("easeInEaseOut");
    circleLayer->addAnimation(pulse, "strokeColor");
}

// ---- success icon ----

SuccessAnimatedView::SuccessAnimatedView(const ui::Rect& frame)
    : AnimatableView(frame),
      circleLayer(std::make_shared<ui::ShapeLayer>()),
      outlineLayer(std::make_shared<ui::ShapeLayer>()) {
    setupLayers();
    // A stroke window of 0 to 0 draws nothing, which hides the check until animate().
    circleLayer->strokeStart = 0;
    circleLayer->strokeEnd = 0;
}

ui::BezierPath SuccessAnimatedView::outlineCircle() const { return fullCircle(bounds().width()); }

ui::BezierPath SuccessAnimatedView::path() const {
    const double s = bounds().width();
    ui::BezierPath check;
    // The arc covers 60° to 200° of the outline circle, and the two straight segments continue
    // from its end.
    check.addArc({s / 2, s / 2}, s / 2, 60 * kPi / 180, 200 * kPi / 180, false);
    // The check's corners are fixed points that fit the alert's 70-point icon.
    check.lineTo({26, 50});
    check.lineTo({65, 10});
    return check;
}

void SuccessAnimatedView::setupLayers() {
    const ui::Color green = successGreen();
    outlineLayer->position = {0, 0};
    outlineLayer->path = outlineCircle();
    styleStroke(*outlineLayer, green);
    // The full circle is drawn at 10% opacity, as a faint track under the moving stroke.
    outlineLayer->opacity = 0.1;
    layer().addSublayer(outlineLayer);

    circleLayer->position = {0, 0};
    circleLayer->path = path();
    styleStroke(*circleLayer, green);
    // These entries turn off the layer's default animation of changes to these keys. The model
    // values set in animate() then take effect at once, and only the explicit animations play.
    circleLayer->actions["strokeStart"] = false;
    circleLayer->actions["strokeEnd"] = false;
    circleLayer->actions["transform"] = false;
    layer().addSublayer(circleLayer);
}

void SuccessAnimatedView::layoutSubviews() { setupLayers(); }

void SuccessAnimatedView::animate() {
    // With a step of 0.045 s, the end of the stroke runs over 0.45 s. The start waits 0.135 s,
    // then runs 0.315 s, so both finish together at 0.45 s. The backwards fill holds the start at
    // 0 during the wait.
    constexpr double step = 0.045;
    const auto ease = ui::TimingFunction::controlPoints(0.3, 0.6, 0.8, 1.2);

    auto start = std::make_shared<ui::BasicAnimation>("strokeStart");
    auto end = std::make_shared<ui::BasicAnimation>("strokeEnd");

    end->fromValue = 0.0;
    end->toValue = 0.93;
    end->duration = 10 * step;
    end->timingFunction = ease;

    start->fromValue = 0.0;
    start->toValue = 0.68;
    start->duration = 7 * step;
    start->beginTime = ui::currentMediaTime() + 3 * step;
    start->fillMode = ui::FillMode::Backwards;
    start->timingFunction = ease;

    // The model is set to the final window first, so the 0.68–0.93 stretch (the check) stays drawn
    // once the animations finish.
    circleLayer->strokeStart = 0.68;
    circleLayer->strokeEnd = 0.93;
    circleLayer->addAnimation(end, "strokeEnd");
    circleLayer->addAnimation(start, "strokeStart");
}

}  // namespace trevalyne
