#include "Door.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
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

#include <nlohmann/json.hpp>

namespace sandbox {

namespace {

// Requests are answered one at a time (one state file); the workers only
// need to outnumber callers that are slow to take their replies.
constexpr int kWorkers = 16;
// Open connections, however the file limit is set; a new one past the
// bound closes the oldest that is still sending its request, or is closed
// itself when every open one is being answered.
constexpr std::size_t kMaxConnections = 1024;
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 1 << 20;
// Bytes held for requests not yet answered, all connections together.
constexpr std::size_t kMaxBuffered = 64 << 20;
// A chunk's size line.
constexpr std::size_t kMaxChunkLine = 1024;
constexpr auto kRequestTime = std::chrono::seconds(10);
constexpr auto kReplyTime = std::chrono::seconds(10);
constexpr int kLobbyTickMs = 250;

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

// Where the head ends (after its blank line), or npos while it goes on.
std::size_t headEnd(const std::string& bytes, std::size_t from) {
    from = from > 3 ? from - 3 : 0;
    const auto crlf = bytes.find("\r\n\r\n", from);
    if (crlf != std::string::npos) return crlf + 4;
    const auto lf = bytes.find("\n\n", from);
    return lf == std::string::npos ? lf : lf + 2;
}

// A field's value from `at` (just after its colon) to its line's end,
// trimmed.
std::string fieldValue(const std::string& head, std::string::size_type at) {
    auto end = head.find('\n', at);
    if (end == std::string::npos) end = head.size();
    while (at < end && (head[at] == ' ' || head[at] == '\t')) ++at;
    while (end > at && std::isspace(static_cast<unsigned char>(head[end - 1]))) --end;
    return head.substr(at, end - at);
}

// The values of every field `name` (lower case) in a lower-cased head.
std::vector<std::string> fieldValues(const std::string& head, const char* name) {
    std::string key(1, '\n');
    key.append(name).push_back(':');
    std::vector<std::string> values;
    for (auto at = head.find(key); at != std::string::npos; at = head.find(key, at + 1))
        values.push_back(fieldValue(head, at + key.size()));
    return values;
}

// A stated length: digits only, the same in every field stating it; past
// kMaxBody it is kMaxBody + 1. Nullopt when it cannot be read.
std::optional<std::size_t> statedLength(const std::vector<std::string>& values) {
    std::optional<std::size_t> length;
    for (const std::string& value : values) {
        if (value.empty()) return std::nullopt;
        std::size_t n = 0;
        for (char ch : value) {
            if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
            n = std::min(n * 10 + static_cast<std::size_t>(ch - '0'), kMaxBody + 1);
        }
        if (length && *length != n) return std::nullopt;
        length = n;
    }
    return length;
}

const char* statusText(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        default: return "Not Implemented";
    }
}

// The door's own answer, as the server words its refusals.
void answer(httplib::Stream& stream, int status, const char* reason, bool head) {
    const std::string body = nlohmann::json{{"result", "error"}, {"message", reason}}.dump();
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
                        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n";
    if (!head) reply += body;
    for (std::size_t at = 0; at < reply.size();) {
        const ssize_t sent = stream.write(reply.data() + at, reply.size() - at);
        if (sent <= 0) return;
        at += static_cast<std::size_t>(sent);
    }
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
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { work(); });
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
    lobby_.join();
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    while (!waiting_.empty()) drop(waiting_.begin()->first);
    for (const Delayed& d : delayed_) hangUp(d.job.fd);
    for (const Job& job : jobs_) hangUp(job.fd);
    delayed_.clear();
    jobs_.clear();
    connections_ = 0;
    buffered_ = 0;
    ::close(epoll_);
    ::close(wake_);
    open_ = false;
}

bool Door::process_and_close_socket(socket_t sock) {
    admit(sock);
    return true;
}

void Door::admit(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_ || !open_) return hangUp(fd);
    // Past the bound with no one to close: the new caller goes.
    if (connections_ >= maxConnections_ && !dropOldest(fd)) return hangUp(fd);
    ++connections_;
    waiting_[fd] = Waiting{{}, Clock::now()};
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) drop(fd);
}

bool Door::dropOldest(int keep) {
    auto oldest = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if (it->first != keep && (oldest == waiting_.end() || it->second.since < oldest->second.since)) oldest = it;
    if (oldest == waiting_.end()) return false;
    drop(oldest->first);
    return true;
}

void Door::drop(int fd) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    auto it = waiting_.find(fd);
    if (it != waiting_.end()) {
        buffered_ -= it->second.bytes.size();
        --connections_;
        waiting_.erase(it);
    }
    hangUp(fd);
}

void Door::resize(Waiting& waiting, std::size_t size) {
    buffered_ -= waiting.bytes.size();
    waiting.bytes.resize(size);
    buffered_ += size;
}

void Door::readFrom(int fd, Waiting& waiting) {
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0) return drop(fd);
        const std::size_t n = static_cast<std::size_t>(got);
        while (buffered_ + n > kMaxBuffered)
            if (!dropOldest(fd)) return drop(fd);
        const std::size_t before = waiting.bytes.size();
        waiting.bytes.append(buffer, n);
        buffered_ += n;
        switch (progress(fd, waiting, before)) {
            case Progress::More: break;
            case Progress::Whole: return hand(fd, waiting);
            case Progress::Failed: return drop(fd);
        }
    }
}

Door::Progress Door::progress(int fd, Waiting& waiting, std::size_t before) {
    std::string& bytes = waiting.bytes;
    if (waiting.headEnd == 0) {
        const std::size_t end = headEnd(bytes, before);
        // An oversized head goes on too, for the server's own refusal.
        if (end == std::string::npos) return bytes.size() > kMaxHead ? Progress::Whole : Progress::More;
        std::string head = bytes.substr(0, end);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char ch) { return std::tolower(ch); });
        // The lobby gives the go-ahead itself; the server must not repeat it.
        bool expects = false;
        for (auto at = head.find("\nexpect:"); at != std::string::npos; at = head.find("\nexpect:", at)) {
            const auto next = head.find('\n', at + 1);
            if (next == std::string::npos) break;
            expects = expects || fieldValue(head, at + 8) == "100-continue";
            head.erase(at + 1, next - at);
            bytes.erase(at + 1, next - at);
            buffered_ -= next - at;
        }
        waiting.headEnd = head.size();
        waiting.length = waiting.headEnd;
        const auto codings = fieldValues(head, "transfer-encoding");
        const auto lengths = fieldValues(head, "content-length");
        if (!codings.empty()) {
            // Chunks are the one transfer coding read; a length beside them
            // could be read two ways.
            if (codings.size() != 1 || codings[0] != "chunked")
                return refuse(waiting, 501, "Only chunked bodies can be read");
            if (!lengths.empty()) return refuse(waiting, 400, "The body has both a length and chunks");
            waiting.chunked = true;
            waiting.chunkAt = waiting.headEnd;
        } else if (!lengths.empty()) {
            const auto length = statedLength(lengths);
            if (!length) return refuse(waiting, 400, "The body's length cannot be read");
            // Refused from the head alone, before a caller sends it.
            if (*length > kMaxBody) return refuse(waiting, 413, "The body is larger than 1 MB");
            waiting.length = waiting.headEnd + *length;
        }
        // A body is bounded by what it holds: a coded one can hold far more
        // than it weighs, and no caller sends one. It is read, then refused.
        const bool body = waiting.chunked || waiting.length > waiting.headEnd;
        for (const std::string& coding : fieldValues(head, "content-encoding"))
            if (body && !coding.empty() && coding != "identity") {
                if (expects) return refuse(waiting, 415, "Coded request bodies are not accepted");
                waiting.refusal = 415;
                waiting.reason = "Coded request bodies are not accepted";
            }
        const Progress now = bodyProgress(waiting);
        if (now == Progress::More && expects &&
            ::send(fd, kContinue, std::strlen(kContinue), MSG_NOSIGNAL) != static_cast<ssize_t>(std::strlen(kContinue)))
            return Progress::Failed;
        return now;
    }
    return bodyProgress(waiting);
}

Door::Progress Door::bodyProgress(Waiting& waiting) {
    std::string& bytes = waiting.bytes;
    if (!waiting.chunked) {
        if (bytes.size() < waiting.length) return Progress::More;
        resize(waiting, waiting.length);
        return Progress::Whole;
    }
    // Chunks: a hexadecimal size line (maybe with extensions after ';'), the
    // data and CRLF; the last has size 0, then trailer fields up to a blank
    // line. Their framing counts against the bound too.
    for (;;) {
        const auto eol = bytes.find('\n', waiting.chunkAt);
        const std::size_t line = (eol == std::string::npos ? bytes.size() : eol) - waiting.chunkAt;
        if (waiting.trailers) {
            if ((eol == std::string::npos ? bytes.size() : eol + 1) - waiting.headEnd > kMaxBody)
                return refuse(waiting, 413, "The body is larger than 1 MB");
            if (eol == std::string::npos) return Progress::More;
            if (line == 0 || (line == 1 && bytes[waiting.chunkAt] == '\r')) {
                if (waiting.refusal) resize(waiting, waiting.headEnd);
                else unchunk(waiting, eol + 1);
                return Progress::Whole;
            }
            waiting.chunkAt = eol + 1;
            continue;
        }
        if (line > kMaxChunkLine) return refuse(waiting, 400, "A chunk's size cannot be read");
        if (eol == std::string::npos) return Progress::More;
        std::size_t size = 0, digits = 0, i = waiting.chunkAt;
        for (; i < eol && std::isxdigit(static_cast<unsigned char>(bytes[i])); ++i) {
            ++digits;
            const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(bytes[i])));
            size = std::min(size * 16 + static_cast<std::size_t>(ch <= '9' ? ch - '0' : ch - 'a' + 10), kMaxBody + 1);
        }
        while (i < eol && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
        const bool ends = i == eol || bytes[i] == ';' || (bytes[i] == '\r' && i + 1 == eol);
        if (digits == 0 || !ends) return refuse(waiting, 400, "A chunk's size cannot be read");
        if (eol + 1 - waiting.headEnd + size > kMaxBody) return refuse(waiting, 413, "The body is larger than 1 MB");
        if (size == 0) {
            waiting.trailers = true;
            waiting.chunkAt = eol + 1;
            continue;
        }
        const std::size_t end = eol + 1 + size;
        if (bytes.size() < end + 2) return Progress::More;
        if (bytes[end] != '\n' && (bytes[end] != '\r' || bytes[end + 1] != '\n'))
            return refuse(waiting, 400, "A chunk does not end where its size says");
        waiting.chunkAt = end + (bytes[end] == '\n' ? 1 : 2);
    }
}

Door::Progress Door::refuse(Waiting& waiting, int status, const char* reason) {
    waiting.refusal = status;
    waiting.reason = reason;
    resize(waiting, std::min(waiting.bytes.size(), waiting.headEnd));
    return Progress::Whole;
}

void Door::unchunk(Waiting& waiting, std::size_t end) {
    const std::string& bytes = waiting.bytes;
    std::string body;
    for (std::size_t at = waiting.headEnd; at < end;) {
        const auto eol = bytes.find('\n', at);
        const std::size_t size = std::stoul(bytes.substr(at, eol - at), nullptr, 16);
        if (size == 0) break;
        body.append(bytes, eol + 1, size);
        at = eol + 1 + size + (bytes[eol + 1 + size] == '\n' ? 1 : 2);
    }
    // The server reads the body by its length; the framing and trailers
    // are spent.
    std::string head = bytes.substr(0, waiting.headEnd);
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    for (auto at = lower.find("\ntransfer-encoding:"); at != std::string::npos;
         at = lower.find("\ntransfer-encoding:", at)) {
        const auto next = lower.find('\n', at + 1);
        lower.erase(at + 1, next - at);
        head.erase(at + 1, next - at);
    }
    head.insert(head.size() - (head.size() >= 2 && head[head.size() - 2] == '\r' ? 2 : 1),
                "Content-Length: " + std::to_string(body.size()) + "\r\n");
    replace(waiting, head + body);
}

void Door::replace(Waiting& waiting, std::string bytes) {
    buffered_ -= waiting.bytes.size();
    waiting.bytes = std::move(bytes);
    buffered_ += waiting.bytes.size();
}

void Door::hand(int fd, Waiting& waiting) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    // A refused body is not kept.
    if (waiting.refusal) resize(waiting, std::min(waiting.bytes.size(), waiting.headEnd));
    Job job{fd, std::move(waiting.bytes), waiting.refusal, waiting.reason};
    waiting_.erase(fd);
    if (delay_ > Clock::duration::zero()) {
        delayed_.push_back(Delayed{Clock::now() + delay_, std::move(job)});
        delayedGrew_.notify_all();
        return;
    }
    jobs_.push_back(std::move(job));
    jobReady_.notify_one();
}

void Door::lobby() {
    epoll_event events[64];
    for (;;) {
        int timeout = kLobbyTickMs;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!delayed_.empty()) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(delayed_.front().due - Clock::now()).count();
                timeout = static_cast<int>(std::clamp<long long>(left, 0, kLobbyTickMs));
            }
        }
        const int n = ::epoll_wait(epoll_, events, 64, timeout);
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) return;
        for (int i = 0; i < n; ++i) {
            auto it = waiting_.find(events[i].data.fd);
            if (it != waiting_.end()) readFrom(it->first, it->second);
        }
        const auto now = Clock::now();
        bool due = false;
        while (!delayed_.empty() && delayed_.front().due <= now) {
            jobs_.push_back(std::move(delayed_.front().job));
            delayed_.pop_front();
            due = true;
        }
        if (due) jobReady_.notify_all();
        const auto late = now - kRequestTime;
        std::vector<int> overdue;
        for (const auto& [fd, waiting] : waiting_)
            if (waiting.since < late) overdue.push_back(fd);
        for (int fd : overdue) drop(fd);
    }
}

void Door::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            jobReady_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            if (closing_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        serve(std::move(job));
    }
}

void Door::serve(Job job) {
    const std::size_t size = job.request.size();
    const bool head = job.request.rfind("HEAD ", 0) == 0;
    ConnectionStream stream(job.fd, std::move(job.request));
    bool closed = false;
    if (job.refusal) answer(stream, job.refusal, job.reason, head);
    else process_request(stream, true, closed, [](httplib::Request&) {});
    hangUp(job.fd);
    std::lock_guard<std::mutex> lock(mutex_);
    --connections_;
    buffered_ -= size;
}

}  // namespace sandbox
