/*
 * Turns the window's single-touch callbacks into recogniser states and runs target actions when
 * the state changes. The window calls touchBegan, touchMoved and touchEnded or touchCancelled,
 * then reset. location_ and startLocation_ hold window points and are shared by every subclass.
 * Targets are held weakly and keyed by address. The tap recogniser decides everything at touch
 * end. The long-press recogniser starts a main run-loop timer when the touch begins, reports Began
 * when the timer fires, then Changed on each move and Ended on lift.
 */
#include "ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "ui/View.h"

namespace ui {

namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(foundation::Object* target, const std::string& action) {
    // Forget dead targets first: a new object may live at a dead one's address.
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Entry& e) { return e.key && !e.target.get(); }),
                   targets_.end());
    for (auto& e : targets_)
        if (e.key == target && e.action == action) return;
    // The raw address is kept as the key, so removeTarget and duplicate checks still match an
    // entry after its target has died.
    targets_.push_back({foundation::Weak<foundation::Object>(target), target, action});
}

void GestureRecognizer::removeTarget(foundation::Object* target, const std::string& action) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [&](const Entry& e) {
                                      // A null target matches every target and an empty action
                                      // matches every action, so removeTarget(nullptr, "") clears
                                      // all entries.
                                      return (!target || e.key == target) && (action.empty() || e.action == action);
                                  }),
                   targets_.end());
}

Point GestureRecognizer::locationInView(const View* v) const {
    return v ? v->convertPointFrom(location_, nullptr) : location_;
}

void GestureRecognizer::setState(GestureState state) {
    state_ = state;
    // Every other state, Cancelled included, runs the actions.
    if (state == GestureState::Possible || state == GestureState::Failed) return;
    // The loop runs over a copy, so an action that adds or removes targets cannot disturb it. keep
    // holds this alive if an action drops its last owner.
    auto entries = targets_;
    auto keep = weak_from_this().lock();
    for (auto& e : entries)
        if (foundation::Object* t = e.target.get()) t->performAction(e.action, this);
}

bool GestureRecognizer::touchBegan(Point p) {
    // The state is reset even when the touch is then refused.
    state_ = GestureState::Possible;
    if (!enabled_ || !view()) return false;
    if (auto* d = delegate.get(); d && !d->gestureRecognizerShouldReceiveTouch(*this, p)) return false;
    location_ = startLocation_ = p;
    return true;
}

void GestureRecognizer::touchMoved(Point p) { location_ = p; }

bool GestureRecognizer::touchEnded(Point p) {
    location_ = p;
    // The base recogniser never fires.
    return false;
}

void GestureRecognizer::touchCancelled() {
    // Only a gesture already under way reports Cancelled to its targets; one still Possible fails
    // without running actions.
    if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
    else state_ = GestureState::Failed;
}

void GestureRecognizer::reset() { state_ = GestureState::Possible; }

// Tap ---------------------------------------------------------------------------

void TapGestureRecognizer::touchMoved(Point p) {
    location_ = p;
    // With the default of 10, a move from (0, 0) to (6, 8) is exactly 10 and still counts as a
    // tap, while (6, 9) fails it.
    if (state() == GestureState::Possible && distance(p, startLocation_) > allowableMovement)
        setState(GestureState::Failed);
}

bool TapGestureRecognizer::touchEnded(Point p) {
    location_ = p;
    if (state() != GestureState::Possible) return false;
    // Distance is checked again because the lift point can differ from the last move.
    if (distance(p, startLocation_) > allowableMovement) {
        setState(GestureState::Failed);
        return false;
    }
    // The delegate is asked only once the movement test has passed.
    if (auto* d = delegate.get(); d && !d->gestureRecognizerShouldBegin(*this)) {
        setState(GestureState::Failed);
        return false;
    }
    setState(GestureState::Recognized);
    return true;
}

// Long press ----------------------------------------------------------------------

LongPressGestureRecognizer::~LongPressGestureRecognizer() { cancelTimer(); }

void LongPressGestureRecognizer::cancelTimer() {
    // Zero means no timer is pending.
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
}

bool LongPressGestureRecognizer::touchBegan(Point p) {
    // A timer left from an earlier touch is stopped before the base check, so a refused touch
    // leaves none running.
    cancelTimer();
    if (!GestureRecognizer::touchBegan(p)) return false;
    // Capturing weakly keeps the timer from holding the recogniser alive. If it is gone when the
    // timer fires, lock() is empty and nothing runs.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = foundation::RunLoop::main().schedule(minimumPressDuration, [weak] {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        if (!self) return;
        // timer_ is cleared first, so a later cancelTimer does not cancel an id that has already
        // fired.
        self->timer_ = 0;
        // A move past allowableMovement, or a cancel, has already moved the state out of Possible.
        if (self->state() != GestureState::Possible) return;
        if (auto* d = self->delegate.get(); d && !d->gestureRecognizerShouldBegin(*self)) {
            self->setState(GestureState::Failed);
            return;
        }
        self->setState(GestureState::Began);
    });
    return true;
}

void LongPressGestureRecognizer::touchMoved(Point p) {
    location_ = p;
    if (state() == GestureState::Possible) {
        // Only before Began does movement fail the press. After Began, a move of any distance just
        // reports Changed.
        if (distance(p, startLocation_) > allowableMovement) {
            cancelTimer();
            setState(GestureState::Failed);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

bool LongPressGestureRecognizer::touchEnded(Point p) {
    location_ = p;
    // A lift before the timer fires stops the timer, and the Possible branch below turns it into
    // Failed.
    cancelTimer();
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Ended);
        return true;
    }
    if (state() == GestureState::Possible) setState(GestureState::Failed);
    return false;
}

void LongPressGestureRecognizer::touchCancelled() {
    cancelTimer();
    GestureRecognizer::touchCancelled();
}

void LongPressGestureRecognizer::reset() {
    cancelTimer();
    GestureRecognizer::reset();
}

}  // namespace ui
