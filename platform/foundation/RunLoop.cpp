/*
 * Runs the main thread's loop of posted tasks and timers, orders timers by a clock that tests can
 * drive by hand, and hands background work to a small shared thread pool. Other threads post() or
 * schedule() under the loop's mutex and wake() it through an eventfd only when it sleeps in
 * waitForWork. runOnce swaps out the whole task queue, pops due timers, runs both and then the
 * turn observers. Clock::advance steps the manual clock from timer to timer, turning the main loop
 * at each. Dispatch queues either post to the main loop or submit jobs to the pool, and serial
 * ones drain their own pending list one job at a time.
 */
#include "foundation/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>

namespace foundation {

namespace {

double realNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A few worker threads shared by every background queue.
class Pool {
public:
    // Made on first use with four detached workers and never deleted, so the workers never outlive
    // the mutex and queue they wait on.
    static Pool& shared() {
        static Pool* pool = new Pool(4);  // lives for the whole process
        return *pool;
    }
    void submit(std::function<void()> job) {
        // Counted before the job is queued, so backgroundWork() cannot read zero while a job still
        // waits in the queue.
        ++unfinished;
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        // One idle worker is woken per job; the wait predicate makes spurious wake-ups harmless.
        cv_.notify_one();
    }

private:
    explicit Pool(int n) {
        for (int i = 0; i < n; ++i) {
            std::thread([this] { work(); }).detach();
        }
    }
    // Each worker loops forever: it waits for a job, runs it outside the lock so other workers can
    // take jobs meanwhile, then counts it finished.
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
            job = nullptr;  // what it holds goes before it counts as done
            // Decremented last, so a reader that sees zero knows each job has run and dropped its
            // captures, such as a dispatch wrapper's queue reference.
            --unfinished;
        }
    }

public:
    std::atomic<std::size_t> unfinished{0};

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
};

// The dispatch queue whose task this thread is running now; set by pool jobs around each task and
// read by isCurrent().
thread_local const DispatchQueue* currentQueue = nullptr;

}  // namespace

Clock& Clock::shared() {
    static Clock clock;
    return clock;
}

// Under the clock's own lock: manual time is returned as stored, real time is read fresh on each
// call.
double Clock::now() const {
    std::lock_guard lock(mutex_);
    return manual_ ? manualNow_ : realNow();
}

bool Clock::isManual() const {
    std::lock_guard lock(mutex_);
    return manual_;
}

void Clock::setManual(double start) {
    std::lock_guard lock(mutex_);
    manual_ = true;
    manualNow_ = start;
}

void Clock::setReal() {
    std::lock_guard lock(mutex_);
    manual_ = false;
}

// Example: manual now 100, advance(10), timers at 103 and 105: time jumps to 103 and that timer
// runs, then to 105, then to 110 with one last turn; a timer that one of them schedules before 110
// is caught by the loop as well.
void Clock::advance(double seconds) {
    // Step through due timers one at a time so that each sees its own moment.
    const double target = now() + seconds;
    for (;;) {
        double next = RunLoop::main().nextTimerTime();
        // A negative time means no timer is pending; a timer past the target is left for a later
        // advance.
        if (next < 0 || next > target) break;
        {
            std::lock_guard lock(mutex_);
            // Never moves time backward: a timer that is already overdue runs at the current time.
            if (next > manualNow_) manualNow_ = next;
        }
        // The clock lock is released first, since runOnce reads the clock while it holds the
        // loop's lock.
        RunLoop::main().runOnce();
    }
    {
        std::lock_guard lock(mutex_);
        manualNow_ = target;
    }
    // This last turn also runs tasks posted by the timers and any timer due exactly at the target.
    RunLoop::main().runOnce();
}

RunLoop::RunLoop() : mainThread_(std::this_thread::get_id()) {
    // Non-blocking, so writes from wake() and stop() never block.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// Only a thread that may have missed the main thread's last look at its
// queue pays for a system call; posts to a busy main thread cost none.
void RunLoop::wake() {
    if (!sleeping_.load()) return;
    const std::uint64_t one = 1;
    // Retried only when a signal interrupts the write; any other failure is ignored.
    while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void RunLoop::waitForWork(double seconds) {
    // Announced before the queue is looked at: a post after that look sees
    // the flag and writes the eventfd, so no wake-up is lost.
    sleeping_.store(true);
    {
        std::lock_guard lock(mutex_);
        // Work is already queued: return without sleeping, and clear the flag so posters skip the
        // write.
        if (!tasks_.empty()) {
            sleeping_.store(false);
            return;
        }
    }
    // Only the main thread waits on the wait source; other threads sleep on the eventfd alone.
    WaitSource* source = isMainThread() ? source_.load() : nullptr;
    // Kept per thread: no allocation per sleep.
    thread_local std::vector<pollfd> fds;
    // Slot 0 is always the eventfd; the source's descriptors follow from index 1.
    fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
    // beginWait may shorten `seconds` through its reference before the value is clamped below.
    const bool watched = source && source->beginWait(seconds, fds);
    const double clamped = seconds > 0 ? seconds : 0;
    // Split into whole seconds and nanoseconds: 0.016 gives {0, 16000000}; a negative wait becomes
    // {0, 0}, a poll that returns at once.
    const timespec timeout{static_cast<time_t>(clamped), static_cast<long>((clamped - static_cast<double>(static_cast<time_t>(clamped))) * 1e9)};
    const int n = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
    sleeping_.store(false);
    if (n <= 0) {
        // Timeout or error: revents are zeroed so that endWait sees no descriptor as ready.
        for (auto& f : fds) f.revents = 0;
    } else if (fds[0].revents & POLLIN) {
        // Reading resets the eventfd counter, so several posts that arrived during one sleep cost
        // a single read.
        std::uint64_t count;
        (void)!::read(wakeFd_, &count, sizeof count);
    }
    // Called only when beginWait took part, and with just the descriptors the source appended.
    if (watched) source->endWait(fds.data() + 1, fds.size() - 1);
}

// Returns the previous source so the caller can put it back.
WaitSource* RunLoop::setWaitSource(WaitSource* source) { return source_.exchange(source); }

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();  // outlives every static that posts to it
    return *loop;
}

void RunLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Called after the lock is released; it writes only if the main thread has announced a sleep.
    wake();
}

TimerId RunLoop::schedule(double delay, std::function<void()> task) {
    // A negative delay counts as zero, so the timer is due at the next turn.
    const double when = Clock::shared().now() + (delay > 0 ? delay : 0);
    TimerId id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        // Keyed by (time, id) and ids only grow, so timers for the same moment fire in the order
        // they were scheduled: ids 3 and 7 both at 5.0 run 3 first.
        timers_.emplace(std::make_pair(when, id), std::move(task));
    }
    wake();
    return id;
}

void RunLoop::cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    // Linear search by id, since the map is ordered by time; an unknown or already fired id does
    // nothing.
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == id) {
            timers_.erase(it);
            return;
        }
    }
}

double RunLoop::nextTimerTime() const {
    std::lock_guard lock(mutex_);
    return timers_.empty() ? -1 : timers_.begin()->first.first;
}

bool RunLoop::runOnce() {
    // The outermost turn of a thread keeps its batch's storage for the next
    // turn (a queue swapped in empty allocates); a turn run from inside a
    // task uses its own.
    thread_local std::deque<std::function<void()>> kept;
    thread_local bool keptInUse = false;
    const bool outermost = !keptInUse;
    std::optional<std::deque<std::function<void()>>> nested;
    if (!outermost) nested.emplace();
    auto& batch = outermost ? kept : *nested;
    keptInUse = true;
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(mutex_);
        // Swapping takes every posted task at once and leaves the queue empty; tasks posted while
        // the batch runs wait for the next turn.
        batch.swap(tasks_);
        // The clock is read only when a timer may be due (its lock is never
        // held while this one is taken).
        const double now = timers_.empty() ? 0 : Clock::shared().now();
        // Due timers are moved out under the lock and run after it is released, so a timer may
        // schedule or cancel others.
        while (!timers_.empty() && timers_.begin()->first.first <= now) {
            due.push_back(std::move(timers_.begin()->second));
            timers_.erase(timers_.begin());
        }
    }
    const bool ran = !batch.empty() || !due.empty();
    // Clears the batch and frees the thread's kept storage on the way out, even when a task
    // throws.
    struct Release {
        std::deque<std::function<void()>>& batch;
        bool outermost;
        ~Release() {
            batch.clear();
            if (outermost) keptInUse = false;
        }
    } release{batch, outermost};
    // Posted tasks run before due timers, each list in its own order.
    for (auto& task : batch) task();
    for (auto& task : due) task();
    if (ran) {
        std::vector<std::function<void()>> observers;
        {
            std::lock_guard lock(mutex_);
            // Copied so that an observer can add observers or post without deadlocking on mutex_.
            if (!observers_.empty()) observers = observers_;
        }
        for (auto& observer : observers) observer();
    }
    return ran;
}

bool RunLoop::runUntil(const std::function<bool()>& done, double wallSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(wallSeconds));
    while (!done()) {
        // At the deadline the answer is done() itself, so a condition met at the last moment still
        // counts.
        if (std::chrono::steady_clock::now() >= deadline) return done();
        // A few milliseconds at most: `done` may watch state that other
        // threads change without posting.
        if (!runOnce()) waitForWork(0.005);
    }
    return true;
}

void RunLoop::runUntilIdle(double wallSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(wallSeconds));
    // Stops at the first turn that runs nothing; it never sleeps, so a timer due later is not
    // waited for.
    while (runOnce()) {
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
}

void RunLoop::run(const std::function<void()>& frame) {
    // Reset on entry, so a stop() made before run() does not end this loop.
    stopped_ = false;
    while (!stopped_) {
        runOnce();
        if (frame) frame();
        // Sleeps at most 16 ms between turns, so when the loop is idle `frame` still runs about
        // that often.
        waitForWork(0.016);
    }
}

void RunLoop::stop() {
    stopped_ = true;
    // Written even when the main thread is not asleep yet: its next sleep
    // then ends at once.
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

void RunLoop::addTurnObserver(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    observers_.push_back(std::move(observer));
}

// Compares with the thread recorded at construction or by adoptCurrentThread().
bool RunLoop::isMainThread() const { return std::this_thread::get_id() == mainThread_.load(); }

void RunLoop::adoptCurrentThread() { mainThread_.store(std::this_thread::get_id()); }

// Observers and the wait source are kept.
void RunLoop::reset() {
    std::lock_guard lock(mutex_);
    tasks_.clear();
    timers_.clear();
}

DispatchQueue::DispatchQueue(Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    static auto queue = std::make_shared<DispatchQueue>(Kind::Main, "main");
    return queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global() {
    static auto queue = std::make_shared<DispatchQueue>(Kind::Concurrent, "global");
    return queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeSerial(std::string label) {
    return std::make_shared<DispatchQueue>(Kind::Serial, std::move(label));
}

bool DispatchQueue::isCurrent() const {
    if (kind_ == Kind::Main) return RunLoop::main().isMainThread();
    // For pool queues this is true only while this queue's wrapper or drain has set currentQueue
    // on the calling thread.
    return currentQueue == this;
}

void DispatchQueue::async(std::function<void()> task) {
    switch (kind_) {
    case Kind::Main:
        RunLoop::main().post(std::move(task));
        return;
    case Kind::Concurrent:
        // The captured shared_ptr keeps the queue alive until the job ends; tasks of one
        // concurrent queue may run on several workers at once.
        Pool::shared().submit([self = shared_from_this(), task = std::move(task)] {
            currentQueue = self.get();
            task();
            currentQueue = nullptr;
        });
        return;
    case Kind::Serial: {
        bool start = false;
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(task));
            // Only the caller that finds no drain running starts one, so a serial queue has at
            // most one drain job at a time.
            if (!running_) running_ = start = true;
        }
        if (start) Pool::shared().submit([self = shared_from_this()] { self->drain(); });
        return;
    }
    }
}

// Runs pending tasks in order on one worker. running_ is cleared under the same lock that finds
// the list empty, so a task added just afterwards starts a new drain instead of being missed.
void DispatchQueue::drain() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                running_ = false;
                return;
            }
            task = std::move(pending_.front());
            pending_.pop_front();
        }
        currentQueue = this;
        task();
        currentQueue = nullptr;
    }
}

// Counts the jobs of every background queue together, not those of one queue.
std::size_t DispatchQueue::backgroundWork() { return Pool::shared().unfinished.load(); }

void DispatchQueue::asyncAfter(double delay, std::function<void()> task) {
    // Delays follow the run loop's clock; the task then hops to this queue.
    RunLoop::main().schedule(delay, [self = shared_from_this(), task = std::move(task)]() mutable {
        // The timer fires on the main loop, so main-queue tasks run inline there; tasks for other
        // queues are dispatched again.
        if (self->isMain()) task();
        else self->async(std::move(task));
    });
}

Console& Console::shared() {
    // Never deleted, so printing during static destruction still finds it.
    static Console* console = new Console();
    return *console;
}

void Console::print(const std::string& line) {
    std::lock_guard lock(mutex_);
    // Every line is kept, whether it is echoed or not, until clear().
    lines_.push_back(line);
    if (echo_) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

std::vector<std::string> Console::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void Console::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void Console::setEcho(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

}  // namespace foundation
