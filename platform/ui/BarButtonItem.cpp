/*
 * Builds a bar button item from a title, a system item, an image or a custom view. Every
 * constructor registers the same tap action, and that action forwards to sendAction. sendAction
 * calls performAction on the target with the action name and this item as sender, unless the item
 * is disabled, the action is empty or the target is gone.
 */
#include "ui/BarButtonItem.h"

namespace ui {

namespace {
constexpr const char* kTapped = "barButtonItemTapped";
}

BarButtonItem::BarButtonItem(const std::string& title, BarButtonItemStyle style, foundation::Object* target,
                             const std::string& action)
    : title_(title), style_(style), target_(target), action_(action) {
    defineAction(kTapped, [this](foundation::Object*) { sendAction(); });
}

BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, foundation::Object* target, const std::string& action)
    : systemItem_(systemItem), target_(target), action_(action) {
    defineAction(kTapped, [this](foundation::Object*) { sendAction(); });
}

BarButtonItem::BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, foundation::Object* target,
                             const std::string& action)
    : style_(style), image_(std::move(image)), target_(target), action_(action) {
    defineAction(kTapped, [this](foundation::Object*) { sendAction(); });
}

BarButtonItem::BarButtonItem(ViewPtr customView) : customView_(std::move(customView)) {
    // A custom-view item gets no target or action, so a tap does nothing until setTarget and
    // setAction fill them in, because an empty action_ makes sendAction return.
    defineAction(kTapped, [this](foundation::Object*) { sendAction(); });
}

std::string BarButtonItem::title() const {
    // An explicit title wins over a system item's name: setTitle("Save") on a Done item gives
    // "Save".
    if (!title_.empty() || !systemItem_) return title_;
    switch (*systemItem_) {
        case BarButtonSystemItem::Done: return "Done";
        case BarButtonSystemItem::Cancel: return "Cancel";
        case BarButtonSystemItem::Edit: return "Edit";
        case BarButtonSystemItem::Save: return "Save";
        default: return "";  // icon items
    }
}

void BarButtonItem::sendAction() {
    if (!enabled_ || action_.empty()) return;
    // target_.get() may give null, and then the tap does nothing.
    if (foundation::Object* target = target_.get()) target->performAction(action_, this);
}

}  // namespace ui
