/*
 * Records the view property changes made inside animation blocks and answers what each animated
 * property looks like at a given clock time. Each animate call makes a Group that its records and
 * one run loop timer share. A stack of Contexts tells the record* calls from view setters which
 * group and timing a change belongs to. Records are keyed by view and property, so a newer group's
 * change to the same pair ends the older group. The presentation functions interpolate a record's
 * from and to values until its group ends or its end time passes.
 */
#include "ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "foundation/RunLoop.h"
#include "ui/View.h"

namespace ui {

namespace {

// Shared by every record of one animate call and by its timer callback. done turns true once, when
// the timer fires or when cut() ends the group early, and from then on find() ignores all of the
// group's records.
struct Group {
    Completion completion;
    foundation::TimerId timer = 0;
    bool done = false;
};

// start is the clock time of the animate call; end() is where interpolation stops, e.g. start 10,
// delay 0.5 and duration 0.3 give 10.8.
struct Timing {
    double start = 0, delay = 0, duration = 0;
    AnimationOptions options = AnimationOptions::None;
    bool spring = false;
    double damping = 1, velocity = 0;
    double end() const { return start + delay + duration; }
};

// One property of one view within a group: the first change in the block fixes the from value, and
// later changes only move the to value.
struct Record {
    std::shared_ptr<Group> group;
    Timing timing;
    Rect fromFrame, toFrame;
    double fromAlpha = 1, toAlpha = 1;
    AffineTransform fromTransform, toTransform;
    std::optional<Color> fromColor, toColor;
    bool fresh = true;  // no change recorded yet in its block
};

// Pushed for the length of a block; a null group shadows any outer block until it is popped, so
// begin() records nothing.
struct Context {
    std::shared_ptr<Group> group;  // null: animations off
    Timing timing;
};

struct Animator {
    std::map<std::pair<const View*, AnimatedProperty>, Record> records;
    std::vector<Context> stack;

    // Allocated once and never destroyed, so timer callbacks and posted completions can reach it
    // whenever they run.
    static Animator& shared() {
        static Animator* a = new Animator();
        return *a;
    }

    // Without this, a record past its end whose timer has not fired yet would be cut by begin(),
    // and its completion would get false instead of true.
    void prune(double now) {
        for (auto it = records.begin(); it != records.end();) {
            if (it->second.timing.end() <= now || it->second.group->done) it = records.erase(it);
            else ++it;
        }
    }

    // Starts a record for (view, property), cutting short an older one.
    Record* begin(const View& view, AnimatedProperty property) {
        // Outside any block, or inside performWithoutAnimation, the caller gets null and records
        // nothing.
        if (stack.empty() || !stack.back().group) return nullptr;
        const Context& ctx = stack.back();
        prune(foundation::clock().now());
        const auto key = std::make_pair(&view, property);
        auto it = records.find(key);
        if (it != records.end()) {
            if (it->second.group == ctx.group) return &it->second;  // same block: keep its start value
            // A newer group ends the older group as a whole: marking it done hides every record of
            // that group from find(), not just this one, and its completion gets false.
            cut(it->second.group);
            records.erase(key);
        }
        Record& r = records[key];
        r.group = ctx.group;
        r.timing = ctx.timing;
        return &r;
    }

    // Does nothing once done is set. The completion is posted to the next turn rather than called,
    // so it never runs inside the animations block that caused the cut.
    void cut(const std::shared_ptr<Group>& group) {
        if (group->done) return;
        group->done = true;
        if (group->timer) foundation::RunLoop::main().cancel(group->timer);
        if (auto c = group->completion) {
            group->completion = nullptr;
            foundation::RunLoop::main().post([c] { c(false); });
        }
    }

    // Start and delay are not checked, so during the delay the record is returned, progress()
    // gives 0, and the from value is drawn.
    const Record* find(const View& view, AnimatedProperty property, double t) const {
        auto it = records.find({&view, property});
        if (it == records.end() || it->second.group->done) return nullptr;
        if (t >= it->second.timing.end()) return nullptr;
        return &it->second;
    }
};

double progress(const Timing& timing, double t) {
    // A zero duration jumps straight from 0 to 1 once the delay has passed.
    if (timing.duration <= 0) return t >= timing.start + timing.delay ? 1 : 0;
    const double f = std::clamp((t - timing.start - timing.delay) / timing.duration, 0.0, 1.0);
    if (timing.spring) {
        // A damped spring normalised to end at 1 at the end of the duration.
        const double zeta = std::max(0.05, timing.damping);
        const double w = 10;
        auto raw = [&](double x) {
            if (zeta >= 1) return 1 - (1 + w * x) * std::exp(-w * x);
            const double wd = w * std::sqrt(1 - zeta * zeta);
            return 1 - std::exp(-zeta * w * x) * (std::cos(wd * x) + zeta * w / wd * std::sin(wd * x));
        };
        // Dividing by raw(1) makes the curve reach exactly 1 at the end, e.g. damping 1 at f 0.5
        // gives 0.9596 / 0.9995, about 0.960.
        return f >= 1 ? 1 : raw(f) / raw(1);
    }
    return timingCurve(timing.options, f);
}

double lerp(double a, double b, double f) { return a + (b - a) * f; }

// Runs the block with this group on top of the stack so that setters record into it, then
// schedules the finish delay + duration seconds from now. The timer lambda holds the group
// strongly until it fires or cut() cancels it.
void run(std::shared_ptr<Group> group, const Timing& timing, const Animations& animations) {
    auto& animator = Animator::shared();
    animator.stack.push_back({group, timing});
    if (animations) animations();
    animator.stack.pop_back();
    std::weak_ptr<Group> weak = group;
    group->timer = foundation::RunLoop::main().schedule(timing.delay + timing.duration, [group] {
        group->timer = 0;
        // A cut group has already had its completion posted with false, so nothing more is done.
        if (group->done) return;
        group->done = true;
        auto& records = Animator::shared().records;
        // Only this group's records are erased; records of other groups stay in flight.
        for (auto it = records.begin(); it != records.end();) {
            if (it->second.group == group) it = records.erase(it);
            else ++it;
        }
        if (auto c = group->completion) {
            group->completion = nullptr;
            // Unlike cut(), this calls the completion directly from the timer callback, with true.
            c(true);
        }
    });
}

Timing makeTiming(double duration, double delay, AnimationOptions options) {
    Timing t;
    t.start = foundation::clock().now();
    t.duration = std::max(0.0, duration);
    // Negative durations and delays become 0.
    t.delay = std::max(0.0, delay);
    t.options = options;
    return t;
}

}  // namespace

double timingCurve(AnimationOptions options, double f) {
    f = std::clamp(f, 0.0, 1.0);
    // Only bits 16 and 17 pick the curve, so the other flags, including TransitionCrossDissolve at
    // bits 20 and 22, leave it unchanged.
    switch (static_cast<std::uint32_t>(options) & (3u << 16)) {
        case 1u << 16: return f * f;                          // ease in
        case 2u << 16: return 1 - (1 - f) * (1 - f);          // ease out
        case 3u << 16: return f;                              // linear
        // At f 0.25, ease in gives 0.0625, ease out 0.4375 and ease in-out 0.15625.
        default: return f * f * (3 - 2 * f);                  // ease in-out
    }
}

void animate(double duration, double delay, AnimationOptions options, Animations animations, Completion completion) {
    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    run(group, makeTiming(duration, delay, options), animations);
}

void animate(double duration, Animations animations, Completion completion) {
    animate(duration, 0, AnimationOptions::None, std::move(animations), std::move(completion));
}

void animateWithSpring(double duration, double delay, double damping, double initialVelocity, AnimationOptions options,
                       Animations animations, Completion completion) {
    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    Timing timing = makeTiming(duration, delay, options);
    timing.spring = true;
    timing.damping = damping;
    timing.velocity = initialVelocity;
    run(group, timing, animations);
}

void transitionWithView(View& view, double duration, AnimationOptions options, Animations animations,
                        Completion completion) {
    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    const Timing timing = makeTiming(duration, 0, options);
    auto& animator = Animator::shared();
    animator.stack.push_back({group, timing});
    // Creates the Contents record that transitionProgress reads and ends any earlier transition of
    // this view; the record's from and to values stay unused.
    animator.begin(view, AnimatedProperty::Contents);
    animator.stack.pop_back();
    // The content changes themselves are not animated one by one.
    run(group, timing, [&] { performWithoutAnimation(animations); });
}

void performWithoutAnimation(const std::function<void()>& block) {
    auto& animator = Animator::shared();
    animator.stack.push_back({nullptr, {}});
    if (block) block();
    animator.stack.pop_back();
}

bool isRecordingAnimations() {
    auto& stack = Animator::shared().stack;
    return !stack.empty() && stack.back().group;
}

namespace {
// Reads the on-screen frame, alpha and transform, and whether the property is in flight, before
// begin(). begin() may cut the older group, after which find() no longer sees it and these reads
// would fall back to the view's model values.
template <class F>
void record(View& view, AnimatedProperty property, F fill) {
    auto& animator = Animator::shared();
    const double now = foundation::clock().now();
    // Start from what is on screen now when an older animation is in flight.
    const Rect frame = presentationFrame(view, now);
    const double alpha = presentationAlpha(view, now);
    const AffineTransform transform = presentationTransform(view, now);
    const bool inFlight = animator.find(view, property, now) != nullptr;
    Record* r = animator.begin(view, property);
    if (!r) return;
    fill(*r, inFlight, frame, alpha, transform);
}
}  // namespace

void recordFrameChange(View& view, const Rect& from, const Rect& to) {
    record(view, AnimatedProperty::Frame, [&](Record& r, bool inFlight, const Rect& shown, double, const AffineTransform&) {
        // Example: x animating 0 to 100 linearly over 1 s, then changed by a new block at 0.5 s:
        // from becomes the shown 50, not the passed from, so the view does not jump.
        if (r.fresh) r.fromFrame = inFlight ? shown : from;
        r.fresh = false;
        r.toFrame = to;
    });
}

void recordAlphaChange(View& view, double from, double to) {
    record(view, AnimatedProperty::Alpha, [&](Record& r, bool inFlight, const Rect&, double shown, const AffineTransform&) {
        // Within one block, alpha 1 to 0.5 and then 0.5 to 0 give a single record from 1 to 0.
        if (r.fresh) r.fromAlpha = inFlight ? shown : from;
        r.fresh = false;
        r.toAlpha = to;
    });
}

void recordTransformChange(View& view, const AffineTransform& from, const AffineTransform& to) {
    record(view, AnimatedProperty::Transform,
           [&](Record& r, bool inFlight, const Rect&, double, const AffineTransform& shown) {
               if (r.fresh) r.fromTransform = inFlight ? shown : from;
               r.fresh = false;
               r.toTransform = to;
           });
}

void recordBackgroundColorChange(View& view, std::optional<Color> from, std::optional<Color> to) {
    record(view, AnimatedProperty::BackgroundColor, [&](Record& r, bool, const Rect&, double, const AffineTransform&) {
        // Colour has no presentation value here, so an interrupted colour animation restarts from
        // the passed from value.
        if (r.fresh) r.fromColor = from;
        r.fresh = false;
        r.toColor = to;
    });
}

// Only erases records; the groups stay live, so their timers still fire and their completions
// still get true.
void forgetAnimations(const View& view) {
    auto& records = Animator::shared().records;
    for (auto it = records.begin(); it != records.end();) {
        if (it->first.first == &view) it = records.erase(it);
        else ++it;
    }
}

Rect presentationFrame(const View& view, double t) {
    const Record* r = Animator::shared().find(view, AnimatedProperty::Frame, t);
    if (!r) return view.frame();
    // x, y, width and height are each interpolated on their own, e.g. x from 0 to 100 at progress
    // 0.15625 gives 15.625.
    const double f = progress(r->timing, t);
    return {lerp(r->fromFrame.x(), r->toFrame.x(), f), lerp(r->fromFrame.y(), r->toFrame.y(), f),
            lerp(r->fromFrame.width(), r->toFrame.width(), f), lerp(r->fromFrame.height(), r->toFrame.height(), f)};
}

double presentationAlpha(const View& view, double t) {
    const Record* r = Animator::shared().find(view, AnimatedProperty::Alpha, t);
    if (!r) return view.alpha();
    return lerp(r->fromAlpha, r->toAlpha, progress(r->timing, t));
}

AffineTransform presentationTransform(const View& view, double t) {
    const Record* r = Animator::shared().find(view, AnimatedProperty::Transform, t);
    if (!r) return view.transform();
    const double f = progress(r->timing, t);
    const AffineTransform& a = r->fromTransform;
    const AffineTransform& b = r->toTransform;
    // The six matrix entries are mixed one by one, not as separate rotation and scale.
    return {lerp(a.a, b.a, f), lerp(a.b, b.b, f), lerp(a.c, b.c, f), lerp(a.d, b.d, f), lerp(a.tx, b.tx, f),
            lerp(a.ty, b.ty, f)};
}

std::optional<double> transitionProgress(const View& view, double t) {
    const Record* r = Animator::shared().find(view, AnimatedProperty::Contents, t);
    if (!r) return std::nullopt;
    return progress(r->timing, t);
}

bool isAnimating(const View& view, double t) {
    // Goes through find(), so a view whose group was cut or whose end has passed counts as still
    // for every property, even before pruning.
    for (auto p : {AnimatedProperty::Frame, AnimatedProperty::Bounds, AnimatedProperty::Alpha, AnimatedProperty::Transform,
                   AnimatedProperty::BackgroundColor, AnimatedProperty::Contents})
        if (Animator::shared().find(view, p, t)) return true;
    return false;
}

std::size_t activeAnimationCount() {
    auto& animator = Animator::shared();
    // Prunes first, so stored records of ended or cut groups are not counted.
    animator.prune(foundation::clock().now());
    return animator.records.size();
}

}  // namespace ui
