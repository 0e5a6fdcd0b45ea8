#pragma once
// Loads pages for a web view. The page, its style sheets and its images come
// through the platform's transport (its size caps, http and https only,
// redirects to any web address, a bounded number); everything that reads
// them (decoding, tidying, styling, layout, drawing the page's tiles) happens
// in a page process of the view's own (PageProcess.h), started at the first
// load. One piece of work runs there at a time, and a load's work (its
// preparation, its layouts and those for its pictures) has one time budget:
// a page that crashes the process, runs away or eats its memory ends that
// process only, and the view keeps its last good page (laid out again in a
// new process) or says the page could not be shown. A newer load wins over
// an older one still under way, and stops its work and its transfer; a load
// that fails, or brings a reply the view cannot show, leaves the page shown
// as it was. A page shows as it arrives: what has come is laid out at once,
// then again in steps while the rest comes, and is kept, with a line that
// says so, when the reply ends early. A reply that is not something the
// view shows (a download, a file of another kind) is stopped at its first
// bytes.
// Off screen, the view can give its page process back (`release`): the page
// is laid out again in a new one when the view is back (`resume`).
// The rules for each part live in a file of their own: what a reply is
// (Reply.h), a page arriving in steps (Arrival.h), the page process's life
// (PageHost.cpp), what a layout tells the app (LaidOutPage.h) and the
// drawing of page and fixed tiles (Compositor.h).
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
#include "web/Arrival.h"
#include "web/Compositor.h"
#include "web/LaidOutPage.h"
#include "web/Page.h"
#include "web/Reply.h"
#include "web/Wire.h"

typedef struct _cairo cairo_t;

namespace web {

class PageProcess;
class TileCache;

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
    // them any more), the tiles go and nothing starts until the next load
    // or `resume`; true when a load was cut short.
    bool interrupt();
    // Main thread, after `interrupt`: the page process ends too; the page
    // shown is kept and laid out again in a new process after `resume`.
    void release();
    // Main thread: the view is back; what the page needs starts again.
    void resume();
    // Main thread: nothing more is delivered; the page process ends.
    void stop();
    bool isLoading() const { return loading_; }
    // The last load, or the page shown, ended with its page process (a
    // crash, a kill, the time budget spent) or brought nothing the view
    // shows, and the view shows nothing.
    bool failed() const { return failed_; }
    // The last load brought something the view cannot show (while another
    // page shows).
    bool refused() const { return refused_; }

    // Main thread: the address of the link `index` of `page`, at once when
    // it came with the page, else asked of the page process; `found` is
    // called with it (not when another page shows by then, nor for a
    // later tap's ask, nor after stop()).
    void linkAddress(const LaidOutPage& page, std::uint32_t index, std::function<void(std::string url)> found);

    // Main thread: draws the part `visible` of `page` (page coordinates)
    // from its tiles, asking the page process for those not at hand;
    // `shown` is all that shows of it (the tiles kept), when `visible` is
    // only part of that.
    void draw(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible, const ui::Rect& shown = {});
    // Main thread: draws `page`'s boxes fixed to the screen, the part
    // `visible` of the screen (its top left at the context's origin), over
    // what `draw` drew wherever the page is scrolled; `under`: those under
    // the page's text (with the page's canvas colour), before `draw`.
    void drawFixed(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible, bool under = false);
    // Main thread: draws `page`'s sticky boxes over what `draw` drew, the
    // visible area's top at `line` on the page.
    void drawSticky(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible, const ui::Rect& shown,
                    double line);
    // Main thread: draws the content of `page`'s boxes that scroll sideways
    // over what `draw` drew, each scrolled by `offsets`.
    void drawScrollBoxes(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible,
                         const std::vector<double>& offsets);

    // The page process's id, or -1 while none runs.
    pid_t processId() const;
    // Layouts asked of the page process so far, and whether one runs now.
    std::uint64_t layoutsStarted() const { return layoutsStarted_; }
    bool layoutRunning() const { return busy_ && busy_->layout != 0; }
    // Whether any work (a reply prepared, a layout) runs there now.
    bool working() const { return busy_.has_value(); }
    // The elements of the longer beginning of a shortened page being laid
    // out now, 0 when none is.
    std::size_t beginningTried() const;
    // Page processes that ended on their own (a crash, a limit), and those
    // that ran out of time; not those stopped because a newer page came.
    std::uint64_t processesLost() const { return processesLost_; }
    // Tiles asked of the page process and not yet come.
    bool tilesAsked() const;
    // Pictures of the page shown that have come.
    std::size_t picturesArrived() const;
    // Bytes of the latest load's reply that have come so far.
    std::size_t bytesArrived() const;

    // Seconds on the clock a load's work may take in all: its preparation,
    // its layouts and those for its pictures. Laying the page shown out again
    // (a new width, a new process) has as much on its own.
    static constexpr double kTimeLimit = 10;
    // A longer beginning of a page too slow to lay out whole may take this
    // many times what the last one shown took, and no less than
    // kGrowthStepLimit seconds (within what is left of its own kTimeLimit).
    static constexpr double kGrowthFactor = 8;
    static constexpr double kGrowthStepLimit = 1;
    // Seconds on the clock between layouts for pictures that arrived: those
    // that come meanwhile are laid out together.
    static constexpr double kPictureLayoutInterval = 0.3;
    // Real seconds a frame waits for a tile it lacks (once per tile).
    static constexpr double kTileWait = Compositor::kTileWait;

    // The most bytes a style sheet may have, and the most style sheets.
    static constexpr std::size_t kMaxStyleSheetBytes = 1u << 20;
    static constexpr std::size_t kMaxStyleSheets = web::kMaxStyleSheets;
    // How deep @import rules are followed (a linked sheet is 1).
    static constexpr std::size_t kMaxImportDepth = 4;
    static constexpr std::size_t kMaxImages = web::kMaxImages;
    // A page that is still arriving is laid out again at most this often
    // (seconds on the clock), and only once this many more bytes came.
    static constexpr double kArrivalStepInterval = Arrival::kStepInterval;
    static constexpr std::size_t kArrivalStepBytes = Arrival::kStepBytes;

private:
    struct Page;  // a page loading or shown, with what it is made from (LoaderPage.h)
    struct Work {
        std::shared_ptr<Page> page;
        std::uint64_t layout = 0;  // 0: the reply being prepared
        wire::Part part = wire::Part::Whole;
        foundation::TimerId timer = 0;
        bool charged = false;     // counts against its load's time budget
        double started = 0;       // on the clock
        std::size_t images = 0;   // of the page's pictures, those it lays out
        std::size_t elements = kFirstScreenElements;  // a beginning's length
        bool growing = false;     // a longer beginning of a shortened page
    };

    void received(std::uint64_t generation, net::TransferResult result, const std::string& requestURL,
                  const std::string& fragment);
    // Main thread: more of the reply of load `generation` came.
    void arrived(std::uint64_t generation, const std::string& requestURL, const std::string& fragment);
    std::shared_ptr<Page> newPage(std::uint64_t generation, const std::string& requestURL, const std::string& url,
                                  const std::string& fragment, const std::string& type);
    // The load's page (loading or shown), while it is the latest load's.
    std::shared_ptr<Page> pageOfLoad(std::uint64_t generation) const;
    // The shown page of the load under way takes what arrived since it was
    // laid out (at the reply's end at once, before it in steps); true when
    // it is to be prepared anew.
    bool takeArrived(const std::shared_ptr<Page>& page);
    // The reply is nothing the view shows: over a page, it stays; over an
    // empty view, the view says so.
    void unshowable();
    void cancelArrival();
    void message(wire::Kind kind, const std::string& payload);
    void prepared(const std::string& payload);
    void laidOut(std::shared_ptr<const LaidOutPage> laid);
    void addressFound(const std::string& payload);
    void fetchStyleSheet(const std::shared_ptr<Page>& page, const std::string& url, std::size_t depth);
    void styleSheetArrived(std::uint64_t generation, const std::string& url, net::TransferResult result);
    void imageArrived(const std::shared_ptr<Page>& page, const std::string& url, net::TransferResult result);
    void fetchImages(const std::shared_ptr<Page>& page, const LaidOutPage& laidOut);

    bool ensureProcess();
    void sendLoad(const std::shared_ptr<Page>& page, bool charged);
    void giveUp(const std::shared_ptr<Page>& page);
    void sendStyleSheet(const Page& page, const std::string& url, const std::string& type, const std::string& body);
    void sendImage(const Page& page, const std::string& url, const std::string& body);
    void startLayout(const std::shared_ptr<Page>& page, wire::Part part, bool charged, std::size_t elements,
                     bool growing);
    // The page shown is shortened and a longer beginning may still be laid
    // out within the time it has for that.
    bool growthDue() const;
    // Pictures came that the page shown does not show yet, and its load may
    // still spend time on them.
    bool picturesDue() const;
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
    bool suspended_ = false;  // off screen: nothing starts
    bool failed_ = false;
    bool refused_ = false;
    double width_ = 0, viewport_ = 0;
    std::shared_ptr<Arrival> arrival_;  // the latest load's, while it comes
    std::uint64_t givenUp_ = 0;  // a load whose page broke its process or showed nothing
    foundation::TimerId stepTimer_ = 0;
    std::unique_ptr<PageProcess> process_;
    std::shared_ptr<TileCache> tiles_;
    std::shared_ptr<Page> pending_;  // the load under way
    std::shared_ptr<Page> shown_;    // the page shown
    std::optional<Work> busy_;
    bool relayoutWanted_ = false;  // a new width
    double nextPictureLayout_ = 0;  // on the clock
    foundation::TimerId pictureTimer_ = 0;
    // Layouts before this one were made in an earlier page process: their
    // tiles cannot come.
    std::uint64_t firstLayoutOfProcess_ = 1;
    std::uint64_t shownLayout_ = 0;
    Compositor compositor_;
    struct AddressAsk {
        std::uint64_t layout = 0;
        std::uint32_t index = 0;
        std::function<void(std::string)> found;
    };
    std::optional<AddressAsk> addressAsked_;  // the latest tap's
};

}  // namespace web
