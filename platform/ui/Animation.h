#pragma once
// View animations. The animations block runs at once and its values are the
// views' model values from then on; what changed is recorded so that drawing
// can interpolate (presentation* below). The completion runs on the main run
// loop once the clock passes start + delay + duration, with finished false
// when a newer animation of the same view property cut it short (then at the
// next turn). A duration of 0 completes at the next turn.
#include <cstdint>
#include <functional>
#include <optional>

#include "ui/Color.h"
#include "ui/Geometry.h"

namespace ui {

class View;

enum class AnimationOptions : std::uint32_t {
    None = 0,
    CurveEaseInOut = 0,
    CurveEaseIn = 1u << 16,
    CurveEaseOut = 2u << 16,
    CurveLinear = 3u << 16,
    AllowUserInteraction = 1u << 1,
    BeginFromCurrentState = 1u << 2,
    Repeat = 1u << 3,
    Autoreverse = 1u << 4,
    TransitionNone = 0,
    TransitionCrossDissolve = 5u << 20,
};
constexpr AnimationOptions operator|(AnimationOptions a, AnimationOptions b) {
    return static_cast<AnimationOptions>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

using Animations = std::function<void()>;
using Completion = std::function<void(bool finished)>;

void animate(double duration, double delay, AnimationOptions options, Animations animations,
             Completion completion = {});
void animate(double duration, Animations animations, Completion completion = {});
// Spring timing: damping 1 settles without overshoot, lower values bounce.
void animateWithSpring(double duration, double delay, double damping, double initialVelocity,
                       AnimationOptions options, Animations animations, Completion completion = {});
// Changes of the view's content drawn as one transition (cross dissolve).
void transitionWithView(View& view, double duration, AnimationOptions options, Animations animations,
                        Completion completion = {});
// Runs `block` with no animation recorded, even inside an animations block.
void performWithoutAnimation(const std::function<void()>& block);

enum class AnimatedProperty { Frame, Bounds, Alpha, Transform, BackgroundColor, Contents };

// True while an animations block is being run.
bool isRecordingAnimations();
// Views call this from their setters: records from -> to inside a block.
void recordFrameChange(View& view, const Rect& from, const Rect& to);
void recordAlphaChange(View& view, double from, double to);
void recordTransformChange(View& view, const AffineTransform& from, const AffineTransform& to);
void recordBackgroundColorChange(View& view, std::optional<Color> from, std::optional<Color> to);
// A view going away drops its records.
void forgetAnimations(const View& view);

// What the renderer draws at clock time t (the model value when no
// animation of that property is in flight).
Rect presentationFrame(const View& view, double t);
double presentationAlpha(const View& view, double t);
AffineTransform presentationTransform(const View& view, double t);
// Fraction 0...1 of a content transition of `view` at t; nullopt when none.
std::optional<double> transitionProgress(const View& view, double t);
// True while some property of `view` animates at t.
bool isAnimating(const View& view, double t);
// Number of animation records in flight (tests).
std::size_t activeAnimationCount();

// Timing curve value for fraction f of an animation with these options.
double timingCurve(AnimationOptions options, double f);

}  // namespace ui
