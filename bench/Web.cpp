// The web view: its page process's first frame of a trainer's dashboard and
// of a 2 MB terms page, from a new view to the page shown, against a bare
// program of our own that loads the same page into the same engine offscreen
// and snapshots it; and the page process's peak memory for both.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <httplib.h>

#include "Bench.h"
#include "foundation/RunLoop.h"
#include "ui/WebView.h"
#include "ui/Window.h"

extern char** environ;

namespace bench {

namespace {

// A dashboard as a trainer sees it: a summary, then one block per session.
std::string dashboard(int sessions) {
    static const char* const kTypes[] = {"Yoga", "Boxing", "Pilates", "HIIT", "Strength"};
    static const char* const kNames[] = {"Ana K.", "Ben T.", "Carla M.", "Dev P.", "Eve R.", "Femi O."};
    std::string html = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Dashboard</title>
<meta name="viewport" content="width=device-width">
<style>body{font-family:sans-serif;margin:0;color:#222}header{background:#2a6;color:#fff;padding:10px 12px}
nav a{margin-right:12px}.summary{padding:8px 12px;color:#555}.session{border-bottom:1px solid #ddd;padding:8px 12px;
display:flex;justify-content:space-between}.when{font-weight:bold}.what{color:#444}</style></head><body>
<header><h1>Upcoming sessions</h1><nav><a href="upcoming">Upcoming</a><a href="history">History</a></nav></header>
<p class="summary">12 sessions this week, 48 this month.</p>)HTML";
    for (int i = 0; i < sessions; ++i) {
        html += "<div class=\"session\"><a href=\"session/" + std::to_string(1000 + i) + "\"><span class=\"when\">" +
                "Mon " + std::to_string(1 + i % 28) + " June, " + std::to_string(6 + i % 14) + ":30</span></a>" +
                "<div class=\"what\">" + kTypes[i % 5] + ", " + kNames[i % 6] + "</div></div>";
    }
    return html + "</body></html>";
}

// Terms of about 2 MB: numbered clauses of plain paragraphs.
std::string terms() {
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                       "content=\"width=device-width\"><style>body{font-family:serif;margin:12px;counter-reset:c}"
                       "h2{counter-increment:c}h2::before{content:counter(c) '. '}</style></head><body>"
                       "<h1>Terms and Conditions</h1>";
    for (int clause = 1; html.size() < (2u << 20); ++clause) {
        html += "<h2>Clause</h2>";
        for (int p = 0; p < 4; ++p)
            html += "<p>The client books a session with a trainer through the app and pays for it when booking; a "
                    "session cancelled a day or more ahead is refunded in full, and one cancelled later is not. "
                    "The trainer confirms each session and may move it once with the client's agreement.</p>";
    }
    return html + "</body></html>";
}

// The resident memory at its peak of a process and all it started (the
// engine's own processes and its display server), in MB.
double peakTreeMB(pid_t root) {
    double kb = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // In the root's process group: the page process leads one of its own.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        long parent = 0, group = 0;
        rest >> state >> parent >> group;
        if (group != root) continue;
        std::ifstream status(entry.path() / "status");
        for (std::string l; std::getline(status, l);)
            if (l.rfind("VmHWM:", 0) == 0) kb += std::stod(l.substr(6));
    }
    return kb / 1024;
}

class PageServer {
public:
    PageServer() {
        dashboard_ = dashboard(200);
        terms_ = terms();
        server_.Get("/dashboard", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(dashboard_, "text/html; charset=utf-8");
        });
        server_.Get("/terms", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(terms_, "text/html; charset=utf-8");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PageServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    std::string dashboard_, terms_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

PageServer& pages() {
    static PageServer server;
    return server;
}

// A new web view in a 375x667 window, until its page process shows the
// page: its first words drawn and the load done.
void firstFrame(benchmark::State& state, const std::string& path, const std::string& words) {
    prepareProcess();
    const std::string url = pages().url(path);
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    auto& loop = foundation::RunLoop::main();
    double peak = 0;
    for (auto _ : state) {
        auto web = std::make_shared<ui::WebView>(window->bounds());
        window->addSubview(web);
        window->layoutIfNeeded();
        net::URLRequest request;
        request.url = url;
        web->loadRequest(request);
        loop.runUntil([&] { return !web->isBusy() && web->frameOfText(words).has_value(); }, 120);
        state.PauseTiming();
        if (!web->frameOfText(words)) state.SkipWithError("the page did not show");
        peak = std::max(peak, peakTreeMB(web->processId()));
        web->removeFromSuperview();
        web.reset();
        state.ResumeTiming();
    }
    state.counters["peak MB"] = peak;
}

// The bare program on the same page, from its start to its snapshot.
void bareFirstFrame(benchmark::State& state, const std::string& path) {
    prepareProcess();
    std::string program = TREVALYNE_BARE_WEB, url = pages().url(path), w = "375", h = "667";
    char* argv[] = {program.data(), url.data(), w.data(), h.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("the bare program did not start");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the bare program failed");
    }
}

struct Registration {
    Registration() {
        // Wall clock: the work is in the page process and the engine's own.
        const int iterations = quick() ? 1 : 5;
        benchmark::RegisterBenchmark("web/dashboard-first-frame",
                                     [](benchmark::State& s) { firstFrame(s, "/dashboard", "Upcoming sessions"); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);
        benchmark::RegisterBenchmark("web/bare-dashboard-first-frame",
                                     [](benchmark::State& s) { bareFirstFrame(s, "/dashboard"); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);
        benchmark::RegisterBenchmark("web/terms-first-frame",
                                     [](benchmark::State& s) { firstFrame(s, "/terms", "Terms and Conditions"); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);
        benchmark::RegisterBenchmark("web/bare-terms-first-frame", [](benchmark::State& s) { bareFirstFrame(s, "/terms"); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);
        addRow({"web view, 200-session dashboard: new view to first frame (page process, engine, display), vs the bare "
                "engine program", "web/dashboard-first-frame", "web/bare-dashboard-first-frame", 1.3, "ms"});
        addRow({"web view, 2 MB terms page: new view to first frame, vs the bare engine program", "web/terms-first-frame",
                "web/bare-terms-first-frame", 1.3, "ms"});
        addRow({"web view, dashboard: the page process's peak memory with the engine's processes and display (MB)",
                "web/dashboard-first-frame", "", 600, "peak MB"});
        addRow({"web view, 2 MB terms page: the page process's peak memory with the engine's processes and display (MB)",
                "web/terms-first-frame", "", 900, "peak MB"});
    }
} registration;

}  // namespace

}  // namespace bench
