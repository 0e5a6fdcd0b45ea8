#pragma once
// The app's side of a web view's page process (trevalyne-web, see
// PageServer.h): starts it, sends it frames, hands what it answers to the
// main thread, and ends it. Tiles it draws go straight into a tile cache, so
// that a frame being drawn can wait for them without the run loop.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "web/Wire.h"

typedef struct _cairo_surface cairo_surface_t;

namespace web {

struct LaidOutPage;

// Tiles of laid-out pages by layout, index and scale. Any thread.
class TileCache {
public:
    struct Key {
        std::uint64_t layout = 0;
        std::uint32_t index = 0;
        int scale = 0;  // hundredths
        auto operator<=>(const Key&) const = default;
    };
    static int scaleKey(double scale) { return static_cast<int>(scale * 100 + 0.5); }

    struct Tile {
        cairo_surface_t* surface = nullptr;
        ~Tile();
    };
    using TilePtr = std::shared_ptr<const Tile>;

    TilePtr find(const Key& key) const;
    // True when the tile is neither here nor asked for (and is now asked for).
    bool ask(const Key& key);
    // A tile that comes without being asked for (a layout's first tiles):
    // kept when it comes, not waited for.
    void expect(const Key& key);
    // Whether a tile that arrives now would be kept: only those asked for
    // or expected are.
    bool wants(const Key& key) const;
    // A tile arrived (null: the process could not draw it); kept only when
    // it was asked for or expected (true then).
    bool put(const Key& key, TilePtr tile);
    // Tiles asked for and not yet come will not come.
    void abandonAsked();
    // Every tile goes (a view off screen keeps none), and so do the asks: a
    // tile that comes later is not kept; back on screen, they are asked again.
    void clear();
    // Drops the tiles of layouts older than `layout`, and keeps at most
    // `maxTiles` of its own (those nearest the page tile `near`, by rows
    // and columns).
    void keep(std::uint64_t layout, std::uint32_t near, std::size_t maxTiles);
    // Drops the tiles of sticky boxes other than `boxes` (of `layout`).
    void keepSticky(std::uint64_t layout, const std::vector<std::uint32_t>& boxes);
    // Drops the tiles of boxes that scroll sideways other than `wanted`.
    void keepScrollTiles(const std::set<Key>& wanted);
    // Waits until none of `keys` is still asked for, or the deadline.
    void waitFor(const std::vector<Key>& keys, std::chrono::steady_clock::time_point deadline) const;
    bool asked(const Key& key) const;
    bool anyAsked() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::map<Key, TilePtr> tiles_;
    std::set<Key> asked_;
    std::set<Key> expected_;
    std::uint64_t newest_ = 0;  // the newest layout a tile came for
};

class PageProcess {
public:
    struct Callbacks {
        // Main thread: a frame other than a tile (and other than a layout
        // description, when `laidOut` is set).
        std::function<void(wire::Kind kind, std::string payload)> message;
        // Main thread: a layout description, read off the main thread.
        std::function<void(std::shared_ptr<const LaidOutPage> page)> laidOut;
        // Main thread: the process ended (crashed, was killed, or broke the
        // protocol); `status` as waitpid gives it.
        std::function<void(int status)> ended;
    };
    // Starts the process; null (and `error` says why) when it cannot run.
    static std::unique_ptr<PageProcess> start(std::shared_ptr<TileCache> tiles, Callbacks callbacks, std::string& error);
    ~PageProcess();

    // Any thread: queued, written in order by a thread of its own. What it
    // asks for (prepared pages, layouts, tiles, addresses) is noted: the
    // process is untrusted, and a frame that answers nothing asked, or is
    // not of the size asked, breaks the protocol and ends the process.
    void send(wire::Kind kind, std::string payload);
    // Ends the process now; `ended` follows.
    void kill();
    pid_t pid() const;

    // The most frames, and bytes of them, read from the process and not yet
    // handled on the main thread; a process past either is ended as one
    // that breaks the protocol (a process answers what it is asked, and
    // the app asks little at a time).
    static constexpr std::size_t kMaxQueuedFrames = 64;
    static constexpr std::size_t kMaxQueuedBytes = 64u << 20;

    // Where the page process program is: TREVALYNE_WEB_PROCESS, beside the
    // running program, or in the build folder; "" when none is there.
    static std::string programPath();

    struct Shared;

private:
    explicit PageProcess(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

}  // namespace web
