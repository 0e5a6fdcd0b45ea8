#pragma once
// A web page view. This platform loads nothing: it keeps the request it was
// given and shows the page's address.
#include <memory>
#include <optional>
#include <string>

#include "net/Transport.h"
#include "ui/View.h"

namespace ui {

class WebView : public View {
public:
    WebView();
    explicit WebView(const Rect& frame);

    void loadRequest(const net::URLRequest& request);
    // The last request loaded, if any.
    const std::optional<net::URLRequest>& request() const { return request_; }
    int loadCount() const { return loads_; }
    bool scalesPageToFit = false;

    void draw(DrawContext& context) const override;
    std::string accessibilityText() const override { return request_ ? request_->url : std::string(); }
    std::string className() const override { return "WebView"; }

private:
    std::optional<net::URLRequest> request_;
    int loads_ = 0;
};

using WebViewPtr = std::shared_ptr<WebView>;

}  // namespace ui
