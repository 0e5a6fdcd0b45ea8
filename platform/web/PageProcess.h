#pragma once
// The app's side of a web view's page process (trevalyne-web): starts it,
// sends it frames, hands what it answers to the main thread, and ends it.
// The process runs the engine and is untrusted: each frame it sends is read
// within its bounds and checked whole before the main thread sees it.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "web/Wire.h"

namespace web {

class PageProcess {
public:
    struct Callbacks {
        // Main thread: what the page shows now (only the newest of those
        // that came while the main thread was busy).
        std::function<void(std::shared_ptr<const wire::Shown> shown)> shown;
        // Main thread: the process ended (crashed, ended itself, was killed,
        // or broke the protocol); `status` as waitpid gives it.
        std::function<void(int status)> ended;
        // Main thread: the engine asks the app to show a picker or a dialog
        // (a few at most wait for the main thread; more are dropped).
        std::function<void(const wire::Ask& ask)> ask;
    };
    // Starts the process for pages drawn at `scale` pixels a point (or
    // takes the spare one, when it was started for the same scale and
    // environment and still runs); null (and `error` says why) when it
    // cannot run.
    static std::unique_ptr<PageProcess> start(double scale, Callbacks callbacks, std::string& error);
    // Main thread: keeps one process started ahead, its display and engine
    // up, so that the next page pays no start-up (as a phone keeps a warm
    // web process). At most one is kept; it ends with the app.
    static void keepSpare(double scale);
    // Main thread: starts a new spare after one was taken, when spares are
    // kept at all (keepSpare was called).
    static void renewSpare(double scale);
    // Main thread: ends the spare and keeps none from now on.
    static void endSpare();
    // The spare's id and whether its engine has answered yet (-1, false
    // when none runs).
    static pid_t sparePid();
    static bool spareReady();
    ~PageProcess();

    // Any thread: queued, written in order by a thread of its own.
    void send(wire::Kind kind, std::string payload);
    // Main thread: a heartbeat, which the process answers from its own main
    // loop whatever its engine does (the answer counts in framesHeard).
    void beat();
    // Any thread: frames read from the process so far, of any kind.
    std::uint64_t framesHeard() const;
    // Ends the process now, with the engine's own processes and its display
    // server; `ended` follows.
    void kill();
    pid_t pid() const;

    // Where the page process program is: TREVALYNE_WEB_PROCESS, beside the
    // running program, or in the build folder; "" when none is there.
    static std::string programPath();

    struct Shared;

private:
    explicit PageProcess(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    static std::unique_ptr<PageProcess> spawn(double scale, std::string& error);
    std::shared_ptr<Shared> shared_;
};

}  // namespace web
