#pragma once
// A layer that strokes and fills a path; the part of the stroke drawn runs
// from strokeStart to strokeEnd, as fractions of the path's length.
#include <optional>

#include "ui/BezierPath.h"
#include "ui/Layer.h"

namespace ui {

enum class LineCap { Butt, Round, Square };

class ShapeLayer : public Layer {
public:
    ShapeLayer() = default;
    ShapeLayer(const ShapeLayer&) = default;

    std::optional<BezierPath> path;
    std::optional<Color> fillColor = Color::black();
    std::optional<Color> strokeColor;
    double lineWidth = 1;
    LineCap lineCap = LineCap::Butt;
    double strokeStart = 0;
    double strokeEnd = 1;

    // Draws at the values on screen at the current media time.
    void draw(DrawContext& ctx) const override;
    // Draws the given values (the presentation copy's) straight away.
    void drawModel(DrawContext& ctx) const;

    // Adds "strokeStart", "strokeEnd", "lineWidth", "strokeColor" and
    // "fillColor" to the layer's key paths.
    std::optional<AnimationValue> valueForKeyPath(const std::string& keyPath) const override;
    bool setValueForKeyPath(const std::string& keyPath, const AnimationValue& value) override;

protected:
    std::shared_ptr<Layer> clone() const override { return std::make_shared<ShapeLayer>(*this); }
};

}  // namespace ui
