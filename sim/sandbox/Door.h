#pragma once
// The sandbox's HTTP server with a front door that keeps it answering when
// callers connect and say nothing, or trickle their requests a line at a
// time: connections wait in one thread until their whole request, body
// included, has come, and only then take a worker, which never waits on the
// caller's reading. A connection that takes too long is closed. Connections
// are bounded in all and shared by caller (its address): past the bound, the
// caller holding most, whatever its connections wait for, gives one up, and
// a caller past its share is refused with 503. What is held
// unanswered is bounded per caller and in all: a caller past
// its share has its own oldest connection still sending closed, or is
// refused with 503; past the bound in all, callers holding large requests
// are read no further until there is room (their sending waits), and a
// small one gets room from the caller holding most, never from one with
// less. Workers take requests a caller at a time in turn, callers holding
// few connections before those holding many; large ones are served one at
// a time by a worker of their own that yields to the rest.
//
// The door is the one reader of a request: it reads the head strictly (CRLF
// lines, no folding, one length or chunks, no content coding on a body) and
// the body's data, and the server gets a request the door wrote itself: the
// request line, the fields it read, one Content-Length and the plain data.
// Nothing the server could read apart from the door, or inflate, reaches it;
// the door answers the rest itself.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <httplib.h>

namespace sandbox {

class Door : public httplib::Server {
public:
    Door();
    ~Door() override;

    // bind_to_any_port() with a backlog that holds a burst of connections;
    // bounds the open connections by the file limit as it is now.
    int bindLoopback();
    // The same on a socket that already listens on 127.0.0.1 (handed in by
    // another process); its port, or -1 when it is not such a socket.
    int listenOn(int fd);
    // After listen_after_bind() has returned: closes the waiting connections
    // and stops the workers once they finish what they serve.
    void close();

    // Real time each request waits, once it has come, before a worker takes
    // it. The wait holds no worker: any number of requests wait at once.
    void setDelay(std::chrono::milliseconds delay);
    // Requests waiting out that delay now.
    std::size_t delayed();
    // Waits until `count` requests wait out the delay at once; false when
    // that has not happened within `limit`.
    bool waitForDelayed(std::size_t count, std::chrono::milliseconds limit);
    // Waits until `count` requests have come whole and wait for a worker;
    // false past `limit`.
    bool waitForQueued(std::size_t count, std::chrono::milliseconds limit);

private:
    using Clock = std::chrono::steady_clock;
    enum class Chunk { Size, Data, DataEnd, Trailers };
    struct Waiting {
        std::string bytes;  // received and not yet read
        Clock::time_point since;
        bool headRead = false;
        std::size_t headSize = 0;  // of the head as sent, so far
        // The request line and fields as the server gets them.
        std::string head;
        bool requestLine = false;  // read
        bool isHead = false;       // a HEAD request
        bool expects = false;      // a go-ahead is asked for
        bool coded = false;        // a content coding other than identity
        std::vector<std::string> lengths;
        std::string codings;  // every Transfer-Encoding, joined
        std::string body;     // the data read (framed: the request as written, data last)
        bool framed = false;
        std::string caller;       // the peer's address
        std::string query;        // read from the target as the server reads it
        std::string contentType;  // lowered
        // Fields that name one thing (Host, Content-Type, Authorization), seen twice.
        bool repeated = false;
        std::vector<std::string> singles;
        std::size_t data = 0;  // data bytes read, kept or not
        std::size_t left = 0;  // of the stated length, or of the chunk
        bool chunked = false;
        Chunk chunk = Chunk::Size;
        std::size_t trailers = 0;  // bytes of trailer fields
        // The refusal the request gets once read (0: none).
        int refusal = 0;
        const char* reason = "";
    };
    struct Job {
        int fd = -1;
        std::string caller;
        std::string request;
        bool isHead = false;
        int refusal = 0;
        const char* reason = "";
        // For the checks made by the worker, off the lobby and its lock.
        std::string query;
        bool form = false;
        bool repeated = false;
        std::size_t bodyAt = 0;  // where the data starts in `request`
        bool large = false;      // past the size most requests keep under
    };
    struct Caller {
        std::size_t held = 0;         // bytes of requests not yet answered
        std::size_t connections = 0;  // open: sending, whole and waiting, or being answered
        std::size_t serving = 0;      // of them, being answered
        std::deque<Job> jobs;         // waiting for a worker
    };
    struct Delayed {
        Clock::time_point due;
        Job job;
    };

    enum class Progress { More, Whole, Failed };

    // Called by the listening thread for each accepted connection.
    bool process_and_close_socket(socket_t sock) override;

    void boundConnections();
    void open();
    // With `mutex_` held: whether the connection from `caller` is kept.
    bool admit(int fd, std::string caller);
    void lobby();
    // Serves the large requests, or the others.
    void work(bool large);
    void serve(Job job);
    // The refusal the whole request gets, if any: a parameter, field or
    // JSON key named twice. Linear in the request; run by the worker.
    static void check(Job& job);
    // With `mutex_` held. Its socket is closed by the closer thread.
    void drop(int fd);
    // Closing a connection that holds much unread frees it all: done by a
    // thread of its own, off the lobby's rounds and its lock.
    void closeLater(int fd);
    void closer();
    // Past the bound on connections: closes a connection of the caller with
    // most open (`caller`'s new one counted), its oldest still sending, else
    // its latest whole request waiting, refused; false when that caller is
    // `caller` with none other still sending.
    bool roomForConnection(int keep, const std::string& caller);
    // Refuses `caller`'s latest whole request still waiting for a worker.
    void refuseLatest(const std::string& caller);
    // Room for `n` more bytes from `caller` on `fd` within its share:
    // closes its own oldest connections past it; false when none is left.
    bool shareFits(int fd, const std::string& caller, std::size_t n);
    // Room for them in all: closes the connections of callers holding more
    // than `caller` would; false when none holds more.
    bool totalFits(int fd, const std::string& caller, std::size_t n);
    // Reads `fd` no further until there is room again, then all paused.
    void pause(int fd);
    void resume();
    // The caller's oldest connection still sending, other than `keep`;
    // false when there is none.
    bool dropOldestOf(const std::string& caller, int keep);
    // Moves `waiting`'s held bytes from `before` to what it holds now.
    void charge(const std::string& caller, std::size_t before, std::size_t after);
    // Forgets a caller with nothing open.
    void release(const std::string& caller);
    void enqueue(Job job);
    // Puts `caller`, with jobs waiting, in line for a worker; takes it out.
    void inLine(const std::string& caller);
    void outOfLine(const std::string& caller);
    // Wakes a worker for a request that is `large` or not.
    void ready(bool large);
    // Bytes read. `lock` holds `mutex_`, and is let go while reading.
    std::size_t readFrom(int fd, Waiting& waiting, std::unique_lock<std::mutex>& lock);
    // Reads what has come; whether the request has come whole (or cannot be
    // read further). Gives the go-ahead to a caller that waits for one.
    Progress progress(int fd, Waiting& waiting);
    // Each reads from `at` in `waiting.bytes` and moves it past what it read.
    Progress headProgress(Waiting& waiting, std::size_t& at);
    Progress startLine(Waiting& waiting, const std::string& line);
    Progress field(Waiting& waiting, const std::string& line);
    Progress framing(Waiting& waiting);
    Progress bodyProgress(Waiting& waiting, std::size_t& at);
    // The body's data, kept unless the request is refused.
    void take(Waiting& waiting, const char* data, std::size_t size);
    // Refuses the request at once, without reading further.
    Progress refuse(Waiting& waiting, int status, const char* reason);
    // The request as the server gets it: the head as the door read it,
    // its Content-Length and the data.
    static std::string written(Waiting& waiting);
    static std::size_t held(const Waiting& waiting);
    // To a worker, at once or after the delay.
    void hand(int fd, Waiting& waiting);

    std::mutex mutex_;
    std::condition_variable jobReady_;    // a small request waits
    std::condition_variable largeReady_;  // a large one
    std::condition_variable delayedGrew_;
    std::condition_variable queuedGrew_;  // a request came whole (tests wait on it)
    bool open_ = false;
    bool closing_ = false;
    int epoll_ = -1;
    int wake_ = -1;
    std::size_t maxConnections_ = 1024;
    std::size_t connections_ = 0;
    std::size_t buffered_ = 0;
    Clock::duration delay_{};
    std::unordered_map<int, Waiting> waiting_;
    std::deque<Delayed> delayed_;
    std::unordered_map<std::string, Caller> callers_;
    // Callers with jobs waiting, in turn: those holding few connections
    // first, so that one never waits behind the turns of callers holding many.
    std::deque<std::string> fewTurns_, turns_;
    std::unordered_set<int> paused_;
    std::deque<int> pausedInTurn_;  // may hold some no longer paused
    // Accepted, not yet admitted by the lobby.
    std::mutex arrivalsMutex_;
    std::vector<int> arrivals_;
    std::thread lobby_;
    std::mutex closingMutex_;  // taken last, only to hand connections over
    std::condition_variable closeReady_;
    std::vector<int> toClose_;
    bool closerStops_ = false;
    std::thread closer_;
    std::vector<std::thread> workers_;
};

}  // namespace sandbox
