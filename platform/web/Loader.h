#pragma once
// Loads pages for a web view: the page, its style sheets and its images come
// through the platform's transport (its size caps, http and https only,
// redirects to any web address, a bounded number); decoding and tidying
// happen on the web thread, layout on threads of its own, never on the main
// thread. A newer load
// wins over an older one still under way; a load that fails leaves the page
// shown as it was.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "net/Transport.h"
#include "web/Page.h"

namespace web {

class Loader : public std::enable_shared_from_this<Loader> {
public:
    // Main thread: a page laid out for the latest load. `url` is the page's
    // address (after redirects, with the requested fragment); `fresh` is
    // false when it is the same page laid out again (a new width, images
    // that arrived).
    using Delivery = std::function<void(std::shared_ptr<Page> page, const std::string& url, bool fresh)>;

    static std::shared_ptr<Loader> make(Delivery delivery);

    // Main thread. `width` and `viewportHeight` in points.
    void load(net::URLRequest request, double width, double viewportHeight);
    // Main thread: lays the shown page out again at a new width.
    void resize(double width, double viewportHeight);
    // Main thread: nothing more is delivered.
    void stop();
    bool isLoading() const { return loading_.load(); }

    // The most bytes a style sheet may have, and the most style sheets.
    static constexpr std::size_t kMaxStyleSheetBytes = 1u << 20;
    static constexpr std::size_t kMaxStyleSheets = 16;
    // How deep @import rules are followed (a linked sheet is 1).
    static constexpr std::size_t kMaxImportDepth = 4;

    // Runs `task` on the web thread (made at the first use).
    static void onWebThread(std::function<void()> task);

    // Turns a reply into the HTML the engine lays out (web thread or
    // any thread): HTML decoded and tidied, plain text as preformatted
    // text, a picture as itself; anything else an empty page. Fills
    // `resources` with a picture reply's image, `base` and `styleSheets`
    // with absolute addresses.
    struct Prepared {
        std::string html;
        std::string base;
        std::vector<std::string> styleSheets;
    };
    // With `firstScreen`, HTML is cut after the elements that fill a
    // screen or two: laid out first, it shows while the whole page is.
    static Prepared prepare(const net::TransferResult& result, const std::string& requestURL, Resources& resources,
                            double width, bool firstScreen = false);
    static constexpr std::size_t kFirstScreenElements = 200;

    explicit Loader(Delivery delivery);

private:
    // All below: the web thread only.
    void received(std::uint64_t generation, net::TransferResult result, std::string requestURL, std::string fragment);
    void fetchStyleSheet(std::uint64_t generation, const std::string& url, std::size_t depth);
    void styleSheetArrived(std::uint64_t generation, std::string url, net::TransferResult result);
    void imageArrived(std::uint64_t generation, std::string url, net::TransferResult result);
    void build(std::uint64_t generation, bool fresh);
    void fetchImages(std::uint64_t generation, const Page& page);
    void laidOut(std::uint64_t generation, std::uint64_t number, std::shared_ptr<Page> page, bool fresh);
    // Any thread.
    static void deliver(std::weak_ptr<Loader> weak, std::uint64_t generation, std::shared_ptr<Page> page,
                        const std::string& url, bool fresh);
    bool current(std::uint64_t generation) const { return generation == generation_.load(); }

    Delivery delivery_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> loading_{false};
    std::atomic<bool> stopped_{false};

    struct Shown {
        std::string html, base, url;
        std::string firstScreen;  // the page's beginning, when it is longer
        std::uint64_t builds = 0;     // layouts started
        std::uint64_t shownBuild = 0;  // the newest layout delivered
        std::shared_ptr<Resources> resources;
        int pendingStyleSheets = 0;
        std::map<std::string, std::size_t> styleSheetDepth;  // requested, linked ones 1
        std::size_t requestedImages = 0;
        bool rebuildQueued = false;
        bool built = false;
    };
    Shown shown_;
    double width_ = 0, viewport_ = 0;
};

}  // namespace web
