#pragma once
// Property animations of layers: one key path animated from a value to a
// value over a duration, placed on the media clock.
#include <array>
#include <optional>
#include <string>
#include <variant>

#include "ui/Color.h"
#include "ui/Geometry.h"

namespace ui {

using AnimationValue = std::variant<double, Transform3D, Color>;

// A cubic Bezier easing curve from (0, 0) to (1, 1).
class TimingFunction {
public:
    // "linear", "easeIn", "easeOut", "easeInEaseOut", "default"; an unknown
    // name gives linear.
    static TimingFunction named(const std::string& name);
    static TimingFunction controlPoints(double x1, double y1, double x2, double y2);
    TimingFunction() = default;  // linear

    // Eased progress for a time fraction in 0...1 (may leave 0...1 when a
    // control point does).
    double evaluate(double t) const;
    std::array<double, 4> points() const { return {x1_, y1_, x2_, y2_}; }
    bool operator==(const TimingFunction&) const = default;

private:
    double x1_ = 0, y1_ = 0, x2_ = 1, y2_ = 1;
};

enum class FillMode { Removed, Forwards, Backwards, Both };

class BasicAnimation {
public:
    BasicAnimation() = default;
    explicit BasicAnimation(std::string path) : keyPath(std::move(path)) {}

    std::string keyPath;
    std::optional<AnimationValue> fromValue;
    std::optional<AnimationValue> toValue;
    double duration = 0.25;
    // Absolute media time; 0 means "when added to a layer".
    double beginTime = 0;
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    // 0 plays once; a fraction plays part of the last cycle.
    double repeatCount = 0;
    bool autoreverses = false;
    std::optional<TimingFunction> timingFunction;  // none: linear

    // Time from beginTime to the end of the last repetition.
    double activeDuration() const;
    double endTime() const { return beginTime + activeDuration(); }
    bool hasFinished(double time) const { return time >= endTime(); }
    // Eased progress (0 = fromValue, 1 = toValue) at `time`, or none when
    // the animation shows nothing then (before its start without a backward
    // fill, after its end without a forward fill).
    std::optional<double> progressAt(double time) const;
    // The value shown at `time` over the layer's model value, or none.
    std::optional<AnimationValue> valueAt(double time, const AnimationValue& model) const;
};

// Interpolation between two values of the same kind (a kind mismatch gives
// `to` from the half-way point on).
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double progress);
Transform3D interpolate(const Transform3D& from, const Transform3D& to, double progress);

}  // namespace ui
