// The web view: a trainer's dashboard of 200 sessions from the reply's bytes
// to its first frame (decoding, tidying, layout, drawing the screen), and a
// frame of the same page scrolled, drawn in its window.
#include <cairo.h>

#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <httplib.h>

#include "Bench.h"
#include "foundation/RunLoop.h"
#include "net/Transport.h"
#include "render/Renderer.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "web/Loader.h"

namespace bench {

namespace {

// A dashboard as a trainer sees it: a summary, then one block per session.
std::string dashboard(int sessions) {
    static const char* const kTypes[] = {"Yoga", "Boxing", "Pilates", "HIIT", "Strength"};
    static const char* const kNames[] = {"Ana K.", "Ben T.", "Carla M.", "Dev P.", "Eve R.", "Femi O."};
    std::string html = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Dashboard</title>
<style>body{font-family:sans-serif;margin:0;color:#222}header{background:#2a6;color:#fff;padding:10px 12px}
nav a{margin-right:12px}.summary{padding:8px 12px;color:#555}.session{border-bottom:1px solid #ddd;padding:8px 12px}
.when{font-weight:bold}.what{color:#444}.comment{font-style:italic;color:#666}</style></head><body>
<header><h1>Upcoming sessions</h1><nav><a href="upcoming">Upcoming</a><a href="history">History</a></nav></header>
<p class="summary">12 sessions this week, 48 this month.</p>)HTML";
    for (int i = 0; i < sessions; ++i) {
        html += "<div class=\"session\"><a href=\"session/" + std::to_string(1000 + i) + "\"><span class=\"when\">" +
                "Mon " + std::to_string(1 + i % 28) + " June 2026, " + std::to_string(6 + i % 14) + ":30</span></a>" +
                "<div class=\"what\">" + kTypes[i % 5] + ", " + std::to_string(1 + i % 4) +
                " people, Central Park, 5th Avenue entrance</div><div>" + kNames[i % 6] +
                "</div><div class=\"comment\">Please bring a mat and some water; we start on time.</div></div>";
    }
    html += "</body></html>";
    return html;
}

// CPU time so far, in ms, of this process and of a page process: a frame's
// work is split between them, and on a loaded machine the wall clock mostly
// measures waiting for a core.
double cpuMs(pid_t pageProcess) {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    double ms = t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    if (pageProcess <= 0) return ms;
    std::error_code ec;
    const std::string tasks = "/proc/" + std::to_string(pageProcess) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns) ms += ns / 1e6;
    }
    return ms;
}

net::TransferResult reply(const std::string& body) {
    net::TransferResult result;
    result.response = net::HTTPResponse{200, "http://127.0.0.1:9/dashboard/3", {{"content-type", "text/html; charset=utf-8"}}};
    result.body = body;
    return result;
}

// What the web view does with a reply, through its page process (started
// before), then the frame that shows it: the page's beginning comes first.
void firstFrame(benchmark::State& state) {
    prepareProcess();
    const net::TransferResult result = reply(dashboard(200));
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    auto web = std::make_shared<ui::WebView>(window->bounds());
    window->addSubview(web);
    web->loadRequest(net::URLRequest{});  // makes the loader; nothing answers
    web::Loader& loader = *web->loader();
    auto& loop = foundation::RunLoop::main();
    const auto shown = [&](std::uint64_t before) {
        // The first layout delivered: the rest is asked for next.
        return loader.layoutsStarted() >= before + 2 || (!loader.isLoading() && loader.layoutsStarted() > before);
    };
    // Loads before the first timed one: the first ones grow both processes'
    // heaps (page faults for every tile), which a --quick run, timing one
    // load, would count.
    int warm = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (; warm < 3; ++warm) {
            loop.runUntil([&] { return !loader.isLoading(); }, 30);
            const std::uint64_t before = loader.layoutsStarted();
            loader.loadReply(result, "http://127.0.0.1:9/dashboard/3", 375, 667);
            loop.runUntil([&] { return shown(before); }, 30);
            window->layoutIfNeeded();
            keep(render::renderWindow(*window, 2));
        }
        loop.runUntil([&] { return !loader.isLoading(); }, 30);
        // A new page comes to a view at rest: the last one's follow-up work
        // in the page process (the whole page after its beginning, the tile
        // below the screen) is done. It is done when the process stops
        // using the processor (a --quick run times one load, which would
        // otherwise share its time with the warm-up load's rest).
        const pid_t working = loader.processId();
        for (int i = 0; i < 300; ++i) {
            const double cpuBefore = cpuMs(working);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            loop.runUntilIdle(1);
            if (cpuMs(working) - cpuBefore < 0.2) break;
        }
        const std::uint64_t before = loader.layoutsStarted();
        const pid_t process = loader.processId();
        const double cpuBefore = cpuMs(process);
        state.ResumeTiming();
        loader.loadReply(result, "http://127.0.0.1:9/dashboard/3", 375, 667);
        loop.runUntil([&] { return shown(before); }, 30);
        window->layoutIfNeeded();
        keep(render::renderWindow(*window, 2));
        state.PauseTiming();
        cpu += cpuMs(process) - cpuBefore;
        state.ResumeTiming();
    }
    state.counters["both cpu ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    loop.runUntil([&] { return !loader.isLoading(); }, 30);
}

// A web view's first page: its page process started, a short page laid out
// there and shown.
void processStart(benchmark::State& state) {
    prepareProcess();
    net::TransferResult result = reply("<p>Hello</p>");
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    auto& loop = foundation::RunLoop::main();
    for (auto _ : state) {
        auto web = std::make_shared<ui::WebView>(window->bounds());
        window->addSubview(web);
        web->loadRequest(net::URLRequest{});
        web->loader()->loadReply(result, "http://127.0.0.1:9/dashboard/3", 375, 667);
        loop.runUntil([&] { return !web->isLoading(); }, 30);
        keep(web->loader()->processId());
        state.PauseTiming();
        web->removeFromSuperview();
        web.reset();
        state.ResumeTiming();
    }
}

// The page shown in a web view filling a 375x667 window, scrolled by a
// third of a screen per frame through the whole page.
void scrollFrame(benchmark::State& state) {
    prepareProcess();
    const std::string page = dashboard(200);
    httplib::Server server;
    server.Get("/dashboard", [&](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    auto web = std::make_shared<ui::WebView>(window->bounds());
    window->addSubview(web);
    net::URLRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/dashboard";
    web->loadRequest(request);
    foundation::RunLoop::main().runUntil([&] { return !web->url().empty() && !web->isLoading(); }, 30);
    window->layoutIfNeeded();
    double y = 0, cpu = 0;
    const pid_t process = web->loader()->processId();
    keep(render::renderWindow(*window, 2));
    for (auto _ : state) {
        // A frame's time apart from the next (16 ms at 60 frames a second):
        // the page process draws the tiles asked for ahead meanwhile.
        state.PauseTiming();
        foundation::RunLoop::main().runUntil([&] { return !web->loader()->tilesAsked(); }, 5);
        const double cpuBefore = cpuMs(process);
        state.ResumeTiming();
        y += 222;
        if (y > web->scrollView().maximumContentOffset().y) y = 0;
        web->scrollView().setContentOffset({0, y});
        keep(render::renderWindow(*window, 2));
        state.PauseTiming();
        cpu += cpuMs(process) - cpuBefore;
        state.ResumeTiming();
    }
    state.counters["both cpu ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    server.stop();
    serving.join();
}

struct Registration {
    Registration() {
        // Wall clock: the work is in the page process.
        benchmark::RegisterBenchmark("web/dashboard-first-frame", firstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
        addRow({"web view, 200-session dashboard: reply to first frame through the page process, 375x667 @2x",
                "web/dashboard-first-frame", "", 20, "ms"});
        addRow({"web view, 200-session dashboard: reply to first frame, CPU of the app and the page process",
                "web/dashboard-first-frame", "", 20, "both cpu ms"});
        benchmark::RegisterBenchmark("web/dashboard-scroll-frame", scrollFrame)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(quick() ? 5 : 100);
        addRow({"web view, 200-session dashboard: a scroll frame (tiles from the page process)",
                "web/dashboard-scroll-frame", "", 4, "ms"});
        addRow({"web view, 200-session dashboard: a scroll frame, CPU of the app and the page process",
                "web/dashboard-scroll-frame", "", 4, "both cpu ms"});
        benchmark::RegisterBenchmark("web/page-process-start", processStart)->Unit(benchmark::kMillisecond)->UseRealTime();
        addRow({"web view: its page process started and a short page shown", "web/page-process-start", "", 150, "ms"});
    }
} registration;

}  // namespace

}  // namespace bench
