#include "ui/WebView.h"

#include "ui/Draw.h"

namespace ui {

WebView::WebView() { setBackgroundColor(Color::white()); }

WebView::WebView(const Rect& frame) : View(frame) { setBackgroundColor(Color::white()); }

void WebView::loadRequest(const net::URLRequest& request) {
    request_ = request;
    ++loads_;
}

void WebView::draw(DrawContext& context) const {
    if (!request_) return;
    auto f = Font::systemFont(14);
    if (!f) return;
    const Rect b = bounds().insetBy(16, 16);
    context.drawText(request_->url, *f, Color::gray(), b, TextAlignment::Center, 0, LineBreakMode::CharWrap,
                     VerticalTextAlignment::Center);
}

}  // namespace ui
