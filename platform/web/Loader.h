#pragma once
// Loads pages for a web view. The page, its style sheets and its images come
// through the platform's transport (its size caps, http and https only,
// redirects to any web address, a bounded number); everything that reads
// them (decoding, tidying, styling, layout, drawing the page's tiles) happens
// in a page process of the view's own (PageProcess.h), started at the first
// load. One piece of work runs there at a time and each has a time limit:
// a page that crashes the process, runs away or eats its memory ends that
// process only, and the view keeps its last good page (laid out again in a
// new process) or shows an empty one. A newer load wins over an older one
// still under way, and stops its work; a load that fails, or brings a reply
// the view cannot show, leaves the page shown as it was.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "foundation/RunLoop.h"
#include "net/Transport.h"
#include "web/Page.h"
#include "web/Wire.h"

typedef struct _cairo cairo_t;

namespace web {

class PageProcess;
class TileCache;

// What the app knows of a laid-out page: its size, and where its words,
// links and anchors are. The pixels stay in the page process, as tiles.
struct LaidOutPage {
    std::uint64_t layout = 0;  // 0: the empty page
    double width = 0, height = 0;
    // What a screen reader reaches as one element (see Group): a link's by
    // the index of its address.
    struct GroupBox {
        Group::Role role = Group::Role::Text;
        int level = 0;
        std::uint32_t address = wire::kNoAddress;
    };
    std::vector<GroupBox> groups;
    std::vector<Word> words;
    // A link's frame and the index of its address.
    struct LinkBox {
        ui::Rect frame;
        std::uint32_t address = 0;
    };
    std::vector<LinkBox> links;
    // The page's link addresses by index: short ones came with the page;
    // "" for one asked of the page process when its link is tapped.
    std::vector<std::string> addresses;
    std::vector<std::pair<std::string, double>> anchors;
    std::vector<std::string> imageURLs;

    // The address index of the link under `point` (or nearest within a
    // finger's width).
    std::optional<std::uint32_t> linkAt(ui::Point point) const;
    std::optional<double> anchor(const std::string& name) const;
    // The address at `index` as far as it came with the page ("" else).
    const std::string& addressAt(std::uint32_t index) const;
    // The bytes held for its links (frames and addresses): bounded
    // whatever the page's addresses.
    std::size_t linkBytes() const;

    // Reads a page process's description; null when it breaks the protocol.
    static std::shared_ptr<LaidOutPage> read(std::string_view payload);
};

class Loader : public std::enable_shared_from_this<Loader> {
public:
    // Main thread: a page laid out for the latest load. `url` is the page's
    // address (after redirects, with the requested fragment); `fresh` is
    // false when it is the same page laid out again (a new width, images
    // that arrived, the rest of a long page).
    using Delivery = std::function<void(std::shared_ptr<const LaidOutPage> page, const std::string& url, bool fresh)>;
    // Main thread: a load started or ended.
    using LoadingChanged = std::function<void(bool loading)>;

    static std::shared_ptr<Loader> make(Delivery delivery, LoadingChanged loadingChanged = {});
    Loader(Delivery delivery, LoadingChanged loadingChanged);
    ~Loader();

    // Main thread. `width` and `viewportHeight` in points.
    void load(net::URLRequest request, double width, double viewportHeight);
    // Main thread: a reply already at hand, shown as a load's (benchmarks
    // time a page from its bytes).
    void loadReply(net::TransferResult result, const std::string& requestURL, double width, double viewportHeight);
    // Main thread: lays the shown page out again at a new width.
    void resize(double width, double viewportHeight);
    // Main thread: the load and work under way stop (nobody waits for
    // them any more) and the tiles go; true when a load was cut short.
    bool interrupt();
    // Main thread: nothing more is delivered; the page process ends.
    void stop();
    bool isLoading() const { return loading_; }

    // Main thread: the address of the link `index` of `page`, at once when
    // it came with the page, else asked of the page process; `found` is
    // called with it (not when another page shows by then, nor for a
    // later tap's ask, nor after stop()).
    void linkAddress(const LaidOutPage& page, std::uint32_t index, std::function<void(std::string url)> found);

    // Main thread: draws the part `visible` of `page` (page coordinates)
    // from its tiles, asking the page process for those not at hand.
    void draw(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible);

    // The page process's id, or -1 while none runs.
    pid_t processId() const;
    // Layouts asked of the page process so far, and whether one runs now.
    std::uint64_t layoutsStarted() const { return layoutsStarted_; }
    bool layoutRunning() const { return busy_ && busy_->layout != 0; }
    // Page processes that ended on their own (a crash, a limit), and those
    // that ran out of time; not those stopped because a newer page came.
    std::uint64_t processesLost() const { return processesLost_; }
    // Tiles asked of the page process and not yet come.
    bool tilesAsked() const;

    // Seconds on the clock a page's preparation or layout may take.
    static constexpr double kTimeLimit = 10;
    // Real seconds a frame waits for a tile it lacks (once per tile).
    static constexpr double kTileWait = 0.5;

    // The most bytes a style sheet may have, and the most style sheets.
    static constexpr std::size_t kMaxStyleSheetBytes = 1u << 20;
    static constexpr std::size_t kMaxStyleSheets = 16;
    // How deep @import rules are followed (a linked sheet is 1).
    static constexpr std::size_t kMaxImportDepth = 4;
    static constexpr std::size_t kMaxImages = 64;

    // Turns a reply into the HTML the engine lays out (the page process):
    // HTML decoded and tidied, plain text as preformatted text, a picture as
    // itself; anything else no HTML at all (nothing the view shows). Fills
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
    static constexpr std::size_t kFirstScreenElements = 100;

private:
    struct Page;  // a page loading or shown, with what it is made from
    struct Work {
        std::shared_ptr<Page> page;
        std::uint64_t layout = 0;  // 0: the reply being prepared
        wire::Part part = wire::Part::Whole;
        foundation::TimerId timer = 0;
    };

    void received(std::uint64_t generation, net::TransferResult result, const std::string& requestURL,
                  const std::string& fragment);
    void message(wire::Kind kind, const std::string& payload);
    void prepared(const std::string& payload);
    void laidOut(std::shared_ptr<const LaidOutPage> laid);
    void addressFound(const std::string& payload);
    void fetchStyleSheet(const std::shared_ptr<Page>& page, const std::string& url, std::size_t depth);
    void styleSheetArrived(std::uint64_t generation, const std::string& url, net::TransferResult result);
    void imageArrived(const std::shared_ptr<Page>& page, const std::string& url, net::TransferResult result);
    void fetchImages(const std::shared_ptr<Page>& page, const LaidOutPage& laidOut);

    bool ensureProcess();
    void sendLoad(const std::shared_ptr<Page>& page);
    void giveUp(const std::shared_ptr<Page>& page);
    void sendStyleSheet(const Page& page, const std::string& url, const std::string& type, const std::string& body);
    void sendImage(const Page& page, const std::string& url, const std::string& body);
    void startLayout(const std::shared_ptr<Page>& page, wire::Part part);
    void startWork(Work work);
    void finishWork();
    // The page process is gone (`crashed`: not by our hand, or too slow).
    void processLost(bool crashed);
    void killProcess();
    // Starts the next piece of work when none runs.
    void pump();
    void setLoading(bool loading);
    void deliver(std::shared_ptr<const LaidOutPage> page, const std::string& url, bool fresh);
    void requestTile(std::uint64_t layout, std::uint32_t index, double scale);

    Delivery delivery_;
    LoadingChanged loadingChanged_;
    std::uint64_t generation_ = 0;
    std::uint64_t pageIds_ = 0, layoutIds_ = 0, layoutsStarted_ = 0, processesLost_ = 0;
    bool loading_ = false;
    bool stopped_ = false;
    double width_ = 0, viewport_ = 0;
    std::unique_ptr<PageProcess> process_;
    std::shared_ptr<TileCache> tiles_;
    std::shared_ptr<Page> pending_;  // the load under way
    std::shared_ptr<Page> shown_;    // the page shown
    std::optional<Work> busy_;
    bool relayoutWanted_ = false;
    std::uint64_t shownLayout_ = 0;
    std::set<std::tuple<std::uint64_t, std::uint32_t, int>> waited_;  // tiles a frame has waited for
    struct AddressAsk {
        std::uint64_t layout = 0;
        std::uint32_t index = 0;
        std::function<void(std::string)> found;
    };
    std::optional<AddressAsk> addressAsked_;  // the latest tap's
};

}  // namespace web
