// The web view: its page process's first frame of a trainer's dashboard and
// of a 2 MB terms page, from a new view to the page shown, with a spare page
// process ready (a tap) and without (cold), against a bare program of our
// own that loads the same page into the same engine offscreen and snapshots
// it (its engine already started, or started cold); and the page tree's
// memory for both.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "Bench.h"
#include "foundation/RunLoop.h"
#include "ui/WebView.h"
#include "web/PageProcess.h"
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

// What a page tree holds in memory, in MB: the proportional set size (shared
// pages split among the processes that map them) of the page process and
// all below it (the engine's processes, its display server).
double treePssMB(pid_t root) {
    std::map<long, long> parents;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        parents[std::stol(name)] = parent;
    }
    std::vector<long> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == tree[i]) tree.push_back(pid);
    double kb = 0;
    for (long pid : tree) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string l; std::getline(rollup, l);)
            if (l.rfind("Pss:", 0) == 0) kb += std::stod(l.substr(4));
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
// page: its first words drawn and the load done. Warm: a spare page process
// is ready before the view is made (as when a screen with a page is tapped).
void firstFrame(benchmark::State& state, const std::string& path, const std::string& words, bool warm) {
    prepareProcess();
    const std::string url = pages().url(path);
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    auto& loop = foundation::RunLoop::main();
    double pss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (warm) {
            ui::WebView::keepSpareProcess();
            loop.runUntil([] { return web::PageProcess::spareReady(); }, 120);
        } else {
            web::PageProcess::endSpare();
        }
        state.ResumeTiming();
        auto web = std::make_shared<ui::WebView>(window->bounds());
        window->addSubview(web);
        window->layoutIfNeeded();
        net::URLRequest request;
        request.url = url;
        web->loadRequest(request);
        loop.runUntil([&] { return !web->isBusy() && web->frameOfText(words).has_value(); }, 120);
        state.PauseTiming();
        if (!web->frameOfText(words)) state.SkipWithError("the page did not show");
        pss = std::max(pss, treePssMB(web->processId()));
        web->removeFromSuperview();
        web.reset();
        state.ResumeTiming();
    }
    web::PageProcess::endSpare();
    state.counters["PSS MB"] = pss;
}

// The bare program on the same page. Cold: from its start to its snapshot.
// Warm: from the moment its engine, already started, is asked for the page.
void bareFirstFrame(benchmark::State& state, const std::string& path, bool warm) {
    prepareProcess();
    std::string program = TREVALYNE_BARE_WEB, url = pages().url(path), w = "375", h = "667", mode = "--warm";
    char* argv[] = {program.data(), url.data(), w.data(), h.data(), warm ? mode.data() : nullptr, nullptr};
    for (auto _ : state) {
        int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (warm) {
            state.PauseTiming();
            if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
                state.SkipWithError("no pipes");
                break;
            }
            posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
            posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        }
        pid_t pid = -1;
        const int started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (warm) {
            ::close(toChild[0]);
            ::close(fromChild[1]);
        }
        if (started != 0) {
            state.SkipWithError("the bare program did not start");
            break;
        }
        if (warm) {
            // Until its engine is up; then the page is asked for.
            const auto readLine = [&] {
                std::string line;
                char c;
                while (::read(fromChild[0], &c, 1) == 1 && c != '\n') line += c;
                return line;
            };
            const bool ready = readLine() == "ready";
            state.ResumeTiming();
            if (ready && ::write(toChild[1], "\n", 1) == 1) readLine();
            ::close(toChild[1]);
            ::close(fromChild[0]);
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
        struct Page {
            const char* name;
            const char* path;
            const char* words;
            const char* measure;
            double pssBound;
        };
        for (const Page& page : {Page{"dashboard", "/dashboard", "Upcoming sessions", "200-session dashboard", 600},
                                 Page{"terms", "/terms", "Terms and Conditions", "2 MB terms page", 900}}) {
            const std::string name = page.name;
            for (const bool warm : {true, false}) {
                const std::string kind = warm ? "-tap-first-frame" : "-first-frame";
                const std::string path = page.path, words = page.words;
                benchmark::RegisterBenchmark(("web/" + name + kind).c_str(),
                                             [=](benchmark::State& s) { firstFrame(s, path, words, warm); })
                    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);
                benchmark::RegisterBenchmark(("web/bare-" + name + kind).c_str(),
                                             [=](benchmark::State& s) { bareFirstFrame(s, path, warm); })
                    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);
            }
            addRow({std::string("web view, ") + page.measure +
                        ": tap to first frame (a spare page process ready), vs the bare engine program with its "
                        "engine already started",
                    "web/" + name + "-tap-first-frame", "web/bare-" + name + "-tap-first-frame", 1.3, "ms"});
            addRow({std::string("web view, ") + page.measure +
                        ": new view to first frame (no spare: page process, engine, display), vs the bare engine "
                        "program started cold",
                    "web/" + name + "-first-frame", "web/bare-" + name + "-first-frame", 1.3, "ms"});
            addRow({std::string("web view, ") + page.measure +
                        ": the page tree's memory, PSS of the page process, the engine's processes and the display (MB)",
                    "web/" + name + "-first-frame", "", page.pssBound, "PSS MB"});
        }
    }
} registration;

}  // namespace

}  // namespace bench
