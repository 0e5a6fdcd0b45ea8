#pragma once
// Gesture recognisers attached to views. The window hands them the touch;
// at most one recogniser of the touched view (or its nearest ancestor that
// has one that accepts) fires per touch.
#include <memory>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "foundation/RunLoop.h"
#include "ui/Geometry.h"

namespace ui {

class View;
class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized };

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, Point /*windowPoint*/) { return true; }
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
};

class GestureRecognizer : public foundation::Object, public std::enable_shared_from_this<GestureRecognizer> {
public:
    GestureRecognizer() = default;
    GestureRecognizer(foundation::Object* target, const std::string& action) { addTarget(target, action); }
    ~GestureRecognizer() override;

    // Registered once per (target, action); actions run with this as sender.
    void addTarget(foundation::Object* target, const std::string& action);
    void removeTarget(foundation::Object* target, const std::string& action);

    GestureState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    View* view() const { return view_.get(); }
    // The touch's location in `view`'s coordinates (null: window coordinates).
    Point locationInView(const View* view) const;
    foundation::Weak<GestureRecognizerDelegate> delegate;
    bool cancelsTouchesInView = true;

    // Window side. begin() returns false when the recogniser will not take
    // this touch (disabled, delegate refused).
    virtual bool touchBegan(Point windowPoint);
    virtual void touchMoved(Point windowPoint);
    // Returns true when the recogniser fired for the touch.
    virtual bool touchEnded(Point windowPoint);
    virtual void touchCancelled();
    // Back to Possible after a touch sequence.
    virtual void reset();
    virtual std::string className() const { return "GestureRecognizer"; }

protected:
    // Sets the state and runs the actions for Began, Changed, Ended and
    // Recognized.
    void setState(GestureState state);
    Point location_;
    Point startLocation_;

private:
    friend class View;
    struct Entry { foundation::Weak<foundation::Object> target; const void* key; std::string action; };
    std::vector<Entry> targets_;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    foundation::Weak<View> view_;
};

// Fires once when a touch ends near where it began.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired = 1;
    // Movement beyond this (points) fails the tap.
    double allowableMovement = 10;
    void touchMoved(Point windowPoint) override;
    bool touchEnded(Point windowPoint) override;
    std::string className() const override { return "TapGestureRecognizer"; }
};

// Begins once a touch has been held still for minimumPressDuration (on the
// clock), ends when it is lifted.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;
    bool touchBegan(Point windowPoint) override;
    void touchMoved(Point windowPoint) override;
    bool touchEnded(Point windowPoint) override;
    void touchCancelled() override;
    void reset() override;
    std::string className() const override { return "LongPressGestureRecognizer"; }

private:
    void cancelTimer();
    foundation::TimerId timer_ = 0;
};

using GestureRecognizerPtr = std::shared_ptr<GestureRecognizer>;

}  // namespace ui
