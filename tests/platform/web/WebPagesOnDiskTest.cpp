// Pages nobody here wrote, shown as the FAQ is: WEB_PAGES_LIST=FILE names
// HTML files (one path a line) that a loopback server serves from their own
// folders, so their sheets and pictures come too. Each is loaded in a web
// view, drawn, scrolled to its middle and drawn again; the run prints its
// figures. Skipped unless the list is given (a long run, outside CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <cairo.h>

#include "foundation/RunLoop.h"
#include "render/Renderer.h"
#include "support/LoopbackServer.h"
#include "testing/Driver.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"
#include "web/Loader.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::string> listedPages() {
    std::vector<std::string> pages;
    const char* list = std::getenv("WEB_PAGES_LIST");
    if (!list) return pages;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '/') pages.push_back(line);
    return pages;
}

}  // namespace

TEST(WebPagesOnDiskTest, PagesFromElsewhereShowWithoutBreakingTheApp) {
    const std::vector<std::string> pages = listedPages();
    if (pages.empty()) GTEST_SKIP() << "WEB_PAGES_LIST names no pages";
    foundation::RunLoop::main().adoptCurrentThread();
    foundation::RunLoop::main().reset();
    LoopbackServer server;
    // Files under /, read-only, on loopback for the run's length.
    ASSERT_TRUE(server.server().set_mount_point("/", "/"));
    server.start();
    testing::Driver driver(ui::Size{375, 667});
    auto controller = std::make_shared<ui::ViewController>();
    driver.setRoot(controller);
    auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
    controller->view()->addSubview(web);

    int shown = 0, refused = 0, empty = 0, shortened = 0, unfinished = 0;
    double slowest = 0, slowestFrame = 0;
    std::string slowestPage;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        net::URLRequest request;
        request.url = server.baseURL() + pages[i];
        const auto start = Clock::now();
        web->loadRequest(request);
        // A page that never finishes loading is a frozen view.
        const bool done = driver.runUntil([&] { return !web->isLoading(); }, 60);
        const double took = msSince(start);
        if (!done) {
            ++unfinished;
            ADD_FAILURE() << "still loading after 60 s: " << pages[i];
            continue;  // the next load takes over
        }
        if (took > slowest) {
            slowest = took;
            slowestPage = pages[i];
        }
        if (web->url() != request.url) {
            // Not a page the view shows (a failure is not reported): the
            // last one stays.
            ++refused;
            continue;
        }
        const std::string text = web->pageText();
        if (text.empty()) ++empty;
        else ++shown;
        if (text.find("This page was shortened") != std::string::npos ||
            text.find("This page is too long to be shown in full.") != std::string::npos)
            ++shortened;
        // Drawn at its top and at its middle, as a reader scrolls.
        for (double at : {0.0, 0.5}) {
            auto& scroll = web->scrollView();
            scroll.setContentOffset({0, scroll.maximumContentOffset().y * at});
            driver.layout();
            const auto frame = Clock::now();
            const render::Surface surface = render::renderWindow(driver.window(), 2);
            slowestFrame = std::max(slowestFrame, msSince(frame));
            ASSERT_TRUE(surface);
        }
        if ((i + 1) % 500 == 0) {
            std::printf("%zu pages: %d with text, %d empty, %d refused, %d shortened, %llu processes lost, slowest "
                        "%.0f ms\n",
                        i + 1, shown, empty, refused, shortened,
                        static_cast<unsigned long long>(web->loader()->processesLost()), slowest);
            std::fflush(stdout);
        }
    }
    std::printf("pages from disk: %zu loaded, %d with text, %d empty, %d refused, %d shortened, %d unfinished, "
                "%llu page processes lost; slowest load %.0f ms (%s), slowest frame %.1f ms\n",
                pages.size(), shown, empty, refused, shortened, unfinished,
                static_cast<unsigned long long>(web->loader()->processesLost()), slowest, slowestPage.c_str(),
                slowestFrame);
    EXPECT_EQ(unfinished, 0);
}
