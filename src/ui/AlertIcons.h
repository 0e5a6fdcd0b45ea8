#pragma once
// The alert's animated icons: square views that draw themselves with shape
// layers and play a short layer animation on animate().
#include <memory>

#include "ui/BezierPath.h"
#include "ui/ShapeLayer.h"
#include "ui/View.h"

namespace trevalyne {

class AnimatableView : public ui::View {
public:
    AnimatableView() : AnimatableView(ui::Rect{}) {}
    explicit AnimatableView(const ui::Rect& frame) : ui::View(frame) {}
    virtual void animate() {}
    std::string className() const override { return "AnimatableView"; }
};

// Error: a red circle that flips into view, then a cross that grows in.
class CancelAnimatedView : public AnimatableView {
public:
    CancelAnimatedView() : CancelAnimatedView(ui::Rect{}) {}
    explicit CancelAnimatedView(const ui::Rect& frame);

    void animate() override;
    void layoutSubviews() override;
    std::string className() const override { return "CancelAnimatedView"; }

    std::shared_ptr<ui::ShapeLayer> circleLayer;
    std::shared_ptr<ui::ShapeLayer> crossPathLayer;
    ui::BezierPath outlineCircle() const;
    ui::BezierPath crossPath() const;
    void setupLayers();
};

// Warning: a yellow circle with an exclamation mark whose outline pulses.
class InfoAnimatedView : public AnimatableView {
public:
    InfoAnimatedView() : InfoAnimatedView(ui::Rect{}) {}
    explicit InfoAnimatedView(const ui::Rect& frame);

    void animate() override;
    void layoutSubviews() override;
    std::string className() const override { return "InfoAnimatedView"; }

    std::shared_ptr<ui::ShapeLayer> circleLayer;
    ui::BezierPath outlineCircle() const;
    void setupLayers();
};

// Success: a stroke runs along a faint circle and settles as a check mark.
class SuccessAnimatedView : public AnimatableView {
public:
    SuccessAnimatedView() : SuccessAnimatedView(ui::Rect{}) {}
    explicit SuccessAnimatedView(const ui::Rect& frame);

    void animate() override;
    void layoutSubviews() override;
    std::string className() const override { return "SuccessAnimatedView"; }

    // Draws `path` (arc and check); the layer that animates.
    std::shared_ptr<ui::ShapeLayer> circleLayer;
    // Draws the full circle faintly.
    std::shared_ptr<ui::ShapeLayer> outlineLayer;
    ui::BezierPath outlineCircle() const;
    ui::BezierPath path() const;
    void setupLayers();
};

}  // namespace trevalyne
