#include "ui/WebView.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <cairo.h>

#include "ui/Draw.h"
#include "ui/Screen.h"
#include "web/Loader.h"

namespace ui {

namespace {

Rect intersect(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

Rect unite(const Rect& a, const Rect& b) {
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

// The page itself, as tall as it is laid out; it draws only what its clip
// (the scroll view's bounds) lets show.
class PageView : public View {
public:
    std::shared_ptr<const web::LaidOutPage> page;
    web::Loader* loader = nullptr;
    const std::vector<double>* boxOffsets = nullptr;
    void draw(DrawContext& context) const override {
        if (!page || !loader) return;
        double x0, y0, x1, y1;
        cairo_clip_extents(context.cairo(), &x0, &y0, &x1, &y1);
        const Rect visible = intersect(Rect{x0, y0, x1 - x0, y1 - y0}, bounds());
        if (visible.isEmpty()) return;
        // What the scroll view shows of the page, whatever part of it this
        // drawing is clipped to (a snapshot is drawn in bands).
        const Rect shown = superview() ? intersect(superview()->bounds(), bounds()) : visible;
        // The visible area's top on the page, below a bar the scroll view is
        // inset for: where boxes fixed to the screen start and sticky ones stick.
        double line = shown.y();
        Rect area = shown;
        if (const auto* scroll = dynamic_cast<const ScrollView*>(superview())) {
            const double high = scroll->bounds().height();
            const double top = std::clamp(scroll->contentInset().top, 0.0, high);
            const double bottom = std::clamp(scroll->contentInset().bottom, 0.0, high - top);
            line = scroll->contentOffset().y + top;
            area = {scroll->contentOffset().x, line, scroll->bounds().width(), high - top - bottom};
        }
        cairo_t* cr = context.cairo();
        if (page->hasUnderFixed) {
            // Boxes fixed to the screen under the page's text, with the
            // page's canvas, then the page over them.
            const Rect under = intersect(visible, area);
            if (!under.isEmpty()) {
                cairo_save(cr);
                cairo_translate(cr, area.x(), area.y());
                loader->drawFixed(cr, *page, under.offsetBy(-area.x(), -area.y()), true);
                cairo_restore(cr);
            }
        }
        // Tiles the page process drew.
        loader->draw(cr, *page, visible, shown);
        if (!page->scrollBoxes.empty() && boxOffsets) loader->drawScrollBoxes(cr, *page, visible, *boxOffsets);
        loader->drawSticky(cr, *page, visible, shown, line);
    }
    bool drawsContent() const override { return page != nullptr && page->layout != 0; }
    std::string className() const override { return "WebPage"; }
};

// The page's boxes fixed to the screen, drawn over the page wherever it is
// scrolled, as phone browsers keep them; touches go through to the page.
class FixedBoxesView : public View {
public:
    std::shared_ptr<const web::LaidOutPage> page;
    web::Loader* loader = nullptr;
    void draw(DrawContext& context) const override {
        if (!page || !loader || !page->hasFixed) return;
        double x0, y0, x1, y1;
        cairo_clip_extents(context.cairo(), &x0, &y0, &x1, &y1);
        const Rect visible = intersect(Rect{x0, y0, x1 - x0, y1 - y0}, bounds());
        if (!visible.isEmpty()) loader->drawFixed(context.cairo(), *page, visible);
    }
    bool drawsContent() const override { return page != nullptr && page->hasFixed; }
    std::string className() const override { return "WebFixedBoxes"; }
};

// Scrolls the page; a touch that ends without dragging follows a link. A
// drag sideways moves the box under the finger that scrolls its overflow,
// while it can move that way, and the page otherwise.
class PageScrollView : public ScrollView {
public:
    WebView* owner = nullptr;
    std::string className() const override { return "WebScrollView"; }
    void touchesBegan(Point p) override {
        ScrollView::touchesBegan(p);
        start_ = convertPoint(p, nullptr);
        box_ = owner ? owner->scrollBoxAt(p) : std::nullopt;
        boxStart_ = box_ ? owner->scrollBoxOffset(*box_) : 0;
        decided_ = boxDragging_ = false;
    }
    void touchesMoved(Point p) override {
        const Point w = convertPoint(p, nullptr);
        const double dx = start_.x - w.x, dy = start_.y - w.y;
        if (!decided_ && std::hypot(dx, dy) >= 10) {
            decided_ = true;
            if (box_ && owner && std::abs(dx) > std::abs(dy))
                boxDragging_ = dx > 0 ? boxStart_ < owner->scrollBoxRange(*box_) : boxStart_ > 0;
        }
        if (boxDragging_ && owner) {
            owner->setScrollBoxOffset(*box_, boxStart_ + dx);
            // The page still follows the finger up and down.
            ScrollView::touchesMoved({p.x + dx, p.y});
            return;
        }
        ScrollView::touchesMoved(p);
    }
    void touchesEnded(Point p) override {
        if (boxDragging_) {
            boxDragging_ = false;
            ScrollView::touchesCancelled();
            return;
        }
        ScrollView::touchesEnded(p);
    }
    void touchesCancelled() override {
        boxDragging_ = false;
        ScrollView::touchesCancelled();
    }
    // Its insets (a bar over the view) change the page's visible area.
    void layoutSubviews() override {
        ScrollView::layoutSubviews();
        if (owner) owner->fitVisibleArea();
    }

protected:
    void tapAt(Point p) override {
        if (owner) owner->followLinkAt(p);
    }

private:
    Point start_;
    std::optional<std::uint32_t> box_;
    double boxStart_ = 0;
    bool decided_ = false, boxDragging_ = false;
};

std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// Runs of white space as single spaces, none at the ends.
std::string collapse(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

}  // namespace

WebView::WebView() { setUp(); }

WebView::WebView(const Rect& frame) : View(frame) { setUp(); }

void WebView::setUp() {
    setBackgroundColor(Color::white());
    auto scroll = std::make_shared<PageScrollView>();
    scroll->owner = this;
    scroll->setFrame(bounds());
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll_ = scroll;
    content_ = std::make_shared<PageView>();
    static_cast<PageView*>(content_.get())->boxOffsets = &boxOffsets_;
    scroll_->addSubview(content_);
    addSubview(scroll_);
    fixed_ = std::make_shared<FixedBoxesView>();
    fixed_->setUserInteractionEnabled(false);
    fixed_->setFrame(bounds());
    addSubview(fixed_);
    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    addSubview(spinner_);
    failure_ = std::make_shared<Label>();
    failure_->setText(kFailureText);
    failure_->setTextColor(Color{0.4, 0.4, 0.4, 1});
    failure_->setTextAlignment(TextAlignment::Center);
    failure_->setNumberOfLines(0);
    failure_->setHidden(true);
    addSubview(failure_);
    notice_ = std::make_shared<Label>();
    notice_->setText(kCannotOpenText);
    notice_->setTextColor(Color::white());
    notice_->setBackgroundColor(Color{0.2, 0.2, 0.2, 0.9});
    notice_->setTextAlignment(TextAlignment::Center);
    notice_->setNumberOfLines(0);
    notice_->setHidden(true);
    addSubview(notice_);
}

WebView::~WebView() {
    cancelRelease();
    if (noticeTimer_) foundation::RunLoop::main().cancel(noticeTimer_);
    if (loader_) loader_->stop();
    if (auto* scroll = dynamic_cast<PageScrollView*>(scroll_.get())) scroll->owner = nullptr;
}

void WebView::loadRequest(const net::URLRequest& request) {
    request_ = request;
    ++loads_;
    showNotice(false);
    // The loader and its page process start with the first page, not with the view.
    if (!loader_) {
        loader_ = web::Loader::make(
            [this](std::shared_ptr<const web::LaidOutPage> page, const std::string& url, bool fresh) {
                show(std::move(page), url, fresh);
            },
            [this](bool loading) { loadingChanged(loading); });
        static_cast<PageView*>(content_.get())->loader = loader_.get();
        static_cast<FixedBoxesView*>(fixed_.get())->loader = loader_.get();
    }
    interrupted_ = false;
    loader_->load(request, loadWidth(), loadHeight());
}

double WebView::loadWidth() const { return bounds().width() > 0 ? bounds().width() : Screen::main().bounds().width(); }

double WebView::loadHeight() const {
    const double shown = visibleArea().height();
    return shown > 0 ? shown : Screen::main().bounds().height();
}

Rect WebView::visibleArea() const {
    const EdgeInsets inset = scroll_->contentInset();
    const double high = bounds().height();
    const double top = std::clamp(inset.top, 0.0, high);
    const double bottom = std::clamp(inset.bottom, 0.0, high - top);
    return {0, top, bounds().width(), high - top - bottom};
}

void WebView::fitVisibleArea() {
    // Boxes fixed to the screen are placed against what shows of the view,
    // below a bar over its top, as a browser places them in its window.
    if (!fixed_) return;
    const Rect area = visibleArea();
    if (fixed_->frame() != area) fixed_->setFrame(area);
    if (loader_ && bounds().width() > 0 && (!page_ || page_->layout != 0)) loader_->resize(bounds().width(), loadHeight());
}

bool WebView::isLoading() const { return loader_ && loader_->isLoading(); }

void WebView::loadingChanged(bool loading) {
    if (loading) spinner_->startAnimating();
    else spinner_->stopAnimating();
    showFailure();
    if (!loading && loader_ && loader_->refused()) showNotice(true);
    setNeedsLayout();
}

void WebView::showNotice(bool shown) {
    if (noticeTimer_) foundation::RunLoop::main().cancel(noticeTimer_);
    noticeTimer_ = 0;
    notice_->setHidden(!shown);
    if (!shown) return;
    std::weak_ptr<View> weak = weak_from_this();
    noticeTimer_ = foundation::RunLoop::main().schedule(kNoticeSeconds, [weak] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self) return;
        self->noticeTimer_ = 0;
        self->notice_->setHidden(true);
    });
}

void WebView::showFailure() {
    failure_->setHidden(!loader_ || !loader_->failed() || (page_ && page_->layout != 0));
}

void WebView::cancelRelease() {
    if (releaseTimer_) foundation::RunLoop::main().cancel(releaseTimer_);
    releaseTimer_ = 0;
}

void WebView::didMoveToWindow() {
    View::didMoveToWindow();
    if (!loader_) return;
    // Off screen, nobody waits for the page: its work stops, and starts again
    // when the view is back. A few seconds later its page process goes (a
    // push and a pop in between keep it), as a phone takes a hidden web
    // view's; the page is laid out again in a new one on return.
    if (!window()) {
        interrupted_ = loader_->interrupt() || interrupted_;
        if (!releaseTimer_) {
            std::weak_ptr<View> weak = weak_from_this();
            releaseTimer_ = foundation::RunLoop::main().schedule(kReleaseDelay, [weak] {
                auto self = std::static_pointer_cast<WebView>(weak.lock());
                if (!self) return;
                self->releaseTimer_ = 0;
                if (!self->window() && self->loader_) self->loader_->release();
            });
        }
        return;
    }
    cancelRelease();
    if (interrupted_ && request_) {
        interrupted_ = false;
        loader_->load(*request_, loadWidth(), loadHeight());
    } else {
        loader_->resume();
    }
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    if (scroll_->frame() != bounds()) {
        Point offset = scroll_->contentOffset();
        scroll_->setFrame({0, 0, bounds().width(), bounds().height()});
        scroll_->setContentOffset(offset);
    }
    const Size spinner = spinner_->intrinsicContentSize();
    spinner_->setFrame({(bounds().width() - spinner.width) / 2, std::min(bounds().height() / 2, 120.0) - spinner.height / 2,
                        spinner.width, spinner.height});
    failure_->setFrame({20, std::min(bounds().height() / 2, 120.0) - 30, std::max(0.0, bounds().width() - 40), 60});
    // Above the bottom edge, clear of a bar inset over it.
    const double noticeHigh = 44;
    const double bottom = bounds().height() - scroll_->contentInset().bottom - 16;
    notice_->setFrame({16, std::max(0.0, bottom - noticeHigh), std::max(0.0, bounds().width() - 32), noticeHigh});
    fitVisibleArea();
}

void WebView::show(std::shared_ptr<const web::LaidOutPage> page, const std::string& url, bool fresh) {
    page_ = std::move(page);
    auto* pageView = static_cast<PageView*>(content_.get());
    pageView->page = page_;
    static_cast<FixedBoxesView*>(fixed_.get())->page = page_;
    // As wide as its widest content: what is wider than the view scrolls sideways.
    const Size size{page_->contentWidth(), std::max(page_->height, 0.0)};
    // Its boxes that scroll sideways start unscrolled; the same page laid
    // out again keeps them where they were, as far as they still go.
    if (fresh || boxOffsets_.size() != page_->scrollBoxes.size()) boxOffsets_.assign(page_->scrollBoxes.size(), 0);
    for (std::size_t b = 0; b < boxOffsets_.size(); ++b)
        boxOffsets_[b] = std::clamp(boxOffsets_[b], 0.0, page_->scrollBoxes[b].range());
    content_->setFrame({0, 0, size.width, size.height});
    scroll_->setContentSize(size);
    if (fresh) {
        url_ = url;
        scroll_->setContentOffset(scroll_->minimumContentOffset());
        fragmentPending_ = url.find('#') != std::string::npos && !scrollToFragment(url);
    } else if (fragmentPending_ && scrollToFragment(url_)) {
        fragmentPending_ = false;
    } else {
        const Point max = scroll_->maximumContentOffset();
        const Point at = scroll_->contentOffset();
        scroll_->setContentOffset({std::clamp(at.x, 0.0, std::max(0.0, max.x)), std::min(at.y, max.y)});
    }
    showFailure();
    setNeedsLayout();
}

bool WebView::scrollToFragment(const std::string& url) {
    const auto hash = url.find('#');
    if (!page_ || hash == std::string::npos || hash + 1 >= url.size()) return false;
    auto y = page_->anchor(url.substr(hash + 1));
    if (!y) return false;
    const Point max = scroll_->maximumContentOffset();
    // The anchor comes to the top of what shows, below any bar the page is inset for.
    const double top = *y - scroll_->contentInset().top;
    scroll_->setContentOffset({0, std::clamp(top, scroll_->minimumContentOffset().y, max.y)});
    return true;
}

void WebView::followLinkAt(Point p) {
    if (!page_ || !loader_) return;
    const auto address = page_->linkAt(p, fixedOrigin(), boxOffsets_);
    if (!address) return;
    // A long address is asked of the page process; the view may be gone by
    // the answer (the loader then answers nothing).
    loader_->linkAddress(*page_, *address, [this](std::string target) { follow(target); });
}

void WebView::follow(const std::string& target) {
    // A fragment of the page shown only scrolls.
    if (target.find('#') != std::string::npos && withoutFragment(target) == withoutFragment(url_)) {
        url_ = target;
        // A target not laid out yet (the rest of a long page still to come)
        // is scrolled to once it is.
        fragmentPending_ = !scrollToFragment(target);
        return;
    }
    net::URLRequest request;
    request.url = target;
    loadRequest(request);
}

std::optional<std::uint32_t> WebView::scrollBoxAt(Point pagePoint) const {
    if (!page_) return std::nullopt;
    // The innermost is last; none lies inside another.
    for (std::uint32_t b = 0; b < page_->scrollBoxes.size(); ++b)
        if (page_->scrollBoxes[b].frame.contains(pagePoint)) return b;
    return std::nullopt;
}

double WebView::scrollBoxOffset(std::uint32_t box) const { return box < boxOffsets_.size() ? boxOffsets_[box] : 0; }

double WebView::scrollBoxRange(std::uint32_t box) const {
    return page_ && box < page_->scrollBoxes.size() ? page_->scrollBoxes[box].range() : 0;
}

void WebView::setScrollBoxOffset(std::uint32_t box, double offset) {
    if (box >= boxOffsets_.size()) return;
    const double at = std::clamp(offset, 0.0, scrollBoxRange(box));
    if (at == boxOffsets_[box]) return;
    boxOffsets_[box] = at;
    setNeedsLayout();
}

bool WebView::scrollBoxSideways(double dx) {
    if (!page_) return false;
    const Rect visible = visiblePageRect();
    for (std::uint32_t b = 0; b < page_->scrollBoxes.size(); ++b) {
        if (!page_->scrollBoxes[b].frame.intersects(visible)) continue;
        const double before = boxOffsets_[b];
        setScrollBoxOffset(b, before + dx);
        if (boxOffsets_[b] != before) return true;
    }
    return false;
}

Point WebView::fixedOrigin() const {
    const Point offset = scroll_->contentOffset();
    return {offset.x, offset.y + visibleArea().y()};
}

Rect WebView::onPage(const web::Word& word) const {
    if (word.box != web::kNoScrollBox) return page_->inBox(word.frame, word.box, boxOffsets_);
    if (word.sticky != web::kNotSticky) return page_->frameOf(word, fixedOrigin().y);
    if (!word.fixed) return word.frame;
    // A box fixed to the screen is where the visible area is.
    const Point origin = fixedOrigin();
    return {word.frame.x() + origin.x, word.frame.y() + origin.y, word.frame.width(), word.frame.height()};
}

Rect WebView::visiblePageRect() const {
    const Point offset = scroll_->contentOffset();
    return {offset.x, offset.y, bounds().width(), bounds().height()};
}

std::string WebView::visibleText(std::vector<std::pair<std::size_t, std::size_t>>* spans) const {
    std::string out;
    if (!page_) return out;
    const Rect visible = visiblePageRect();
    const auto& words = page_->words;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!onPage(words[i]).intersects(visible)) continue;
        if (!out.empty()) out += ' ';
        if (spans) spans->emplace_back(out.size(), i);
        out += words[i].text;
    }
    return out;
}

std::string WebView::accessibilityText() const { return visibleText(nullptr); }

std::vector<AccessibilityElement> WebView::accessibilityElements() const {
    std::vector<AccessibilityElement> out;
    if (!page_) return out;
    const Rect visible = visiblePageRect();
    // Consecutive words of one heading, link or block are one element.
    std::uint32_t group = 0;
    bool open = false;
    for (const auto& word : page_->words) {
        const Rect frame = onPage(word);
        if (!frame.intersects(visible)) {
            open = false;
            continue;
        }
        if (!open || word.group != group) {
            const auto& g = page_->groups[word.group];
            AccessibilityElement element;
            element.role = g.role == web::Group::Role::Link      ? AccessibilityRole::Link
                           : g.role == web::Group::Role::Heading ? AccessibilityRole::Heading
                                                                 : AccessibilityRole::StaticText;
            element.headingLevel = g.level;
            element.url = page_->addressAt(g.address);
            element.frame = frame;
            out.push_back(std::move(element));
            group = word.group;
            open = true;
        } else {
            out.back().label += ' ';
            out.back().frame = unite(out.back().frame, frame);
        }
        out.back().label += word.text;
    }
    for (auto& element : out) element.frame = intersect(element.frame, visible).offsetBy(-visible.x(), -visible.y());
    return out;
}

std::string WebView::pageText() const {
    std::string out;
    if (!page_) return out;
    for (const auto& w : page_->words) {
        if (!out.empty()) out += ' ';
        out += w.text;
    }
    return out;
}

std::optional<Rect> WebView::frameOfText(const std::string& text) const {
    const std::string wanted = collapse(text);
    if (wanted.empty() || !page_) return std::nullopt;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // (offset in the text, word index)
    const std::string shown = visibleText(&spans);
    const auto at = shown.find(wanted);
    if (at == std::string::npos) return std::nullopt;
    // The word the match starts in, and the others on its line.
    auto it = std::upper_bound(spans.begin(), spans.end(), std::make_pair(at, std::size_t(-1)));
    if (it == spans.begin()) return std::nullopt;
    --it;
    const auto& words = page_->words;
    Rect frame = onPage(words[it->second]);
    const auto endAt = at + wanted.size();
    for (auto next = it + 1; next != spans.end() && next->first < endAt; ++next) {
        const Rect f = onPage(words[next->second]);
        if (f.minY() != frame.minY()) break;
        frame = unite(frame, f);
    }
    const Rect visible = visiblePageRect();
    frame = intersect(frame, visible);
    if (frame.isEmpty()) return std::nullopt;
    // The scroll view fills this view; its offset is the visible part's origin.
    return frame.offsetBy(-visible.x(), -visible.y());
}

}  // namespace ui
