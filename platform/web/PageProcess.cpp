#include "web/PageProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <thread>

#include <cairo.h>

#include "BuildPaths.h"
#include "foundation/RunLoop.h"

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

void TileCache::put(const Key& key, TilePtr tile) {
    {
        std::lock_guard lock(mutex_);
        asked_.erase(key);
        // A newer layout's first tile: it is shown next, and the older
        // layouts' tiles are not kept beside its own.
        if (key.layout > newest_) {
            newest_ = key.layout;
            std::erase_if(tiles_, [&](const auto& entry) { return entry.first.layout < newest_; });
        }
        if (tile && key.layout == newest_) tiles_[key] = std::move(tile);
    }
    arrived_.notify_all();
}

void TileCache::clear() {
    std::lock_guard lock(mutex_);
    tiles_.clear();
}

void TileCache::abandonAsked() {
    {
        std::lock_guard lock(mutex_);
        asked_.clear();
    }
    arrived_.notify_all();
}

void TileCache::keep(std::uint64_t layout, std::uint32_t near, std::size_t maxTiles) {
    std::lock_guard lock(mutex_);
    // Older layouts are done with; a newer one's first tiles may come early.
    std::erase_if(tiles_, [&](const auto& entry) { return entry.first.layout < layout; });
    std::erase_if(asked_, [&](const Key& k) { return k.layout < layout; });
    while (tiles_.size() > maxTiles) {
        auto farthest = tiles_.begin();
        std::uint32_t distance = 0;
        for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
            const std::uint32_t d = it->first.layout != layout ? 0
                                    : it->first.index > near ? it->first.index - near
                                                             : near - it->first.index;
            if (d >= distance) {
                distance = d;
                farthest = it;
            }
        }
        tiles_.erase(farthest);
    }
}

void TileCache::waitFor(const std::vector<Key>& keys, std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    arrived_.wait_until(lock, deadline, [&] {
        return std::none_of(keys.begin(), keys.end(), [&](const Key& k) { return asked_.count(k) > 0; });
    });
}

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

// A tile frame's fields before its pixels: layout, index, scale, width,
// height and the pixels' length.
constexpr std::uint32_t kTileHeadBytes = 8 + 4 + 8 + 4 + 4 + 4;

// A tile frame of `length` bytes, read as outside input: its size must be
// what it says. Its pixels go straight into the tile's surface.
bool readTile(int fd, std::uint32_t length, TileCache& tiles) {
    char head[kTileHeadBytes];
    if (length < kTileHeadBytes || !wire::readBytes(fd, head, sizeof head)) return false;
    wire::Reader in(std::string_view(head, sizeof head));
    TileCache::Key key;
    key.layout = in.u64();
    key.index = in.u32();
    key.scale = TileCache::scaleKey(std::clamp(in.f64(), 0.0, 16.0));
    const std::uint32_t w = in.u32(), h = in.u32(), bytes = in.u32();
    if (!in.atEnd() || w > wire::kMaxTilePixels || h > wire::kMaxTilePixels ||
        bytes != static_cast<std::uint64_t>(w) * h * 4 || bytes != length - kTileHeadBytes)
        return false;
    TileCache::TilePtr tile;
    if (w > 0 && h > 0) {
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
    tiles.put(key, std::move(tile));
    return true;
}

void readLoop(std::shared_ptr<PageProcess::Shared> shared) {
    wire::Kind kind;
    std::uint32_t length = 0;
    std::string payload;
    while (wire::readFrameHead(shared->fd, kind, length)) {
        if (kind == wire::Kind::TileDrawn) {
            if (!readTile(shared->fd, length, *shared->tiles)) break;
            continue;
        }
        if (kind != wire::Kind::Prepared && kind != wire::Kind::LaidOut) break;
        payload.resize(length);
        if (!wire::readBytes(shared->fd, payload.data(), length)) break;
        foundation::RunLoop::main().post([shared, kind, payload = std::move(payload)]() mutable {
            if (!shared->stopped && shared->callbacks.message) shared->callbacks.message(kind, std::move(payload));
        });
        payload = std::string();
    }
    // The end of the stream, or a frame that breaks the protocol: the process
    // goes either way.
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
        std::lock_guard lock(shared_->mutex);
        if (shared_->closing) return;
        shared_->outbox.emplace_back(kind, std::move(payload));
    }
    shared_->queued.notify_one();
}

void PageProcess::kill() { shared_->shutDown(); }

pid_t PageProcess::pid() const { return shared_->pid; }

}  // namespace web
