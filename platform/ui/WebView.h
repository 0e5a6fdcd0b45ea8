#pragma once
// A web page view: loads a page (HTML with its style sheets and images,
// plain text, or a picture) and shows it laid out at the view's width, drawn
// at the screen's scale, scrolling up and down. Links are followed in the
// view itself; scripts never run. A page that fails to load changes nothing:
// the view keeps what it shows (empty at first).
#include <memory>
#include <optional>
#include <string>

#include "net/Transport.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

namespace web {
class Page;
class Loader;
}  // namespace web

namespace ui {

class WebView : public View {
public:
    WebView();
    explicit WebView(const Rect& frame);
    ~WebView() override;

    // Fetches and shows the page; a newer load wins over an older one.
    void loadRequest(const net::URLRequest& request);
    // The last request loaded, if any.
    const std::optional<net::URLRequest>& request() const { return request_; }
    int loadCount() const { return loads_; }
    bool scalesPageToFit = false;

    // The scroll view the page moves in.
    ScrollView& scrollView() const { return *scroll_; }
    // The address of the page shown (after redirects), "" while none is.
    const std::string& url() const { return url_; }
    bool isLoading() const;
    // All the words of the page shown, one space apart.
    std::string pageText() const;
    // Where the first visible occurrence of `text` on the page lies (its
    // first line), in this view's coordinates.
    std::optional<Rect> frameOfText(const std::string& text) const;

    // The page's visible text: the words inside the view now.
    std::string accessibilityText() const override;
    std::string className() const override { return "WebView"; }
    void layoutSubviews() override;
    bool drawsContent() const override { return false; }

    // Internal: a link tapped at a point of the page.
    void followLinkAt(Point pagePoint);

private:
    void show(std::shared_ptr<web::Page> page, const std::string& url, bool fresh);
    bool scrollToFragment(const std::string& url);
    std::string visibleText(std::vector<std::pair<std::size_t, std::size_t>>* spans) const;
    Rect visiblePageRect() const;
    void setUp();

    std::optional<net::URLRequest> request_;
    int loads_ = 0;
    std::string url_;
    // A fragment not found yet: the page's beginning shows before the rest.
    bool fragmentPending_ = false;
    std::shared_ptr<web::Page> page_;
    std::shared_ptr<web::Loader> loader_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<View> content_;
};

using WebViewPtr = std::shared_ptr<WebView>;

}  // namespace ui
