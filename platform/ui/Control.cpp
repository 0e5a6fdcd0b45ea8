/*
 * Keeps a flat list of entries, each holding a weak target, a raw key, an action and a single
 * event. addTarget splits an event mask into one entry per bit, and removeTarget and
 * actionsForTarget match on the raw key. Sending runs each matching entry whose target is still
 * alive. The touch handlers drive tracking and highlight and send TouchDown, TouchUpInside,
 * TouchUpOutside or TouchCancel. The flag setters call stateDidChange only on a real change.
 */
#include "ui/Control.h"

#include <algorithm>

namespace ui {

void Control::addTarget(foundation::Object* target, const std::string& action, ControlEvents events) {
    // Forget dead targets first: a new object may live at a dead one's address.
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [](const Entry& e) { return e.targetKey && !e.target.get(); }),
                   targets_.end());
    // Walks single bits from TouchDown through EditingDidEndOnExit, so AllEvents registers exactly
    // those nine events and higher bits are dropped.
    for (std::uint32_t bit = 1; bit <= static_cast<std::uint32_t>(ControlEvents::EditingDidEndOnExit); bit <<= 1) {
        const auto event = static_cast<ControlEvents>(bit);
        if (!any(events & event)) continue;
        const bool present = std::any_of(targets_.begin(), targets_.end(), [&](const Entry& e) {
            return e.targetKey == target && e.action == action && e.event == event;
        });
        // The raw pointer is kept as the matching key, because the weak reference reads null once
        // the target dies.
        if (!present) targets_.push_back({foundation::Weak<foundation::Object>(target), target, action, event});
    }
}

void Control::removeTarget(foundation::Object* target, const std::string& action, ControlEvents events) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [&](const Entry& e) {
                                      // A null target or an empty action acts as a wildcard. An
                                      // entry is removed if its single event is among `events`.
                                      return (target == nullptr || e.targetKey == target) &&
                                             (action.empty() || e.action == action) && any(e.event & events);
                                  }),
                   targets_.end());
}

std::vector<std::string> Control::actionsForTarget(foundation::Object* target, ControlEvents events) const {
    std::vector<std::string> out;
    for (auto& e : targets_)
        if (e.targetKey == target && any(e.event & events)) out.push_back(e.action);
    return out;
}

void Control::sendActionsForControlEvents(ControlEvents events) {
    // Copy: an action may add or remove targets, or release this control.
    auto entries = targets_;
    // Holds a strong reference while one exists, so an action that drops the control does not end
    // its life mid-loop.
    auto keep = weak_from_this().lock();
    for (auto& e : entries) {
        if (!any(e.event & events)) continue;
        if (foundation::Object* t = e.target.get()) t->performAction(e.action, this);
    }
}

void Control::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Disabling also drops the highlight, which is reported by the same stateDidChange call.
    if (!enabled) highlighted_ = false;
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    stateDidChange();
}

ControlState Control::state() const {
    std::uint32_t s = 0;
    if (highlighted_) s |= static_cast<std::uint32_t>(ControlState::Highlighted);
    if (!enabled_) s |= static_cast<std::uint32_t>(ControlState::Disabled);
    if (selected_) s |= static_cast<std::uint32_t>(ControlState::Selected);
    // For example, a disabled, selected control yields 2 | 4 = 6.
    return static_cast<ControlState>(s);
}

void Control::touchesBegan(Point) {
    if (!enabled_) return;
    tracking_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvents::TouchDown);
}

void Control::touchesMoved(Point p) {
    if (!tracking_) return;
    // Dragging out of the bounds clears the highlight and dragging back in restores it, without
    // sending events.
    setHighlighted(pointInside(p));
}

void Control::touchesEnded(Point p) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    // The end point decides the event, not whether the highlight was on at the time.
    sendActionsForControlEvents(pointInside(p) ? ControlEvents::TouchUpInside : ControlEvents::TouchUpOutside);
}

void Control::touchesCancelled() {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvents::TouchCancel);
}

}  // namespace ui
