/*
 * Holds one alert button's title, style, handler and enabled flag. make wraps it in the shared
 * pointer that AlertController stores and matches by address when a button is tapped. The handler
 * receives the action itself.
 */
#pragma once
// One button of an alert.
#include <functional>
#include <memory>
#include <string>

namespace ui {

enum class AlertActionStyle { Default, Cancel, Destructive };

class AlertAction {
public:
    using Handler = std::function<void(AlertAction&)>;
    AlertAction(std::string title, AlertActionStyle style, Handler handler = {})
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
    static std::shared_ptr<AlertAction> make(std::string title, AlertActionStyle style, Handler handler = {}) {
        return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
    }

    const std::string& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // May be empty, so callers check it before calling.
    const Handler& handler() const { return handler_; }

private:
    std::string title_;
    AlertActionStyle style_;
    Handler handler_;
    // New actions start enabled; AlertController ignores taps on a disabled one.
    bool enabled_ = true;
};

using AlertActionPtr = std::shared_ptr<AlertAction>;

}  // namespace ui
