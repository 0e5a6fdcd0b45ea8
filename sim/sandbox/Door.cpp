#include "Door.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace sandbox {

namespace {

// Requests are answered one at a time (one state file); the workers only
// need to outnumber callers that are slow to take their replies.
constexpr int kWorkers = 16;
// Open connections, however the file limit is set; a new one past the
// bound closes one of the caller with most open, or is refused itself when
// that is its own caller with none other still sending.
constexpr std::size_t kMaxConnections = 1024;
// The head as sent: request line, fields and the blank line.
constexpr std::size_t kMaxHead = 64 * 1024;
// A field line as the server gets it, CRLF included: the server refuses
// longer ones.
constexpr std::size_t kMaxField = 8 * 1024;
// The body's data, however it is framed.
constexpr std::size_t kMaxBody = 1 << 20;
// A form body, as sent: the backend's bound, applied before a parameter
// is read (the server's own reading of other forms stops sooner).
constexpr std::size_t kFormBound = 80'000;
// Bytes held for requests not yet answered, all connections together, and
// one caller's share: room for several of the largest requests.
constexpr std::size_t kMaxBuffered = 64 << 20;
constexpr std::size_t kCallerBuffered = 8 << 20;
// Of kMaxBuffered, kept for callers holding at most kSmallRequest.
constexpr std::size_t kKeptForSmall = 8 << 20;
// Requests larger than this are served one at a time, by a worker of their own.
constexpr std::size_t kSmallRequest = 64 << 10;
// Read from the large requests in one round of the lobby.
constexpr std::size_t kLobbyRoundBytes = 1 << 20;
// Read from one connection before the others' turn.
constexpr std::size_t kRoundBytes = 64 << 10;
// A chunk's size line.
constexpr std::size_t kMaxChunkLine = 1024;
constexpr auto kRequestTime = std::chrono::seconds(10);
constexpr auto kReplyTime = std::chrono::seconds(10);
constexpr int kLobbyTickMs = 250;
// New connections let in before those come since are looked at.
constexpr std::size_t kArrivalsAtOnce = 32;
// New connections let in by one round of the lobby. Each costs tens of
// microseconds (often a flood's connection closed to make room): hundreds
// at once would keep a request that came just after theirs unread, and the
// workers from the lock, for tens of milliseconds.
constexpr std::size_t kArrivalsPerRound = kArrivalsAtOnce;
// Ready connections read by one round: new ones are looked at between
// rounds, and a round over a thousand connections each sending a small
// request again as soon as it is answered takes milliseconds.
constexpr int kEventsPerRound = 64;
// How often connections are looked at for one sent too long ago.
constexpr auto kOverdueScan = std::chrono::milliseconds(100);
// A caller holding no more connections than this (a request and the next)
// is served before those holding more.
constexpr std::size_t kFewConnections = 2;

constexpr const char* kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

using Clock = std::chrono::steady_clock;

// Waits until `fd` has `events` or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// The calling thread, woken, waits for its turn rather than taking the
// processor from the thread running; its share is unchanged.
void runAsBatch() {
    sched_param none{};
    ::sched_setscheduler(0, SCHED_BATCH, &none);
}

void hangUp(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// A connection's request as the lobby read it; the worker reads nothing
// more from the caller and only writes the reply.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int fd, std::string request) : fd_(fd), request_(std::move(request)) {}

    bool is_readable() const override { return used_ < request_.size(); }
    bool is_writable() const override { return waitFor(fd_, POLLOUT, replyBy()); }

    ssize_t read(char* ptr, size_t size) override {
        const std::size_t n = std::min(size, request_.size() - used_);
        std::memcpy(ptr, request_.data() + used_, n);
        used_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        for (;;) {
            const ssize_t sent = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (sent >= 0) return sent;
            if (errno == EINTR) continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(fd_, POLLOUT, replyBy())) return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    socket_t socket() const override { return fd_; }

private:
    Clock::time_point replyBy() const {
        if (!replying_) {
            replying_ = true;
            replyBy_ = Clock::now() + kReplyTime;
        }
        return replyBy_;
    }

    void address(bool remote, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        auto* a = reinterpret_cast<sockaddr*>(&addr);
        if ((remote ? ::getpeername(fd_, a, &length) : ::getsockname(fd_, a, &length)) != 0) return;
        char host[NI_MAXHOST], service[NI_MAXSERV];
        if (::getnameinfo(a, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return;
        ip = host;
        port = std::atoi(service);
    }

    int fd_;
    std::string request_;
    std::size_t used_ = 0;
    mutable bool replying_ = false;
    mutable Clock::time_point replyBy_;
};

// The listening thread hands each connection straight to the lobby, which
// never blocks, so it needs no threads of its own.
class AtOnce : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

constexpr const char* kHeadTooLarge = "The request's head is too large";
constexpr const char* kBadLine = "A line of the request's head does not end in CRLF";
constexpr const char* kBadRequestLine = "The request line cannot be read";
constexpr const char* kBadLength = "The body's length cannot be read";
constexpr const char* kBadChunkSize = "A chunk's size cannot be read";
constexpr const char* kBadChunkEnd = "A chunk does not end where its size says";
constexpr const char* kTooLarge = "The body is larger than 1 MB";
constexpr const char* kCoded = "Coded request bodies are not accepted";
constexpr const char* kFormTooLarge = "The request is too large";
constexpr const char* kBadTarget = "The request's address cannot be read";
constexpr const char* kBusy = "Too much is being sent from this address; please try again";
constexpr const char* kTooManyConnections = "Too many connections from this address; please try again";

bool isForm(const std::string& contentType) {
    return contentType.rfind("application/x-www-form-urlencoded", 0) == 0;
}

// The peer's address: callers are told apart by it.
std::string peerOf(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    char text[INET6_ADDRSTRLEN] = "";
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    if (address.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
    return text;
}

// The pieces of `text` between `separator`s as the server splits them:
// trimmed of spaces and tabs, empty ones skipped.
template <class Piece>
void pieces(const std::string& text, std::size_t from, std::size_t to, char separator, Piece&& piece) {
    httplib::detail::split(text.data() + from, text.data() + to, separator,
                           [&](const char* b, const char* e) { piece(static_cast<std::size_t>(b - text.data()),
                                                                     static_cast<std::size_t>(e - text.data())); });
}

// Adds the names of the parameters in `text` (from `from` to `to`), read as
// the server reads a query or a form, to `names`; false when one is there
// already. A piece sent twice as it is is read once, as by the server.
bool namesOnce(const std::string& text, std::size_t from, std::size_t to, std::unordered_set<std::string>& names) {
    std::unordered_set<std::string_view> seen;
    bool once = true;
    pieces(text, from, to, '&', [&](std::size_t b, std::size_t e) {
        if (!once || !seen.insert(std::string_view(text).substr(b, e - b)).second) return;
        std::size_t kb = 0, ke = 0;
        bool first = true;
        pieces(text, b, e, '=', [&](std::size_t pb, std::size_t pe) {
            if (first) kb = pb, ke = pe;
            first = false;
        });
        if (first) return;
        once = names.insert(httplib::detail::decode_url(text.substr(kb, ke - kb), true)).second;
    });
    return once;
}

// Methods and field names.
bool isToken(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return text;
}

// `text` from `from` to `to` without the spaces and tabs around it.
std::string trimmed(const std::string& text, std::size_t from, std::size_t to) {
    while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
    return text.substr(from, to - from);
}

// A line of the head from `at`: ended by CRLF, with no CR or LF before it.
// A bare LF or CR could end it for one reader and not another.
enum class Line { Partial, Whole, Malformed };
Line headLine(const std::string& bytes, std::size_t at, std::size_t& end) {
    const auto lf = bytes.find('\n', at);
    const auto cr = bytes.find('\r', at);
    if (cr != std::string::npos && (lf == std::string::npos || cr < lf)) {
        if (cr + 1 == bytes.size()) return Line::Partial;
        if (bytes[cr + 1] != '\n') return Line::Malformed;
    }
    if (lf == std::string::npos) return Line::Partial;
    if (lf == at || bytes[lf - 1] != '\r') return Line::Malformed;
    end = lf + 1;
    return Line::Whole;
}

const char* statusText(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Not Implemented";
    }
}

// The door's own answer, as the server words its refusals.
std::string refusal(int status, const char* reason, bool head) {
    const std::string body = nlohmann::json{{"result", "error"}, {"message", reason}}.dump();
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
                        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n";
    if (!head) reply += body;
    return reply;
}

void answer(httplib::Stream& stream, int status, const char* reason, bool head) {
    const std::string reply = refusal(status, reason, head);
    for (std::size_t at = 0; at < reply.size();) {
        const ssize_t sent = stream.write(reply.data() + at, reply.size() - at);
        if (sent <= 0) return;
        at += static_cast<std::size_t>(sent);
    }
}

// Refuses a connection with 503 from the lobby, which never waits: what
// has come is read first, so the caller is not reset before it reads the
// reply, and the reply, far smaller than a socket's buffer, goes at once.
void refuseAtOnce(int fd, bool head = false) {
    char buffer[4096];
    for (int n = 0; n < 16 && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++n) {
    }
    const std::string reply = refusal(503, kTooManyConnections, head);
    [[maybe_unused]] auto sent = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    hangUp(fd);
}

}  // namespace

Door::Door() {
    new_task_queue = [this] {
        open();
        return new AtOnce;
    };
}

Door::~Door() { close(); }

void Door::boundConnections() {
    // Open connections, not descriptor numbers, are counted against what
    // the file limit leaves beside the state file, the workers and the
    // listener: a closed connection's low number is soon handed out again.
    rlimit files{};
    std::size_t limit = 1 << 20;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        limit = static_cast<std::size_t>(files.rlim_cur);
    const std::size_t spare = std::max<std::size_t>(64, limit / 8);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        maxConnections_ = std::clamp<std::size_t>(limit > spare ? limit - spare : 0, 1, kMaxConnections);
    }
}

int Door::bindLoopback() {
    boundConnections();
    const int port = bind_to_any_port("127.0.0.1");
    if (port > 0) ::listen(svr_sock_, SOMAXCONN);
    return port;
}

int Door::listenOn(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    int listening = 0;
    socklen_t size = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET ||
        address.sin_addr.s_addr != htonl(INADDR_LOOPBACK) ||
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
        return -1;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    boundConnections();
    svr_sock_ = fd;
    return ntohs(address.sin_port);
}

void Door::setDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    delay_ = std::max(delay, std::chrono::milliseconds(0));
}

std::size_t Door::delayed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return delayed_.size();
}

bool Door::waitForDelayed(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return delayedGrew_.wait_for(lock, limit, [&] { return delayed_.size() >= count; });
}

bool Door::waitForQueued(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return queuedGrew_.wait_for(lock, limit, [&] {
        std::size_t jobs = 0;
        for (const auto& [address, caller] : callers_) jobs += caller.jobs.size();
        return jobs >= count;
    });
}

void Door::open() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_) return;
    open_ = true;
    closing_ = false;
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wake_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
    lobby_ = std::thread([this] { lobby(); });
    {
        std::lock_guard<std::mutex> closing(closingMutex_);
        closerStops_ = false;
    }
    closer_ = std::thread([this] { closer(); });
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { work(false); });
    workers_.emplace_back([this] { work(true); });
}

void Door::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_) return;
        closing_ = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    }
    jobReady_.notify_all();
    largeReady_.notify_all();
    lobby_.join();
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    while (!waiting_.empty()) drop(waiting_.begin()->first);
    for (const Delayed& d : delayed_) hangUp(d.job.fd);
    for (const auto& [address, caller] : callers_)
        for (const Job& job : caller.jobs) hangUp(job.fd);
    delayed_.clear();
    callers_.clear();
    pausedInTurn_.clear();
    {
        std::lock_guard<std::mutex> arrivals(arrivalsMutex_);
        for (int fd : arrivals_) hangUp(fd);
        arrivals_.clear();
    }
    fewTurns_.clear();
    turns_.clear();
    connections_ = 0;
    buffered_ = 0;
    {
        std::lock_guard<std::mutex> closing(closingMutex_);
        closerStops_ = true;
    }
    closeReady_.notify_one();
    closer_.join();  // every connection dropped is closed by now
    ::close(epoll_);
    ::close(wake_);
    open_ = false;
}

bool Door::process_and_close_socket(socket_t sock) {
    // Handed to the lobby at once: the next caller in the listening
    // socket's queue waits for no one's request being read.
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    {
        std::lock_guard<std::mutex> lock(arrivalsMutex_);
        arrivals_.push_back(sock);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    return true;
}

bool Door::admit(int fd, std::string caller) {
    if (closing_ || !open_) {
        hangUp(fd);
        return false;
    }
    // Past the bound, its caller holding most with none of its own to close.
    if (connections_ >= maxConnections_ && !roomForConnection(fd, caller)) {
        release(caller);
        refuseAtOnce(fd);
        return false;
    }
    ++connections_;
    ++callers_[caller].connections;
    Waiting fresh;
    fresh.since = Clock::now();
    fresh.caller = std::move(caller);
    waiting_[fd] = std::move(fresh);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) == 0) return true;
    drop(fd);
    return false;
}

bool Door::roomForConnection(int keep, const std::string& caller) {
    // Every connection counts, whatever it is waiting for: a caller whose
    // requests come whole holds the door as surely as one still sending.
    const std::size_t own = callers_[caller].connections + 1;
    std::string top;
    std::size_t most = 0;
    for (const auto& [address, other] : callers_)
        if (other.connections > most && other.connections > other.serving && address != caller) {
            top = address;
            most = other.connections;
        }
    // A caller holding no more than the new one's would, counted with it,
    // keeps its connections (closing one to let another in that then holds
    // as many is only churn), unless the new one's holds none: the new
    // one's caller gives up its own oldest still sending, or the new one is
    // refused.
    if (most < own || (most == own && own > 1)) return dropOldestOf(caller, keep);
    if (!dropOldestOf(top, keep)) refuseLatest(top);
    return true;
}

void Door::refuseLatest(const std::string& caller) {
    // Delayed or in line for a worker: the latest to come, which would
    // wait longest.
    Job job;
    auto delayed = std::find_if(delayed_.rbegin(), delayed_.rend(),
                                [&](const Delayed& d) { return d.job.caller == caller; });
    Caller& c = callers_[caller];
    if (delayed != delayed_.rend()) {
        job = std::move(delayed->job);
        delayed_.erase(std::next(delayed).base());
    } else if (!c.jobs.empty()) {
        job = std::move(c.jobs.back());
        c.jobs.pop_back();
        if (c.jobs.empty()) outOfLine(caller);
    } else {
        return;
    }
    refuseAtOnce(job.fd, job.isHead);
    --connections_;
    charge(job.caller, job.request.size(), 0);
    --c.connections;
    release(job.caller);
}

bool Door::shareFits(int fd, const std::string& caller, std::size_t n) {
    while (callers_[caller].held + n > kCallerBuffered)
        if (!dropOldestOf(caller, fd)) return false;
    return true;
}

bool Door::totalFits(int fd, const std::string& caller, std::size_t n) {
    // The last of the bound is kept for callers holding little: a flood of
    // large requests, answered or not, never holds back a small one. Past
    // the rest, a caller holding more waits its turn to be read.
    if (callers_[caller].held + n > kSmallRequest) return buffered_ + n <= kMaxBuffered - kKeptForSmall;
    while (buffered_ + n > kMaxBuffered) {
        // The waiting connection of the caller holding most, oldest first.
        auto victim = waiting_.end();
        std::size_t most = 0;
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if (it->first == fd) continue;
            const std::size_t holds = callers_[it->second.caller].held;
            if (victim == waiting_.end() || holds > most || (holds == most && it->second.since < victim->second.since)) {
                victim = it;
                most = holds;
            }
        }
        if (victim == waiting_.end()) return false;
        // Holding less than this caller would: this caller gives way.
        if (victim->second.caller != caller && most < callers_[caller].held + n) return false;
        drop(victim->first);
    }
    return true;
}

bool Door::dropOldestOf(const std::string& caller, int keep) {
    auto oldest = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if (it->first != keep && it->second.caller == caller &&
            (oldest == waiting_.end() || it->second.since < oldest->second.since))
            oldest = it;
    if (oldest == waiting_.end()) return false;
    drop(oldest->first);
    return true;
}

void Door::charge(const std::string& caller, std::size_t before, std::size_t after) {
    buffered_ = buffered_ - before + after;
    Caller& c = callers_[caller];
    c.held = c.held - before + after;
}

void Door::release(const std::string& caller) {
    auto it = callers_.find(caller);
    if (it != callers_.end() && it->second.connections == 0) callers_.erase(it);
}

void Door::drop(int fd) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    paused_.erase(fd);
    auto it = waiting_.find(fd);
    if (it != waiting_.end()) {
        const std::string caller = std::move(it->second.caller);
        charge(caller, held(it->second), 0);
        --connections_;
        --callers_[caller].connections;
        waiting_.erase(it);
        release(caller);
    }
    closeLater(fd);
}

void Door::closeLater(int fd) {
    {
        std::lock_guard<std::mutex> closing(closingMutex_);
        toClose_.push_back(fd);
    }
    closeReady_.notify_one();
}

void Door::closer() {
    runAsBatch();
    std::vector<int> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> closing(closingMutex_);
            closeReady_.wait(closing, [&] { return !toClose_.empty() || closerStops_; });
            if (toClose_.empty()) return;
            batch.swap(toClose_);
        }
        for (int fd : batch) hangUp(fd);
        batch.clear();
    }
}

std::size_t Door::held(const Waiting& waiting) {
    return waiting.bytes.size() + waiting.head.size() + waiting.body.size();
}

void Door::pause(int fd) {
    epoll_event event{};
    event.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
    if (paused_.insert(fd).second) pausedInTurn_.push_back(fd);
}

void Door::resume() {
    if (paused_.empty()) pausedInTurn_.clear();
    // As many as the room takes a round from, longest paused first.
    const std::size_t bound = kMaxBuffered - kKeptForSmall;
    std::size_t turns = buffered_ < bound ? (bound - buffered_) / kRoundBytes : 0;
    while (turns > 0 && !pausedInTurn_.empty()) {
        const int fd = pausedInTurn_.front();
        pausedInTurn_.pop_front();
        // Closed or handed on meanwhile.
        if (paused_.erase(fd) == 0) continue;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
        --turns;
    }
}

std::size_t Door::readFrom(int fd, Waiting& waiting, std::unique_lock<std::mutex>& lock) {
    char buffer[16384];
    // A connection sending fast waits for the others' turn: what is left is
    // reported again.
    std::size_t round = 0;
    while (round < kRoundBytes) {
        // No room left in all and none to make: the caller is read no
        // further until there is, and its sending waits.
        if (!totalFits(fd, waiting.caller, sizeof buffer)) {
            pause(fd);
            break;
        }
        // Read without the lock, so that a worker takes a request meanwhile:
        // only the lobby reads, drops or forgets a waiting connection.
        lock.unlock();
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        const int error = errno;
        lock.lock();
        if (got < 0 && error == EINTR) continue;
        if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK)) break;
        if (got <= 0) {
            drop(fd);
            break;
        }
        const std::size_t n = static_cast<std::size_t>(got);
        round += n;
        const std::size_t before = held(waiting);
        if (!shareFits(fd, waiting.caller, n)) {
            refuse(waiting, 503, kBusy);
            charge(waiting.caller, before, held(waiting));
            hand(fd, waiting);
            break;
        }
        waiting.bytes.append(buffer, n);
        const Progress now = progress(fd, waiting);
        charge(waiting.caller, before, held(waiting));
        if (now == Progress::Whole) {
            hand(fd, waiting);
            break;
        }
        if (now == Progress::Failed) {
            drop(fd);
            break;
        }
    }
    return round;
}

Door::Progress Door::progress(int fd, Waiting& waiting) {
    std::size_t at = 0;
    Progress now = Progress::More;
    if (waiting.headRead) {
        now = bodyProgress(waiting, at);
    } else {
        now = headProgress(waiting, at);
        if (now == Progress::More && waiting.headRead) {
            now = bodyProgress(waiting, at);
            // The lobby gives the go-ahead itself; the server never sees
            // the field asking for it.
            const auto size = static_cast<ssize_t>(std::strlen(kContinue));
            if (now == Progress::More && waiting.expects && ::send(fd, kContinue, size, MSG_NOSIGNAL) != size)
                now = Progress::Failed;
        }
    }
    waiting.bytes.erase(0, at);
    return now;
}

Door::Progress Door::headProgress(Waiting& waiting, std::size_t& at) {
    for (;;) {
        std::size_t end = 0;
        const Line line = headLine(waiting.bytes, at, end);
        const std::size_t size = (line == Line::Whole ? end : waiting.bytes.size()) - at;
        if (waiting.headSize + size > kMaxHead) return refuse(waiting, 431, kHeadTooLarge);
        if (line == Line::Malformed) return refuse(waiting, 400, kBadLine);
        if (line == Line::Partial) return Progress::More;
        const std::string text = waiting.bytes.substr(at, end - 2 - at);
        waiting.headSize += size;
        at = end;
        Progress now = Progress::More;
        if (!waiting.requestLine) now = startLine(waiting, text);
        else if (text.empty()) now = framing(waiting);
        else now = field(waiting, text);
        if (now != Progress::More || waiting.headRead) return now;
    }
}

Door::Progress Door::startLine(Waiting& waiting, const std::string& line) {
    // Method, target and version, one space apart.
    const auto first = line.find(' ');
    const auto second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos || first == 0 || second == first + 1) return refuse(waiting, 400, kBadRequestLine);
    for (std::size_t i = 0; i < first; ++i)
        if (!isToken(static_cast<unsigned char>(line[i]))) return refuse(waiting, 400, kBadRequestLine);
    for (std::size_t i = first + 1; i < second; ++i)
        if (line[i] <= ' ' || line[i] == 0x7F) return refuse(waiting, 400, kBadRequestLine);
    const std::string version = line.substr(second + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(version[i])) != 0; };
        const bool readable =
            version.size() == 8 && version.rfind("HTTP/", 0) == 0 && digit(5) && version[6] == '.' && digit(7);
        return readable ? refuse(waiting, 505, "Only HTTP/1.1 is read") : refuse(waiting, 400, kBadRequestLine);
    }
    waiting.requestLine = true;
    // The query as the server finds it: the pieces between '?'s, empty ones
    // skipped, the second is the query and a third fails the request. A
    // fragment, which no caller sends, would be read apart: refused.
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    pieces(line, first + 1, second, '?', [&](std::size_t b, std::size_t e) { parts.emplace_back(b, e); });
    if (parts.size() > 2 || line.find('#', first + 1) < second) return refuse(waiting, 400, kBadTarget);
    if (parts.size() == 2) waiting.query = line.substr(parts[1].first, parts[1].second - parts[1].first);
    waiting.isHead = line.compare(0, first, "HEAD") == 0 && first == 4;
    waiting.head = line + "\r\n";
    return Progress::More;
}

Door::Progress Door::field(Waiting& waiting, const std::string& line) {
    // A field folded over lines is joined by some readers, not by others.
    if (line[0] == ' ' || line[0] == '\t') return refuse(waiting, 400, "A header field is folded over lines");
    const auto colon = line.find(':');
    // A space before the colon too: one reader's field is another's junk.
    if (colon == std::string::npos || colon == 0) return refuse(waiting, 400, "A header field's name cannot be read");
    for (std::size_t i = 0; i < colon; ++i)
        if (!isToken(static_cast<unsigned char>(line[i])))
            return refuse(waiting, 400, "A header field's name cannot be read");
    const std::string value = trimmed(line, colon + 1, line.size());
    for (unsigned char ch : value)
        if ((ch < ' ' && ch != '\t') || ch == 0x7F)
            return refuse(waiting, 400, "A header field's value cannot be read");
    const std::string name = lowered(line.substr(0, colon));
    // The framing and coding fields are the door's alone: the server gets
    // one Content-Length of the door's own, and nothing to decode.
    if (name == "content-length") {
        waiting.lengths.push_back(value);
    } else if (name == "transfer-encoding") {
        waiting.codings += "," + lowered(value);
    } else if (name == "content-encoding") {
        const std::string coding = lowered(value);
        waiting.coded = waiting.coded || (!coding.empty() && coding != "identity");
    } else if (name == "expect") {
        waiting.expects = waiting.expects || lowered(value) == "100-continue";
    } else {
        // One reader takes the first of two, another the last.
        if (name == "host" || name == "content-type" || name == "authorization") {
            if (std::find(waiting.singles.begin(), waiting.singles.end(), name) != waiting.singles.end())
                waiting.repeated = true;
            waiting.singles.push_back(name);
            if (name == "content-type") waiting.contentType = lowered(value);
        }
        // The server decodes %XX in field values: escaped, it reads what
        // the door read.
        std::string forwarded;
        for (char ch : value) forwarded += ch == '%' ? std::string("%25") : std::string(1, ch);
        if (colon + 2 + forwarded.size() + 2 > kMaxField) return refuse(waiting, 431, kHeadTooLarge);
        waiting.head.append(line, 0, colon).append(": ").append(forwarded).append("\r\n");
    }
    return Progress::More;
}

Door::Progress Door::framing(Waiting& waiting) {
    waiting.headRead = true;
    if (!waiting.codings.empty()) {
        // A length beside chunks could be read two ways.
        if (!waiting.lengths.empty()) return refuse(waiting, 400, "The body has both a length and chunks");
        std::vector<std::string> codings;
        for (std::size_t at = 0; at < waiting.codings.size();) {
            auto comma = waiting.codings.find(',', at);
            if (comma == std::string::npos) comma = waiting.codings.size();
            std::string coding = trimmed(waiting.codings, at, comma);
            if (!coding.empty()) codings.push_back(std::move(coding));
            at = comma + 1;
        }
        // Without chunks last, or with chunks twice, the body has no end
        // that every reader finds.
        if (codings.empty() || codings.back() != "chunked" ||
            std::count(codings.begin(), codings.end(), "chunked") > 1)
            return refuse(waiting, 400, kBadLength);
        if (codings.size() > 1) return refuse(waiting, 501, "Only chunked bodies can be read");
        waiting.chunked = true;
    } else if (!waiting.lengths.empty()) {
        // One length, digits only: two, even the same, are one too many.
        if (waiting.lengths.size() > 1 || waiting.lengths[0].empty()) return refuse(waiting, 400, kBadLength);
        std::size_t length = 0;
        for (char ch : waiting.lengths[0]) {
            if (!std::isdigit(static_cast<unsigned char>(ch))) return refuse(waiting, 400, kBadLength);
            length = std::min(length * 10 + static_cast<std::size_t>(ch - '0'), kMaxBody + 1);
        }
        // Refused from the head alone, before a caller sends it.
        if (length > kMaxBody) return refuse(waiting, 413, kTooLarge);
        if (length > kFormBound && isForm(waiting.contentType)) return refuse(waiting, 413, kFormTooLarge);
        waiting.left = length;
    }
    // A body is bounded by what it holds: a coded one can hold far more
    // than it weighs, and no caller sends one. It is read, then refused.
    if (waiting.coded && (waiting.chunked || waiting.left > 0)) {
        if (waiting.expects) return refuse(waiting, 415, kCoded);
        waiting.refusal = 415;
        waiting.reason = kCoded;
    }
    if (!waiting.chunked && !waiting.refusal && waiting.left > 0) {
        // Its length known, the request is written as its data comes, into
        // room for all of it: a large body is neither regrown nor copied.
        const std::string length = "Content-Length: " + std::to_string(waiting.left) + "\r\n\r\n";
        waiting.body.reserve(waiting.head.size() + length.size() + waiting.left);
        waiting.body.append(waiting.head).append(length);
        waiting.head.clear();
        waiting.head.shrink_to_fit();
        waiting.framed = true;
    }
    return Progress::More;
}

void Door::take(Waiting& waiting, const char* data, std::size_t size) {
    waiting.data += size;
    if (!waiting.refusal) waiting.body.append(data, size);
}

Door::Progress Door::bodyProgress(Waiting& waiting, std::size_t& at) {
    const std::string& bytes = waiting.bytes;
    if (!waiting.chunked) {
        const std::size_t n = std::min(waiting.left, bytes.size() - at);
        take(waiting, bytes.data() + at, n);
        at += n;
        waiting.left -= n;
        return waiting.left == 0 ? Progress::Whole : Progress::More;
    }
    // Chunks: a hexadecimal size line (maybe with extensions after ';'), the
    // data and CRLF; the last has size 0, then trailer fields up to a blank
    // line. Only the data is kept, and counted against the bound; the
    // framing is read as it comes.
    for (;;) {
        if (waiting.chunk == Chunk::Data) {
            const std::size_t n = std::min(waiting.left, bytes.size() - at);
            take(waiting, bytes.data() + at, n);
            at += n;
            waiting.left -= n;
            if (waiting.left > 0) return Progress::More;
            waiting.chunk = Chunk::DataEnd;
        }
        if (waiting.chunk == Chunk::DataEnd) {
            if (at == bytes.size() || (bytes[at] == '\r' && at + 1 == bytes.size())) return Progress::More;
            if (bytes[at] != '\n' && (bytes[at] != '\r' || bytes[at + 1] != '\n'))
                return refuse(waiting, 400, kBadChunkEnd);
            at += bytes[at] == '\n' ? 1 : 2;
            waiting.chunk = Chunk::Size;
        }
        const auto eol = bytes.find('\n', at);
        const std::size_t line = (eol == std::string::npos ? bytes.size() : eol) - at;
        if (waiting.chunk == Chunk::Trailers) {
            // Trailer fields are read past and dropped; they count as head.
            if (waiting.headSize + waiting.trailers + line > kMaxHead) return refuse(waiting, 431, kHeadTooLarge);
            if (eol == std::string::npos) return Progress::More;
            const bool blank = line == 0 || (line == 1 && bytes[at] == '\r');
            waiting.trailers += line + 1;
            at = eol + 1;
            if (blank) return Progress::Whole;
            continue;
        }
        if (line > kMaxChunkLine) return refuse(waiting, 400, kBadChunkSize);
        if (eol == std::string::npos) return Progress::More;
        std::size_t size = 0, digits = 0, i = at;
        for (; i < eol && std::isxdigit(static_cast<unsigned char>(bytes[i])); ++i) {
            ++digits;
            const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(bytes[i])));
            size = std::min(size * 16 + static_cast<std::size_t>(ch <= '9' ? ch - '0' : ch - 'a' + 10), kMaxBody + 1);
        }
        while (i < eol && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
        const bool ends = i == eol || bytes[i] == ';' || (bytes[i] == '\r' && i + 1 == eol);
        if (digits == 0 || !ends) return refuse(waiting, 400, kBadChunkSize);
        if (waiting.data + size > kMaxBody) return refuse(waiting, 413, kTooLarge);
        if (waiting.data + size > kFormBound && isForm(waiting.contentType)) return refuse(waiting, 413, kFormTooLarge);
        at = eol + 1;
        waiting.left = size;
        waiting.chunk = size == 0 ? Chunk::Trailers : Chunk::Data;
    }
}

Door::Progress Door::refuse(Waiting& waiting, int status, const char* reason) {
    waiting.refusal = status;
    waiting.reason = reason;
    waiting.bytes.clear();
    waiting.head.clear();
    waiting.body.clear();
    return Progress::Whole;
}

std::string Door::written(Waiting& waiting) {
    if (waiting.framed) return std::move(waiting.body);
    std::string request = std::move(waiting.head);
    request += "Content-Length: " + std::to_string(waiting.body.size()) + "\r\n\r\n";
    request += waiting.body;
    return request;
}

namespace {

// Reads a JSON text only to see whether an object names a key twice (one
// reader keeps the first, another the last).
struct TwiceNamed : nlohmann::json_sax<nlohmann::json> {
    std::vector<std::unordered_set<std::string>> open;
    bool twice = false;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        open.emplace_back();
        return true;
    }
    bool key(string_t& name) override {
        twice = !open.back().insert(name).second;
        return !twice;
    }
    bool end_object() override {
        open.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

void Door::check(Job& job) {
    auto refuse = [&](const char* reason) {
        job.refusal = 400;
        job.reason = reason;
        job.request.clear();
    };
    if (job.repeated) return refuse("A header field that names one thing is given twice");
    // The address and the form, or one of them twice, could name one
    // parameter two ways: which one counts would depend on the reader.
    std::unordered_set<std::string> names;
    if (!namesOnce(job.query, 0, job.query.size(), names) ||
        (job.form && !namesOnce(job.request, job.bodyAt, job.request.size(), names)))
        return refuse("A parameter is given twice");
    // Whatever its type: a handler may read any body as JSON.
    if (job.bodyAt < job.request.size()) {
        TwiceNamed reader;
        nlohmann::json::sax_parse(job.request.begin() + static_cast<std::ptrdiff_t>(job.bodyAt), job.request.end(),
                                  &reader);
        if (reader.twice) return refuse("A key of the JSON body is given twice");
    }
}

void Door::hand(int fd, Waiting& waiting) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    paused_.erase(fd);
    Job job;
    job.fd = fd;
    job.caller = std::move(waiting.caller);
    job.isHead = waiting.isHead;
    job.refusal = waiting.refusal;
    job.reason = waiting.reason;
    // What it holds as read, before the request is written out of it.
    const std::size_t before = held(waiting);
    if (!job.refusal) {
        // A refused request is not kept.
        const std::size_t body = waiting.framed ? waiting.data : waiting.body.size();
        job.request = written(waiting);
        job.bodyAt = job.request.size() - body;
        job.large = job.request.size() > kSmallRequest;
        job.query = std::move(waiting.query);
        job.form = isForm(waiting.contentType);
        job.repeated = waiting.repeated;
    }
    waiting_.erase(fd);
    charge(job.caller, before, job.request.size());
    if (delay_ > Clock::duration::zero()) {
        delayed_.push_back(Delayed{Clock::now() + delay_, std::move(job)});
        delayedGrew_.notify_all();
        return;
    }
    enqueue(std::move(job));
}

void Door::enqueue(Job job) {
    Caller& caller = callers_[job.caller];
    const bool first = caller.jobs.empty();
    if (first) inLine(job.caller);
    caller.jobs.push_back(std::move(job));
    queuedGrew_.notify_all();
    if (first) ready(caller.jobs.front().large);
}

void Door::inLine(const std::string& caller) {
    (callers_[caller].connections <= kFewConnections ? fewTurns_ : turns_).push_back(caller);
}

void Door::outOfLine(const std::string& caller) {
    for (auto* line : {&fewTurns_, &turns_}) {
        auto it = std::find(line->begin(), line->end(), caller);
        if (it != line->end()) {
            line->erase(it);
            return;
        }
    }
}

void Door::ready(bool large) {
    if (large) largeReady_.notify_one();
    else jobReady_.notify_one();
}

void Door::lobby() {
    std::vector<epoll_event> events(kEventsPerRound);
    auto scanned = Clock::now();
    std::vector<std::pair<std::size_t, epoll_event>> order;
    std::vector<int> arrived;
    std::vector<std::pair<std::size_t, std::pair<std::string, int>>> arrivedFrom;
    std::unordered_map<std::string, std::size_t> pending;
    // Those not let in when the door closes.
    struct Left {
        std::vector<std::pair<std::size_t, std::pair<std::string, int>>>& from;
        ~Left() {
            for (const auto& [holds, caller] : from) hangUp(caller.second);
        }
    } left{arrivedFrom};
    for (;;) {
        // New connections left from the last round: no wait.
        int timeout = arrivedFrom.empty() ? kLobbyTickMs : 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!delayed_.empty()) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(delayed_.front().due - Clock::now()).count();
                timeout = std::min(timeout, static_cast<int>(std::clamp<long long>(left, 0, kLobbyTickMs)));
            }
        }
        const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout);
        // The wake is taken before the arrivals, so that one coming after
        // them wakes the next wait rather than a tick.
        std::uint64_t wakes = 0;
        [[maybe_unused]] auto woken = ::read(wake_, &wakes, sizeof wakes);
        // New connections first, read at once: their requests are mostly
        // small and have come with them. Those of callers holding fewest
        // are let in first, so a newcomer never waits behind a flood's.
        // Taken a few at a time, so one come meanwhile waits for few; a
        // round lets in so many, and those left wait for the next, so a
        // flood of them never keeps the rest from being read. A round reads
        // so much of them, as of those already in: past it, one let in is
        // read with them in the next (a flood of large requests, each begun
        // at once, would keep a newcomer's waiting for tens of milliseconds).
        std::size_t firstReads = kLobbyRoundBytes;
        for (std::size_t let = 0; let < kArrivalsPerRound;) {
            {
                std::lock_guard<std::mutex> lock(arrivalsMutex_);
                arrived.swap(arrivals_);
            }
            for (int fd : arrived) arrivedFrom.emplace_back(0, std::pair{peerOf(fd), fd});
            arrived.clear();
            if (arrivedFrom.empty()) break;
            // What each caller holds counts its connections not yet let in:
            // a flood's are many even while few of them are open.
            pending.clear();
            for (const auto& [holds, from] : arrivedFrom) ++pending[from.first];
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (auto& [holds, from] : arrivedFrom) {
                    auto it = callers_.find(from.first);
                    holds = pending[from.first] + (it == callers_.end() ? 0 : it->second.connections);
                }
            }
            std::stable_sort(arrivedFrom.begin(), arrivedFrom.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            const std::size_t taken = std::min<std::size_t>(arrivedFrom.size(), kArrivalsAtOnce);
            let += taken;
            for (std::size_t i = 0; i < taken; ++i) {
                auto& [caller, fd] = arrivedFrom[i].second;
                std::unique_lock<std::mutex> lock(mutex_);
                if (admit(fd, std::move(caller)) && firstReads > 0)
                    firstReads -= std::min(firstReads, readFrom(fd, waiting_[fd], lock));
            }
            arrivedFrom.erase(arrivedFrom.begin(), arrivedFrom.begin() + static_cast<std::ptrdiff_t>(taken));
        }
        // Callers holding least are read first, so a small request never
        // waits behind the large ones that came with it.
        order.clear();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (int i = 0; i < n; ++i) {
                auto it = waiting_.find(events[i].data.fd);
                order.emplace_back(it == waiting_.end() ? 0 : callers_[it->second.caller].held, events[i]);
            }
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The lock is let go between connections: a new one is let in and
        // a worker takes a request meanwhile. A round reads so much of the
        // large ones, and of the rest, and ends, so a request come meanwhile
        // waits little; those holding least are read first.
        std::size_t smallBudget = kLobbyRoundBytes, largeBudget = kLobbyRoundBytes;
        for (const auto& [holds, event] : order) {
            std::size_t& budget = holds > kSmallRequest ? largeBudget : smallBudget;
            if (budget == 0) {
                if (&budget == &largeBudget) break;
                continue;
            }
            const int fd = event.data.fd;
            if (fd == wake_) continue;
            std::unique_lock<std::mutex> lock(mutex_);
            if (closing_) return;
            auto it = waiting_.find(fd);
            if (it == waiting_.end()) continue;
            // A paused connection is still told of its end.
            if (paused_.count(fd) && (event.events & (EPOLLERR | EPOLLHUP))) drop(fd);
            else budget -= std::min(budget, readFrom(fd, it->second, lock));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) return;
        resume();
        const auto now = Clock::now();
        while (!delayed_.empty() && delayed_.front().due <= now) {
            enqueue(std::move(delayed_.front().job));
            delayed_.pop_front();
        }
        if (now - scanned < kOverdueScan) continue;
        scanned = now;
        const auto late = now - kRequestTime;
        std::vector<int> overdue;
        for (const auto& [fd, waiting] : waiting_)
            if (waiting.since < late) overdue.push_back(fd);
        for (int fd : overdue) drop(fd);
    }
}

void Door::work(bool large) {
    // Large requests have a worker of their own, which yields to every
    // other thread: a flood of them takes what the machine has spare.
    if (large) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    // A worker waking never cuts into a thread running: under a flood of
    // small requests, sixteen of them waking by turns would cut a password
    // check (milliseconds of work on one thread) into slivers.
    runAsBatch();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A caller at a time, in turn: one sending many waits for its
            // own, not the others.
            std::deque<std::string>* line = nullptr;
            std::deque<std::string>::iterator turn;
            (large ? largeReady_ : jobReady_).wait(lock, [&] {
                if (closing_) return true;
                for (turn = fewTurns_.begin(); turn != fewTurns_.end();) {
                    const Caller& caller = callers_[*turn];
                    // It may have opened more since it came in line.
                    if (caller.connections > kFewConnections) {
                        turns_.push_back(std::move(*turn));
                        turn = fewTurns_.erase(turn);
                        continue;
                    }
                    if (caller.jobs.front().large == large) {
                        line = &fewTurns_;
                        return true;
                    }
                    ++turn;
                }
                turn = std::find_if(turns_.begin(), turns_.end(), [&](const std::string& caller) {
                    return callers_[caller].jobs.front().large == large;
                });
                line = &turns_;
                return turn != turns_.end();
            });
            if (closing_) return;
            const std::string next = std::move(*turn);
            line->erase(turn);
            Caller& caller = callers_[next];
            job = std::move(caller.jobs.front());
            caller.jobs.pop_front();
            ++caller.serving;
            if (!caller.jobs.empty()) {
                inLine(next);
                ready(caller.jobs.front().large);
            }
        }
        serve(std::move(job));
    }
}

void Door::serve(Job job) {
    const std::size_t size = job.request.size();
    if (!job.refusal) check(job);
    ConnectionStream stream(job.fd, std::move(job.request));
    bool closed = false;
    if (job.refusal) answer(stream, job.refusal, job.reason, job.isHead);
    else process_request(stream, true, closed, [](httplib::Request&) {});
    hangUp(job.fd);
    std::lock_guard<std::mutex> lock(mutex_);
    --connections_;
    charge(job.caller, size, 0);
    --callers_[job.caller].connections;
    --callers_[job.caller].serving;
    release(job.caller);
    // Room made: the lobby reads the paused again.
    if (!paused_.empty()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    }
}

}  // namespace sandbox
