/*
 * Runs the page process's server end on the descriptor `fd`, reading the app's frames and
 * answering with Prepared, LaidOut, TileDrawn and AddressFound frames. The reading thread decodes
 * style sheets and images itself, and it answers tile and address requests from layouts already
 * stored. Loads and layouts go to one detached worker thread, which runs them in the order they
 * were posted. Both threads share `docs_` and `layouts_` under `mutex_`, and each map keeps at
 * most two entries. Frames from either thread are written whole under `sendMutex_`. The CPU limit
 * is raised before each frame and before each task, so a runaway page ends by RLIMIT_CPU.
 */
#include "web/PageServer.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <cairo.h>

#include "ui/Image.h"
#include "web/Decode.h"
#include "web/LaidOutPage.h"
#include "web/Reply.h"
#include "web/Page.h"
#include "web/Tidy.h"
#include "web/Wire.h"

namespace web {

namespace {

constexpr const char* kShortenedNotice =
    "<p style=\"margin: 1em 0; padding: 8px; border: 1px solid #ccc; color: #555\">"
    "This page was shortened: the rest of it took too long to show.</p>";

// Pages that stand for a crash, a runaway and a memory blow-up, honoured only
// when the tests ask for them.
// A slow tail: any layout of the page that reaches its element named
// "slow-tail" runs away, its beginnings before it do not.
enum class Hook { None, Crash, Hang, Hog, SlowTail };

// The variable is read once, on the first call. When it is unset, every body gets None. When
// several markers are present, the first one checked wins, so a crash marker beats a hang marker.
Hook hookOf(const std::string& body) {
    static const bool enabled = std::getenv("TREVALYNE_WEB_TEST_PAGES") != nullptr;
    if (!enabled) return Hook::None;
    if (body.find("<!--test:crash-->") != std::string::npos) return Hook::Crash;
    if (body.find("<!--test:hang-->") != std::string::npos) return Hook::Hang;
    if (body.find("<!--test:hog-->") != std::string::npos) return Hook::Hog;
    if (body.find("<!--test:slow-tail-->") != std::string::npos) return Hook::SlowTail;
    return Hook::None;
}

// Never returns. The `abort` runs only if `raise` comes back. Hog maps 16 MiB blocks and writes
// one byte of each, until RLIMIT_AS makes `new` throw; the exception is never caught, so the
// process terminates. Hang and SlowTail fall through to the spin.
[[noreturn]] void run(Hook hook) {
    if (hook == Hook::Crash) {
        ::raise(SIGSEGV);
        std::abort();
    }
    if (hook == Hook::Hog) {
        // Address space without end (the limits count what is mapped).
        std::vector<std::unique_ptr<char[]>> held;
        for (;;) {
            held.emplace_back(new char[16u << 20]);
            held.back()[0] = 1;
        }
    }
    // `volatile` turns each increment into a side effect, so the endless loop is kept and burns
    // CPU until RLIMIT_CPU ends the process.
    volatile unsigned long spin = 0;
    for (;;) spin = spin + 1;
}

// A new CPU budget for the piece of work about to start.
void renewCpuBudget() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return;
    // Only whole seconds of user and system time are summed, and the 1 stands for the dropped
    // fractions. For example, 2.4 s user and 0.3 s system give 2 + 0 + 1 = 3, so the soft limit
    // becomes 3 + kWorkCpuSeconds.
    const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
    rlimit limit{};
    // If either query fails, the limit stays as it was.
    if (::getrlimit(RLIMIT_CPU, &limit) != 0) return;
    limit.rlim_cur = used + kWorkCpuSeconds;
    // `setrlimit` refuses a soft limit above the hard one, so the soft limit is held at the hard
    // limit when the hard limit is finite.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_CPU, &limit);
}

// The state of one loaded page, keyed by the app's page id in `docs_`. A non-empty `firstScreen`
// marks a long page whose beginning alone was prepared, while `later` keeps the whole reply for
// layouts that ask for more.
struct Doc {
    Prepared prepared;
    std::string firstScreen;
    // A long page is tidied whole only when its whole layout is asked for:
    // its beginning shows first without waiting for that.
    std::shared_ptr<const net::TransferResult> later;
    bool wholeTidied = false;  // `prepared` is the whole page; `later` stays for its beginnings
    bool endedEarly = false;   // the reply ended before it was whole
    std::string requestURL;
    double width = 0;
    std::shared_ptr<Resources> resources = std::make_shared<Resources>();
    Hook hook = Hook::None;
};

class Server {
public:
    explicit Server(int fd) : fd_(fd) {}

    // Returns 0 when `readFrame` stops (the stream ended or no frame could be read). Returns 2 on
    // a malformed payload or an unknown kind, and `runPageServer` exits with that status. Tile and
    // Address frames are answered here, on the reading thread, so tiles of a stored layout can be
    // drawn while the worker lays out another page.
    int serve() {
        startWorker();
        wire::Kind kind;
        std::string payload;
        while (wire::readFrame(fd_, kind, payload)) {
            renewCpuBudget();
            wire::Reader in(payload);
            switch (kind) {
            case wire::Kind::Load: {
                // `std::function` needs a copyable callable, so the possibly large body travels in
                // a shared pointer rather than as a string copied with the task.
                auto body = std::make_shared<std::string>();
                const std::uint64_t page = in.u64();
                const double width = in.f64();
                std::string requestURL = in.str(), url = in.str(), type = in.str();
                const std::uint32_t flags = in.u32();
                *body = in.str();
                // Every field is read before the single check, so a bad read anywhere in the
                // payload ends the server.
                if (!in.ok()) return 2;
                post([this, page, width, requestURL, url, type, flags, body] {
                    prepare(page, width, requestURL, url, type, flags, *body);
                });
                break;
            }
            case wire::Kind::StyleSheet: {
                const std::uint64_t page = in.u64();
                std::string url = in.str(), type = in.str();
                const std::string_view body = in.view();
                if (!in.ok()) return 2;
                // The sheet's bytes are decoded here, on the reading thread, with the charset
                // named in its content type.
                std::string text = decodeText(body, parseContentType(type).charset);
                // `change` ignores a page whose `prepare` has not finished yet, so a sheet sent
                // before that is dropped.
                change(page, [&](Resources& r) { r.styleSheets[url] = std::move(text); });
                break;
            }
            case wire::Kind::Image: {
                const std::uint64_t page = in.u64();
                std::string url = in.str();
                std::string body = in.str();
                if (!in.ok()) return 2;
                auto image = Picture::read(std::move(body));
                // Bytes it cannot read leave a picture it has (the page's own, say).
                change(page, [&](Resources& r) {
                    // Unreadable bytes for a new url still leave an entry, a null picture.
                    // Unreadable bytes for a url that already has a picture leave that picture as
                    // it was.
                    if (image || !r.images.count(url)) r.images[url] = image;
                });
                break;
            }
            case wire::Kind::Layout: {
                const std::uint64_t page = in.u64(), layout = in.u64();
                const auto part = static_cast<wire::Part>(in.u32());
                const double width = in.f64(), viewport = in.f64(), scale = in.f64();
                const std::uint32_t tiles = in.u32();
                const std::uint32_t elements = in.u32();
                if (!in.ok()) return 2;
                post([=, this] {
                    // At most 16 tiles are drawn ahead for each layout, whatever the app asks for.
                    layOut(page, layout, part, width, viewport, scale, std::min<std::uint32_t>(tiles, 16), elements);
                });
                break;
            }
            case wire::Kind::Tile: {
                const std::uint64_t layout = in.u64();
                const std::uint32_t index = in.u32();
                const double scale = in.f64();
                if (!in.ok()) return 2;
                std::shared_ptr<Page> page;
                {
                    std::lock_guard lock(mutex_);
                    if (auto it = layouts_.find(layout); it != layouts_.end()) page = it->second;
                }
                // `page` is null when the layout was pruned or never made, and `sendTile` then
                // answers with an empty tile.
                sendTile(layout, page.get(), index, scale);
                break;
            }
            case wire::Kind::Address: {
                const std::uint64_t layout = in.u64();
                const std::uint32_t index = in.u32();
                if (!in.ok()) return 2;
                sendAddress(layout, index);
                break;
            }
            default: return 2;
            }
        }
        return 0;
    }

private:
    void post(std::function<void()> task) {
        {
            std::lock_guard lock(queueMutex_);
            tasks_.push_back(std::move(task));
        }
        // The worker is notified after the lock is released, so it can take the task at once.
        ready_.notify_one();
    }

    // The thread is detached and never joined. It lives until the process `_exit`s.
    void startWorker() {
        // The engine recurses through a page's (bounded) nesting.
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 64u << 20);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        pthread_create(&thread, &attr, [](void* self) -> void* {
            static_cast<Server*>(self)->work();
            return nullptr;
        }, this);
        pthread_attr_destroy(&attr);
    }

    // Tasks run one at a time, in the order they were posted. A Layout posted after its Load
    // therefore finds the Doc that the Load's `prepare` stored.
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(queueMutex_);
                ready_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            renewCpuBudget();
            task();
        }
    }

    // Frames come from both the reading thread and the worker, and the lock keeps each frame's
    // bytes together on `fd_`.
    void send(wire::Kind kind, const std::string& payload) {
        std::lock_guard lock(sendMutex_);
        if (!wire::writeFrame(fd_, kind, payload)) ::_exit(0);  // the app is gone
    }

    // Copy-on-write: the edit goes into a fresh copy, and a layout holding the old shared pointer
    // keeps reading an unchanged set.
    void change(std::uint64_t page, const std::function<void(Resources&)>& edit) {
        std::lock_guard lock(mutex_);
        auto it = docs_.find(page);
        if (it == docs_.end()) return;
        // Layouts under way read the old set.
        auto resources = std::make_shared<Resources>(*it->second.resources);
        edit(*resources);
        it->second.resources = resources;
    }

    void prepare(std::uint64_t page, double width, const std::string& requestURL, const std::string& url,
                 const std::string& type, std::uint32_t flags, const std::string& body) {
        // The bytes the app sent are wrapped as a reply with status 200, so that `web::prepare`
        // can treat them as a fetched response.
        auto result = std::make_shared<net::TransferResult>();
        result->response = net::HTTPResponse{200, url, {{"content-type", type}}};
        result->body = body;
        result->cut = (flags & wire::kBodyCut) != 0;
        Doc doc;
        doc.hook = hookOf(body);
        doc.endedEarly = (flags & wire::kBodyEndedEarly) != 0;
        // A body over 16 KiB whose first 1 KiB sniffs as a page counts as long. Only its first
        // `kFirstScreenElements` elements are prepared now, with a throwaway resource set, and the
        // full reply is kept in `later`.
        if (body.size() > 16 * 1024 &&
            replyKind(type, {}, std::string_view(body).substr(0, 1024)) == ReplyKind::Page) {
            // Its beginning, with the sheets linked there; the rest when asked.
            Resources unused;
            doc.prepared = web::prepare(*result, requestURL, unused, width, kFirstScreenElements);
            doc.firstScreen = doc.prepared.html;
            doc.later = result;
            doc.requestURL = requestURL;
            doc.width = width;
        } else {
            doc.prepared = web::prepare(*result, requestURL, *doc.resources, width, 0, doc.endedEarly);
        }
        // The frame is built before taking the lock, so the lock covers only the map update.
        const std::string prepared = describePrepared(page, doc.prepared, !doc.firstScreen.empty(), doc.prepared.styleSheets);
        {
            std::lock_guard lock(mutex_);
            docs_[page] = std::move(doc);
            // The page shown and the one coming are all the app may ask for.
            while (docs_.size() > 2) docs_.erase(docs_.begin());
        }
        send(wire::Kind::Prepared, prepared);
    }

    // Fields in order: page id, whether any html came out, whether this is only a beginning, base
    // address, and then the count and urls of the sheets to fetch.
    static std::string describePrepared(std::uint64_t page, const Prepared& prepared, bool firstScreen,
                                        const std::vector<std::string>& sheets) {
        wire::Writer out;
        out.u64(page);
        out.u32(prepared.html.empty() ? 0 : 1);
        out.u32(firstScreen ? 1 : 0);
        out.str(prepared.base);
        out.u32(static_cast<std::uint32_t>(sheets.size()));
        for (const auto& sheet : sheets) out.str(sheet);
        return std::move(out.bytes());
    }

    // The whole of a long page, tidied now. False when it links sheets its
    // beginning did not: they are asked for (a Prepared naming them), and
    // the layout comes when the app asks again.
    bool tidyWhole(std::uint64_t pageId) {
        std::shared_ptr<const net::TransferResult> result;
        std::string requestURL;
        double width = 0;
        std::vector<std::string> known;
        bool endedEarly = false;
        {
            std::lock_guard lock(mutex_);
            auto it = docs_.find(pageId);
            // There is nothing to do for an unknown page, a short page, or a long page already
            // tidied whole.
            if (it == docs_.end() || !it->second.later || it->second.wholeTidied) return true;
            result = it->second.later;
            requestURL = it->second.requestURL;
            width = it->second.width;
            known = it->second.prepared.styleSheets;
            endedEarly = it->second.endedEarly;
        }
        Resources unused;
        Prepared whole = web::prepare(*result, requestURL, unused, width, 0, endedEarly);
        std::vector<std::string> more;
        // Only sheets the beginning did not link are asked for. For example, a beginning linking
        // [a] and a whole page linking [a, b] give `more` = [b].
        for (const auto& sheet : whole.styleSheets)
            if (std::find(known.begin(), known.end(), sheet) == known.end()) more.push_back(sheet);
        const std::string prepared = describePrepared(pageId, whole, true, more);
        {
            std::lock_guard lock(mutex_);
            auto it = docs_.find(pageId);
            if (it == docs_.end()) return true;
            it->second.prepared = std::move(whole);
            // This is set even when the function then returns false, so the next Whole layout goes
            // ahead without tidying again.
            it->second.wholeTidied = true;
        }
        if (more.empty()) return true;
        send(wire::Kind::Prepared, prepared);
        return false;
    }

    void layOut(std::uint64_t pageId, std::uint64_t layout, wire::Part part, double width, double viewport,
                double scale, std::uint32_t tiles, std::uint32_t elements) {
        // When new sheets were asked for, no layout is made now. The app's next Whole layout
        // request comes after those sheets.
        if (part == wire::Part::Whole && !tidyWhole(pageId)) return;
        std::string html, base;
        std::shared_ptr<Resources> resources;
        Hook hook = Hook::None;
        // A shortened long page: its beginning of `elements` elements.
        std::shared_ptr<const net::TransferResult> source;
        std::string requestURL;
        double sourceWidth = 0;
        {
            std::lock_guard lock(mutex_);
            auto it = docs_.find(pageId);
            if (it != docs_.end()) {
                const Doc& doc = it->second;
                // A Whole layout, or any layout of a page that is not long, uses the prepared
                // html. Other parts of a long page use its beginning.
                html = part == wire::Part::Whole || doc.firstScreen.empty() ? doc.prepared.html : doc.firstScreen;
                base = doc.prepared.base;
                resources = doc.resources;
                hook = doc.hook;
                // A Shortened layout asking for more elements than the first screen holds
                // re-prepares the long page's beginning, at up to `min(elements, maxElements)`
                // elements.
                if (part == wire::Part::Shortened && doc.later && elements > kFirstScreenElements) {
                    source = doc.later;
                    requestURL = doc.requestURL;
                    sourceWidth = doc.width;
                }
            }
        }
        // This stays true unless the page is re-prepared, so a Shortened layout of stored html
        // always gets the notice and never fires a non-SlowTail hook.
        bool cut = true;
        if (source) {
            Resources unused;
            const std::size_t most = TidyLimits{}.maxElements;
            Prepared beginning =
                web::prepare(*source, requestURL, unused, sourceWidth, std::min<std::size_t>(elements, most));
            html = std::move(beginning.html);
            cut = beginning.cut;
        }
        // (In the whole page, or a beginning that is all of it: a long page's
        // beginning shows first.)
        if (hook == Hook::SlowTail ? html.find("slow-tail") != std::string::npos
                                   : hook != Hook::None && (part == wire::Part::Whole || !cut))
            run(hook);
        if (part == wire::Part::Shortened && cut) {
            // The notice goes before the last `</body>`, or at the end when there is none.
            const auto end = html.rfind("</body>");
            html.insert(end == std::string::npos ? html.size() : end, kShortenedNotice);
        }
        // Widths and viewports from the app are bounded before layout, to 1–4096 and 1–8192
        // points.
        width = std::clamp(width, 1.0, 4096.0);
        viewport = std::clamp(viewport, 1.0, 8192.0);
        auto page = Page::make(html, base, width, viewport, resources ? resources : std::make_shared<Resources>());
        {
            std::lock_guard lock(mutex_);
            layouts_[layout] = page;
            // The page shown, and the one laid out after it.
            while (layouts_.size() > 2) layouts_.erase(layouts_.begin());
        }
        // Tile indices 0 to tiles−1 are drawn while each one's start, i·kTileHeight, lies within
        // the page's height. For example, a page 2.5 tiles high with tiles = 16 gets indices 0, 1
        // and 2.
        for (std::uint32_t i = 0; i < tiles && i * wire::kTileHeight < page->height(); ++i)
            sendTile(layout, page.get(), i, scale);
        send(wire::Kind::LaidOut, describe(layout, *page));
        // The next tile down, for the first scroll.
        if (tiles > 0 && tiles * wire::kTileHeight < page->height()) sendTile(layout, page.get(), tiles, scale);
    }

    // The page's distinct link addresses (web addresses only), in the
    // order its links and groups name them; links and groups refer to them
    // by index, and the app asks for one by it.
    static std::vector<std::string_view> addressTable(const Page& page) {
        std::vector<std::string_view> table;
        std::unordered_map<std::string_view, std::uint32_t> seen;
        const auto add = [&](const std::string& url) {
            if (url.empty() || !wire::isWebAddress(url)) return;
            if (seen.emplace(url, static_cast<std::uint32_t>(table.size())).second) table.push_back(url);
        };
        for (const Link& l : page.links()) add(l.url);
        for (const Group& g : page.groups()) add(g.url);
        return table;
    }

    // What the app keeps of a layout. Within wire::kMaxLaidOutBytes: past
    // it, words and anchors are left out (the tiles still draw them). Long
    // link addresses stay here until asked for (see Wire.h).
    static std::string describe(std::uint64_t layout, const Page& page) {
        wire::Writer out;
        out.u64(layout);
        out.f64(page.width());
        out.f64(page.height());
        const auto rect = [&](const ui::Rect& r) {
            out.f64(r.x());
            out.f64(r.y());
            out.f64(r.width());
            out.f64(r.height());
        };
        const std::vector<std::string_view> addresses = addressTable(page);
        std::unordered_map<std::string_view, std::uint32_t> index;
        index.reserve(addresses.size());
        for (std::uint32_t i = 0; i < addresses.size(); ++i) index.emplace(addresses[i], i);
        const auto indexOf = [&](const std::string& url) {
            auto it = index.find(url);
            return it == index.end() ? wire::kNoAddress : it->second;
        };
        out.u32(static_cast<std::uint32_t>(addresses.size()));
        std::size_t inlineBytes = 0;
        // An address that is too long is skipped, but shorter ones after it can still fit the
        // budget.
        for (std::string_view url : addresses) {
            const bool sent = url.size() <= wire::kMaxInlineAddressBytes &&
                              inlineBytes + url.size() <= wire::kInlineAddressBudget;
            if (sent) inlineBytes += url.size();
            out.str(sent ? url : std::string_view());
        }
        out.u32(static_cast<std::uint32_t>(page.groups().size()));
        for (const Group& g : page.groups()) {
            out.u32(static_cast<std::uint32_t>(g.role));
            out.u32(static_cast<std::uint32_t>(g.level));
            out.u32(indexOf(g.url));
        }
        // What must fit after the words: links, and anchors and images
        // within their own bounds.
        std::size_t after = 4 + page.links().size() * 44 + 8 + 4 + page.stickyBoxes().size() * 48 + 8 + 12 +
                            page.scrollBoxes().size() * 40;
        for (const auto& url : page.imageURLs()) after += 4 + std::min(url.size(), wire::kMaxAddressBytes);
        const std::size_t anchorRoom = wire::kMaxLaidOutBytes / 8;
        const auto room = [&](std::size_t more) { return out.bytes().size() + more + after + anchorRoom <= wire::kMaxLaidOutBytes; };
        const std::size_t wordsAt = out.bytes().size();
        out.u32(0);
        std::uint32_t words = 0;
        // Those in boxes fixed to the screen, by index (a screen's worth).
        std::vector<std::uint32_t> fixedWords, fixedLinks;
        constexpr std::size_t kMostFixed = 4096;
        // And those in sticky boxes: (index, box).
        std::vector<std::pair<std::uint32_t, std::uint32_t>> stickyWords, stickyLinks;
        // And those in boxes that scroll sideways: (index, box).
        std::vector<std::pair<std::uint32_t, std::uint32_t>> boxWords, boxLinks;
        for (const Word& w : page.words()) {
            // The first word over 1 MiB, or the first that would crowd out the reserved sections,
            // ends the list. All later words are left out too.
            if (w.text.size() > (1u << 20) || !room(w.text.size() + 48)) break;
            out.str(w.text);
            rect(w.frame);
            out.u32(w.group);
            // The fixed and sticky lists keep at most 4096 indices each. The indices count words
            // actually written.
            if (w.fixed && fixedWords.size() < kMostFixed) fixedWords.push_back(words);
            if (w.sticky != kNotSticky && stickyWords.size() < kMostFixed) stickyWords.emplace_back(words, w.sticky);
            if (w.box != kNoScrollBox) boxWords.emplace_back(words, w.box);
            ++words;
        }
        patch(out, wordsAt, words);
        out.u32(0);
        std::uint32_t links = 0;
        // Points back at the placeholder just written.
        const std::size_t linksAt = out.bytes().size() - 4;
        for (const Link& l : page.links()) {
            const std::uint32_t address = indexOf(l.url);
            // Links with no table entry (empty or not web addresses) are neither written nor
            // counted, so link indices, including those in the fixed, sticky and box lists, count
            // only sent links.
            if (address == wire::kNoAddress) continue;
            rect(l.frame);
            out.u32(address);
            if (l.fixed && fixedLinks.size() < kMostFixed) fixedLinks.push_back(links);
            if (l.sticky != kNotSticky && stickyLinks.size() < kMostFixed) stickyLinks.emplace_back(links, l.sticky);
            if (l.box != kNoScrollBox) boxLinks.emplace_back(links, l.box);
            ++links;
        }
        patch(out, linksAt, links);
        const std::size_t anchorsAt = out.bytes().size();
        const std::size_t anchorsEnd = out.bytes().size() + anchorRoom;
        out.u32(0);
        std::uint32_t anchorCount = 0;
        for (const auto& [name, y] : page.anchors()) {
            // Anchors must fit within `anchorRoom` of where their section starts. An oversized
            // name is skipped, and the first anchor that does not fit ends the list.
            if (name.size() > 8192) continue;
            if (out.bytes().size() + name.size() + 12 > anchorsEnd) break;
            out.str(name);
            out.f64(y);
            ++anchorCount;
        }
        patch(out, anchorsAt, anchorCount);
        std::uint32_t images = 0;
        const std::size_t imagesAt = out.bytes().size();
        out.u32(0);
        for (const auto& url : page.imageURLs()) {
            // Only web addresses are listed, and at most `kMaxImages` of them.
            if (!wire::isWebAddress(url) || images >= kMaxImages) continue;
            out.str(url);
            ++images;
        }
        patch(out, imagesAt, images);
        out.u32(page.hasFixed() ? 1 : 0);
        for (const auto* list : {&fixedWords, &fixedLinks}) {
            out.u32(static_cast<std::uint32_t>(list->size()));
            for (std::uint32_t i : *list) out.u32(i);
        }
        out.u32(page.hasUnderFixed() ? 1 : 0);
        out.u32(static_cast<std::uint32_t>(page.stickyBoxes().size()));
        for (const StickyBox& box : page.stickyBoxes()) {
            rect(box.frame);
            out.f64(box.top);
            out.f64(box.travel);
        }
        for (const auto* list : {&stickyWords, &stickyLinks}) {
            out.u32(static_cast<std::uint32_t>(list->size()));
            for (const auto& [at, box] : *list) {
                out.u32(at);
                out.u32(box);
            }
        }
        out.f64(page.contentWidth());
        out.u32(static_cast<std::uint32_t>(page.scrollBoxes().size()));
        for (const ScrollBox& box : page.scrollBoxes()) {
            rect(box.frame);
            out.f64(box.contentWidth);
        }
        for (const auto* list : {&boxWords, &boxLinks}) {
            out.u32(static_cast<std::uint32_t>(list->size()));
            for (const auto& [at, box] : *list) {
                out.u32(at);
                out.u32(box);
            }
        }
        return std::move(out.bytes());
    }

    // Writes `value` little-endian over the 4 placeholder bytes. For example, 0x01020304 becomes
    // the bytes 04 03 02 01.
    static void patch(wire::Writer& out, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out.bytes()[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    // The address of a layout's link `index` (see addressTable), "" when
    // that layout is gone.
    void sendAddress(std::uint64_t layout, std::uint32_t index) {
        std::shared_ptr<Page> page;
        {
            std::lock_guard lock(mutex_);
            if (auto it = layouts_.find(layout); it != layouts_.end()) page = it->second;
        }
        std::string url;
        if (page) {
            const auto table = addressTable(*page);
            if (index < table.size()) url = table[index];
        }
        wire::Writer out;
        out.u64(layout);
        out.u32(index);
        out.str(url);
        send(wire::Kind::AddressFound, out.bytes());
    }

    // Wire predicates on `index` choose the kind of tile: fixed, under-fixed, sticky, scroll-box
    // or page. `scale` is echoed as asked, but drawing uses `wire::tileScale(scale)`. Any index
    // outside what the page has, or any size out of range, gets an empty answer: width 0, height
    // 0, no pixels.
    void sendTile(std::uint64_t layout, const Page* page, std::uint32_t index, double scale) {
        wire::Writer out;
        out.u64(layout);
        out.u32(index);
        out.f64(scale);
        int h = wire::tilePixelsHigh(scale);
        scale = wire::tileScale(scale);
        const int w = page ? static_cast<int>(std::ceil(page->width() * scale)) : 0;
        const bool fixed = wire::isFixedTile(index), under = wire::isUnderFixedTile(index);
        const bool sticky = wire::isStickyTile(index);
        const bool scroller = wire::isScrollTile(index);
        const bool pageTile = !fixed && !sticky && !scroller;
        // A page tile's column: the part of wide content right of the screen.
        const std::uint32_t column = pageTile ? wire::tileColumn(index) : scroller ? wire::scrollTileColumn(index) : 0;
        double left = page ? column * page->width() : 0;
        const std::uint32_t scrollBox = scroller ? wire::scrollTileBox(index) : 0;
        const bool boxKnown = page && scroller && scrollBox < page->scrollBoxes().size();
        // A sticky box's rows: those of the box only.
        const std::uint32_t box = sticky ? (index - wire::kStickyTiles) / wire::kStickyRows : 0;
        double top = 0, rows = wire::kTileHeight;
        // A sticky box's rows stop at its bottom. For example, a frame from y = 300 to 900 puts
        // row r at 300 + r·kTileHeight, and its last row may be shorter, so `h` shrinks to match.
        if (page && sticky && box < page->stickyBoxes().size()) {
            const ui::Rect& frame = page->stickyBoxes()[box].frame;
            top = frame.y() + ((index - wire::kStickyTiles) % wire::kStickyRows) * wire::kTileHeight;
            rows = std::min(wire::kTileHeight, frame.maxY() - top);
            h = std::min(h, static_cast<int>(std::ceil(rows * scale)));
        } else if (fixed) {
            top = (under ? index - wire::kUnderFixedTiles : index - wire::kFixedTiles) * wire::kTileHeight;
        } else if (boxKnown) {
            // A box's content from its top left, as if not scrolled.
            const ScrollBox& b = page->scrollBoxes()[scrollBox];
            top = b.frame.y() + wire::scrollTileRow(index) * wire::kTileHeight;
            left += b.frame.x();
        } else {
            top = wire::tileRow(index) * wire::kTileHeight;
        }
        if (!page || w <= 0 || w > wire::kMaxTilePixels || h <= 0 ||
            (sticky ? box >= page->stickyBoxes().size()
             : fixed ? index - (under ? wire::kUnderFixedTiles : wire::kFixedTiles) >= wire::kMaxFixedTiles
             : scroller
                 ? !boxKnown ||
                       column * page->width() >= page->scrollBoxes()[scrollBox].contentWidth ||
                       wire::scrollTileRow(index) * wire::kTileHeight >= page->scrollBoxes()[scrollBox].frame.height()
                 : wire::tileRow(index) > 1'000'000 || column >= wire::kMaxColumns ||
                       left >= std::max(page->width(), page->contentWidth()))) {
            out.u32(0);
            out.u32(0);
            out.str({});
            send(wire::Kind::TileDrawn, out.bytes());
            return;
        }
        // One surface per thread, cleared for each tile.
        thread_local cairo_surface_t* surface = nullptr;
        if (!surface || cairo_image_surface_get_width(surface) != w || cairo_image_surface_get_height(surface) != h) {
            if (surface) cairo_surface_destroy(surface);
            surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        }
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // Scaling and then translating puts page point (left, top) at the tile's pixel origin. The
        // clip keeps drawing inside the tile's area.
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, -left, -top);
        cairo_rectangle(cr, left, top, page->width(), rows);
        cairo_clip(cr);
        const ui::Rect area{left, top, page->width(), rows};
        if (sticky) page->drawSticky(cr, box, area);
        else if (scroller) page->drawScrollBox(cr, scrollBox, area);
        else if (under) page->drawUnderFixed(cr, area);
        else if (fixed) page->drawFixed(cr, area);
        else page->draw(cr, area);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Frame: width, height, byte count, then `h` rows of `w·4` bytes. Each row is copied
        // without the surface's stride padding.
        out.u32(static_cast<std::uint32_t>(w));
        out.u32(static_cast<std::uint32_t>(h));
        // The rows straight into the frame.
        out.u32(static_cast<std::uint32_t>(w) * h * 4);
        out.bytes().reserve(out.bytes().size() + static_cast<std::size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) out.bytes().append(reinterpret_cast<const char*>(data + y * stride), w * 4);
        send(wire::Kind::TileDrawn, out.bytes());
    }

    int fd_;
    std::mutex sendMutex_;
    std::mutex queueMutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    std::mutex mutex_;  // docs_ and layouts_
    std::map<std::uint64_t, Doc> docs_;
    std::map<std::uint64_t, std::shared_ptr<Page>> layouts_;
};

}  // namespace

// With PR_SET_PDEATHSIG the process is killed if the app dies. The `getppid` check covers an app
// that died before that call, when the process would already have been reparented to pid 1. Core
// dumps are turned off. A nonzero `addressBytes` sets both the soft and hard address-space limits,
// while zero leaves them as they were.
void limitPageProcess(unsigned long long addressBytes) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) ::_exit(0);  // the app ended before we could ask
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    if (addressBytes > 0) {
        rlimit memory{static_cast<rlim_t>(addressBytes), static_cast<rlim_t>(addressBytes)};
        ::setrlimit(RLIMIT_AS, &memory);
    }
    // This sets the first CPU limit before any frame is read.
    renewCpuBudget();
}

void runPageServer(int fd) {
    // Never freed: the worker may still run when the app goes, and the
    // process then ends at once, without running any static destructor
    // under it.
    auto* server = new Server(fd);
    ::_exit(server->serve());
}

}  // namespace web
