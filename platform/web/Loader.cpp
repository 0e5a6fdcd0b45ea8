#include "web/Loader.h"

#include "web/LoaderPage.h"

#include <algorithm>

#include "web/Css.h"
#include "web/Decode.h"
#include "web/PageProcess.h"
#include "web/Tidy.h"

namespace web {

namespace {

std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

bool webAddress(const std::string& url) { return wire::isWebAddress(url); }

}  // namespace

std::shared_ptr<Loader> Loader::make(Delivery delivery, LoadingChanged loadingChanged) {
    return std::make_shared<Loader>(std::move(delivery), std::move(loadingChanged));
}

Loader::Loader(Delivery delivery, LoadingChanged loadingChanged)
    : delivery_(std::move(delivery)),
      loadingChanged_(std::move(loadingChanged)),
      tiles_(std::make_shared<TileCache>()),
      compositor_(tiles_) {}

Loader::~Loader() { stop(); }

bool Loader::tilesAsked() const { return tiles_->anyAsked(); }

std::size_t Loader::picturesArrived() const { return shown_ ? shown_->images.size() : 0; }

std::size_t Loader::bytesArrived() const {
    return arrival_ ? arrival_->bytes() : 0;
}

void Loader::setLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    if (loadingChanged_) loadingChanged_(loading);
}

void Loader::load(net::URLRequest request, double width, double viewportHeight) {
    if (stopped_) return;
    suspended_ = false;
    failed_ = false;
    const std::uint64_t generation = ++generation_;
    width_ = width;
    viewport_ = viewportHeight;
    const auto hash = request.url.find('#');
    const std::string fragment = hash == std::string::npos ? std::string() : request.url.substr(hash);
    request.url = withoutFragment(request.url);
    // Pages go wherever the web sends them, as a browser's would; the
    // transport keeps to http and https and bounds the redirects.
    request.redirects = net::Redirects::AnyWeb;
    request.maxBodyBytes = net::URLRequest::kMaxReplyBytes;
    // A slow page that keeps coming is not cut: its time limit is on silence.
    request.silenceTimeout = request.timeout > 0 ? request.timeout : net::URLRequest{}.timeout;
    // A longer page shows its beginning, saying it was shortened.
    request.keepBeginning = true;
    // The older load's work and transfer stop: nobody waits for them.
    cancelArrival();
    refused_ = false;
    if (pending_) {
        if (busy_ && busy_->page == pending_) killProcess();
        pending_.reset();
    }
    setLoading(true);
    std::weak_ptr<Loader> weak = weak_from_this();
    const std::string requestURL = request.url;
    auto arrival = std::make_shared<Arrival>();
    arrival_ = arrival;
    // The network thread: what comes is kept, and the main thread told
    // (once until it looks). A reply that is nothing the view shows is
    // stopped at its first bytes, and its connection closed.
    request.onData = [arrival, weak, generation, requestURL, fragment](const net::HTTPResponse& head,
                                                                       std::string_view piece) {
        return arrival->received(head, piece, [&] {
            foundation::RunLoop::main().post([weak, generation, requestURL, fragment] {
                if (auto self = weak.lock()) self->arrived(generation, requestURL, fragment);
            });
        });
    };
    net::Transport::shared().perform(std::move(request), [weak, generation, requestURL, fragment](net::TransferResult r) {
        foundation::RunLoop::main().post([weak, generation, requestURL, fragment, r = std::move(r)]() mutable {
            if (auto self = weak.lock()) self->received(generation, std::move(r), requestURL, fragment);
        });
    });
}

void Loader::cancelArrival() {
    if (arrival_) arrival_->cancel();
    arrival_.reset();
    if (stepTimer_) foundation::RunLoop::main().cancel(stepTimer_);
    stepTimer_ = 0;
}

std::shared_ptr<Loader::Page> Loader::pageOfLoad(std::uint64_t generation) const {
    if (pending_ && pending_->generation == generation) return pending_;
    if (shown_ && shown_->generation == generation) return shown_;
    return nullptr;
}

std::shared_ptr<Loader::Page> Loader::newPage(std::uint64_t generation, const std::string& requestURL,
                                              const std::string& url, const std::string& fragment,
                                              const std::string& type) {
    auto page = std::make_shared<Page>();
    page->generation = generation;
    page->requestURL = requestURL;
    page->url = (url.empty() ? requestURL : withoutFragment(url)) + fragment;
    page->type = type;
    return page;
}

void Loader::arrived(std::uint64_t generation, const std::string& requestURL, const std::string& fragment) {
    if (stopped_ || generation != generation_ || generation == givenUp_ || !arrival_) return;
    std::shared_ptr<Page> page;
    {
        std::lock_guard lock(arrival_->mutex);
        arrival_->posted = false;
        // Pages and text show as they come; pictures and drawings once whole.
        const ReplyKind kind = arrival_->kind;
        if (!arrival_->head || pageOfLoad(generation) || (kind != ReplyKind::Page && kind != ReplyKind::Text)) {
            page = nullptr;
        } else {
            page = newPage(generation, requestURL, arrival_->head->url, fragment, header(*arrival_->head, "content-type"));
            page->body = arrivedPart(arrival_->body, kind, arrival_->charset());
            page->arrivedBytes = arrival_->body.size();
        }
    }
    if (!page) {
        pump();  // the page shown may take what came
        return;
    }
    // Whatever runs now is for a page the user no longer waits for.
    if (busy_) killProcess();
    page->arrival = arrival_;
    page->arriving = true;
    page->nextStep = foundation::clock().now() + kArrivalStepInterval;
    pending_ = page;
    pump();
}

bool Loader::takeArrived(const std::shared_ptr<Page>& page) {
    if (page->renewed) return true;
    if (!page->arriving || !page->arrival || page->generation != generation_) return false;
    const double now = foundation::clock().now();
    double wait = -1;
    auto taken = page->arrival->step(page->arrivedBytes, page->nextStep, now, page->body, &wait);
    if (!taken) {
        if (wait >= 0 && !stepTimer_) {
            std::weak_ptr<Loader> weak = weak_from_this();
            stepTimer_ = foundation::RunLoop::main().schedule(wait, [weak] {
                if (auto self = weak.lock()) {
                    self->stepTimer_ = 0;
                    self->pump();
                }
            });
        }
        return false;
    }
    page->body = std::move(*taken);
    page->renewed = true;
    return true;
}

void Loader::unshowable() {
    // Over a page, it stays (and the view says the reply cannot be opened
    // here); over an empty view, the view says the page could not be shown.
    refused_ = shown_ != nullptr;
    failed_ = !shown_;
    setLoading(false);
}

void Loader::loadReply(net::TransferResult result, const std::string& requestURL, double width, double viewportHeight) {
    if (stopped_) return;
    suspended_ = false;
    failed_ = false;
    refused_ = false;
    cancelArrival();
    const std::uint64_t generation = ++generation_;
    width_ = width;
    viewport_ = viewportHeight;
    setLoading(true);
    received(generation, std::move(result), withoutFragment(requestURL), "");
}

void Loader::received(std::uint64_t generation, net::TransferResult result, const std::string& requestURL,
                      const std::string& fragment) {
    if (stopped_ || generation != generation_ || generation == givenUp_) return;
    std::shared_ptr<Arrival> arrival = std::move(arrival_);
    arrival_.reset();
    if (stepTimer_) foundation::RunLoop::main().cancel(stepTimer_);
    stepTimer_ = 0;
    std::shared_ptr<Page> page = pageOfLoad(generation);
    if (page) page->arrival.reset();
    bool refused = false;
    std::string arrived;
    std::optional<net::HTTPResponse> head;
    ReplyKind kind = ReplyKind::Page;
    if (arrival) {
        std::lock_guard lock(arrival->mutex);
        refused = arrival->refused;
        head = arrival->head;
        kind = arrival->kind;
        if (result.error || !result.response) arrived = std::move(arrival->body);
    }
    if (result.stopped) {
        // Stopped at its first bytes (nothing the view shows), or given up.
        if (refused) unshowable();
        pump();
        return;
    }
    if (result.error || !result.response) {
        // The reply ended early: what came of a page stays, saying so.
        if (!arrived.empty() && head && (kind == ReplyKind::Page || kind == ReplyKind::Text)) {
            if (!page) {
                if (busy_) killProcess();
                page = newPage(generation, requestURL, head->url, fragment, header(*head, "content-type"));
                pending_ = page;
            }
            page->body = std::move(arrived);
            page->arriving = false;
            page->endedEarly = true;
            page->renewed = page != pending_ || page->id != 0;
            pump();
            return;
        }
        // The view keeps what it shows; over an empty view it says so.
        if (page == pending_) pending_.reset();
        failed_ = !shown_;
        setLoading(false);
        pump();
        return;
    }
    const std::string type = header(result, "content-type");
    if (replyKind(type, header(result, "content-disposition"), std::string_view(result.body).substr(0, 1024)) ==
        ReplyKind::None) {
        if (page == pending_) pending_.reset();
        unshowable();
        pump();
        return;
    }
    if (page) {
        // Shown as it came: laid out again only when the whole differs.
        page->arriving = false;
        if (result.body != page->body || result.cut) {
            page->body = std::move(result.body);
            page->cut = result.cut;
            page->renewed = page != pending_ || page->id != 0;
        } else if (page == shown_ && !(busy_ && busy_->page == page) && !page->wholeWanted) {
            setLoading(false);
        }
        pump();
        return;
    }
    // Whatever runs now is for a page the user no longer waits for.
    if (busy_) killProcess();
    page = newPage(generation, requestURL, result.response->url, fragment, type);
    page->body = std::move(result.body);
    page->cut = result.cut;
    pending_ = page;
    pump();
}

void Loader::fetchStyleSheet(const std::shared_ptr<Page>& page, const std::string& sheet, std::size_t depth) {
    page->sheetDepth.emplace(sheet, depth);
    std::weak_ptr<Loader> weak = weak_from_this();
    const std::uint64_t generation = page->generation;
    net::URLRequest request;
    request.url = sheet;
    request.redirects = net::Redirects::AnyWeb;
    request.maxBodyBytes = kMaxStyleSheetBytes;
    request.silenceTimeout = request.timeout;
    net::Transport::shared().perform(request, [weak, generation, sheet](net::TransferResult r) {
        foundation::RunLoop::main().post([weak, generation, sheet, r = std::move(r)]() mutable {
            if (auto self = weak.lock()) self->styleSheetArrived(generation, sheet, std::move(r));
        });
    });
}

void Loader::styleSheetArrived(std::uint64_t generation, const std::string& url, net::TransferResult result) {
    // The page loading, or the one shown whose rest links more sheets.
    std::shared_ptr<Page> page;
    for (const auto& candidate : {pending_, shown_})
        if (candidate && candidate->generation == generation && candidate->sheetDepth.count(url)) {
            page = candidate;
            break;
        }
    if (stopped_ || !page || page->pendingSheets <= 0) return;
    if (!result.error && result.response && result.response->statusCode < 400) {
        // Sheets it imports come too: each once, a few deep, within the sheets
        // a page may have. Only the bounded import scan reads the sheet here;
        // the engine reads it in the page process.
        const std::size_t depth = page->sheetDepth[url];
        const std::string text = decodeText(result.body, parseContentType(header(result, "content-type")).charset);
        for (const std::string& href : styleSheetImports(text)) {
            const std::string sheet = resolveURL(url, href);
            if (sheet.empty() || !webAddress(sheet) || depth >= kMaxImportDepth || page->sheetDepth.count(sheet) ||
                page->sheetDepth.size() >= kMaxStyleSheets)
                continue;
            ++page->pendingSheets;
            fetchStyleSheet(page, sheet, depth + 1);
        }
        page->sheets.emplace_back(url, header(result, "content-type"), std::move(result.body));
        if (page->id != 0 && process_) {
            const auto& [u, type, body] = page->sheets.back();
            sendStyleSheet(*page, u, type, body);
        }
    }
    if (--page->pendingSheets == 0 && page->id != 0) page->ready = true;
    pump();
}

void Loader::fetchImages(const std::shared_ptr<Page>& page, const LaidOutPage& laid) {
    std::weak_ptr<Loader> weak = weak_from_this();
    std::weak_ptr<Page> weakPage = page;
    for (const std::string& url : laid.imageURLs) {
        if (page->imagesAsked.size() >= kMaxImages || !page->imagesAsked.insert(url).second) continue;
        net::URLRequest request;
        request.url = url;
        request.redirects = net::Redirects::AnyWeb;
        request.maxBodyBytes = net::URLRequest::kMaxDownloadBytes;
        request.silenceTimeout = request.timeout;
        net::Transport::shared().perform(request, [weak, weakPage, url](net::TransferResult r) {
            foundation::RunLoop::main().post([weak, weakPage, url, r = std::move(r)]() mutable {
                auto self = weak.lock();
                auto page = weakPage.lock();
                if (self && page) self->imageArrived(page, url, std::move(r));
            });
        });
    }
}

void Loader::imageArrived(const std::shared_ptr<Page>& page, const std::string& url, net::TransferResult result) {
    if (stopped_ || page != shown_ || result.error || !result.response || result.response->statusCode >= 400) return;
    page->images.emplace_back(url, std::move(result.body));
    // Decoded in the page process while a layout may still run there.
    if (page->id != 0 && process_ && page->spent < kTimeLimit && page->imagesSent + 1 == page->images.size()) {
        sendImage(*page, url, page->images.back().second);
        ++page->imagesSent;
    }
    // Laid out with those that come meanwhile once the layout under way ends.
    pump();
}

void Loader::resize(double width, double viewportHeight) {
    if (stopped_ || (width_ == width && viewport_ == viewportHeight)) return;
    width_ = width;
    viewport_ = viewportHeight;
    if (!shown_) return;
    relayoutWanted_ = true;
    pump();
}

bool Loader::interrupt() {
    if (stopped_) return false;
    const bool cut = loading_;
    cancelArrival();
    ++generation_;
    if (busy_) killProcess();
    // Off screen it keeps no tiles; back on screen, a frame waits for them once more.
    tiles_->clear();
    compositor_.forgetWaits();
    pending_.reset();
    if (shown_) shown_->wholeWanted = false;
    relayoutWanted_ = false;
    if (pictureTimer_) foundation::RunLoop::main().cancel(pictureTimer_);
    pictureTimer_ = 0;
    suspended_ = true;
    setLoading(false);
    return cut;
}

void Loader::release() {
    if (stopped_ || !suspended_) return;
    // The page shown stays known: it is laid out again in a new process.
    if (process_ || busy_) killProcess();
    tiles_->clear();
    compositor_.forgetWaits();
}

void Loader::resume() {
    if (stopped_) return;
    suspended_ = false;
    pump();
}

void Loader::stop() {
    if (stopped_) return;
    stopped_ = true;
    cancelArrival();
    ++generation_;
    finishWork();
    if (pictureTimer_) foundation::RunLoop::main().cancel(pictureTimer_);
    pictureTimer_ = 0;
    process_.reset();
    pending_.reset();
    shown_.reset();
    addressAsked_.reset();
    loading_ = false;
}

void Loader::deliver(std::shared_ptr<const LaidOutPage> page, const std::string& url, bool fresh) {
    if (stopped_) return;
    shownLayout_ = page->layout;
    if (delivery_) delivery_(std::move(page), url, fresh);
}

void Loader::linkAddress(const LaidOutPage& page, std::uint32_t index, std::function<void(std::string url)> found) {
    if (stopped_ || index >= page.addresses.size()) return;
    if (!page.addresses[index].empty()) {
        found(page.addresses[index]);
        return;
    }
    // A long one stays in the page process until its link is tapped.
    if (!process_ || page.layout == 0 || page.layout != shownLayout_) return;
    addressAsked_ = AddressAsk{page.layout, index, std::move(found)};
    wire::Writer out;
    out.u64(page.layout);
    out.u32(index);
    process_->send(wire::Kind::Address, std::move(out.bytes()));
}

void Loader::draw(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible, const ui::Rect& shown) {
    // Laid out in a page process that is gone: the tiles at hand show while
    // it is laid out again; no other can come.
    const bool live = process_ && page.layout >= firstLayoutOfProcess_;
    if (!live) pump();
    compositor_.draw(cr, page, visible, shown.isEmpty() ? visible : shown, live,
                     [this](std::uint64_t layout, std::uint32_t index, double scale) { requestTile(layout, index, scale); });
}

void Loader::drawFixed(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible, bool under) {
    const bool live = process_ && page.layout >= firstLayoutOfProcess_;
    compositor_.drawFixed(
        cr, page, visible, live,
        [this](std::uint64_t layout, std::uint32_t index, double scale) { requestTile(layout, index, scale); }, under);
}

void Loader::drawScrollBoxes(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible,
                             const std::vector<double>& offsets) {
    const bool live = process_ && page.layout >= firstLayoutOfProcess_;
    compositor_.drawScrollBoxes(cr, page, visible, offsets, live,
                                [this](std::uint64_t layout, std::uint32_t index, double scale) {
                                    requestTile(layout, index, scale);
                                });
}

void Loader::drawSticky(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible, const ui::Rect& shown,
                        double line) {
    const bool live = process_ && page.layout >= firstLayoutOfProcess_;
    compositor_.drawSticky(cr, page, visible, shown.isEmpty() ? visible : shown, line, live,
                           [this](std::uint64_t layout, std::uint32_t index, double scale) {
                               requestTile(layout, index, scale);
                           });
}

}  // namespace web
