#include "web/Loader.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>

#include <cairo.h>

#include "ui/Image.h"
#include "ui/Screen.h"
#include "web/Css.h"
#include "web/Decode.h"
#include "web/PageProcess.h"
#include "web/Tidy.h"

namespace web {

namespace {

std::string header(const net::HTTPResponse& response, const std::string& name) {
    auto it = response.headers.find(name);
    return it == response.headers.end() ? std::string() : it->second;
}

std::string header(const net::TransferResult& result, const std::string& name) {
    return result.response ? header(*result.response, name) : std::string();
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// What of a reply still arriving is laid out: up to the end of its last
// tag or line, so that no tag or letter shows half come.
std::string arrivedPart(const std::string& body, Loader::ReplyKind kind) {
    if (startsWith(body, "\xFF\xFE") || startsWith(body, "\xFE\xFF")) return body.substr(0, body.size() & ~std::size_t(1));
    const auto end = body.find_last_of(kind == Loader::ReplyKind::Text ? "\n" : ">\n");
    return end == std::string::npos ? body : body.substr(0, end + 1);
}

std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

bool webAddress(const std::string& url) { return wire::isWebAddress(url); }

// Page coordinates the app takes from the page process: finite (the reader
// checks), and brought within what a page may measure (hostile styles place
// boxes anywhere an int reaches).
constexpr double kFar = 1e7;

double within(double v) { return std::clamp(v, -kFar, kFar); }

ui::Rect readRect(wire::Reader& in) {
    const double x = in.f64(), y = in.f64(), w = in.f64(), h = in.f64();
    return {within(x), within(y), std::clamp(w, 0.0, kFar), std::clamp(h, 0.0, kFar)};
}

}  // namespace

std::optional<double> LaidOutPage::anchor(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    for (const auto& [n, y] : anchors)
        if (n == name) return y;
    return std::nullopt;
}

std::optional<std::uint32_t> LaidOutPage::linkAt(ui::Point point, ui::Point offset) const {
    // A finger is wider than a word: the nearest link within a few points.
    constexpr double kSlop = 6;
    const LinkBox* best = nullptr;
    double bestDistance = kSlop;
    const ui::Point onScreen{point.x - offset.x, point.y - offset.y};
    if (hasFixed)
        for (const LinkBox& link : links)
            if (link.fixed && link.frame.contains(onScreen)) return link.address;
    for (const LinkBox& link : links) {
        const ui::Point p = link.fixed ? onScreen : point;
        const double dx = std::max({link.frame.minX() - p.x, 0.0, p.x - link.frame.maxX()});
        const double dy = std::max({link.frame.minY() - p.y, 0.0, p.y - link.frame.maxY()});
        const double d = std::hypot(dx, dy);
        if (d == 0) return link.address;
        if (d < bestDistance) {
            best = &link;
            bestDistance = d;
        }
    }
    if (!best) return std::nullopt;
    return best->address;
}

std::size_t LaidOutPage::linkBytes() const {
    const auto held = [](const std::string& s) { return sizeof s + (s.capacity() > 15 ? s.capacity() : 0); };
    std::size_t bytes = links.capacity() * sizeof(LinkBox) + addresses.capacity() * sizeof(std::string);
    for (const std::string& a : addresses) bytes += held(a) - sizeof a;
    return bytes;
}

const std::string& LaidOutPage::addressAt(std::uint32_t index) const {
    static const std::string none;
    return index < addresses.size() ? addresses[index] : none;
}

// The page process's description (see PageServer.cpp's describe), read as
// outside input: every count and length bounded by what is left and by the
// page's own bounds; short link addresses within their budget, each an
// http(s) address.
std::shared_ptr<LaidOutPage> LaidOutPage::read(std::string_view payload) {
    auto page = std::make_shared<LaidOutPage>();
    wire::Reader in(payload);
    page->layout = in.u64();
    page->width = in.f64();
    page->height = in.f64();
    if (page->width < 0 || page->width > 4096 || page->height < 0 || page->height > kFar) in.fail();
    const std::size_t addresses = in.count(4, 1u << 22);
    page->addresses.reserve(addresses);
    std::size_t inlineBytes = 0;
    for (std::size_t i = 0; i < addresses && in.ok(); ++i) {
        std::string url = in.str(wire::kMaxInlineAddressBytes);
        inlineBytes += url.size();
        if ((!url.empty() && !webAddress(url)) || inlineBytes > wire::kInlineAddressBudget) in.fail();
        page->addresses.push_back(std::move(url));
    }
    const std::size_t groups = in.count(12, 1u << 22);
    page->groups.reserve(groups);
    for (std::size_t i = 0; i < groups && in.ok(); ++i) {
        GroupBox g;
        const std::uint32_t role = in.u32();
        g.level = static_cast<int>(in.u32());
        g.address = in.u32();
        if (role > 2 || g.level > 6 || (g.address != wire::kNoAddress && g.address >= page->addresses.size())) in.fail();
        g.role = static_cast<Group::Role>(role);
        page->groups.push_back(g);
    }
    if (page->groups.empty()) page->groups.push_back(GroupBox{});
    const std::size_t words = in.count(40, 1u << 22);
    page->words.reserve(words);
    for (std::size_t i = 0; i < words && in.ok(); ++i) {
        Word w;
        w.text = in.str(1u << 20);
        w.frame = readRect(in);
        w.group = in.u32();
        if (w.group >= page->groups.size()) in.fail();
        page->words.push_back(std::move(w));
    }
    const std::size_t links = in.count(36, 1u << 22);
    page->links.reserve(links);
    for (std::size_t i = 0; i < links && in.ok(); ++i) {
        LinkBox l;
        l.frame = readRect(in);
        l.address = in.u32();
        if (l.address >= page->addresses.size()) in.fail();
        page->links.push_back(l);
    }
    const std::size_t anchors = in.count(12, 1u << 22);
    for (std::size_t i = 0; i < anchors && in.ok(); ++i) {
        std::string name = in.str(8192);
        const double y = within(in.f64());
        page->anchors.emplace_back(std::move(name), y);
    }
    const std::size_t images = in.count(4, Loader::kMaxImages);
    for (std::size_t i = 0; i < images && in.ok(); ++i) {
        std::string url = in.str(wire::kMaxAddressBytes);
        if (webAddress(url)) page->imageURLs.push_back(std::move(url));
    }
    page->hasFixed = in.u32() != 0;
    const std::size_t fixedWords = in.count(4, page->words.size());
    for (std::size_t i = 0; i < fixedWords && in.ok(); ++i) {
        const std::uint32_t at = in.u32();
        if (at >= page->words.size()) in.fail();
        else page->words[at].fixed = true;
    }
    const std::size_t fixedLinks = in.count(4, page->links.size());
    for (std::size_t i = 0; i < fixedLinks && in.ok(); ++i) {
        const std::uint32_t at = in.u32();
        if (at >= page->links.size()) in.fail();
        else page->links[at].fixed = true;
    }
    if (!in.atEnd() || page->layout == 0) return nullptr;
    return page;
}

struct Loader::Arrival {
    std::mutex mutex;
    std::optional<net::HTTPResponse> head;
    std::string body;
    ReplyKind kind = ReplyKind::Page;
    bool posted = false;     // the main thread is to look at what came
    bool cancelled = false;  // nobody waits for it: the transfer stops
    bool refused = false;    // nothing the view shows: the transfer stopped
};

struct Loader::Page {
    std::uint64_t generation = 0;
    std::uint64_t id = 0;  // in the page process now running; 0: not sent to it
    std::string requestURL, url, type, body;
    bool cut = false;  // the body is the reply's beginning only
    bool hasFirstScreen = false;
    bool sheetsFetched = false;
    int pendingSheets = 0;
    std::vector<std::tuple<std::string, std::string, std::string>> sheets;  // url, type, body
    std::map<std::string, std::size_t> sheetDepth;  // asked for; linked ones 1
    std::vector<std::pair<std::string, std::string>> images;                // url, body
    std::set<std::string> imagesAsked;
    bool ready = false;        // prepared, with its style sheets: may be laid out
    wire::Part part = wire::Part::Whole;  // what of it shows
    bool wholeWanted = false;  // its beginning shows; all of it comes next
    bool lost = false;         // laid out in a page process that is gone
    int losses = 0;
    double spent = 0;              // seconds on the clock its load's work took
    // Shortened: the elements of its beginning shown, and whether a longer
    // one is still tried, within seconds of its own (`grown`); the shortest
    // beginning that ran out of time (0: none yet), and the seconds the
    // last layout shown took.
    std::size_t beginning = Loader::kFirstScreenElements;
    bool growing = false;
    double grown = 0;
    std::size_t tooLong = 0;
    double took = 0;
    std::size_t imagesSent = 0;    // of `images`, those the page process has
    std::size_t imagesShown = 0;   // those the layout shown reads
    // A reply still arriving: `body` is what had come (`arrivedBytes` of
    // it, before the cut at a whole tag) when it was last taken.
    std::shared_ptr<Arrival> arrival;
    bool arriving = false;
    std::size_t arrivedBytes = 0;
    double nextStep = 0;     // on the clock: the earliest next layout of what came
    bool endedEarly = false; // the reply ended before it was whole
    bool renewed = false;    // `body` changed: it is prepared and laid out anew
};

std::shared_ptr<Loader> Loader::make(Delivery delivery, LoadingChanged loadingChanged) {
    return std::make_shared<Loader>(std::move(delivery), std::move(loadingChanged));
}

Loader::Loader(Delivery delivery, LoadingChanged loadingChanged)
    : delivery_(std::move(delivery)), loadingChanged_(std::move(loadingChanged)), tiles_(std::make_shared<TileCache>()) {}

Loader::~Loader() { stop(); }

pid_t Loader::processId() const { return process_ ? process_->pid() : -1; }

bool Loader::tilesAsked() const { return tiles_->anyAsked(); }

std::size_t Loader::picturesArrived() const { return shown_ ? shown_->images.size() : 0; }

std::size_t Loader::bytesArrived() const {
    if (!arrival_) return 0;
    std::lock_guard lock(arrival_->mutex);
    return arrival_->body.size();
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
        std::lock_guard lock(arrival->mutex);
        if (arrival->cancelled) return false;
        if (!arrival->head) {
            arrival->head = head;
            arrival->kind = replyKind(header(head, "content-type"), header(head, "content-disposition"), piece);
            if (arrival->kind == ReplyKind::None) {
                arrival->refused = true;
                return false;
            }
        }
        arrival->body.append(piece);
        if (!arrival->posted) {
            arrival->posted = true;
            foundation::RunLoop::main().post([weak, generation, requestURL, fragment] {
                if (auto self = weak.lock()) self->arrived(generation, requestURL, fragment);
            });
        }
        return true;
    };
    net::Transport::shared().perform(std::move(request), [weak, generation, requestURL, fragment](net::TransferResult r) {
        foundation::RunLoop::main().post([weak, generation, requestURL, fragment, r = std::move(r)]() mutable {
            if (auto self = weak.lock()) self->received(generation, std::move(r), requestURL, fragment);
        });
    });
}

void Loader::cancelArrival() {
    if (arrival_) {
        std::lock_guard lock(arrival_->mutex);
        arrival_->cancelled = true;
    }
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
            page->body = arrivedPart(arrival_->body, kind);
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
    std::lock_guard lock(page->arrival->mutex);
    const std::string& body = page->arrival->body;
    if (body.size() < page->arrivedBytes + kArrivalStepBytes) return false;
    const double now = foundation::clock().now();
    if (now < page->nextStep) {
        if (!stepTimer_) {
            std::weak_ptr<Loader> weak = weak_from_this();
            stepTimer_ = foundation::RunLoop::main().schedule(page->nextStep - now, [weak] {
                if (auto self = weak.lock()) {
                    self->stepTimer_ = 0;
                    self->pump();
                }
            });
        }
        return false;
    }
    std::string taken = arrivedPart(body, page->arrival->kind);
    if (taken.size() <= page->body.size()) return false;
    page->body = std::move(taken);
    page->arrivedBytes = body.size();
    page->nextStep = now + kArrivalStepInterval;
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

bool Loader::ensureProcess() {
    if (process_) return true;
    std::string error;
    std::weak_ptr<Loader> weak = weak_from_this();
    PageProcess::Callbacks callbacks;
    callbacks.message = [weak](wire::Kind kind, std::string payload) {
        if (auto self = weak.lock()) self->message(kind, payload);
    };
    callbacks.laidOut = [weak](std::shared_ptr<const LaidOutPage> page) {
        if (auto self = weak.lock(); self && !self->stopped_) self->laidOut(std::move(page));
    };
    callbacks.ended = [weak](int) {
        if (auto self = weak.lock()) self->processLost(true);
    };
    process_ = PageProcess::start(tiles_, std::move(callbacks), error);
    if (!process_) foundation::print("web view: " + error);
    firstLayoutOfProcess_ = layoutIds_ + 1;
    return process_ != nullptr;
}

// A page that cannot be shown (no page process, or nothing the view shows):
// a load under way is dropped; a page shown that turned so is emptied.
void Loader::giveUp(const std::shared_ptr<Page>& page) {
    if (page == pending_) {
        pending_.reset();
        cancelArrival();
        givenUp_ = generation_;
        unshowable();
    } else if (page == shown_) {
        shown_.reset();
        failed_ = true;
        deliver(std::make_shared<LaidOutPage>(), "", false);
    }
}

void Loader::sendStyleSheet(const Page& page, const std::string& url, const std::string& type,
                            const std::string& body) {
    wire::Writer out;
    out.u64(page.id);
    out.str(url);
    out.str(type);
    out.str(body);
    process_->send(wire::Kind::StyleSheet, std::move(out.bytes()));
}

void Loader::sendImage(const Page& page, const std::string& url, const std::string& body) {
    wire::Writer out;
    out.u64(page.id);
    out.str(url);
    out.str(body);
    process_->send(wire::Kind::Image, std::move(out.bytes()));
}

void Loader::sendLoad(const std::shared_ptr<Page>& page, bool charged) {
    if (!ensureProcess()) {
        giveUp(page);
        return;
    }
    page->id = ++pageIds_;
    page->ready = false;
    page->imagesSent = 0;
    wire::Writer out;
    out.u64(page->id);
    out.f64(width_);
    out.str(page->requestURL);
    out.str(withoutFragment(page->url));
    out.str(page->type);
    out.u32((page->cut ? wire::kBodyCut : 0) | (page->endedEarly ? wire::kBodyEndedEarly : 0));
    out.str(page->body);
    process_->send(wire::Kind::Load, std::move(out.bytes()));
    Work work{page, 0, wire::Part::Whole};
    work.charged = charged;
    startWork(std::move(work));
}

void Loader::startLayout(const std::shared_ptr<Page>& page, wire::Part part, bool charged, std::size_t elements,
                         bool growing) {
    // The pictures that came, sent before the layout that reads them; once
    // its load's time is spent, only those the page shows already.
    const std::size_t wanted = page->spent < kTimeLimit ? page->images.size() : page->imagesShown;
    for (; page->imagesSent < std::min(wanted, page->images.size()); ++page->imagesSent) {
        const auto& [url, body] = page->images[page->imagesSent];
        sendImage(*page, url, body);
    }
    const std::uint64_t layout = ++layoutIds_;
    const double scale = ui::Screen::main().scale();
    wire::Writer out;
    out.u64(page->id);
    out.u64(layout);
    out.u32(static_cast<std::uint32_t>(part));
    out.f64(width_ > 0 ? width_ : ui::Screen::main().bounds().width());
    out.f64(viewport_ > 0 ? viewport_ : ui::Screen::main().bounds().height());
    out.f64(scale);
    // The first screen's tiles come with the layout (and the next one after it).
    const auto first = static_cast<std::uint32_t>(std::clamp(std::ceil(viewport_ / wire::kTileHeight), 1.0, 8.0));
    out.u32(first);
    // They are kept when they come (and the next one down), unasked.
    for (std::uint32_t i = 0; i <= first; ++i) tiles_->expect({layout, i, TileCache::scaleKey(scale)});
    out.u32(static_cast<std::uint32_t>(elements));
    process_->send(wire::Kind::Layout, std::move(out.bytes()));
    ++layoutsStarted_;
    Work work{page, layout, part};
    work.charged = charged;
    work.elements = elements;
    work.growing = growing;
    work.images = page->imagesSent;
    startWork(std::move(work));
}

void Loader::startWork(Work work) {
    std::weak_ptr<Loader> weak = weak_from_this();
    const std::uint64_t layout = work.layout, pageId = work.page->id;
    work.started = foundation::clock().now();
    // The time limit, what is left of the load's for its own work: what has
    // not come by then is not waited for.
    // A longer beginning has a few times what the last one shown took
    // (about twice its work): one that reaches a slow part of the page
    // leaves time for those between.
    const double limit = work.charged ? std::max(0.0, kTimeLimit - work.page->spent)
                         : work.growing
                             ? std::clamp(kGrowthFactor * work.page->took, kGrowthStepLimit,
                                          std::max(kGrowthStepLimit, kTimeLimit - work.page->grown))
                             : kTimeLimit;
    work.timer = foundation::RunLoop::main().schedule(limit, [weak, layout, pageId] {
        auto self = weak.lock();
        if (!self || !self->busy_ || self->busy_->layout != layout || self->busy_->page->id != pageId) return;
        self->busy_->timer = 0;
        self->processLost(true);
    });
    busy_ = std::move(work);
}

void Loader::finishWork() {
    if (!busy_) return;
    if (busy_->timer) foundation::RunLoop::main().cancel(busy_->timer);
    const double took = std::max(0.0, foundation::clock().now() - busy_->started);
    if (busy_->charged) busy_->page->spent += took;
    if (busy_->growing) busy_->page->grown += took;
    busy_.reset();
}

void Loader::killProcess() {
    finishWork();
    process_.reset();
    tiles_->abandonAsked();
    for (auto* page : {&pending_, &shown_}) {
        if (!*page) continue;
        (*page)->id = 0;
        (*page)->ready = false;
    }
    if (shown_) shown_->lost = true;
}

void Loader::processLost(bool crashed) {
    if (crashed) ++processesLost_;
    std::optional<Work> work = busy_;
    killProcess();
    if (!crashed) return;
    if (work && work->page == pending_) {
        // The page broke its process or ran out of time: it is not shown
        // (over an empty view, the view says so).
        pending_.reset();
        cancelArrival();
        givenUp_ = generation_;
        failed_ = !shown_;
        setLoading(false);
    } else if (work && work->page == shown_ && work->part == wire::Part::Whole && shown_->wholeWanted) {
        // The rest of a long page: its beginning shows, saying it was
        // shortened, and ever longer beginnings are tried in the time it
        // has for them.
        shown_->part = wire::Part::Shortened;
        shown_->wholeWanted = false;
        shown_->growing = true;
        if (!shown_->arriving) setLoading(false);
    } else if (work && work->page == shown_ && work->growing) {
        // A longer beginning takes too long: the last one shows, and those
        // between the two are tried (growthDue).
        shown_->tooLong = shown_->tooLong == 0 ? work->elements : std::min(shown_->tooLong, work->elements);
    } else if (shown_) {
        ++shown_->losses;
    }
    if (shown_ && shown_->losses > 2) {
        // It breaks every process it is laid out in: an empty page, saying so.
        shown_.reset();
        failed_ = true;
        deliver(std::make_shared<LaidOutPage>(), "", false);
    }
    pump();
}

bool Loader::growthDue() const {
    return shown_ && shown_->growing && shown_->part == wire::Part::Shortened && shown_->grown < kTimeLimit &&
           shown_->beginning < TidyLimits{}.maxElements &&
           (shown_->tooLong == 0 || shown_->tooLong > shown_->beginning + 1);
}

std::size_t Loader::beginningTried() const { return busy_ && busy_->growing ? busy_->elements : 0; }

bool Loader::picturesDue() const {
    return shown_ && shown_->spent < kTimeLimit && shown_->images.size() > shown_->imagesShown;
}

void Loader::pump() {
    if (stopped_ || suspended_ || busy_) return;
    std::shared_ptr<Page> page;
    if (pending_) page = pending_;
    else if (shown_ && (shown_->lost || shown_->wholeWanted || relayoutWanted_ || picturesDue() || growthDue() ||
                        takeArrived(shown_)))
        page = shown_;
    if (!page) return;
    if (page->renewed) {
        // More of it came, or all: prepared anew, and the page shown laid
        // out whole (a beginning of it if that is too slow) where it was.
        page->renewed = false;
        page->id = 0;
        page->ready = false;
        if (page == shown_) {
            page->wholeWanted = true;
            page->part = wire::Part::Whole;
            page->growing = false;
            page->beginning = kFirstScreenElements;
        }
    }
    // The load's own work counts against its time; the page shown laid out
    // again (in a new process, at a new width) does not, nor does a page
    // laid out while it arrives.
    const bool ofTheLoad = page == pending_ || page->wholeWanted;
    if (page->id == 0) {
        sendLoad(page, ofTheLoad && !page->arriving);
        return;
    }
    if (!page->ready) return;
    bool charged = ofTheLoad && !page->arriving;
    const bool growing = page == shown_ && !ofTheLoad && growthDue();
    if (!ofTheLoad && !page->lost && !relayoutWanted_ && !growing) {
        // Only pictures that came: one layout for all those at hand, a few
        // a second at most, within what is left of the load's time.
        const double now = foundation::clock().now();
        if (now < nextPictureLayout_) {
            if (!pictureTimer_) {
                std::weak_ptr<Loader> weak = weak_from_this();
                pictureTimer_ = foundation::RunLoop::main().schedule(nextPictureLayout_ - now, [weak] {
                    if (auto self = weak.lock()) {
                        self->pictureTimer_ = 0;
                        self->pump();
                    }
                });
            }
            return;
        }
        nextPictureLayout_ = now + kPictureLayoutInterval;
        charged = true;
    }
    wire::Part part = page->part;
    if (page == pending_) part = page->hasFirstScreen ? wire::Part::FirstScreen : wire::Part::Whole;
    else if (page->wholeWanted) part = wire::Part::Whole;
    if (page == shown_) relayoutWanted_ = false;
    std::size_t elements = page->beginning;
    if (growing) {
        // Twice the beginning shown, on its own time (not the load's); once
        // one ran out of time, halfway between the two.
        elements = page->tooLong ? page->beginning + (page->tooLong - page->beginning) / 2
                                 : std::min(page->beginning * 2, TidyLimits{}.maxElements);
        charged = false;
    }
    startLayout(page, part, charged, elements, growing);
}

void Loader::message(wire::Kind kind, const std::string& payload) {
    if (stopped_) return;
    if (kind == wire::Kind::Prepared) prepared(payload);
    else if (kind == wire::Kind::AddressFound) addressFound(payload);
}

void Loader::prepared(const std::string& payload) {
    wire::Reader in(payload);
    const std::uint64_t id = in.u64();
    const bool showable = in.u32() != 0;
    const bool hasFirstScreen = in.u32() != 0;
    in.str(8192);  // the base: links and sheets come resolved
    std::vector<std::string> sheets;
    const std::size_t count = in.count(4, kMaxStyleSheets);
    for (std::size_t i = 0; i < count && in.ok(); ++i) {
        std::string url = in.str(8192);
        if (webAddress(url) && std::find(sheets.begin(), sheets.end(), url) == sheets.end()) sheets.push_back(url);
    }
    if (!in.atEnd()) {
        processLost(true);
        return;
    }
    if (!busy_ || busy_->page->id != id) return;
    if (busy_->layout != 0) {
        if (busy_->part != wire::Part::Whole) return;
        // The rest of a long page links sheets its beginning did not: laid
        // out whole once they are in.
        std::shared_ptr<Page> page = busy_->page;
        finishWork();
        for (const std::string& sheet : sheets) {
            if (page->sheetDepth.count(sheet) || page->sheetDepth.size() >= kMaxStyleSheets) continue;
            ++page->pendingSheets;
            fetchStyleSheet(page, sheet, 1);
        }
        page->ready = page->pendingSheets == 0;
        pump();
        return;
    }
    std::shared_ptr<Page> page = busy_->page;
    finishWork();
    if (!showable) {
        // Nothing this view shows (a PDF, a picture that does not decode):
        // the page shown stays as it was.
        giveUp(page);
        pump();
        return;
    }
    page->hasFirstScreen = hasFirstScreen;
    if (!page->sheetsFetched) {
        page->sheetsFetched = true;
        page->pendingSheets = static_cast<int>(sheets.size());
        for (const std::string& sheet : sheets) fetchStyleSheet(page, sheet, 1);
    } else {
        // Laid out again in a new process, or with more of it come: its
        // sheets once more (its pictures go with the layout that reads
        // them), and those that what came since links.
        for (const auto& [url, type, body] : page->sheets) sendStyleSheet(*page, url, type, body);
        for (const std::string& sheet : sheets) {
            if (page->sheetDepth.count(sheet) || page->sheetDepth.size() >= kMaxStyleSheets) continue;
            ++page->pendingSheets;
            fetchStyleSheet(page, sheet, 1);
        }
    }
    page->ready = page->pendingSheets == 0;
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
        for (const std::string& href : tidyStyleSheet(text).imports) {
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

void Loader::laidOut(std::shared_ptr<const LaidOutPage> laid) {
    if (!busy_ || busy_->layout != laid->layout) return;
    const Work work = *busy_;
    finishWork();
    const std::shared_ptr<Page> page = work.page;
    bool fresh = false;
    if (page == pending_) {
        shown_ = pending_;
        pending_.reset();
        waited_.clear();
        fresh = true;
    } else if (page != shown_) {
        pump();
        return;
    }
    page->lost = false;
    page->part = work.part;
    page->took = std::max(0.0, foundation::clock().now() - work.started);
    if (work.growing) page->beginning = work.elements;
    page->imagesShown = work.images;
    page->wholeWanted = work.part == wire::Part::FirstScreen;
    deliver(laid, page->url, fresh);
    if (work.part != wire::Part::FirstScreen) {
        if (page->generation == generation_ && !page->arriving && !page->renewed) setLoading(false);
        fetchImages(page, *laid);
    }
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
    waited_.clear();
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
    waited_.clear();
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

void Loader::addressFound(const std::string& payload) {
    wire::Reader in(payload);
    const std::uint64_t layout = in.u64();
    const std::uint32_t index = in.u32();
    std::string url = in.str(wire::kMaxAddressBytes);
    if (!in.atEnd() || (!url.empty() && !webAddress(url))) {
        processLost(true);
        return;
    }
    if (!addressAsked_ || addressAsked_->layout != layout || addressAsked_->index != index) return;
    auto found = std::move(addressAsked_->found);
    addressAsked_.reset();
    // Only for the page still shown.
    if (layout == shownLayout_ && !url.empty()) found(std::move(url));
}

void Loader::requestTile(std::uint64_t layout, std::uint32_t index, double scale) {
    if (!process_) {
        pump();
        return;
    }
    if (!tiles_->ask({layout, index, TileCache::scaleKey(scale)})) return;
    wire::Writer out;
    out.u64(layout);
    out.u32(index);
    out.f64(scale);
    process_->send(wire::Kind::Tile, std::move(out.bytes()));
}

namespace {

// The scale tiles are drawn at for this context: its device scale, in
// quarters, so that near scales share tiles.
double tileScaleOf(cairo_t* cr) {
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    return std::clamp(std::round(std::hypot(dx, dy) * 4) / 4, 0.25, 4.0);
}

// Tile `index` (of a column of kTileHeight rows) drawn within `visible`.
void blitTile(cairo_t* cr, const ui::Rect& visible, double scale, std::uint32_t index, const TileCache::Tile& tile) {
    cairo_save(cr);
    cairo_rectangle(cr, visible.x(), visible.y(), visible.width(), visible.height());
    cairo_clip(cr);
    cairo_translate(cr, 0, index * wire::kTileHeight);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, tile.surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace

void Loader::draw(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible) {
    if (page.layout == 0 || page.height <= 0 || visible.isEmpty()) return;
    // Laid out in a page process that is gone: the tiles at hand show while
    // it is laid out again; no other can come.
    const bool live = process_ && page.layout >= firstLayoutOfProcess_;
    if (!live) pump();
    const double scale = tileScaleOf(cr);
    const int scaleKey = TileCache::scaleKey(scale);
    const auto last = static_cast<std::uint32_t>(std::max(0.0, std::ceil(page.height / wire::kTileHeight) - 1));
    const auto from = static_cast<std::uint32_t>(std::clamp(std::floor(visible.minY() / wire::kTileHeight), 0.0, double(last)));
    const auto to = static_cast<std::uint32_t>(
        std::clamp(std::floor((visible.maxY() - 0.001) / wire::kTileHeight), double(from), double(last)));
    // What shows and a tile on either side: tiles are the app's largest
    // memory (a screen's width at the screen's scale, each).
    tiles_->keep(page.layout, from + (to - from) / 2, to - from + 3);
    const auto blit = [&](std::uint32_t index, const TileCache::Tile& tile) { blitTile(cr, visible, scale, index, tile); };
    std::vector<TileCache::Key> missing;
    for (std::uint32_t i = from; i <= to; ++i) {
        const TileCache::Key key{page.layout, i, scaleKey};
        if (auto tile = tiles_->find(key)) {
            blit(i, *tile);
            continue;
        }
        if (!live) continue;
        requestTile(page.layout, i, scale);
        // A frame waits once for a tile it lacks; a page whose tiles are that
        // slow then shows without them rather than holding every frame up.
        if (tiles_->asked(key) && waited_.insert({page.layout, i, scaleKey}).second) missing.push_back(key);
    }
    if (!missing.empty()) {
        tiles_->waitFor(missing, std::chrono::steady_clock::now() +
                                     std::chrono::microseconds(static_cast<long>(kTileWait * 1e6)));
        for (const auto& key : missing)
            if (auto tile = tiles_->find(key)) blit(key.index, *tile);
    }
    // The tiles above and below, ready for scrolling.
    if (!live) return;
    for (std::uint32_t i = from > 0 ? from - 1 : 0; i <= std::min(last, to + 1); ++i)
        if (!tiles_->find({page.layout, i, scaleKey})) requestTile(page.layout, i, scale);
}

void Loader::drawFixed(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible) {
    if (page.layout == 0 || !page.hasFixed || visible.isEmpty()) return;
    const bool live = process_ && page.layout >= firstLayoutOfProcess_;
    const double scale = tileScaleOf(cr);
    const int scaleKey = TileCache::scaleKey(scale);
    const auto last = static_cast<std::uint32_t>(
        std::clamp(std::ceil(visible.maxY() / wire::kTileHeight) - 1, 0.0, double(wire::kMaxFixedTiles - 1)));
    const auto from = static_cast<std::uint32_t>(std::clamp(std::floor(visible.minY() / wire::kTileHeight), 0.0, double(last)));
    const auto blit = [&](std::uint32_t index, const TileCache::Tile& tile) { blitTile(cr, visible, scale, index, tile); };
    std::vector<TileCache::Key> missing;
    for (std::uint32_t i = from; i <= last; ++i) {
        const TileCache::Key key{page.layout, wire::kFixedTiles + i, scaleKey};
        if (auto tile = tiles_->find(key)) {
            blit(i, *tile);
            continue;
        }
        if (!live) continue;
        requestTile(page.layout, key.index, scale);
        if (tiles_->asked(key) && waited_.insert({page.layout, key.index, scaleKey}).second) missing.push_back(key);
    }
    if (missing.empty()) return;
    tiles_->waitFor(missing, std::chrono::steady_clock::now() +
                                 std::chrono::microseconds(static_cast<long>(kTileWait * 1e6)));
    for (const auto& key : missing)
        if (auto tile = tiles_->find(key)) blit(key.index - wire::kFixedTiles, *tile);
}

Loader::ReplyKind Loader::replyKind(std::string_view contentType, std::string_view disposition,
                                    std::string_view firstBytes) {
    // A download is saved by a browser, not shown.
    std::string how(disposition.substr(0, disposition.find(';')));
    std::transform(how.begin(), how.end(), how.begin(), [](unsigned char c) { return std::tolower(c); });
    if (how.find("attachment") != std::string::npos) return ReplyKind::None;
    const std::string mime = parseContentType(contentType).mime;
    if (mime == "text/html" || mime == "application/xhtml+xml") return ReplyKind::Page;
    if (mime == "image/svg+xml") return ReplyKind::Svg;
    if (startsWith(mime, "image/")) return ReplyKind::Picture;
    // Text a browser shows as it is.
    for (const char* text : {"text/plain", "text/css", "text/javascript", "application/javascript", "application/json",
                             "text/xml", "application/xml"})
        if (mime == text) return ReplyKind::Text;
    if (!mime.empty()) return ReplyKind::None;
    // No type: read from its first bytes, as browsers sniff it.
    if (startsWith(firstBytes, "\xEF\xBB\xBF") || startsWith(firstBytes, "\xFF\xFE") || startsWith(firstBytes, "\xFE\xFF"))
        return ReplyKind::Page;
    if (startsWith(firstBytes, "\x89PNG\r\n\x1a\n") || startsWith(firstBytes, "\xFF\xD8\xFF") ||
        startsWith(firstBytes, "GIF87a") || startsWith(firstBytes, "GIF89a") ||
        (startsWith(firstBytes, "RIFF") && firstBytes.size() >= 12 && firstBytes.substr(8, 4) == "WEBP"))
        return ReplyKind::Picture;
    for (unsigned char c : firstBytes.substr(0, 512))
        if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) return ReplyKind::None;
    return ReplyKind::Page;
}

Loader::Prepared Loader::prepare(const net::TransferResult& result, const std::string& requestURL,
                                 Resources& resources, double width, std::size_t beginning, bool endedEarly) {
    Prepared out;
    const std::string url = result.response && !result.response->url.empty() ? result.response->url : requestURL;
    out.base = url;
    const ContentType type = parseContentType(header(result, "content-type"));
    const std::string& body = result.body;
    const ReplyKind kind = replyKind(header(result, "content-type"), {}, std::string_view(body).substr(0, 1024));
    if (kind == ReplyKind::Page) {
        const std::string charset = !type.charset.empty() ? type.charset : sniffCharset(body);
        TidyLimits limits;
        limits.inputCut = result.cut;
        limits.incomplete = endedEarly;
        if (beginning > 0) {
            limits.maxElements = beginning;
            limits.noteShortened = false;  // the whole page follows
            limits.incomplete = false;
        }
        TidyPage page = tidy(decodeText(body, charset), limits);
        out.html = std::move(page.html);
        out.cut = page.shortened;
        if (!page.base.empty()) {
            const std::string base = resolveURL(url, page.base);
            if (!base.empty()) out.base = base;
        }
        for (const std::string& href : page.styleSheets) {
            const std::string sheet = resolveURL(out.base, href);
            if (!sheet.empty() && out.styleSheets.size() < kMaxStyleSheets &&
                std::find(out.styleSheets.begin(), out.styleSheets.end(), sheet) == out.styleSheets.end())
                out.styleSheets.push_back(sheet);
        }
        return out;
    }
    if (kind == ReplyKind::Text) {
        out.html = "<!DOCTYPE html><html><body><pre style=\"white-space: pre-wrap\">";
        // As much text as an HTML page may have.
        std::string text = decodeText(body, type.charset);
        std::size_t keep = std::min(text.size(), TidyLimits{}.maxTextBytes);
        while (keep > 0 && keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
        text.resize(keep);
        appendEscaped(out.html, text);
        out.html += "</pre>";
        if (endedEarly) {
            out.html += "<p style=\"font-style: italic; color: #555555\">";
            out.html += kIncompleteNote;
            out.html += "</p>";
        }
        out.html += "</body></html>";
        return out;
    }
    if (kind == ReplyKind::Picture || kind == ReplyKind::Svg) {
        auto image = kind == ReplyKind::Svg ? Picture::readSvg(body) : Picture::read(body);
        if (!image) return out;
        resources.images[url] = image;
        // As wide as it is, or as the view when it is wider, keeping its shape.
        const ui::Size size = image->size();
        const double shown = std::min(size.width, std::max(1.0, width));
        const double high = size.width > 0 ? size.height * shown / size.width : 0;
        out.html = "<!DOCTYPE html><html><body style=\"margin: 0\"><img src=\"";
        appendEscaped(out.html, url);
        out.html += "\" width=\"" + std::to_string(static_cast<int>(shown)) + "\" height=\"" +
                    std::to_string(static_cast<int>(high)) + "\"></body></html>";
        return out;
    }
    return out;  // nothing this view shows
}

}  // namespace web
