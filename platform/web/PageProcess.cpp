#include "web/PageProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include <cairo.h>

#include "BuildPaths.h"
#include "foundation/RunLoop.h"
#include "web/LaidOutPage.h"

extern char** environ;

namespace web {

TileCache::Tile::~Tile() {
    if (surface) cairo_surface_destroy(surface);
}

TileCache::TilePtr TileCache::find(const Key& key) const {
    std::lock_guard lock(mutex_);
    auto it = tiles_.find(key);
    return it == tiles_.end() ? nullptr : it->second;
}

bool TileCache::ask(const Key& key) {
    std::lock_guard lock(mutex_);
    if (tiles_.count(key) || asked_.count(key)) return false;
    asked_.insert(key);
    return true;
}

bool TileCache::asked(const Key& key) const {
    std::lock_guard lock(mutex_);
    return asked_.count(key) > 0;
}

bool TileCache::anyAsked() const {
    std::lock_guard lock(mutex_);
    return !asked_.empty();
}

void TileCache::expect(const Key& key) {
    std::lock_guard lock(mutex_);
    if (!tiles_.count(key)) expected_.insert(key);
}

bool TileCache::wants(const Key& key) const {
    std::lock_guard lock(mutex_);
    return asked_.count(key) > 0 || expected_.count(key) > 0;
}

bool TileCache::put(const Key& key, TilePtr tile) {
    bool kept = false;
    {
        std::lock_guard lock(mutex_);
        const bool wanted = asked_.erase(key) + expected_.erase(key) > 0;
        // A tile nobody asked for (or asked for before the view left its
        // window) is not kept, and says nothing of which layout is newest.
        if (wanted) {
            // A newer layout's first tile: it is shown next, and the older
            // layouts' tiles are not kept beside its own.
            if (key.layout > newest_) {
                newest_ = key.layout;
                std::erase_if(tiles_, [&](const auto& entry) { return entry.first.layout < newest_; });
            }
            if (tile && key.layout == newest_) {
                tiles_[key] = std::move(tile);
                kept = true;
            }
        }
    }
    arrived_.notify_all();
    return kept;
}

void TileCache::clear() {
    {
        std::lock_guard lock(mutex_);
        tiles_.clear();
        asked_.clear();
        expected_.clear();
    }
    arrived_.notify_all();
}

void TileCache::abandonAsked() {
    {
        std::lock_guard lock(mutex_);
        asked_.clear();
        expected_.clear();
    }
    arrived_.notify_all();
}

void TileCache::keep(std::uint64_t layout, std::uint32_t near, std::size_t maxTiles) {
    std::lock_guard lock(mutex_);
    // Older layouts are done with; a newer one's first tiles may come early.
    std::erase_if(tiles_, [&](const auto& entry) { return entry.first.layout < layout; });
    std::erase_if(asked_, [&](const Key& k) { return k.layout < layout; });
    std::erase_if(expected_, [&](const Key& k) { return k.layout < layout; });
    // The screen's fixed boxes (a screen's worth of tiles at most) stay
    // whatever part of the page shows.
    // Sticky boxes' tiles go by keepSticky.
    const auto fixed = [](const Key& k) {
        return wire::isFixedTile(k.index) || wire::isStickyTile(k.index) || wire::isScrollTile(k.index);
    };
    std::size_t pageTiles = 0;
    for (const auto& entry : tiles_) pageTiles += fixed(entry.first) ? 0 : 1;
    for (; pageTiles > maxTiles; --pageTiles) {
        auto farthest = tiles_.end();
        std::uint32_t distance = 0;
        for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
            if (fixed(it->first)) continue;
            // Rows and columns apart (a column is as wide as the screen).
            const auto apart = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; };
            const std::uint32_t d =
                it->first.layout != layout
                    ? 0
                    : apart(wire::tileRow(it->first.index), wire::tileRow(near)) +
                          apart(wire::tileColumn(it->first.index), wire::tileColumn(near));
            if (d >= distance) {
                distance = d;
                farthest = it;
            }
        }
        tiles_.erase(farthest);
    }
}

void TileCache::keepScrollTiles(const std::set<Key>& wanted) {
    std::lock_guard lock(mutex_);
    std::erase_if(tiles_, [&](const auto& entry) {
        return wire::isScrollTile(entry.first.index) && !wanted.count(entry.first);
    });
}

void TileCache::keepSticky(std::uint64_t layout, const std::vector<std::uint32_t>& boxes) {
    std::lock_guard lock(mutex_);
    std::erase_if(tiles_, [&](const auto& entry) {
        const Key& k = entry.first;
        if (!wire::isStickyTile(k.index)) return false;
        const std::uint32_t box = (k.index - wire::kStickyTiles) / wire::kStickyRows;
        return k.layout != layout || std::find(boxes.begin(), boxes.end(), box) == boxes.end();
    });
}

void TileCache::waitFor(const std::vector<Key>& keys, std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    arrived_.wait_until(lock, deadline, [&] {
        return std::none_of(keys.begin(), keys.end(), [&](const Key& k) { return asked_.count(k) > 0; });
    });
}

// What the app asked of one page process: an answer must be to one of
// these. Guarded by `Shared::askedMutex` (the main thread notes, the reading
// thread checks).
struct Asked {
    std::deque<std::uint64_t> pages;             // loaded there, newest last
    std::map<std::uint64_t, double> layouts;     // layout -> width, the newest few
    std::set<std::uint64_t> descriptions;        // layouts not yet described
    std::map<TileCache::Key, int> tiles;         // asked for, not yet come (each is answered)
    std::set<TileCache::Key> firstTiles;         // come with their layout, or not at all
    std::map<std::pair<std::uint64_t, std::uint32_t>, int> addresses;

    static constexpr std::size_t kPages = 4, kLayouts = 4;

    void note(wire::Kind kind, const std::string& payload) {
        wire::Reader in(payload);
        switch (kind) {
        case wire::Kind::Load:
            pages.push_back(in.u64());
            while (pages.size() > kPages) pages.pop_front();
            break;
        case wire::Kind::Layout: {
            in.u64();
            const std::uint64_t layout = in.u64();
            in.u32();
            const double width = in.f64();
            in.f64();
            const double scale = in.f64();
            const std::uint32_t first = std::min<std::uint32_t>(in.u32(), 16);
            if (!in.ok()) return;
            layouts[layout] = width;
            descriptions.insert(layout);
            // The first tiles, and the next one down.
            for (std::uint32_t i = 0; i <= first && first > 0; ++i)
                firstTiles.insert({layout, i, TileCache::scaleKey(std::clamp(scale, 0.0, 16.0))});
            while (layouts.size() > kLayouts) {
                const std::uint64_t oldest = layouts.begin()->first;
                layouts.erase(layouts.begin());
                descriptions.erase(oldest);
                std::erase_if(firstTiles, [&](const TileCache::Key& k) { return k.layout <= oldest; });
            }
            break;
        }
        case wire::Kind::Tile: {
            const std::uint64_t layout = in.u64();
            const std::uint32_t index = in.u32();
            const double scale = in.f64();
            if (in.ok()) ++tiles[{layout, index, TileCache::scaleKey(std::clamp(scale, 0.0, 16.0))}];
            break;
        }
        case wire::Kind::Address: {
            const std::uint64_t layout = in.u64();
            const std::uint32_t index = in.u32();
            if (in.ok()) ++addresses[{layout, index}];
            break;
        }
        default: break;
        }
    }

    // Takes an answer off what is awaited; false when it was not asked for.
    template <class Map, class Key>
    static bool take(Map& map, const Key& key) {
        auto it = map.find(key);
        if (it == map.end()) return false;
        if (--it->second == 0) map.erase(it);
        return true;
    }
};

struct PageProcess::Shared {
    int fd = -1;
    pid_t pid = -1;
    std::shared_ptr<TileCache> tiles;
    Callbacks callbacks;  // main thread
    bool stopped = false;  // main thread: the owner is gone

    std::mutex mutex;
    std::condition_variable queued;
    std::deque<std::pair<wire::Kind, std::string>> outbox;
    bool closing = false;
    bool killed = false;

    std::mutex askedMutex;
    Asked asked;

    // Frames read and handed to the main thread, not yet handled there, and
    // their bytes: a process that sends faster than the app handles its
    // frames breaks the protocol.
    std::atomic<std::size_t> queuedFrames{0}, queuedBytes{0};

    ~Shared() {
        if (fd >= 0) ::close(fd);
    }

    void shutDown() {
        {
            std::lock_guard lock(mutex);
            closing = true;
            if (!killed && pid > 0) ::kill(pid, SIGKILL);
            killed = true;
        }
        queued.notify_all();
        ::shutdown(fd, SHUT_RDWR);
    }
};

namespace {

// Reads and drops `size` bytes: an answer asked for that nobody keeps.
bool skipBytes(int fd, std::size_t size) {
    char scratch[16384];
    while (size > 0) {
        const std::size_t n = std::min(size, sizeof scratch);
        if (!wire::readBytes(fd, scratch, n)) return false;
        size -= n;
    }
    return true;
}

// A tile frame of `length` bytes, read as outside input: it must answer a
// tile asked for, and be of the size asked (as high as a tile at its scale,
// no wider than the layout asked). Its pixels go straight into the tile's
// surface when the tile is still wanted, and are dropped otherwise.
bool readTile(int fd, std::uint32_t length, PageProcess::Shared& shared) {
    char head[wire::kTileHeadBytes];
    if (length < wire::kTileHeadBytes || !wire::readBytes(fd, head, sizeof head)) return false;
    wire::Reader in(std::string_view(head, sizeof head));
    TileCache::Key key;
    key.layout = in.u64();
    key.index = in.u32();
    const double scale = std::clamp(in.f64(), 0.0, 16.0);
    key.scale = TileCache::scaleKey(scale);
    const std::uint32_t w = in.u32(), h = in.u32(), bytes = in.u32();
    if (!in.atEnd()) return false;
    double layoutWidth = 4096;
    {
        std::lock_guard lock(shared.askedMutex);
        Asked& asked = shared.asked;
        if (!Asked::take(asked.tiles, key) && !asked.firstTiles.erase(key)) return false;
        if (auto it = asked.layouts.find(key.layout); it != asked.layouts.end()) layoutWidth = it->second;
    }
    const bool none = w == 0 && h == 0;
    // A sticky box's tile is as high as what is left of the box, a tile at most.
    const auto high = static_cast<std::uint32_t>(wire::tilePixelsHigh(scale));
    if (!none && ((wire::isStickyTile(key.index) ? h == 0 || h > high : h != high) || w == 0 ||
                  w > static_cast<std::uint32_t>(std::min(wire::kMaxTilePixels, wire::tilePixelsWide(layoutWidth, scale)))))
        return false;
    if (bytes != static_cast<std::uint64_t>(w) * h * 4 || bytes != length - wire::kTileHeadBytes) return false;
    TileCache& tiles = *shared.tiles;
    if (!tiles.wants(key)) return skipBytes(fd, bytes);
    TileCache::TilePtr tile;
    if (!none) {
        auto made = std::make_shared<TileCache::Tile>();
        made->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
        if (cairo_surface_status(made->surface) != CAIRO_STATUS_SUCCESS) return false;
        cairo_surface_flush(made->surface);
        auto* data = reinterpret_cast<char*>(cairo_image_surface_get_data(made->surface));
        const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(made->surface));
        const std::size_t row = static_cast<std::size_t>(w) * 4;
        if (stride == row) {
            if (!wire::readBytes(fd, data, bytes)) return false;
        } else {
            for (std::uint32_t y = 0; y < h; ++y)
                if (!wire::readBytes(fd, data + y * stride, row)) return false;
        }
        cairo_surface_mark_dirty(made->surface);
        tile = std::move(made);
    }
    // A turn of the main loop, so that a host that draws on change draws
    // the tile that a frame drew without.
    if (tiles.put(key, std::move(tile))) foundation::RunLoop::main().post([] {});
    return true;
}

// Whether a frame answers what was asked, judged from its first fields
// (read into `payload`): a prepared page loaded there, a layout asked and
// not yet described, an address asked for.
bool answersAsked(PageProcess::Shared& shared, wire::Kind kind, const std::string& payload) {
    wire::Reader in(payload);
    const std::uint64_t id = in.u64();
    std::lock_guard lock(shared.askedMutex);
    Asked& asked = shared.asked;
    switch (kind) {
    case wire::Kind::Prepared:
        return in.ok() && std::find(asked.pages.begin(), asked.pages.end(), id) != asked.pages.end();
    case wire::Kind::LaidOut: return in.ok() && asked.descriptions.erase(id) > 0;
    case wire::Kind::AddressFound: {
        const std::uint32_t index = in.u32();
        return in.ok() && Asked::take(asked.addresses, std::make_pair(id, index));
    }
    default: return false;
    }
}

void readLoop(std::shared_ptr<PageProcess::Shared> shared) {
    wire::Kind kind;
    std::uint32_t length = 0;
    std::string payload;
    // Each frame's length is within its kind's bound before anything of it
    // is read; ids are checked before the rest is read.
    while (wire::readFrameHead(shared->fd, kind, length)) {
        if (kind == wire::Kind::TileDrawn) {
            if (!readTile(shared->fd, length, *shared)) break;
            continue;
        }
        if (kind != wire::Kind::Prepared && kind != wire::Kind::LaidOut && kind != wire::Kind::AddressFound) break;
        const std::size_t idBytes = kind == wire::Kind::AddressFound ? 12 : 8;
        if (length < idBytes) break;
        payload.resize(idBytes);
        if (!wire::readBytes(shared->fd, payload.data(), idBytes) || !answersAsked(*shared, kind, payload)) break;
        payload.resize(length);
        if (!wire::readBytes(shared->fd, payload.data() + idBytes, length - idBytes)) break;
        // What waits for the main thread stays bounded, whatever the process sends.
        const std::size_t bytes = payload.size();
        if (shared->queuedFrames.load() + 1 > PageProcess::kMaxQueuedFrames ||
            shared->queuedBytes.load() + bytes > PageProcess::kMaxQueuedBytes)
            break;
        ++shared->queuedFrames;
        shared->queuedBytes += bytes;
        if (kind == wire::Kind::LaidOut && shared->callbacks.laidOut) {
            // Read here, not on the main thread, which gets it ready to show.
            std::shared_ptr<const LaidOutPage> page = LaidOutPage::read(payload);
            if (!page) break;
            foundation::RunLoop::main().post([shared, bytes, page = std::move(page)]() mutable {
                --shared->queuedFrames;
                shared->queuedBytes -= bytes;
                if (!shared->stopped && shared->callbacks.laidOut) shared->callbacks.laidOut(std::move(page));
            });
            payload = std::string();
            continue;
        }
        foundation::RunLoop::main().post([shared, kind, bytes, payload = std::move(payload)]() mutable {
            --shared->queuedFrames;
            shared->queuedBytes -= bytes;
            if (!shared->stopped && shared->callbacks.message) shared->callbacks.message(kind, std::move(payload));
        });
        payload = std::string();
    }
    // The end of the stream, or a frame that breaks the protocol: the process
    // goes either way, as after a crash.
    shared->shutDown();
    int status = 0;
    while (::waitpid(shared->pid, &status, 0) < 0 && errno == EINTR) {
    }
    shared->tiles->abandonAsked();
    foundation::RunLoop::main().post([shared, status] {
        if (!shared->stopped && shared->callbacks.ended) shared->callbacks.ended(status);
    });
}

void writeLoop(std::shared_ptr<PageProcess::Shared> shared) {
    for (;;) {
        std::pair<wire::Kind, std::string> frame;
        {
            std::unique_lock lock(shared->mutex);
            shared->queued.wait(lock, [&] { return shared->closing || !shared->outbox.empty(); });
            if (shared->closing) return;
            frame = std::move(shared->outbox.front());
            shared->outbox.pop_front();
        }
        if (!wire::writeFrame(shared->fd, frame.first, frame.second)) {
            shared->shutDown();
            return;
        }
    }
}

bool executable(const std::filesystem::path& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace

std::string PageProcess::programPath() {
    if (const char* set = std::getenv("TREVALYNE_WEB_PROCESS"); set && *set) return executable(set) ? set : "";
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && executable(self.parent_path() / "trevalyne-web")) return (self.parent_path() / "trevalyne-web").string();
    const auto built = std::filesystem::path(TREVALYNE_BUILD_DIR) / "trevalyne-web";
    return executable(built) ? built.string() : std::string();
}

std::unique_ptr<PageProcess> PageProcess::start(std::shared_ptr<TileCache> tiles, Callbacks callbacks,
                                                std::string& error) {
    const std::string program = programPath();
    if (program.empty()) {
        std::error_code ec;
        error = "the web page program trevalyne-web was not found beside " +
                std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string() + " nor in " +
                TREVALYNE_BUILD_DIR + " (build it, or set TREVALYNE_WEB_PROCESS)";
        return nullptr;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = std::string("no socket for the web page process: ") + std::strerror(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Nothing else of the app's goes with it: not its network connections
    // (which would stay open while the process lives, and are not the
    // page's to use), nor any other file it has open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizer the address space cannot be bounded: the memory its
    // allocator maps, and the resident memory, are, through its own limits.
    {
        constexpr const char* kLimits = "hard_rss_limit_mb=2048:mmap_limit_mb=3072";
        auto at = std::find_if(env.begin(), env.end(), [](const std::string& s) { return s.rfind("ASAN_OPTIONS=", 0) == 0; });
        if (at == env.end()) env.push_back(std::string("ASAN_OPTIONS=") + kLimits);
        else *at += std::string(":") + kLimits;
    }
#endif
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string arg0 = program, arg1 = "--fd", arg2 = "3";
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(ends[1]);
    if (rc != 0) {
        ::close(ends[0]);
        error = "the web page process did not start: " + std::string(std::strerror(rc));
        return nullptr;
    }
    auto shared = std::make_shared<Shared>();
    shared->fd = ends[0];
    shared->pid = pid;
    shared->tiles = std::move(tiles);
    shared->callbacks = std::move(callbacks);
    std::thread(readLoop, shared).detach();
    std::thread(writeLoop, shared).detach();
    return std::unique_ptr<PageProcess>(new PageProcess(shared));
}

PageProcess::~PageProcess() {
    shared_->stopped = true;
    shared_->shutDown();
}

void PageProcess::send(wire::Kind kind, std::string payload) {
    {
        // Noted before it can be answered.
        std::lock_guard lock(shared_->askedMutex);
        shared_->asked.note(kind, payload);
    }
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->closing) return;
        shared_->outbox.emplace_back(kind, std::move(payload));
    }
    shared_->queued.notify_one();
}

void PageProcess::kill() { shared_->shutDown(); }

pid_t PageProcess::pid() const { return shared_->pid; }

}  // namespace web
