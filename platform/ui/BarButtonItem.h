#pragma once
// A button of a navigation bar: a custom view, a system item or a title,
// calling its target by action name when tapped.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "ui/Color.h"
#include "ui/Image.h"
#include "ui/View.h"

namespace ui {

enum class BarButtonItemStyle { Plain, Bordered, Done };
enum class BarButtonSystemItem { Done, Cancel, Edit, Save, Add, Stop, Refresh, Search, Compose, Reply, Action, Trash };

class BarButtonItem : public foundation::Object {
public:
    BarButtonItem(const std::string& title, BarButtonItemStyle style, foundation::Object* target,
                  const std::string& action);
    BarButtonItem(BarButtonSystemItem systemItem, foundation::Object* target, const std::string& action);
    BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, foundation::Object* target,
                  const std::string& action);
    // The view itself goes into the bar and handles its own touches.
    explicit BarButtonItem(ViewPtr customView);

    static std::shared_ptr<BarButtonItem> withTitle(const std::string& title, BarButtonItemStyle style,
                                                    foundation::Object* target, const std::string& action) {
        return std::make_shared<BarButtonItem>(title, style, target, action);
    }
    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item, foundation::Object* target,
                                                         const std::string& action) {
        return std::make_shared<BarButtonItem>(item, target, action);
    }
    static std::shared_ptr<BarButtonItem> withCustomView(ViewPtr view) {
        return std::make_shared<BarButtonItem>(std::move(view));
    }

    // System items show their own title ("Done", "Cancel") or icon (Stop: a cross).
    std::string title() const;
    void setTitle(const std::string& title) { title_ = title; }
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style) { style_ = style; }
    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    std::shared_ptr<Image> image() const { return image_; }
    ViewPtr customView() const { return customView_; }
    void setCustomView(ViewPtr view) { customView_ = std::move(view); }

    foundation::Object* target() const { return target_.get(); }
    void setTarget(foundation::Object* target) { target_ = target; }
    const std::string& action() const { return action_; }
    void setAction(const std::string& action) { action_ = action; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    std::optional<Color> tintColor;
    // A screen reader's name for an item that shows an icon (the Stop cross,
    // a custom view's image); the view showing the item carries it.
    std::string accessibilityLabel;

    // Runs the action on the target with this item as sender (what a tap does).
    void sendAction();

    // The view that shows this item in a bar now (custom view or the bar's
    // button); null while no bar shows it.
    View* view() const { return view_.get(); }
    void setShownView(View* view) { view_ = view; }

private:
    std::string title_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> systemItem_;
    std::shared_ptr<Image> image_;
    ViewPtr customView_;
    foundation::Weak<foundation::Object> target_;
    std::string action_;
    bool enabled_ = true;
    foundation::Weak<View> view_;
};

}  // namespace ui
