// The loader's side of its page process's life: the process started at the
// first piece of work and ended with the view or its page, the work sent to
// it one piece at a time under the load's time budget, what it answers read
// as outside input, and what follows when it is lost (a crash, a limit, a
// kill): the page is laid out again in a new one, or given up.
#include <algorithm>
#include <cmath>

#include "foundation/RunLoop.h"
#include "ui/Screen.h"
#include "web/LoaderPage.h"
#include "web/PageProcess.h"
#include "web/Tidy.h"

namespace web {

namespace {

std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

bool webAddress(const std::string& url) { return wire::isWebAddress(url); }

}  // namespace

pid_t Loader::processId() const { return process_ ? process_->pid() : -1; }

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

void Loader::laidOut(std::shared_ptr<const LaidOutPage> laid) {
    if (!busy_ || busy_->layout != laid->layout) return;
    const Work work = *busy_;
    finishWork();
    const std::shared_ptr<Page> page = work.page;
    bool fresh = false;
    if (page == pending_) {
        shown_ = pending_;
        pending_.reset();
        compositor_.forgetWaits();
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

}  // namespace web
