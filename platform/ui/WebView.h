#pragma once
// A web page view: loads a page (HTML with its style sheets and images,
// plain text, or a picture) and shows it laid out at the view's width, drawn
// at the screen's scale, scrolling up and down, and sideways as far as what
// is wider than the view (a box that scrolls its overflow moves its own
// content, under the finger first). Pages are read, laid out and
// drawn in a process of the view's own (see web/Loader.h). Links are
// followed in the view itself; scripts never run. A page that fails to load,
// or that the view cannot show, changes nothing: the view keeps what it
// shows (empty at first); over an empty view, a load that fails, brings
// nothing the view shows or ends its page process (a crash, a kill, out of
// time) leaves a line saying the page could not be shown; over a page, a
// reply the view cannot show (a download, a file of another kind) is
// stopped and a note says it cannot be opened here. A page shows as it
// arrives, and what came stays when its reply ends early. A spinner shows
// while a page loads. A view out of its window gives
// its page process and tiles back after a few seconds, and lays its page out
// again in a new one when it is back, where it was scrolled to.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/Transport.h"
#include "foundation/RunLoop.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

namespace web {
struct LaidOutPage;
class Loader;
struct Word;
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
    // The visible part's headings, links and runs of other text, each an
    // element of its own.
    std::vector<AccessibilityElement> accessibilityElements() const override;
    // The spinner shown while a page loads.
    const ActivityIndicatorView& activityIndicator() const { return *spinner_; }
    // The line shown over an empty view when a page could not be shown.
    const Label& failureLabel() const { return *failure_; }
    static constexpr const char* kFailureText = "This page could not be shown.";
    // The note shown for a while over a page when a load brought something
    // the view cannot show.
    const Label& noticeLabel() const { return *notice_; }
    static constexpr const char* kCannotOpenText = "This file cannot be opened here.";
    static constexpr double kNoticeSeconds = 4;
    // Seconds on the clock a view out of its window keeps its page process.
    static constexpr double kReleaseDelay = 3;
    // The loader (tests and benchmarks look at its page process).
    web::Loader* loader() const { return loader_.get(); }
    // The page shown (null before the first); tests look at what it holds.
    std::shared_ptr<const web::LaidOutPage> page() const { return page_; }
    std::string className() const override { return "WebView"; }
    void layoutSubviews() override;
    void didMoveToWindow() override;
    bool drawsContent() const override { return false; }

    // Internal: a link tapped at a point of the page.
    void followLinkAt(Point pagePoint);
    // Boxes of the page that scroll their overflow sideways: the one at a
    // point of the page, how far one is scrolled, and scrolling one (within
    // its range).
    std::optional<std::uint32_t> scrollBoxAt(Point pagePoint) const;
    double scrollBoxOffset(std::uint32_t box) const;
    double scrollBoxRange(std::uint32_t box) const;
    void setScrollBoxOffset(std::uint32_t box, double offset);
    // Scrolls the first box in view that can move that way by `dx` (a
    // finger's swipe left: positive); false when none could.
    bool scrollBoxSideways(double dx);
    // Internal: the scroll view's insets or the bounds changed: boxes fixed
    // to the screen and the page's viewport follow the visible area.
    void fitVisibleArea();
    // The part of the view the page shows in: below a bar the scroll view is
    // inset for at its top, above one at its foot (this view's coordinates).
    Rect visibleArea() const;

private:
    void show(std::shared_ptr<const web::LaidOutPage> page, const std::string& url, bool fresh);
    void loadingChanged(bool loading);
    void showFailure();
    void showNotice(bool shown);
    void cancelRelease();
    double loadWidth() const;
    double loadHeight() const;
    bool scrollToFragment(const std::string& url);
    void follow(const std::string& target);
    std::string visibleText(std::vector<std::pair<std::size_t, std::size_t>>* spans) const;
    Rect visiblePageRect() const;
    // Where a word shows on the page as now scrolled (one in a box fixed to
    // the screen moves with it).
    Rect onPage(const web::Word& word) const;
    // Where the visible area's top left lies on the page as now scrolled:
    // the origin of the boxes fixed to the screen.
    Point fixedOrigin() const;
    void setUp();

    std::optional<net::URLRequest> request_;
    int loads_ = 0;
    std::string url_;
    // A fragment not found yet: the page's beginning shows before the rest.
    bool fragmentPending_ = false;
    // A load cut short when the view left its window, made again on return.
    bool interrupted_ = false;
    std::shared_ptr<const web::LaidOutPage> page_;
    // How far each of its boxes that scroll sideways is scrolled.
    std::vector<double> boxOffsets_;
    std::shared_ptr<web::Loader> loader_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
    std::shared_ptr<Label> failure_;
    std::shared_ptr<Label> notice_;
    foundation::TimerId releaseTimer_ = 0;
    foundation::TimerId noticeTimer_ = 0;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<View> content_;
    std::shared_ptr<View> fixed_;  // the page's boxes fixed to the screen, over it
};

using WebViewPtr = std::shared_ptr<WebView>;

}  // namespace ui
