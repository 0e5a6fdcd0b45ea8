// Pages nobody here wrote, shown as the FAQ is: WEB_PAGES_LIST=FILE names
// HTML files (one path a line) that a loopback server serves from their own
// folders, so their sheets and pictures come too. Each is loaded in a web
// view, drawn, scrolled to its middle and drawn again; every fifth is loaded
// once more as a reply the view cannot take whole: cut short, stalled before
// it ends, a download, or bytes of no page type. The run prints its
// figures. Skipped unless the list is given (a long run, outside CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>
#include <unistd.h>

#include "PageTools.h"
#include "Utf16Page.h"
#include "foundation/RunLoop.h"
#include "render/Renderer.h"
#include "support/LoopbackServer.h"
#include "testing/Driver.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"
#include "web/Loader.h"
#include "web/Tidy.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}


void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Pages of the shapes browsers show and this view once did not: named
// colours in any case, right-to-left and emoji text, many large pictures,
// forced line breaks, UTF-16 with a byte-order mark, boxes fixed to the screen
// (a header with a link among them), sticky headings, superscripts, table grids,
// addresses longer than a line, a right-to-left comment with numbers;
// tables and lines wider than the screen.
// Written into `folder`; their paths.
std::vector<std::string> shapedPages(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2048, 2048);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.9, 0.4, 0.1);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface, appendBytes, &png);
    cairo_surface_destroy(surface);
    std::string pictures = "<html><body><h1>Trainers</h1>";
    for (int i = 0; i < 64; ++i) {
        writeFile(folder / ("p" + std::to_string(i) + ".png"), png);
        pictures += "<img src=\"p" + std::to_string(i) + ".png\" width=\"40\" height=\"40\">";
    }
    pictures += "</body></html>";
    const std::string colours =
        "<html><head><style>footer{background:#222;color:white}.n{background:NAVY;color:Yellow}"
        "h1{color:Red;border-bottom:2px solid currentColor}</style></head><body bgcolor=\"WhiteSmoke\">"
        "<h1>Colours</h1><p class=\"n\">navy</p><p style=\"background:black;color:#fff\">#fff on black</p>"
        "<footer>white on #222</footer></body></html>";
    const std::string scripts =
        "<html><head><meta charset=\"utf-8\"></head><body><p dir=\"rtl\">\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
        "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D, Trevalyne 12:30</p><p>\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
        "\xD8\xA8\xD9\x83</p><p>Great session \xE2\x9D\xA4\xEF\xB8\x8F\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD "
        "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
        "\xF0\x9F\x91\xA7 thanks</p></body></html>";
    // Forced line breaks in every context and both directions.
    const std::string breaks =
        "<html><head><meta charset=\"utf-8\"></head><body><p>Call 555-0100<br>10 am to 6 pm</p>"
        "<address>Trevalyne Studio<br>12 Park Lane<br/>London</address>"
        "<p dir=\"rtl\">\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D<br>\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D</p>"
        "<span style=\"display:inline-block;border:1px solid #ccc\">$60<br>75 min</span>"
        "<table border=\"1\"><tr><td>Mon<br>9:00</td><td dir=\"rtl\">\xD7\x90<br>\xD7\x91</td></tr></table>"
        "<ul><li>Yoga<br>Central Park</li><li><br>empty first line</li></ul></body></html>";
    // The mark wins over what the page says.
    const std::string latin = "<html><head><meta charset=\"windows-1252\"></head><body><h1>Caf\xE9 cr\xE8me</h1>"
                              "<p>Na\xEFve r\xE9sum\xE9<br>\xA3 60</p></body></html>";
    // A bar fixed to the screen over a long page, and one at its foot.
    std::string fixed = "<html><body style=\"margin:0\"><div style=\"position:fixed;top:0;left:0;right:0;height:44px;"
                        "background:#2a6;color:white\">Book now</div>";
    for (int i = 0; i < 60; ++i) fixed += "<p>Paragraph " + std::to_string(i) + " of the terms</p>";
    fixed += "<div style=\"position:fixed;bottom:0;width:100%;background:#222;color:#fff\">Footer</div></body></html>";
    // Sticky section headings, raised and lowered figures, a priced table.
    std::string sticky = "<html><body>";
    for (int i = 1; i <= 4; ++i) {
        sticky += "<h2 style=\"position:sticky;top:0;background:#2a6;color:white\">Section " + std::to_string(i) + "</h2>";
        for (int p = 0; p < 8; ++p) sticky += "<p>Clause " + std::to_string(i) + "." + std::to_string(p) + "</p>";
    }
    sticky += "</body></html>";
    const std::string superscripts =
        "<html><body><p>Price: $60<sup>1</sup></p><p>10<sup>6</sup> steps</p><p>H<sub>2</sub>O</p>"
        "<p>a<span style=\"vertical-align:-5px\">low</span></p><p><small><sup>1</sup> per session</small></p></body></html>";
    const std::string tables =
        "<html><body><table border=\"1\" style=\"border-collapse:collapse\"><tr><th>Plan</th><th>Price</th></tr>"
        "<tr><td>Single</td><td>$60</td></tr></table><ol type=\"a\" reversed><li>one</li><li>two</li></ol>"
        "<div style=\"width:80px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis\">Central Park mornings</div>"
        "<img src=\"p0.png\" style=\"float:left\" width=\"40\" height=\"40\">beside<br clear=\"all\">below</body></html>";
    // Colours a dark scheme would give (the view answers as a phone in
    // light mode), and colours given through custom properties.
    const std::string darkScheme =
        "<html><head><style>body{background:#fff;color:#222}@media (prefers-color-scheme: dark){"
        "body{color:#e8e8e8}.note{background:#fff;color:#f4f4f4}}@media (prefers-color-scheme: light){"
        ".note{background:#f4f4f4;color:#333}}@media (made-up-feature){body{color:#fafafa}}</style></head>"
        "<body><h1>Sessions</h1><p>Mornings in Central Park</p><p class=\"note\">Cancel twelve hours ahead</p>"
        "</body></html>";
    const std::string customProperties =
        "<html><head><style>:root{--bg:#1a237e;--fg:#ffffff;--muted:var(--fg)}.card{background:var(--bg);"
        "color:#fff;padding:8px}.dark{background:#212121;color:var(--fg, #fff);padding:8px}"
        ".btn{background:var(--accent, #2e7d32);color:var(--on-accent, var(--fg));padding:8px}"
        ".muted{color:var(--muted)}.t td{background:var(--bg);color:var(--fg);padding:4px}</style></head><body><div class=\"card\">Upcoming workouts</div>"
        "<div class=\"dark\">Archived sessions</div><div class=\"btn\">Book again</div>"
        "<div class=\"card\"><p class=\"muted\">Rated five stars</p></div>"
        "<table class=\"t\"><tr><td>Booked sessions</td></tr></table></body></html>";
    writeFile(folder / "dark-scheme.html", darkScheme);
    writeFile(folder / "custom-properties.html", customProperties);
    // Addresses longer than a line, and a right-to-left comment with numbers.
    const std::string addresses =
        "<html><body><p>Read https://help.trevalyne.example/articles/cancellation-and-refund-policy before "
        "booking.</p><p>Write to refunds-and-cancellations-department@support.trevalyne.example</p>"
        "<p style=\"overflow-wrap:anywhere\">Reference Trevalynepersonaltrainingmembershipcancellationconfirmation</p>"
        "<p style=\"word-break:break-all\">https://help.trevalyne.example/articles/cancellation-and-refund-policy</p>"
        "<pre>Single session   60.00\nTen pack        520.00</pre></body></html>";
    std::string comment = "<html><head><meta charset=\"utf-8\"></head><body><h1>Trainer Dashboard</h1><p>Comment:";
    for (int i = 0; i < 12; ++i)
        comment += " \xD8\xA3\xD9\x86\xD8\xA7 \xD9\x81\xD9\x8A \xD8\xA7\xD9\x84\xD8\xBA\xD8\xB1\xD9\x81\xD8\xA9 " +
                   std::to_string(10 + i) + ".";
    comment += "</p><p dir=\"rtl\">\xD7\x97\xD7\x93\xD7\xA8 14, <bdi>Trevalyne Studio</bdi> 2</p>"
               "<ol dir=\"rtl\"><li>\xD7\x90\xD7\x97\xD7\xAA 1</li><li>\xD7\xA9\xD7\xAA\xD7\x99\xD7\x99\xD7\x9D 2</li></ol>"
               "</body></html>";
    writeFile(folder / "addresses.html", addresses);
    writeFile(folder / "comment-rtl.html", comment);
    // Wider than the screen: a priced table in a box that scrolls sideways,
    // a table that does not wrap and a preformatted line (the page scrolls).
    std::string wide = "<html><body><h1>Prices</h1><div style=\"overflow-x:auto\"><table border=\"1\" "
                       "style=\"width:600px\"><tr><th>Plan</th><th>Sessions</th><th>Per session</th><th>Month</th></tr>";
    for (int i = 1; i <= 8; ++i)
        wide += "<tr><td>Plan " + std::to_string(i) + "</td><td>" + std::to_string(i * 4) + "</td><td>$" +
                std::to_string(60 - i) + "</td><td>$" + std::to_string(i * 4 * (60 - i)) + "</td></tr>";
    wide += "</table></div><table style=\"white-space:nowrap\"><tr><td>Monday 6:30 Central Park, 5th Avenue "
            "entrance, bring a mat</td></tr></table><pre>Clause 1.1: the client books a session with the trainer "
            "through the app and pays per session</pre></body></html>";
    writeFile(folder / "wide.html", wide);
    writeFile(folder / "sticky.html", sticky);
    writeFile(folder / "superscripts.html", superscripts);
    writeFile(folder / "tables.html", tables);
    writeFile(folder / "pictures.html", pictures);
    writeFile(folder / "colours.html", colours);
    writeFile(folder / "scripts.html", scripts);
    writeFile(folder / "breaks.html", breaks);
    writeFile(folder / "utf16le.html", utf16Page(latin, true));
    writeFile(folder / "utf16be.html", utf16Page(latin, false));
    writeFile(folder / "fixed.html", fixed);
    // A header fixed to the top with a link, a box further down, a footer.
    std::string header = "<html><body><header style=\"position:fixed;top:0;left:0;right:0;height:60px;"
                         "background:#26a;color:white\"><a href=\"fixed.html\" style=\"color:white\">Book a "
                         "trainer</a></header><div style=\"position:fixed;top:150px;right:0;width:60px;height:20px;"
                         "background:#e60\"></div><h1 style=\"margin-top:80px\">Frequently asked questions</h1>";
    for (int i = 0; i < 60; ++i) header += "<p>Answer " + std::to_string(i) + " of the questions</p>";
    header += "<footer style=\"position:fixed;bottom:0;width:100%;background:#222;color:#fff\">Footer</footer>"
              "</body></html>";
    writeFile(folder / "fixed-header.html", header);
    // A page that is a drawing, and a picture whose header lies about its size.
    writeFile(folder / "drawing.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\"><rect width=\"300\" "
              "height=\"200\" fill=\"Navy\"/><text x=\"10\" y=\"100\" fill=\"white\">FAQ</text></svg>");
    writeFile(folder / "liar.png",
              std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 29));
    std::vector<std::string> paths;
    for (const char* name : {"pictures.html", "colours.html", "scripts.html", "breaks.html", "utf16le.html",
                             "utf16be.html", "fixed.html", "fixed-header.html", "sticky.html",
                             "superscripts.html", "tables.html", "dark-scheme.html", "custom-properties.html",
                             "addresses.html", "comment-rtl.html", "wide.html", "drawing.svg", "liar.png"})
        paths.push_back((folder / name).string());
    return paths;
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
    std::vector<std::string> pages = listedPages();
    if (pages.empty()) GTEST_SKIP() << "WEB_PAGES_LIST names no pages";
    const auto folder = std::filesystem::temp_directory_path() / ("web-pages-" + std::to_string(::getpid()));
    for (const std::string& page : shapedPages(folder)) pages.push_back(page);
    foundation::RunLoop::main().adoptCurrentThread();
    foundation::RunLoop::main().reset();
    LoopbackServer server;
    // Files under /, read-only, on loopback for the run's length.
    ASSERT_TRUE(server.server().set_mount_point("/", "/"));
    // The same files as replies the view cannot take whole.
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // A stalled reply ends once the test has looked at what arrived.
    struct Stall {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };
    auto stall = std::make_shared<Stall>();
    const auto halfThenEnd = [read, stall](bool stalls) {
        return [read, stall, stalls](const httplib::Request& req, httplib::Response& res) {
            auto body = std::make_shared<std::string>(read(req.matches[1]));
            res.set_content_provider(body->size(), "text/html",
                                     [body, stall, stalls](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         sink.write(body->data(), body->size() / 2);
                                         if (stalls) {
                                             std::unique_lock lock(stall->mutex);
                                             stall->changed.wait_for(lock, std::chrono::minutes(2),
                                                                     [&] { return stall->released; });
                                         }
                                         return false;
                                     });
        };
    };
    server.server().Get(R"(/~partial(/.*))", halfThenEnd(false));
    server.server().Get(R"(/~stalled(/.*))", halfThenEnd(true));
    server.server().Get(R"(/~download(/.*))", [read](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Content-Disposition", "attachment; filename=\"page.html\"");
        res.set_content(read(req.matches[1]), "text/html");
    });
    server.server().Get(R"(/~bytes(/.*))", [read](const httplib::Request& req, httplib::Response& res) {
        res.set_content(read(req.matches[1]), "application/octet-stream");
    });
    server.start();
    testing::Driver driver(ui::Size{375, 667});
    auto controller = std::make_shared<ui::ViewController>();
    driver.setRoot(controller);
    auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
    controller->view()->addSubview(web);

    int shown = 0, refused = 0, empty = 0, shortened = 0, unfinished = 0;
    int incomplete = 0, told = 0, untold = 0;  // of the replies the view cannot take whole
    static const char* const kVariants[] = {"/~partial", "/~stalled", "/~download", "/~bytes"};
    double slowest = 0, slowestFrame = 0;
    long peak = 0;  // the page processes' highest resident size, KB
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
        // The byte-order mark decides, whatever the page says.
        if (pages[i].find("/utf16") != std::string::npos) {
            EXPECT_NE(text.find("Caf\xC3\xA9 cr\xC3\xA8me"), std::string::npos) << pages[i] << ": " << text;
        }
        if (text.empty()) ++empty;
        else ++shown;
        if (text.find("This page was shortened") != std::string::npos ||
            text.find("This page is too long to be shown in full.") != std::string::npos)
            ++shortened;
        // Every word of the pages that choose colours is readable: its ink
        // differs enough from what is under it.
        if (pages[i].find("/dark-scheme.html") != std::string::npos ||
            pages[i].find("/custom-properties.html") != std::string::npos) {
            driver.layout();
            const render::Surface surface = render::renderWindow(driver.window(), 2);
            int checked = 0;
            for (const char* word :
                 {"Sessions", "Mornings", "Cancel", "Upcoming", "Archived", "Book", "Rated", "Booked"}) {
                const auto frame = web->frameOfText(word);
                if (!frame) continue;
                ++checked;
                int darkest = 255, brightest = 0;
                for (double y = frame->minY(); y < frame->maxY(); y += 0.5)
                    for (double x = frame->minX(); x < frame->maxX(); x += 0.5) {
                        const render::Pixel p = render::pixelAtPoint(surface, web->convertPoint({x, y}, nullptr));
                        const int luma = (p.r * 299 + p.g * 587 + p.b * 114) / 1000;
                        darkest = std::min(darkest, luma);
                        brightest = std::max(brightest, luma);
                    }
                EXPECT_GT(brightest - darkest, 100) << word << " on " << pages[i];
            }
            EXPECT_GE(checked, 3) << pages[i];
        }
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
        // Wider than the screen: its right end too, and the box's.
        if (pages[i].find("/wide.html") != std::string::npos) {
            EXPECT_GT(web->scrollView().contentSize().width, 375) << pages[i];
            EXPECT_EQ(web->page()->scrollBoxes.size(), 1u) << pages[i];
        }
        if (web->scrollView().contentSize().width > 375 || (web->page() && !web->page()->scrollBoxes.empty())) {
            auto& scroll = web->scrollView();
            scroll.setContentOffset({scroll.maximumContentOffset().x, 0});
            while (web->scrollBoxSideways(375)) {
            }
            driver.layout();
            ASSERT_TRUE(render::renderWindow(driver.window(), 2));
            scroll.setContentOffset({0, 0});
        }
        peak = std::max(peak, peakKB(web->loader()->processId()));
        if (i % 5 == 0) {
            // Cut short or stalled: what came stays, saying so; a download or
            // bytes: the page stays and the user is told.
            const std::string variant = kVariants[(i / 5) % std::size(kVariants)];
            net::URLRequest again;
            again.url = server.baseURL() + variant + pages[i];
            {
                std::lock_guard lock(stall->mutex);
                stall->released = false;
            }
            web->loadRequest(again);
            if (variant == "/~stalled") {
                // What arrived shows while the rest is awaited (half a page
                // may hold no text: then the bound passes), and then it ends.
                driver.runUntil([&] { return !web->pageText().empty(); });
                std::lock_guard lock(stall->mutex);
                stall->released = true;
                stall->changed.notify_all();
            }
            if (!driver.runUntil([&] { return !web->isLoading(); }, 60)) {
                ++unfinished;
                ADD_FAILURE() << "still loading after 60 s: " << again.url;
                continue;
            }
            driver.runUntilIdle();
            driver.layout();
            ASSERT_TRUE(render::renderWindow(driver.window(), 2));
            if (web->pageText().find(web::kIncompleteNote) != std::string::npos) ++incomplete;
            else if (!web->failureLabel().isHidden() || !web->noticeLabel().isHidden()) ++told;
            else ++untold;
            if (variant == "/~download" || variant == "/~bytes") {
                EXPECT_TRUE(!web->failureLabel().isHidden() || !web->noticeLabel().isHidden()) << again.url;
                EXPECT_NE(web->url(), again.url);
            }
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
                "%llu page processes lost; cut, stalled or unshowable: %d kept as incomplete, %d told, %d neither; "
                "slowest load %.0f ms (%s), slowest frame %.1f ms, page process peak %.1f MB\n",
                pages.size(), shown, empty, refused, shortened, unfinished,
                static_cast<unsigned long long>(web->loader()->processesLost()), incomplete, told, untold, slowest,
                slowestPage.c_str(),
                slowestFrame, peak / 1024.0);
    {
        std::lock_guard lock(stall->mutex);
        stall->released = true;
        stall->changed.notify_all();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    EXPECT_EQ(unfinished, 0);
}
