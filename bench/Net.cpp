// The HTTP transport: GETs through the app's client against raw libcurl,
// one after another and all at once, and sequential GETs after a burst like
// the ratings of a large search. The server is a child process (this
// program in its server mode) on 127.0.0.1, so the process CPU time measured
// here is the client's alone.
#include <signal.h>
#include <time.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curl/curl.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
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

void countSwitches(benchmark::State& state, double before, int requestsPerIteration) {
    state.counters["switches/request"] =
        (switches() - before) / (static_cast<double>(state.iterations()) * requestsPerIteration);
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

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void sequential(benchmark::State& state) {
    if (!serverReady(state)) return;
    const std::string& url = Server::shared().url();
    const double before = switches();
    for (auto _ : state)
        if (!clientSequential(url, sequentialCount())) state.SkipWithError("a request was not answered");
    countSwitches(state, before, sequentialCount());
}

// libcurl on its own: one easy handle, reused for every request.
void curlSequential(benchmark::State& state) {
    if (!serverReady(state)) return;
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, Server::shared().url().c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");  // as the app's transport asks
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    const double before = switches();
    for (auto _ : state) {
        for (int i = 0, n = sequentialCount(); i < n; ++i) {
            body.clear();
            if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("a request failed");
        }
    }
    countSwitches(state, before, sequentialCount());
    curl_easy_cleanup(easy);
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

double cpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Sequential GETs before and right after a burst through the same client,
// both in every iteration, so the two halves share the machine's mood.
void burst(benchmark::State& state) {
    if (!serverReady(state)) return;
    const std::string& url = Server::shared().url();
    double before = 0, after = 0;
    for (auto _ : state) {
        const double t0 = cpuMs();
        bool ok = clientSequential(url, sequentialCount());
        const double t1 = cpuMs();
        ok = ok && clientAtOnce(url, burstCount());
        const double t2 = cpuMs();
        ok = ok && clientSequential(url, sequentialCount());
        const double t3 = cpuMs();
        if (!ok) state.SkipWithError("a request was not answered");
        before += t1 - t0;
        after += t3 - t2;
    }
    state.counters["cpu ms before"] = benchmark::Counter(before, benchmark::Counter::kAvgIterations);
    state.counters["cpu ms after"] = benchmark::Counter(after, benchmark::Counter::kAvgIterations);
}

}  // namespace

// The server mode: answers every GET with a small JSON reply and keeps
// connections alive; prints its port, then serves until killed (or until
// the benchmark process ends).
int netServer() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(60);
    // Headers and body go out in separate writes: without this, Nagle and
    // the client's delayed ACK add 40 ms to every reply.
    server.set_tcp_nodelay(true);
    server.Get("/api/ratings", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kReply, "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    std::printf("%d\n", port);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}

void registerNetBenchmarks() {
    for (auto [name, fn] : {Named{"net/client-sequential", sequential}, Named{"net/curl-sequential", curlSequential},
                            Named{"net/client-concurrent", concurrent}, Named{"net/curl-multi", curlMulti},
                            Named{"net/burst", burst}})
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    const std::string s = std::to_string(sequentialCount()), c = std::to_string(concurrentCount()),
                      b = std::to_string(burstCount());
    addRow({s + " sequential GETs, app client vs raw libcurl (one handle)", "net/client-sequential",
            "net/curl-sequential", 1.3});
    addRow({c + " concurrent GETs, app client vs raw curl multi", "net/client-concurrent", "net/curl-multi", 1.2});
    addRow({s + " sequential GETs right after a burst of " + b + " vs before it", "net/burst", "net/burst", 1.1,
            "cpu ms after", "cpu ms before"});
}

}  // namespace bench
