// The HTTP transport: GETs through the app's client against raw libcurl,
// one after another and all at once, and sequential GETs after a burst like
// the ratings of a large search. The server is a child process (this
// program in its server mode) on 127.0.0.1, so the process CPU time measured
// here is the client's alone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <time.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Bench.h"
#include "foundation/RunLoop.h"
#include "net/HTTPClient.h"

extern char** environ;

namespace bench {

namespace {

constexpr const char* kReply = R"({"result":"success","rating":4.5,"count":12})";

int sequentialCount() { return quick() ? 200 : 1000; }
int concurrentCount() { return quick() ? 200 : 1000; }
int burstCount() { return quick() ? 1000 : 5000; }

// The server child: started on first use, ended with this process.
class Server {
public:
    static Server& shared() {
        static Server server;
        return server;
    }
    const std::string& url() const { return url_; }
    ~Server() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    Server() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        std::error_code ec;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        char* args[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--net-server"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return;
        }
        std::string line;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(fds[0]);
        url_ = "http://127.0.0.1:" + line + "/api/ratings";
    }
    pid_t pid_ = -1;
    std::string url_;
};

// Context switches of this process so far (every thread): what a hand-over
// between threads costs beyond the work itself.
double switches() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw);
}

bool serverReady(benchmark::State& state) {
    if (Server::shared().url().empty()) {
        state.SkipWithError("the loopback server did not start");
        return false;
    }
    return true;
}

// One GET through the app's client, the way the app asks for JSON.
void clientGet(const std::string& url, int& answered) {
    net::request(net::Method::GET, url)
        ->responseJSON([&answered](const net::URLRequest&, const std::optional<net::HTTPResponse>& response,
                                   const std::optional<net::JSON>& json, const std::optional<net::Error>&) {
            if (response && json) ++answered;
        });
}

bool clientSequential(const std::string& url, int count) {
    for (int i = 0; i < count; ++i) {
        int answered = 0;
        clientGet(url, answered);
        if (!foundation::RunLoop::main().runUntil([&] { return answered == 1; }, 10)) return false;
    }
    return true;
}

bool clientAtOnce(const std::string& url, int count) {
    int answered = 0;
    for (int i = 0; i < count; ++i) clientGet(url, answered);
    return foundation::RunLoop::main().runUntil([&] { return answered == count; }, 60);
}

double cpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// libcurl on its own: one easy handle, reused for every request.
class RawClient {
public:
    explicit RawClient(const std::string& url) : easy_(curl_easy_init()) {
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");  // as the app's transport asks
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
    }
    ~RawClient() { curl_easy_cleanup(easy_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool sequential(int count) {
        for (int i = 0; i < count; ++i) {
            body_.clear();
            if (curl_easy_perform(easy_) != CURLE_OK) return false;
        }
        return true;
    }

private:
    CURL* easy_;
    std::string body_;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Turns of sequential GETs, a twentieth of `count` at a time, the app's client
// and raw libcurl alternately, each first in every other turn: the two share
// the machine's mood (a shared machine swings the cost of a request by 2-3x
// from one moment to the next) and are both warm (same server thread, kept
// connections). Appends each turn's CPU time; false when a request failed.
struct Turns {
    std::vector<double> clientMs, rawMs;
    double clientSwitches = 0, rawSwitches = 0;

    bool run(const std::string& url, RawClient& raw, int count) {
        const int perTurn = count / kTurns;
        bool ok = true;
        for (int turn = 0; turn < kTurns && ok; ++turn) {
            for (int side = 0; side < 2 && ok; ++side) {
                const bool client = (turn + side) % 2 == 0;
                const double s0 = switches(), t0 = cpuMs();
                ok = client ? clientSequential(url, perTurn) : raw.sequential(perTurn);
                const double t1 = cpuMs(), s1 = switches();
                (client ? clientMs : rawMs).push_back(t1 - t0);
                (client ? clientSwitches : rawSwitches) += s1 - s0;
            }
        }
        return ok;
    }
    // A side's CPU time for `count` requests: its median turn times the
    // number of turns, so a turn the host took the CPU away from (tens of
    // milliseconds, on either side) does not stand for all of them.
    double client() const { return median(clientMs) * kTurns; }
    double raw() const { return median(rawMs) * kTurns; }

    static constexpr int kTurns = 20;
};

void sequential(benchmark::State& state) {
    if (!serverReady(state)) return;
    const std::string& url = Server::shared().url();
    RawClient raw(url);
    Turns turns;
    bool ok = clientSequential(url, 10) && raw.sequential(10);  // connections up before timing
    for (auto _ : state)
        if (!(ok = ok && turns.run(url, raw, sequentialCount()))) state.SkipWithError("a request was not answered");
    const double requests = static_cast<double>(turns.clientMs.size()) * sequentialCount() / Turns::kTurns;
    state.counters["client cpu ms"] = turns.client();
    state.counters["raw cpu ms"] = turns.raw();
    state.counters["client switches/request"] = turns.clientSwitches / requests;
    state.counters["raw switches/request"] = turns.rawSwitches / requests;
}

void concurrent(benchmark::State& state) {
    if (!serverReady(state)) return;
    const std::string& url = Server::shared().url();
    for (auto _ : state)
        if (!clientAtOnce(url, concurrentCount())) state.SkipWithError("a request was not answered");
}

// A raw curl multi with every request added at once, held to the same
// number of connections per host as the app's transport.
void curlMulti(benchmark::State& state) {
    if (!serverReady(state)) return;
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(net::Transport::kConnectionsPerHost));
    const int n = concurrentCount();
    std::vector<std::string> bodies(n);
    std::vector<CURL*> handles(n);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            CURL* easy = curl_easy_init();
            bodies[i].clear();
            curl_easy_setopt(easy, CURLOPT_URL, Server::shared().url().c_str());
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[i]);
            curl_multi_add_handle(multi, easy);
            handles[i] = easy;
        }
        int running = 1, done = 0;
        while (running > 0 || done < n) {
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                if (msg->data.result != CURLE_OK) state.SkipWithError("a request failed");
                ++done;
            }
            if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (CURL* easy : handles) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
    }
    curl_multi_cleanup(multi);
}

// Sequential GETs through the app's client before and right after a burst,
// both in every iteration. Each half takes turns with raw libcurl (as the
// sequential row does) and counts as the client's cost per raw libcurl's at
// that moment: the halves lie a burst apart, long enough for the machine's
// pace to change by 2-3x, which the ratio cancels, while anything the burst
// leaves behind in the client still shows in every turn after it.
void burst(benchmark::State& state) {
    if (!serverReady(state)) return;
    const std::string& url = Server::shared().url();
    RawClient raw(url);
    Turns before, after;
    bool ok = clientSequential(url, 10) && raw.sequential(10);  // connections up before timing
    for (auto _ : state) {
        ok = ok && before.run(url, raw, sequentialCount());
        ok = ok && clientAtOnce(url, burstCount());
        ok = ok && after.run(url, raw, sequentialCount());
        if (!ok) state.SkipWithError("a request was not answered");
    }
    state.counters["% of raw, before"] = 100 * before.client() / before.raw();
    state.counters["% of raw, after"] = 100 * after.client() / after.raw();
}

}  // namespace

// The server mode: one thread serves every connection (an epoll loop), so
// the app's client and raw libcurl, which keep connections of their own,
// talk to the same server thread and see it alike wherever the scheduler
// puts it. Answers each request with a small JSON reply in one write and
// keeps connections alive; prints its port, then serves until killed (or
// until the benchmark process ends).
namespace {

struct Connection {
    std::string in, out;
    bool waitsToWrite = false;
};

// Answers every complete request in `c.in`; false when the peer asked to close.
bool answer(Connection& c) {
    static const std::string reply = [] {
        const std::string body = kReply;
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    bool keep = true;
    for (;;) {
        const auto end = c.in.find("\r\n\r\n");
        if (end == std::string::npos) return keep;
        std::string head = c.in.substr(0, end);
        for (char& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::size_t length = 0;
        if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
            length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
        if (c.in.size() < end + 4 + length) return keep;  // the body is still coming
        if (head.find("\r\nconnection: close") != std::string::npos) keep = false;
        c.in.erase(0, end + 4 + length);
        c.out += reply;
    }
}

// Writes what it can; false on a broken connection.
bool flush(int fd, Connection& c) {
    while (!c.out.empty()) {
        const ssize_t n = ::send(fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        c.out.erase(0, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

int netServer() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1024) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 1;
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event);
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    std::map<int, Connection> connections;
    auto close = [&](int fd) {
        ::epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        connections.erase(fd);
    };
    epoll_event events[64];
    for (;;) {
        const int n = ::epoll_wait(poller, events, 64, -1);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listener) {
                int client;
                while ((client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                    // Small replies go out at once, not held for an ACK.
                    const int one = 1;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    epoll_event added{};
                    added.events = EPOLLIN;
                    added.data.fd = client;
                    ::epoll_ctl(poller, EPOLL_CTL_ADD, client, &added);
                    connections[client];
                }
                continue;
            }
            auto it = connections.find(fd);
            if (it == connections.end()) continue;
            Connection& c = it->second;
            bool open = true;
            char buffer[16384];
            for (;;) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got > 0) {
                    c.in.append(buffer, static_cast<std::size_t>(got));
                    continue;
                }
                if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) open = false;
                if (got < 0 && errno == EINTR) continue;
                break;
            }
            const bool keep = answer(c);
            if (!flush(fd, c) || !open || (!keep && c.out.empty())) {
                close(fd);
                continue;
            }
            // A reply the socket could not take yet goes out when it can.
            if (c.waitsToWrite == !c.out.empty()) continue;
            c.waitsToWrite = !c.out.empty();
            epoll_event changed{};
            changed.events = EPOLLIN | (c.out.empty() ? 0u : static_cast<unsigned>(EPOLLOUT));
            changed.data.fd = fd;
            ::epoll_ctl(poller, EPOLL_CTL_MOD, fd, &changed);
        }
    }
}

void registerNetBenchmarks() {
    for (auto [name, fn] : {Named{"net/sequential", sequential}, Named{"net/client-concurrent", concurrent}, Named{"net/curl-multi", curlMulti},
                            Named{"net/burst", burst}})
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    const std::string s = std::to_string(sequentialCount()), c = std::to_string(concurrentCount()),
                      b = std::to_string(burstCount());
    addRow({s + " sequential GETs, app client vs raw libcurl (one handle)", "net/sequential", "net/sequential", 1.3,
            "client cpu ms", "raw cpu ms"});
    addRow({c + " concurrent GETs, app client vs raw curl multi", "net/client-concurrent", "net/curl-multi", 1.2});
    addRow({s + " sequential GETs right after a burst of " + b + " vs before it", "net/burst", "net/burst", 1.1,
            "% of raw, after", "% of raw, before"});
}

}  // namespace bench
