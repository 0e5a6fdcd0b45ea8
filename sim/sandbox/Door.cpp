#include "Door.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <memory>

namespace sandbox {

namespace {

// Requests are answered one at a time (one state file); the workers only
// need to outnumber callers that are slow to take their replies.
constexpr int kWorkers = 16;
// Connections waiting for their requests; a new one past this closes the
// oldest.
constexpr std::size_t kMaxWaiting = 1024;
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 1 << 20;
constexpr auto kRequestTime = std::chrono::seconds(10);
// What a worker still reads (a body the lobby did not wait for), and the reply.
constexpr auto kBodyTime = std::chrono::seconds(10);
constexpr auto kReplyTime = std::chrono::seconds(10);
constexpr int kLobbyTickMs = 250;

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

// A connection's request, starting with the bytes the lobby already read.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int fd, std::string head) : fd_(fd), head_(std::move(head)), readBy_(Clock::now() + kBodyTime) {}

    bool is_readable() const override { return used_ < head_.size() || waitFor(fd_, POLLIN, readBy_); }
    bool is_writable() const override { return waitFor(fd_, POLLOUT, replyBy()); }

    ssize_t read(char* ptr, size_t size) override {
        if (used_ < head_.size()) {
            const std::size_t n = std::min(size, head_.size() - used_);
            std::memcpy(ptr, head_.data() + used_, n);
            used_ += n;
            return static_cast<ssize_t>(n);
        }
        for (;;) {
            const ssize_t got = ::recv(fd_, ptr, size, 0);
            if (got >= 0) return got;
            if (errno == EINTR) continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(fd_, POLLIN, readBy_)) return -1;
        }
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
    std::string head_;
    std::size_t used_ = 0;
    Clock::time_point readBy_;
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

// The length of the whole request once its head is in: the head and its
// Content-Length. A caller waiting for a go-ahead (Expect: 100-continue), an
// oversized or unstated body go to a worker with the head alone.
std::size_t requestLength(const std::string& bytes, std::size_t end) {
    std::string head = bytes.substr(0, end);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (head.find("\nexpect:") != std::string::npos) return end;
    const auto at = head.find("\ncontent-length:");
    if (at == std::string::npos) return end;
    std::size_t i = at + 16, length = 0;
    while (i < head.size() && head[i] == ' ') ++i;
    for (; i < head.size() && std::isdigit(static_cast<unsigned char>(head[i])); ++i) {
        length = length * 10 + static_cast<std::size_t>(head[i] - '0');
        if (length > kMaxBody) return end;
    }
    return end + length;
}

}  // namespace

Door::Door() {
    new_task_queue = [this] {
        open();
        return new AtOnce;
    };
}

Door::~Door() { close(); }

int Door::bindLoopback() {
    const int port = bind_to_any_port("127.0.0.1");
    if (port > 0) ::listen(svr_sock_, SOMAXCONN);
    return port;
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
    for (const Job& job : jobs_) hangUp(job.fd);
    jobs_.clear();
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
    if (waiting_.size() >= kMaxWaiting) {
        auto oldest = std::min_element(waiting_.begin(), waiting_.end(),
                                       [](const auto& a, const auto& b) { return a.second.since < b.second.since; });
        drop(oldest->first);
    }
    waiting_[fd] = Waiting{{}, Clock::now(), 0};
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) drop(fd);
}

void Door::drop(int fd) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    waiting_.erase(fd);
    hangUp(fd);
}

void Door::readFrom(int fd, Waiting& waiting) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0) return drop(fd);
        const std::size_t before = waiting.head.size();
        waiting.head.append(buffer, static_cast<std::size_t>(got));
        if (waiting.length == 0) {
            const std::size_t end = headEnd(waiting.head, before);
            if (end != std::string::npos) waiting.length = requestLength(waiting.head, end);
        }
        // An oversized head goes on too, for the server's own refusal.
        if ((waiting.length > 0 && waiting.head.size() >= waiting.length) ||
            (waiting.length == 0 && waiting.head.size() > kMaxHead)) {
            ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
            jobs_.push_back(Job{fd, std::move(waiting.head)});
            waiting_.erase(fd);
            jobReady_.notify_one();
            return;
        }
    }
}

void Door::lobby() {
    epoll_event events[64];
    for (;;) {
        const int n = ::epoll_wait(epoll_, events, 64, kLobbyTickMs);
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) return;
        for (int i = 0; i < n; ++i) {
            auto it = waiting_.find(events[i].data.fd);
            if (it != waiting_.end()) readFrom(it->first, it->second);
        }
        const auto late = Clock::now() - kRequestTime;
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
    ConnectionStream stream(job.fd, std::move(job.head));
    bool closed = false;
    process_request(stream, true, closed, [](httplib::Request&) {});
    hangUp(job.fd);
}

}  // namespace sandbox
