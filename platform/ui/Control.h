#pragma once
// A view that reports touches to targets by action name.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "ui/View.h"

namespace ui {

enum class ControlEvents : std::uint32_t {
    None = 0,
    TouchDown = 1u << 0,
    TouchUpInside = 1u << 1,
    TouchUpOutside = 1u << 2,
    TouchCancel = 1u << 3,
    ValueChanged = 1u << 4,
    EditingDidBegin = 1u << 5,
    EditingChanged = 1u << 6,
    EditingDidEnd = 1u << 7,
    EditingDidEndOnExit = 1u << 8,
    AllEvents = 0xffffffffu,
};
constexpr ControlEvents operator|(ControlEvents a, ControlEvents b) {
    return static_cast<ControlEvents>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr ControlEvents operator&(ControlEvents a, ControlEvents b) {
    return static_cast<ControlEvents>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr bool any(ControlEvents e) { return static_cast<std::uint32_t>(e) != 0; }

// Flags; Normal is the empty set.
enum class ControlState : std::uint32_t { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };
constexpr ControlState operator|(ControlState a, ControlState b) {
    return static_cast<ControlState>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    using View::View;

    // Registers (target, action, event) once per event however often it is
    // added; a null target is kept as is and never runs anything.
    void addTarget(foundation::Object* target, const std::string& action, ControlEvents events);
    // Empty action: every action of that target for those events.
    void removeTarget(foundation::Object* target, const std::string& action, ControlEvents events);
    // Actions registered for any of `events`, in registration order.
    std::vector<std::string> actionsForTarget(foundation::Object* target, ControlEvents events) const;
    std::size_t targetActionCount() const { return targets_.size(); }
    // Runs the matching actions in registration order (dead targets skipped).
    virtual void sendActionsForControlEvents(ControlEvents events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    ControlState state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }

    // Touch handling: down highlights and sends TouchDown; up sends
    // TouchUpInside or TouchUpOutside by where it ends.
    void touchesBegan(Point p) override;
    void touchesMoved(Point p) override;
    void touchesEnded(Point p) override;
    void touchesCancelled() override;
    bool isTracking() const { return tracking_; }

    std::string className() const override { return "Control"; }

protected:
    // Called when the state flags change (buttons restyle themselves).
    virtual void stateDidChange() {}

private:
    struct Entry {
        foundation::Weak<foundation::Object> target;
        const void* targetKey;
        std::string action;
        ControlEvents event;
    };
    std::vector<Entry> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

}  // namespace ui
