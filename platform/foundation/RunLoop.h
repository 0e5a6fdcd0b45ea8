#pragma once
// The main run loop, the clock it orders timers by, and dispatch queues.
// Views, screens and app state live on the main thread; other threads hand
// work to it with post().
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace foundation {

// Seconds since 1970-01-01 UTC. Real by default; tests switch it to manual so
// timers, animations and "now" move only when they say so.
class Clock {
public:
    static Clock& shared();
    double now() const;
    bool isManual() const;
    void setManual(double start);   // start: seconds since 1970
    void setReal();
    // Manual clock only: moves time forward and runs the main loop's due timers.
    void advance(double seconds);

private:
    mutable std::mutex mutex_;
    bool manual_ = false;
    double manualNow_ = 0;
};

inline Clock& clock() { return Clock::shared(); }

using TimerId = std::uint64_t;

// Work the main thread serves while it sleeps in its run loop (the network
// engine): it then wakes on the source's descriptors as well as on posted
// work, so a reply reaches the main thread without a hand-over.
class WaitSource {
public:
    virtual ~WaitSource() = default;
    // Main thread, before it sleeps: appends the descriptors to wake on (poll
    // events) to `fds`, and may shorten the wait (seconds). True when it
    // takes part in this sleep; only then does endWait follow.
    virtual bool beginWait(double& seconds, std::vector<pollfd>& fds) = 0;
    // Main thread, after that sleep: the descriptors it appended, with what
    // woke them in `revents` (all zero when none did).
    virtual void endWait(const pollfd* fds, std::size_t count) = 0;
};

class RunLoop {
public:
    static RunLoop& main();

    // Thread-safe: runs `task` on the main thread at its next turn.
    void post(std::function<void()> task);
    // Runs `task` on the main thread once the clock passes now + delay.
    TimerId schedule(double delay, std::function<void()> task);
    void cancel(TimerId id);

    // Main thread: runs the posted tasks and due timers present now.
    // Returns true when it ran anything.
    bool runOnce();
    // Pumps until `done()` holds or `wallSeconds` of real time pass
    // (the clock, manual or not, is not moved). Returns done().
    bool runUntil(const std::function<bool()>& done, double wallSeconds = 10);
    // Pumps until nothing is posted and no timer is due.
    void runUntilIdle(double wallSeconds = 5);
    // Runs until stop(): the simulator's loop. `frame` runs after each turn.
    void run(const std::function<void()>& frame = {});
    void stop();

    // Runs at the end of every turn of the loop that ran something (the
    // window layout pass hangs here).
    void addTurnObserver(std::function<void()> observer);

    bool isMainThread() const;
    // The thread that calls this becomes the main thread (tests, simulator).
    void adoptCurrentThread();
    // Earliest pending timer's fire time, or a negative number when none.
    double nextTimerTime() const;
    // Drops every pending task and timer (test isolation).
    void reset();
    // One source at most (the network engine sets itself); returns the one
    // it replaces.
    WaitSource* setWaitSource(WaitSource* source);
    // Thread-safe: ends the main thread's sleep if it sleeps now (what its
    // wait source watches changed under it).
    void wakeUp() { wake(); }

private:
    RunLoop();
    // Sleeps until work is posted, stop() is called, one of the wait
    // source's descriptors is ready (main thread), or `seconds` pass.
    void waitForWork(double seconds);
    void wake();
    struct Timer { double when; TimerId id; std::function<void()> task; };
    mutable std::mutex mutex_;
    int wakeFd_ = -1;                   // eventfd the sleeping main thread polls
    std::atomic<bool> sleeping_{false};  // set before the last look at the queue
    std::atomic<WaitSource*> source_{nullptr};
    std::deque<std::function<void()>> tasks_;
    std::multimap<std::pair<double, TimerId>, std::function<void()>> timers_;
    TimerId nextId_ = 1;
    std::atomic<std::thread::id> mainThread_;
    std::atomic<bool> stopped_{false};
    std::vector<std::function<void()>> observers_;
    friend class Clock;
};

// A queue of work. main() posts to the main run loop; global() and serial
// queues run on a small background pool.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global();
    // A serial queue: tasks run one at a time, in order, off the main thread.
    static std::shared_ptr<DispatchQueue> makeSerial(std::string label);

    void async(std::function<void()> task);
    void asyncAfter(double delay, std::function<void()> task);
    bool isMain() const { return kind_ == Kind::Main; }
    // Tests: jobs of the background queues submitted and not yet finished.
    static std::size_t backgroundWork();
    const std::string& label() const { return label_; }
    // True while the calling thread runs a task of this queue.
    bool isCurrent() const;

    enum class Kind { Main, Concurrent, Serial };
    DispatchQueue(Kind kind, std::string label);

private:
    void drain();
    Kind kind_;
    std::string label_;
    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    bool running_ = false;
};

// The process console. Lines go to stdout; tests can read what was printed.
class Console {
public:
    static Console& shared();
    void print(const std::string& line);
    std::vector<std::string> lines() const;
    void clear();
    void setEcho(bool echo);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    bool echo_ = true;
};

inline void print(const std::string& line) { Console::shared().print(line); }

}  // namespace foundation
