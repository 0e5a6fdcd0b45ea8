#pragma once
// A platform alert: title, message and action buttons in a box over a dimmed
// screen. Presented over the current screen, so the presenter stays in view
// and gets no appearance callbacks. Tapping an action dismisses the alert
// and, once the dismissal has ended, runs the action's handler.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/AlertAction.h"
#include "ui/ViewController.h"

namespace ui {

class Button;
class TextField;
class Window;

enum class AlertControllerStyle { ActionSheet, Alert };

class AlertController : public ViewController {
public:
    AlertController(const std::string& title, const std::string& message,
                    AlertControllerStyle style = AlertControllerStyle::Alert);
    ~AlertController() override;
    static std::shared_ptr<AlertController> make(const std::string& title, const std::string& message,
                                                 AlertControllerStyle style = AlertControllerStyle::Alert) {
        return std::make_shared<AlertController>(title, message, style);
    }

    const std::string& message() const { return message_; }
    void setMessage(const std::string& message) { message_ = message; }
    AlertControllerStyle preferredStyle() const { return style_; }

    void addAction(AlertActionPtr action);
    // A text field under the message (alerts only), set up by `configure`.
    void addTextField(const std::function<void(TextField&)>& configure = {});
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }
    // A view of the presenter's (a picker) under the message and fields,
    // as wide as the box and as tall as its intrinsic height.
    void setContentView(ViewPtr view);
    const ViewPtr& contentView() const { return content_; }
    const std::vector<AlertActionPtr>& actions() const { return actions_; }
    std::vector<std::string> actionTitles() const;
    // The button that shows an action (after the view has loaded).
    Button* buttonForAction(const AlertAction* action) const;

    // What tapping the action's button does. False when no enabled action has
    // that title.
    bool tapAction(const std::string& title);
    void tapAction(AlertAction& action);

    // Shows the alert over `area` of `host` (its coordinates) rather than
    // presenting it: the rest of the window stays in reach. Its actions
    // take it away again and run their handlers; so does close(), without
    // running any.
    void showIn(View& host, const Rect& area);
    void setArea(const Rect& area);
    bool isShownInView() const { return inView_; }
    void close();
    // The alert shown last in a view of `window` and still there, if any.
    static AlertController* shownInViewOf(const Window& window);

    void loadView() override;
    bool isAlert() const override { return true; }

protected:
    void layoutContainer() override;

private:
    std::string message_;
    AlertControllerStyle style_;
    std::vector<AlertActionPtr> actions_;
    ViewPtr box_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::vector<std::shared_ptr<TextField>> textFields_;
    ViewPtr content_;
    bool acted_ = false;
    bool inView_ = false;
};

using AlertControllerPtr = std::shared_ptr<AlertController>;

}  // namespace ui
