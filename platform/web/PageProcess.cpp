#include "web/PageProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "BuildPaths.h"
#include "foundation/Date.h"
#include "foundation/RunLoop.h"

extern char** environ;

namespace web {

struct PageProcess::Shared {
    int fd = -1;
    pid_t pid = -1;
    Callbacks callbacks;   // main thread
    bool stopped = false;  // main thread: the owner is gone

    std::mutex mutex;
    std::condition_variable queued;
    std::deque<std::pair<wire::Kind, std::string>> outbox;
    bool closing = false;
    bool killed = false;
    // A view took it: until then (a spare) what it sends waits here, not in
    // the main loop, whose pending work a test's start drops.
    bool owned = false;
    // The newest frame read and not yet handed to the main thread: frames
    // the app has no time for are dropped, so what waits stays bounded
    // whatever the process sends.
    std::shared_ptr<const wire::Shown> newest;
    bool posted = false;
    std::atomic<bool> heard{false};  // a frame came
    std::atomic<std::uint64_t> framesHeard{0};  // of any kind, beats' answers too
    std::atomic<std::uint64_t> beats{0};        // beats sent
    double scale = 0;
    std::vector<std::string> env;    // what it was started with
    int asksWaiting = 0;

    ~Shared() {
        if (fd >= 0) ::close(fd);
    }

    void shutDown() {
        {
            std::lock_guard lock(mutex);
            closing = true;
            // The process leads a group of its own: the engine's processes
            // and its display server go with it.
            if (!killed && pid > 0) {
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
            }
            killed = true;
        }
        queued.notify_all();
        ::shutdown(fd, SHUT_RDWR);
    }
};

namespace {

// Main thread, soon: the newest frame to the owner.
void deliverShown(const std::shared_ptr<PageProcess::Shared>& shared) {
    foundation::RunLoop::main().post([shared] {
        std::shared_ptr<const wire::Shown> newest;
        {
            std::lock_guard lock(shared->mutex);
            newest = std::move(shared->newest);
            shared->posted = false;
        }
        if (newest && !shared->stopped && shared->callbacks.shown) shared->callbacks.shown(std::move(newest));
    });
}

void readLoop(std::shared_ptr<PageProcess::Shared> shared) {
    wire::Kind kind;
    std::string payload;
    wire::AskParts parts;
    // Each frame's length is within its kind's bound before it is read.
    while (wire::readFrame(shared->fd, kind, payload)) {
        if (kind == wire::Kind::Beat) {
            // Only the answer to a beat sent counts; it hands on nothing more.
            wire::Reader in(payload);
            const std::uint64_t beat = in.u64();
            if (!in.atEnd() || beat == 0 || beat > shared->beats) break;
            ++shared->framesHeard;
            continue;
        }
        ++shared->framesHeard;
        if (kind == wire::Kind::Ask) {
            wire::Ask part;
            if (!wire::Ask::read(payload, part) || !parts.add(std::move(part))) break;
            std::optional<wire::Ask> whole = parts.take();
            if (!whole) continue;  // a long list's first parts
            auto ask = std::make_shared<wire::Ask>(std::move(*whole));
            {
                std::lock_guard lock(shared->mutex);
                if (!shared->owned || shared->asksWaiting >= 8) continue;
                ++shared->asksWaiting;
            }
            foundation::RunLoop::main().post([shared, ask] {
                {
                    std::lock_guard lock(shared->mutex);
                    --shared->asksWaiting;
                }
                if (!shared->stopped && shared->callbacks.ask) shared->callbacks.ask(*ask);
            });
            continue;
        }
        if (kind != wire::Kind::Shown) break;
        auto shown = std::make_shared<wire::Shown>();
        if (!wire::Shown::read(payload, *shown)) break;
        payload = std::string();
        shared->heard = true;
        bool post = false;
        {
            std::lock_guard lock(shared->mutex);
            // Kept pixels of a frame dropped here stand for this one's.
            if (shown->samePixels && shared->newest && !shared->newest->samePixels) {
                shown->samePixels = false;
                shown->pixels = shared->newest->pixels;
                shown->pixelsWide = shared->newest->pixelsWide;
                shown->pixelsHigh = shared->newest->pixelsHigh;
            }
            shared->newest = std::move(shown);
            post = shared->owned && !shared->posted;
            if (post) shared->posted = true;
        }
        if (post) deliverShown(shared);
    }
    // The end of the stream, or a frame that breaks the protocol: the process
    // goes either way, as after a crash.
    shared->shutDown();
    int status = 0;
    while (::waitpid(shared->pid, &status, 0) < 0 && errno == EINTR) {
    }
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

namespace {

// The process kept spare (main thread only); reachable until the app ends,
// when it goes with it (it dies with its parent).
PageProcess* spare = nullptr;
bool sparesKept = false;

// The device's language as pages are told it ("en-US"): the locale's
// language and region, without its variants.
std::string languageTag(const foundation::Locale& locale) {
    std::string tag = locale.identifier().substr(0, locale.identifier().find_first_of("@."));
    std::replace(tag.begin(), tag.end(), '_', '-');
    const bool fine = !tag.empty() && std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    return fine ? tag : "en-US";
}

// The app's environment, with the device's zone and language (not the
// machine's TZ and LANG, which a page of a phone never sees).
std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        if (entry.rfind("TZ=", 0) == 0 || entry.rfind("TREVALYNE_WEB_LANGUAGE=", 0) == 0) continue;
        env.emplace_back(entry);
    }
    // The engine's clock and its Intl read TZ.
    env.push_back("TZ=" + foundation::TimeZone::current().databaseName());
    env.push_back("TREVALYNE_WEB_LANGUAGE=" + languageTag(foundation::Locale::current()));
    return env;
}

}  // namespace

std::unique_ptr<PageProcess> PageProcess::start(double scale, Callbacks callbacks, std::string& error) {
    std::unique_ptr<PageProcess> process(std::exchange(spare, nullptr));
    if (process) {
        bool ended;
        {
            std::lock_guard lock(process->shared_->mutex);
            ended = process->shared_->closing;
        }
        // A spare for another screen or set up otherwise is of no use.
        if (ended || process->shared_->scale != scale || process->shared_->env != environment()) process.reset();
    }
    if (!process) process = spawn(scale, error);
    if (!process) return nullptr;
    Shared& shared = *process->shared_;
    shared.callbacks = std::move(callbacks);
    bool post;
    {
        std::lock_guard lock(shared.mutex);
        shared.owned = true;
        // What a spare drew before it was taken (its engine is ready) goes
        // to its new owner now.
        post = shared.newest != nullptr && !shared.posted;
        if (post) shared.posted = true;
    }
    if (post) deliverShown(process->shared_);
    return process;
}

void PageProcess::keepSpare(double scale) {
    sparesKept = true;
    if (spare) {
        std::lock_guard lock(spare->shared_->mutex);
        if (!spare->shared_->closing && spare->shared_->scale == scale) return;
    }
    delete std::exchange(spare, nullptr);
    std::string error;
    spare = spawn(scale, error).release();
    if (!spare) foundation::print("web view: no spare page process: " + error);
}

void PageProcess::renewSpare(double scale) {
    if (sparesKept) keepSpare(scale);
}

void PageProcess::endSpare() {
    sparesKept = false;
    delete std::exchange(spare, nullptr);
}

pid_t PageProcess::sparePid() { return spare ? spare->pid() : -1; }

bool PageProcess::spareReady() { return spare && spare->shared_->heard; }

std::unique_ptr<PageProcess> PageProcess::spawn(double scale, std::string& error) {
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
    // A group of its own, which it shares with the engine's processes.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::vector<std::string> env = environment();
    const std::vector<std::string> started = env;
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string arg0 = program, arg1 = "--fd", arg2 = "3", arg3 = "--scale", arg4 = std::to_string(scale);
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), arg3.data(), arg4.data(), nullptr};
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
    shared->scale = scale;
    shared->env = started;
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

void PageProcess::beat() {
    wire::Writer out;
    out.u64(++shared_->beats);
    send(wire::Kind::Beat, std::move(out.bytes()));
}

std::uint64_t PageProcess::framesHeard() const { return shared_->framesHeard; }

pid_t PageProcess::pid() const { return shared_->pid; }

}  // namespace web
