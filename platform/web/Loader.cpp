#include "web/Loader.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "foundation/RunLoop.h"
#include "ui/Image.h"
#include "web/Css.h"
#include "web/Decode.h"
#include "web/Tidy.h"

namespace web {

namespace {

// One thread lays out every page: pages come one at a time, and a thread of
// its own keeps a long layout from holding up the dispatch pool. Its stack
// is larger than a pool thread's: the engine recurses through the page's
// (bounded) nesting.
class WebThread {
public:
    static WebThread& shared() {
        static WebThread* thread = new WebThread();  // runs for the whole process
        return *thread;
    }
    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

private:
    WebThread() {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 64u << 20);
        pthread_t thread;
        if (pthread_create(&thread, &attr, &WebThread::main, this) == 0) pthread_detach(thread);
        pthread_attr_destroy(&attr);
    }
    static void* main(void* self) {
        static_cast<WebThread*>(self)->loop();
        return nullptr;
    }
    void loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

// Each layout runs on a thread of its own: a page the engine takes very
// long over (some nestings of boxes cost it exponential time) then holds
// up no later page; its result is dropped when a newer load came since.
void layOut(std::function<void()> job) {
    auto* task = new std::function<void()>(std::move(job));
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64u << 20);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const auto run = [](void* p) -> void* {
        std::unique_ptr<std::function<void()>> t(static_cast<std::function<void()>*>(p));
        (*t)();
        return nullptr;
    };
    if (pthread_create(&thread, &attr, run, task) != 0) {
        // No thread to be had: laid out here instead.
        std::unique_ptr<std::function<void()>> t(task);
        (*t)();
    }
    pthread_attr_destroy(&attr);
}

std::string header(const net::TransferResult& result, const std::string& name) {
    if (!result.response) return {};
    auto it = result.response->headers.find(name);
    return it == result.response->headers.end() ? std::string() : it->second;
}

std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

}  // namespace

void Loader::onWebThread(std::function<void()> task) { WebThread::shared().post(std::move(task)); }

std::shared_ptr<Loader> Loader::make(Delivery delivery) { return std::make_shared<Loader>(std::move(delivery)); }

Loader::Loader(Delivery delivery) : delivery_(std::move(delivery)) {}

void Loader::load(net::URLRequest request, double width, double viewportHeight) {
    const std::uint64_t generation = ++generation_;
    const auto hash = request.url.find('#');
    const std::string fragment = hash == std::string::npos ? std::string() : request.url.substr(hash);
    request.url = withoutFragment(request.url);
    // Pages go wherever the web sends them, as a browser's would; the
    // transport keeps to http and https and bounds the redirects.
    request.redirects = net::Redirects::AnyWeb;
    request.maxBodyBytes = net::URLRequest::kMaxReplyBytes;
    loading_ = true;
    std::weak_ptr<Loader> weak = weak_from_this();
    onWebThread([weak, width, viewportHeight] {
        if (auto self = weak.lock()) {
            self->width_ = width;
            self->viewport_ = viewportHeight;
        }
    });
    const std::string requestURL = request.url;
    net::Transport::shared().perform(std::move(request), [weak, generation, requestURL, fragment](net::TransferResult r) {
        onWebThread([weak, generation, requestURL, fragment, r = std::move(r)]() mutable {
            if (auto self = weak.lock()) self->received(generation, std::move(r), requestURL, fragment);
        });
    });
}

void Loader::resize(double width, double viewportHeight) {
    std::weak_ptr<Loader> weak = weak_from_this();
    const std::uint64_t generation = generation_.load();
    onWebThread([weak, width, viewportHeight, generation] {
        auto self = weak.lock();
        if (!self || (self->width_ == width && self->viewport_ == viewportHeight)) return;
        self->width_ = width;
        self->viewport_ = viewportHeight;
        if (self->shown_.built && self->current(generation)) self->build(generation, false);
    });
}

void Loader::stop() {
    stopped_ = true;
    ++generation_;
    loading_ = false;
}

Loader::Prepared Loader::prepare(const net::TransferResult& result, const std::string& requestURL,
                                 Resources& resources, double width, bool firstScreen) {
    Prepared out;
    const std::string url = result.response && !result.response->url.empty() ? result.response->url : requestURL;
    out.base = url;
    const ContentType type = parseContentType(header(result, "content-type"));
    const std::string& body = result.body;
    if (type.mime.empty() || type.mime == "text/html" || type.mime == "application/xhtml+xml") {
        const std::string charset = !type.charset.empty() ? type.charset : sniffCharset(body);
        TidyLimits limits;
        if (firstScreen) {
            limits.maxElements = kFirstScreenElements;
            limits.noteShortened = false;  // the whole page follows
        }
        TidyPage page = tidy(decodeText(body, charset), limits);
        out.html = std::move(page.html);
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
    if (type.mime == "text/plain") {
        out.html = "<!DOCTYPE html><html><body><pre style=\"white-space: pre-wrap\">";
        // As much text as an HTML page may have.
        std::string text = decodeText(body, type.charset);
        std::size_t keep = std::min(text.size(), TidyLimits{}.maxTextBytes);
        while (keep > 0 && keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
        text.resize(keep);
        appendEscaped(out.html, text);
        out.html += "</pre></body></html>";
        return out;
    }
    if (type.mime.rfind("image/", 0) == 0) {
        auto image = ui::Image::fromData(body);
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
    return out;  // nothing this view shows: an empty page
}

void Loader::received(std::uint64_t generation, net::TransferResult result, std::string requestURL,
                      std::string fragment) {
    if (!current(generation)) return;
    if (result.error || !result.response) {
        // Not reported: the view keeps what it shows.
        loading_ = false;
        return;
    }
    auto resources = std::make_shared<Resources>();
    shown_ = Shown{};
    shown_.url = (result.response->url.empty() ? requestURL : withoutFragment(result.response->url)) + fragment;
    shown_.resources = resources;
    // A long page shows its beginning first, laid out alone, then all of it.
    const std::string type = parseContentType(header(result, "content-type")).mime;
    if (result.body.size() > 16 * 1024 && (type.empty() || type == "text/html" || type == "application/xhtml+xml")) {
        Resources unused;
        shown_.firstScreen = prepare(result, requestURL, unused, width_, true).html;
    }
    Prepared prepared = prepare(result, requestURL, *resources, width_);
    shown_.html = std::move(prepared.html);
    shown_.base = prepared.base;
    shown_.pendingStyleSheets = static_cast<int>(prepared.styleSheets.size());
    if (prepared.styleSheets.empty()) {
        build(generation, true);
        return;
    }
    for (const std::string& sheet : prepared.styleSheets) fetchStyleSheet(generation, sheet, 1);
}

void Loader::fetchStyleSheet(std::uint64_t generation, const std::string& sheet, std::size_t depth) {
    shown_.styleSheetDepth.emplace(sheet, depth);
    std::weak_ptr<Loader> weak = weak_from_this();
    net::URLRequest request;
    request.url = sheet;
    request.redirects = net::Redirects::AnyWeb;
    request.maxBodyBytes = kMaxStyleSheetBytes;
    net::Transport::shared().perform(request, [weak, generation, sheet](net::TransferResult r) {
        onWebThread([weak, generation, sheet, r = std::move(r)]() mutable {
            if (auto self = weak.lock()) self->styleSheetArrived(generation, sheet, std::move(r));
        });
    });
}

void Loader::styleSheetArrived(std::uint64_t generation, std::string url, net::TransferResult result) {
    if (!current(generation)) return;
    if (!result.error && result.response && result.response->statusCode < 400) {
        std::string& text = shown_.resources->styleSheets[url] =
            decodeText(result.body, parseContentType(header(result, "content-type")).charset);
        // Sheets it imports come too: each once, a few deep, within the
        // sheets a page may have.
        const std::size_t depth = shown_.styleSheetDepth[url];
        for (const std::string& href : tidyStyleSheet(text).imports) {
            const std::string sheet = resolveURL(url, href);
            if (sheet.empty() || depth >= kMaxImportDepth || shown_.styleSheetDepth.count(sheet) ||
                shown_.styleSheetDepth.size() >= kMaxStyleSheets)
                continue;
            ++shown_.pendingStyleSheets;
            fetchStyleSheet(generation, sheet, depth + 1);
        }
    }
    if (--shown_.pendingStyleSheets == 0) build(generation, true);
}

void Loader::imageArrived(std::uint64_t generation, std::string url, net::TransferResult result) {
    if (!current(generation)) return;
    std::shared_ptr<ui::Image> image;
    if (!result.error && result.response && result.response->statusCode < 400) image = ui::Image::fromData(result.body);
    // Resources are shared with pages already handed out: a new set.
    auto resources = std::make_shared<Resources>(*shown_.resources);
    resources->images[url] = image;
    shown_.resources = resources;
    if (!image || shown_.rebuildQueued) return;
    // Images that arrive together are laid out together.
    shown_.rebuildQueued = true;
    std::weak_ptr<Loader> weak = weak_from_this();
    onWebThread([weak, generation] {
        auto self = weak.lock();
        if (!self || !self->current(generation)) return;
        self->shown_.rebuildQueued = false;
        self->build(generation, false);
    });
}

void Loader::build(std::uint64_t generation, bool fresh) {
    const std::uint64_t number = ++shown_.builds;
    std::weak_ptr<Loader> weak = weak_from_this();
    layOut([weak, generation, number, fresh, first = std::move(shown_.firstScreen), html = shown_.html,
            base = shown_.base, url = shown_.url, width = width_, viewport = viewport_,
            resources = shown_.resources]() {
        auto wanted = [&] {
            auto self = weak.lock();
            return self && self->current(generation);
        };
        bool stillFresh = fresh;
        if (!first.empty() && wanted()) {
            deliver(weak, generation, Page::make(first, base, width, viewport, resources), url, true);
            stillFresh = false;
        }
        if (!wanted()) return;
        auto page = Page::make(html, base, width, viewport, resources);
        onWebThread([weak, generation, number, page, stillFresh] {
            if (auto self = weak.lock()) self->laidOut(generation, number, page, stillFresh);
        });
    });
    shown_.firstScreen.clear();
}

void Loader::laidOut(std::uint64_t generation, std::uint64_t number, std::shared_ptr<Page> page, bool fresh) {
    // Layouts run side by side: one older than what was shown is dropped.
    if (!current(generation) || number < shown_.shownBuild) return;
    shown_.shownBuild = number;
    loading_ = false;
    if (!shown_.built) fetchImages(generation, *page);
    shown_.built = true;
    deliver(weak_from_this(), generation, page, shown_.url, fresh);
}

void Loader::deliver(std::weak_ptr<Loader> weak, std::uint64_t generation, std::shared_ptr<Page> page,
                     const std::string& url, bool fresh) {
    foundation::RunLoop::main().post([weak, generation, page = std::move(page), url, fresh] {
        auto self = weak.lock();
        if (!self || self->stopped_ || !self->current(generation)) return;
        self->delivery_(page, url, fresh);
    });
}

void Loader::fetchImages(std::uint64_t generation, const Page& page) {
    std::weak_ptr<Loader> weak = weak_from_this();
    for (const std::string& url : page.imageURLs()) {
        if (shown_.resources->images.count(url)) continue;
        net::URLRequest request;
        request.url = url;
        request.redirects = net::Redirects::AnyWeb;
        request.maxBodyBytes = net::URLRequest::kMaxDownloadBytes;
        ++shown_.requestedImages;
        net::Transport::shared().perform(request, [weak, generation, url](net::TransferResult r) {
            onWebThread([weak, generation, url, r = std::move(r)]() mutable {
                if (auto self = weak.lock()) self->imageArrived(generation, url, std::move(r));
            });
        });
    }
}

}  // namespace web
