/*
 * Tests for the web view against a loopback HTTP server. Each test registers replies with serve or
 * server.server(), starts the server, calls load, and then spins the run loop with
 * driver->runUntil until text, pixels or loader state match. SetUp turns on test pages whose
 * leading <!--test:...--> comments stand for a crash, a hang, a memory hog or a slow tail. Tests
 * push foundation::clock() past web::Loader and ui::WebView limits to force time-outs and
 * releases, and count this program's page processes through /proc. Helpers render the window to
 * read pixels, and a Gate holds picture replies until the test lets each one go.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <cairo.h>

#include "PageTools.h"
#include "WebScreenFixture.h"
#include "foundation/RunLoop.h"
#include "render/Renderer.h"
#include "support/LoopbackServer.h"
#include "testing/Driver.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"
#include "web/Loader.h"
#include "web/Tidy.h"

namespace {

// A PNG of one colour, w x h pixels.
std::string pngOf(int w, int h, double r, double g, double b) {
    // Paints the whole ARGB32 surface one solid colour. Cairo colour parts run from 0 to 1, so
    // pngOf(40, 30, 0, 0, 1) is a pure blue 40 by 30 picture.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string bytes;
    // The lambda captures nothing, so it converts to the plain function pointer cairo expects;
    // &bytes comes back to it as `out` with each chunk of encoded PNG.
    cairo_surface_write_to_png_stream(
        s,
        [](void* out, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
            // Returning success on every chunk lets cairo go on writing until the PNG is complete.
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    // The encoded bytes live in the string, so the surface can be destroyed before returning.
    cairo_surface_destroy(s);
    return bytes;
}

// Builds on WebServedTest, whose web, driver, server, serve, load, pixel, gone and requestsFor
// members the tests below use.
class WebViewTest : public WebServedTest {
protected:
    void SetUp() override {
        // Pages that stand for a crash, a runaway and a memory blow-up.
        ::setenv("TREVALYNE_WEB_TEST_PAGES", "1", 1);
        // The variable is set before the base SetUp runs, so anything that SetUp starts already
        // sees it.
        WebServedTest::SetUp();
    }
    bool waitForText(const std::string& text) {
        // Returns false if runUntil gives up under its own bound before the text shows.
        return driver->runUntil([&] { return driver->showsText(text); });
    }

    // Dark pixels (drawn words) in the view's rows from `top` to `bottom`.
    int darkPixels(double top, double bottom) {
        // Lays out first so the render reflects changes that are still pending; the same scale 2
        // goes to renderWindow and pixelAtPoint, so point coordinates land on the same rendered
        // pixels.
        driver->layout();
        const render::Surface shown = render::renderWindow(driver->window(), 2);
        int dark = 0;
        // Samples one point per row from top up to but not including bottom, over columns 2 to
        // 199, and counts a pixel as dark when its red is under 128; darkPixels(0, 40) looks at 40
        // x 198 = 7920 points.
        for (double y = top; y < bottom; y += 1)
            for (int x = 2; x < 200; x += 1)
                if (render::pixelAtPoint(shown, {double(x), y}, 2).r < 128) ++dark;
        return dark;
    }

    // A page with a red box under a line of text.
    void serveHome() {
        // Zero margins put the 30px paragraph at y 0 to 30 and the red box at y 30 to 90, x 0 to
        // 100; showsHome samples (50, 60) inside that box.
        serve("/", R"HTML(<body style="margin: 0"><p style="margin: 0; height: 30px">Hello there</p>
<div style="background: #ff0000; height: 60px; width: 100px"></div></body>)HTML");
    }
    bool showsHome() {
        // All three must hold, so a view that keeps the old text but loses its layout, or shows
        // the page under another address, fails the check.
        return web->url() == server.baseURL() + "/" && driver->showsText("Hello there") &&
               render::near(pixel({50, 60}), render::Pixel{255, 0, 0, 255});
    }
    // Page processes of this test program still running (those of earlier
    // tests, still ending, aside).
    int pageProcesses() const {
        // Processes recorded in `earlier` when the fixture was built are not counted, so only this
        // test's page processes make up the total.
        const std::set<pid_t> live = livePageProcesses();
        return static_cast<int>(std::count_if(live.begin(), live.end(), [&](pid_t p) { return !earlier.count(p); }));
    }
    static std::set<pid_t> livePageProcesses() {
        std::set<pid_t> found;
        // Each /proc entry is tried; entries with no stat file, or processes that end before it is
        // read, fail getline and are skipped.
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // The name sits in parentheses and can itself hold ')', so the last ')' ends it. After
            // it come a space, the state letter at close + 2, a space, and the parent pid from
            // close + 4.
            const auto open = line.find('('), close = line.rfind(')');
            // The close + 4 bound keeps the state and parent reads inside the line.
            if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size()) continue;
            const std::string name = line.substr(open + 1, close - open - 1);
            const char state = line[close + 2];
            const long parent = std::strtol(line.c_str() + close + 4, nullptr, 10);
            // Counts only direct children of this program with that name that are not zombies;
            // stol on the directory name runs only for entries that passed these checks.
            if (name == "trevalyne-web" && parent == ::getpid() && state != 'Z')
                found.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
        }
        return found;
    }
    // Filled when gtest constructs the fixture, which happens before SetUp, so page processes of
    // earlier tests that are still ending are left out.
    std::set<pid_t> earlier = livePageProcesses();
};

}  // namespace

TEST_F(WebViewTest, NothingLoadsOrDrawsBeforeARequest) {
    // Before any load there is no request, no accessible text, and a white pixel mid-view.
    EXPECT_FALSE(web->request().has_value());
    EXPECT_EQ(web->accessibilityText(), "");
    EXPECT_TRUE(render::near(pixel({187, 300}), render::Pixel{255, 255, 255, 255}));
}

TEST_F(WebViewTest, PageWithStyleSheetAndImageIsLaidOutAndDrawn) {
    // The title sits in the head and must not be drawn; the box and picture get their sizes only
    // from the linked sheet.
    serve("/", R"HTML(<html><head><link rel="stylesheet" href="site.css"><title>Not shown</title></head>
<body><h1>Welcome</h1><div class="box"></div><img src="/pictures/blue.png"></body></html>)HTML");
    serve("/site.css", "body { margin: 0 } h1 { margin: 0; height: 40px } .box { background: #ff0000; height: 50px; width: 100px }",
          "text/css");
    // A 40 x 30 blue picture, drawn under the 50px box, which starts at y 40 under the 40px
    // heading.
    const std::string png = pngOf(40, 30, 0, 0, 1);
    serve("/pictures/blue.png", png, "image/png");
    server.start();
    load("/");
    ASSERT_TRUE(waitForText("Welcome"));
    EXPECT_FALSE(driver->showsText("Not shown"));
    // The style sheet's red box under the heading, then the picture under it.
    EXPECT_TRUE(render::near(pixel({50, 65}), render::Pixel{255, 0, 0, 255}));
    EXPECT_TRUE(render::near(pixel({200, 65}), render::Pixel{255, 255, 255, 255}));
    // The picture may arrive after the first layout, so the test waits for blue at (20, 105),
    // inside the picture's y 90 to 120.
    ASSERT_TRUE(driver->runUntil([&] { return render::near(pixel({20, 105}), render::Pixel{0, 0, 255, 255}); }));
    // Each subresource is fetched exactly once.
    EXPECT_EQ(requestsFor("/site.css"), 1);
    EXPECT_EQ(requestsFor("/pictures/blue.png"), 1);
    // The heading's glyphs are drawn: some dark pixels in its line.
    driver->layout();
    const render::Surface shown = render::renderWindow(driver->window(), 2);
    int dark = 0;
    // Samples row y 20, inside the 40px heading, from x 2 to 119; more than three dark points
    // means glyphs were drawn.
    for (int x = 2; x < 120; ++x)
        if (render::pixelAtPoint(shown, {double(x), 20}, 2).r < 128) ++dark;
    EXPECT_GT(dark, 3);
}

TEST_F(WebViewTest, ALinkTapLoadsItsTargetResolvedAgainstThePage) {
    serve("/a/index.html", R"HTML(<p>First page</p><p><a href="../b/next.html">Next page</a></p>
<p><a href="javascript:alert(1)">Run code</a> <a href="file:///etc/passwd">A file</a></p>)HTML");
    serve("/b/next.html", "<p>Second page</p>");
    server.start();
    load("/a/index.html");
    ASSERT_TRUE(waitForPage("/a/index.html"));
    // Taps on javascript: and file: links start no load, so loadCount stays at the first load's 1.
    driver->tapText("Run code");
    driver->tapText("A file");
    EXPECT_EQ(web->loadCount(), 1);
    // The relative ../b/next.html resolves against /a/index.html to /b/next.html.
    driver->tapText("Next page");
    ASSERT_TRUE(waitForPage("/b/next.html"));
    EXPECT_TRUE(driver->showsText("Second page"));
    EXPECT_FALSE(driver->showsText("First page"));
    EXPECT_EQ(requestsFor("/b/next.html"), 1);
}

TEST_F(WebViewTest, AFragmentLinkScrollsToItsAnchorWithoutLoading) {
    std::string page = R"HTML(<p><a href="#end">Jump down</a></p>)HTML";
    // 80 filler paragraphs push the anchor below the first screen.
    for (int i = 0; i < 80; ++i) page += "<p>Filler paragraph " + std::to_string(i) + "</p>";
    page += R"HTML(<h2 id="end">The end</h2>)HTML";
    serve("/long", page);
    server.start();
    load("/long");
    ASSERT_TRUE(waitForPage("/long"));
    EXPECT_FALSE(driver->showsText("The end"));
    driver->tapText("Jump down");
    // The tap scrolls more than 500 points, keeps the request count at 1 and only adds #end to the
    // URL.
    EXPECT_GT(web->scrollView().contentOffset().y, 500);
    EXPECT_TRUE(driver->showsText("The end"));
    EXPECT_EQ(requestsFor("/long"), 1);
    EXPECT_EQ(web->url(), server.baseURL() + "/long#end");
}

TEST_F(WebViewTest, ALinkToANamedAnchorScrollsThereAsToAnId) {
    // Named anchors as old pages write them: empty before a heading, inside
    // one, wrapping text, and empty inside a paragraph.
    const std::vector<std::string> targets = {
        R"HTML(<a name="end"></a><h2>The end</h2>)HTML",
        R"HTML(<h2><a name="end"></a>The end</h2>)HTML",
        R"HTML(<p><a name="end">The end</a></p>)HTML",
        R"HTML(<p>Almost there<br><a name="end"></a>The end</p>)HTML",
    };
    // SCOPED_TRACE tags each failure with the markup being tried.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(targets[i]);
        std::string page = R"HTML(<p><a href="#end">Jump down</a></p>)HTML";
        for (int p = 0; p < 80; ++p) page += "<p>Filler paragraph " + std::to_string(p) + "</p>";
        page += targets[i];
        // Paragraphs after the target leave room for it to scroll to the top instead of stopping
        // at the page's end.
        for (int p = 0; p < 40; ++p) page += "<p>After paragraph " + std::to_string(p) + "</p>";
        const std::string path = "/named" + std::to_string(i);
        serve(path, page);
        // The server is started once, after the first path is registered; later paths are added to
        // the running server.
        if (i == 0) server.start();
        load(path);
        ASSERT_TRUE(waitForPage(path));
        driver->tapText("Jump down");
        // "The end" comes to the top of the view, as the id's target does.
        const auto end = web->frameOfText("The end");
        ASSERT_TRUE(end);
        // A y under 60 means the target was brought to the top of the view.
        EXPECT_LT(end->y(), 60);
        EXPECT_EQ(web->url(), server.baseURL() + path + "#end");
    }
}

TEST_F(WebViewTest, ALoadOfALongPageOpensAtANamedAnchorOnceItArrived) {
    std::string page = "<p>Top line</p>";
    // 600 paragraphs make the page long enough that the anchor is not in what shows first.
    for (int i = 0; i < 600; ++i) page += "<p>Filler paragraph " + std::to_string(i) + "</p>";
    page += R"HTML(<a name="bottom"></a><h2>Bottom line</h2>)HTML";
    for (int i = 0; i < 30; ++i) page += "<p>After paragraph " + std::to_string(i) + "</p>";
    serve("/long", page);
    server.start();
    load("/long#bottom");
    ASSERT_TRUE(waitForPage("/long#bottom"));
    // The page's URL can match before the anchor's part has been laid out, so the test waits for
    // the heading itself to show.
    ASSERT_TRUE(driver->runUntil([&] { return driver->showsText("Bottom line"); }));
    const auto bottom = web->frameOfText("Bottom line");
    ASSERT_TRUE(bottom);
    EXPECT_LT(bottom->y(), 60);
}

TEST_F(WebViewTest, ALoadWithAFragmentOpensAtItsAnchorAndSwipesScroll) {
    // Long enough that its beginning shows first, without the anchor.
    std::string page = "<p>Top line</p>";
    for (int i = 0; i < 600; ++i) page += "<p>Filler paragraph " + std::to_string(i) + "</p>";
    page += R"HTML(<h2 id="bottom">Bottom line</h2>)HTML";
    serve("/long", page);
    server.start();
    load("/long#bottom");
    ASSERT_TRUE(driver->runUntil([&] { return driver->showsText("Bottom line"); }));
    // The last filler paragraph in the text shows the whole page was laid out, not only the part
    // around the anchor.
    EXPECT_NE(web->pageText().find("Filler paragraph 599"), std::string::npos);
    // userScroll to 0 brings the top back and userScroll to 400 hides it again, so scrolling still
    // works after the jump to the anchor.
    web->scrollView().userScroll({0, 0});
    EXPECT_TRUE(driver->showsText("Top line"));
    web->scrollView().userScroll({0, 400});
    EXPECT_FALSE(driver->showsText("Top line"));
}

TEST_F(WebViewTest, ARedirectIsFollowed) {
    // set_redirect answers /old with a redirect to /new, which the view must follow to the new
    // URL.
    server.server().Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
    serve("/new", "<p>Moved here</p>");
    server.start();
    load("/old");
    ASSERT_TRUE(waitForPage("/new"));
    EXPECT_TRUE(driver->showsText("Moved here"));
}

TEST_F(WebViewTest, AFailedLoadKeepsTheLastPage) {
    serve("/", "<p>Hello there</p>");
    server.server().Get("/drop", [](const httplib::Request&, httplib::Response& res) {
        // The provider announces 100 bytes and then fails at once, so the reply breaks off after
        // its headers.
        res.set_content_provider(100, "text/html", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    });
    server.start();
    load("/");
    ASSERT_TRUE(waitForText("Hello there"));
    load("/drop");
    // Waits until the request reached the server and the load ended; runUntilIdle then lets any
    // late update land before the old page is checked.
    ASSERT_TRUE(driver->runUntil([&] { return requestsFor("/drop") == 1 && !web->isLoading(); }));
    driver->runUntilIdle();
    EXPECT_TRUE(driver->showsText("Hello there"));
    EXPECT_EQ(web->url(), server.baseURL() + "/");
}

TEST_F(WebViewTest, PagesInOtherCharsetsAndPlainTextShowTheirText) {
    server.server().Get("/latin1", [](const httplib::Request&, httplib::Response& res) {
        // A charset in the Content-Type header, a charset in a meta tag, and text/plain; the first
        // two must come back as UTF-8 page text.
        res.set_content("<p>Caf\xe9 cr\xe8me</p>", "text/html; charset=ISO-8859-1");
    });
    serve("/meta", "<html><head><meta charset=\"windows-1252\"></head><body><p>\x93Quoted\x94 na\xefve</p></body></html>",
          "text/html");
    serve("/plain", "<b>not bold</b>\n  two  spaces", "text/plain");
    server.start();
    load("/latin1");
    ASSERT_TRUE(waitForPage("/latin1"));
    EXPECT_EQ(web->pageText(), "Caf\xc3\xa9 cr\xc3\xa8me");
    load("/meta");
    ASSERT_TRUE(waitForPage("/meta"));
    EXPECT_EQ(web->pageText(), "\xe2\x80\x9cQuoted\xe2\x80\x9d na\xc3\xafve");
    load("/plain");
    ASSERT_TRUE(waitForPage("/plain"));
    // A text/plain reply shows its markup as literal characters.
    EXPECT_TRUE(driver->showsText("<b>not bold</b>")) << web->pageText();
}

TEST_F(WebViewTest, AnImageAddressShowsTheImage) {
    serve("/green.png", pngOf(60, 60, 0, 1, 0), "image/png");
    serve("/data.bin", "\x01\x02\x03", "application/octet-stream");
    server.start();
    // Its tiles come from the page process, and its bitmap may come after
    // the first layout (pictures that come are laid out on the clock).
    const auto green = [&] {
        // Each poll moves the clock by one picture layout interval, so a layout for a bitmap that
        // arrived late comes due.
        foundation::clock().advance(web::Loader::kPictureLayoutInterval);
        return render::near(pixel({30, 30}), render::Pixel{0, 255, 0, 255});
    };
    load("/green.png");
    ASSERT_TRUE(waitForPage("/green.png"));
    EXPECT_TRUE(driver->runUntil(green));
    // Bytes the view cannot show leave the picture shown.
    load("/data.bin");
    // Bytes the view cannot show end the load without changing the URL or the picture shown.
    ASSERT_TRUE(driver->runUntil([&] { return requestsFor("/data.bin") == 1 && !web->isLoading(); }));
    EXPECT_EQ(web->url(), server.baseURL() + "/green.png");
    EXPECT_TRUE(driver->runUntil(green));
}

TEST_F(WebViewTest, AnOlderLoadLosesToANewerOne) {
    // The older page answers first; the newer one only once it has.
    std::mutex gate;
    std::condition_variable answered;
    bool oldServed = false;
    server.server().Get("/old", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p>Old page</p>", "text/html");
    });
    // The logger runs once a request has been handled; only /old's sets oldServed and wakes the
    // /new handler.
    server.server().set_logger([&](const httplib::Request& req, const httplib::Response&) {
        if (req.path != "/old") return;
        std::lock_guard lock(gate);
        oldServed = true;
        answered.notify_all();
    });
    server.server().Get("/new", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(gate);
        // The five second bound keeps /new from waiting forever if /old never arrives.
        answered.wait_for(lock, std::chrono::seconds(5), [&] { return oldServed; });
        res.set_content("<p>New page</p>", "text/html");
    });
    server.start();
    load("/old");
    load("/new");
    bool oldShown = false;
    ASSERT_TRUE(driver->runUntil([&] {
        // oldShown remembers whether the old page showed during any poll, not only the last one.
        oldShown = oldShown || driver->showsText("Old page");
        return driver->showsText("New page");
    }));
    EXPECT_FALSE(oldShown);
    EXPECT_EQ(web->url(), server.baseURL() + "/new");
}

TEST_F(WebViewTest, ImportedStyleSheetsAreFetchedOnceEvenWhenTheyImportEachOther) {
    // a.css imports itself and b.css, b.css imports a.css by absolute path, c.css imports itself,
    // and the <style> also imports c.css: every cycle must end with one fetch per sheet.
    serve("/", R"HTML(<html><head><link rel="stylesheet" href="a.css"><style>@import url(c.css);</style></head>
<body style="margin: 0"><p>Styled</p><div class="b"></div><div class="c"></div></body></html>)HTML");
    serve("/a.css", "@import url(a.css); @import 'b.css'; p { margin: 0; height: 20px }", "text/css");
    serve("/b.css", "@import url(/a.css); .b { height: 20px; background: #ff0000 }", "text/css");
    serve("/c.css", "@import url(c.css); .c { height: 20px; background: #0000ff }", "text/css");
    server.start();
    load("/");
    ASSERT_TRUE(waitForText("Styled"));
    // p is 20px high, so .b is red at y 20 to 40 and .c blue at y 40 to 60; (100, 30) and (100,
    // 50) test both.
    ASSERT_TRUE(driver->runUntil([&] { return render::near(pixel({100, 30}), render::Pixel{255, 0, 0, 255}); }));
    EXPECT_TRUE(render::near(pixel({100, 50}), render::Pixel{0, 0, 255, 255}));
    for (const char* path : {"/a.css", "/b.css", "/c.css"}) EXPECT_EQ(requestsFor(path), 1) << path;
}

TEST_F(WebViewTest, ARepliesTheViewCannotShowLeaveThePageAsItWas) {
    serveHome();
    serve("/guide.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n%%EOF", "application/pdf");
    serve("/broken.png", "\x89PNG\r\n\x1a\nnot a picture at all", "image/png");
    serve("/photo.jpg", std::string(300, '\xff'), "image/jpeg");
    serve("/archive", "PK\x03\x04", "application/zip");
    server.start();
    load("/");
    ASSERT_TRUE(driver->runUntil([&] { return showsHome(); }));
    // Each reply is a type the view cannot show or bytes that do not decode; after each, the home
    // page must still be drawn and still be the URL.
    for (const std::string path : {"/guide.pdf", "/broken.png", "/photo.jpg", "/archive"}) {
        load(path);
        ASSERT_TRUE(driver->runUntil([&] { return requestsFor(path) == 1 && !web->isLoading(); })) << path;
        driver->runUntilIdle();
        EXPECT_TRUE(showsHome()) << path << ": " << web->pageText();
        EXPECT_EQ(web->url(), server.baseURL() + "/") << path;
    }
    // The page still works: its links and a next load.
    serve("/next", "<p>Next page</p>");
    load("/next");
    ASSERT_TRUE(waitForPage("/next"));
    EXPECT_TRUE(driver->showsText("Next page"));
}

TEST_F(WebViewTest, APageThatCrashesItsProcessEndsThatProcessOnly) {
    serveHome();
    serve("/crash", "<!--test:crash--><p>Boom</p>");
    serve("/next", "<p>Next page</p>");
    server.start();
    load("/");
    ASSERT_TRUE(driver->runUntil([&] { return showsHome(); }));
    // The page process of the good page, kept to check that the crash ends that process.
    const pid_t first = web->loader()->processId();
    ASSERT_GT(first, 0);
    load("/crash");
    ASSERT_TRUE(driver->runUntil([&] { return requestsFor("/crash") == 1 && !web->isLoading(); }));
    // The crashed process must end, and the last good page is drawn again from a new one.
    EXPECT_TRUE(driver->runUntil([&] { return gone(first); }));
    // The last good page shows, laid out again in a new process.
    EXPECT_TRUE(driver->runUntil([&] { return showsHome(); })) << web->pageText();
    EXPECT_FALSE(driver->showsText("Boom"));
    load("/next");
    ASSERT_TRUE(waitForPage("/next"));
    EXPECT_TRUE(driver->showsText("Next page"));
    // Exactly one page process of this test remains once the next page has loaded.
    EXPECT_EQ(pageProcesses(), 1);
}

TEST_F(WebViewTest, APageThatEatsMemoryEndsItsProcessOnly) {
    serveHome();
    serve("/hog", "<!--test:hog--><p>Never shown</p>");
    server.start();
    load("/");
    ASSERT_TRUE(driver->runUntil([&] { return showsHome(); }));
    const pid_t first = web->loader()->processId();
    load("/hog");
    // The process meets its memory limit and ends; the app goes on.
    ASSERT_TRUE(driver->runUntil([&] { return requestsFor("/hog") == 1 && !web->isLoading(); }, 60));
    EXPECT_TRUE(driver->runUntil([&] { return gone(first); }));
    EXPECT_TRUE(driver->runUntil([&] { return showsHome(); })) << web->pageText();
}

TEST_F(WebViewTest, ARunawayPageIsStoppedAtTheTimeLimit) {
    serveHome();
    serve("/runaway", "<!--test:hang--><p>Never shown</p>");
    serve("/next", "<p>Next page</p>");
    server.start();
    load("/");
    ASSERT_TRUE(driver->runUntil([&] { return showsHome(); }));
    const pid_t first = web->loader()->processId();
    load("/runaway");
    // The load is still loading, with the indicator running, while the hanging layout is going.
    ASSERT_TRUE(driver->runUntil([&] { return web->loader()->layoutRunning(); }));
    EXPECT_TRUE(web->isLoading());
    EXPECT_TRUE(web->activityIndicator().isAnimating());
    // Moving the clock one past kTimeLimit makes the loader stop the layout and end its process.
    foundation::clock().advance(web::Loader::kTimeLimit + 1);
    ASSERT_TRUE(driver->runUntil([&] { return !web->isLoading(); }));
    EXPECT_TRUE(driver->runUntil([&] { return gone(first); }));
    EXPECT_FALSE(web->activityIndicator().isAnimating());
    EXPECT_TRUE(driver->runUntil([&] { return showsHome(); })) << web->pageText();
    load("/next");
    ASSERT_TRUE(waitForPage("/next"));
    EXPECT_TRUE(driver->showsText("Next page"));
}

TEST_F(WebViewTest, ALayoutNobodyWaitsForStopsAndOnlyOneRunsAtATime) {
    // Floats nested sixty deep: the engine's time for them doubles with each level.
    std::string floats = "<p>Slow page</p>";
    // The divs are never closed, so each float nests in the one before it.
    for (int i = 0; i < 60; ++i) floats += "<div style=\"float: left; width: 90%\">x ";
    serve("/floats", floats);
    serve("/runaway", "<!--test:hang--><p>Never shown</p>");
    serve("/next", "<p>Next page</p>");
    server.start();
    // A slow page left for another: its layout stops.
    load("/floats");
    // The floats layout may already be done by the time this is checked, so an ended load counts
    // too.
    ASSERT_TRUE(driver->runUntil([&] { return web->loader()->layoutRunning() || web->url() == server.baseURL() + "/floats"; }));
    const pid_t slow = web->loader()->processId();
    load("/next");
    ASSERT_TRUE(waitForPage("/next"));
    // The next page either reuses the slow page's process or that process ends.
    EXPECT_TRUE(web->loader()->processId() == slow || driver->runUntil([&] { return gone(slow); }));
    // A slow link tapped again and again: one layout, in one process.
    for (int i = 0; i < 5; ++i) {
        load("/runaway");
        ASSERT_TRUE(driver->runUntil([&] { return web->loader()->layoutRunning(); }));
    }
    EXPECT_TRUE(driver->runUntil([&] { return pageProcesses() == 1; }));
    EXPECT_TRUE(web->activityIndicator().isAnimating());
    // The screen goes: so does the work.
    const pid_t runaway = web->loader()->processId();
    // Taking the view out of its window stops the work: its process ends, loading stops and no
    // page process is left.
    web->removeFromSuperview();
    EXPECT_TRUE(driver->runUntil([&] { return gone(runaway); }));
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(pageProcesses(), 0);
    // Back on screen, the page loads again; the view gone, its process goes.
    controller->view()->addSubview(web);
    ASSERT_TRUE(driver->runUntil([&] { return web->loader()->layoutRunning(); }));
    const pid_t again = web->loader()->processId();
    web->removeFromSuperview();
    // Dropping the view ends its process; a fresh view is then made so that web is set again for
    // the rest of the fixture.
    web.reset();
    EXPECT_TRUE(driver->runUntil([&] { return gone(again) && pageProcesses() == 0; }));
    web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
}

TEST_F(WebViewTest, ALongPageWhoseRestIsTooSlowSaysItWasShortened) {
    std::string page = "<h1>Questions</h1>";
    // 400 answers give a beginning long enough to show while the hanging marker at the end is
    // still being laid out.
    for (int i = 0; i < 400; ++i) page += "<p>Answer number " + std::to_string(i) + " of the questions asked</p>";
    page += "<!--test:hang--><p>The last answer</p>";
    serve("/faq", page);
    server.start();
    load("/faq");
    // Its beginning shows while the rest is laid out.
    ASSERT_TRUE(driver->runUntil([&] { return driver->showsText("Questions") && web->loader()->layoutRunning(); }));
    EXPECT_TRUE(web->isLoading());
    // After the time limit, the load ends with the beginning that was shown and a note that the
    // page was shortened.
    foundation::clock().advance(web::Loader::kTimeLimit + 1);
    ASSERT_TRUE(driver->runUntil([&] {
        return !web->isLoading() && web->pageText().find("This page was shortened") != std::string::npos;
    })) << web->pageText().substr(0, 200);
    // The kept beginning reaches at least answer 80, and the text after the hanging marker is
    // gone.
    EXPECT_NE(web->pageText().find("Answer number 80 "), std::string::npos);
    EXPECT_EQ(web->pageText().find("The last answer"), std::string::npos);
    EXPECT_TRUE(driver->showsText("Questions"));
}

TEST_F(WebViewTest, APageWhoseTailIsSlowToLayOutShowsAllItCouldAndReachesItsAnchor) {
    // 300 paragraphs (a long page: its first screen shows first), more after
    // them, then a tail the engine never finishes.
    std::string page = "<!--test:slow-tail--><h1>Questions</h1>";
    for (int i = 0; i < 300; ++i)
        page += "<p id=\"p" + std::to_string(i) + "\">Paragraph " + std::to_string(i) + " of the questions asked this week</p>";
    for (int i = 0; i < 200; ++i) page += "<p>More</p>";
    page += "<p id=\"slow-tail\">The slow tail</p>";
    serve("/faq", page);
    server.start();
    // The page opens at #p250, which lies in the paragraphs before the slow tail.
    load("/faq#p250");
    // The whole page runs out of time.
    ASSERT_TRUE(driver->runUntil([&] { return driver->showsText("Questions") && web->loader()->layoutRunning(); }))
        << web->loader()->layoutRunning() << " " << web->pageText().substr(0, 300);
    // The first time-out stops the layout of the whole page.
    foundation::clock().advance(web::Loader::kTimeLimit + 1);
    // Longer beginnings show until one runs out of its time too.
    ASSERT_TRUE(driver->runUntil([&] {
        // A longer beginning, holding all 300 paragraphs, shows and is still laid out; a second
        // time-out stops it.
        return web->pageText().find("Paragraph 299 ") != std::string::npos && web->loader()->layoutRunning();
    })) << web->pageText().substr(0, 200);
    foundation::clock().advance(web::Loader::kTimeLimit + 1);
    ASSERT_TRUE(driver->runUntil([&] { return !web->loader()->layoutRunning() && !web->isLoading(); }));
    const std::string text = web->pageText();
    // What shows holds every paragraph and the shortened note, but not the tail.
    EXPECT_NE(text.find("Paragraph 299 "), std::string::npos);
    EXPECT_NE(text.find("This page was shortened"), std::string::npos);
    EXPECT_EQ(text.find("The slow tail"), std::string::npos);
    // Opened at its anchor, once it was shown.
    EXPECT_TRUE(driver->showsText("Paragraph 250")) << web->scrollView().contentOffset().y;
    // With the view at Paragraph 250, the heading at the top has scrolled out.
    EXPECT_FALSE(driver->showsText("Questions"));
}

TEST_F(WebViewTest, APageWhoseTailIsSlowRightAfterItsParagraphsShowsThemAllAndReachesItsAnchor) {
    // 300 plain paragraphs, and right after them a tail the engine never
    // finishes: a beginning twice the last one shown reaches the tail.
    std::string page = "<!--test:slow-tail--><h1>Questions</h1>";
    for (int i = 0; i < 300; ++i)
        page += "<p id=\"p" + std::to_string(i) + "\">Paragraph " + std::to_string(i) + " of the questions asked this week</p>";
    page += "<p id=\"slow-tail\">The slow tail</p>";
    serve("/faq", page);
    server.start();
    load("/faq#p250");
    ASSERT_TRUE(driver->runUntil([&] { return driver->showsText("Questions") && web->loader()->layoutRunning(); }));
    // The whole page runs out of its time.
    foundation::clock().advance(web::Loader::kTimeLimit + 1);
    // Beginnings that reach the tail (the engine is given html, head, body,
    // the heading and then the paragraphs) run out of theirs; the others show.
    constexpr std::size_t kTail = 4 + 300 + 1;
    // Each round waits until the loader stops or a beginning holding the tail is tried, then times
    // that beginning out one step past kGrowthStepLimit; 40 rounds bound the loop.
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(driver->runUntil([&] { return !web->loader()->working() || web->loader()->beginningTried() >= kTail; }));
        if (!web->loader()->working()) break;
        foundation::clock().advance(web::Loader::kGrowthStepLimit + 0.1);
    }
    ASSERT_FALSE(web->loader()->working());
    EXPECT_FALSE(web->isLoading());
    const std::string text = web->pageText();
    // All 300 paragraphs must be kept, the tail dropped, and the note added.
    EXPECT_NE(text.find("Paragraph 299 "), std::string::npos) << text.substr(text.size() - std::min<std::size_t>(text.size(), 300));
    EXPECT_EQ(text.find("The slow tail"), std::string::npos);
    EXPECT_NE(text.find("This page was shortened"), std::string::npos);
    // Opened at its anchor once a beginning held it.
    EXPECT_TRUE(driver->showsText("Paragraph 250 ")) << web->scrollView().contentOffset().y;
    EXPECT_FALSE(driver->showsText("Questions"));
}

TEST_F(WebViewTest, AFixedBoxKeepsItsPlaceOnTheScreenAsThePageScrolls) {
    std::string page = "<body><div style=\"position:fixed;top:0;left:0;right:0;height:40px;"
                       "background:#ff0000\"><a href=\"/book\" style=\"color:white\">Book now</a></div>";
    // 80 paragraphs of 30px give a page 2400 high.
    for (int i = 0; i < 80; ++i) page += "<p style=\"margin:0;height:30px\">Paragraph " + std::to_string(i) + "</p>";
    page += "<div style=\"position:fixed;bottom:0;left:0;width:100px;height:30px;background:#0000ff\"></div></body>";
    serve("/terms", page);
    serve("/book", "<p>Booking</p>");
    server.start();
    load("/terms");
    ASSERT_TRUE(waitForPage("/terms"));
    const render::Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // 2400 - 667 = 1733, the page height less the view's, is the furthest scroll.
    for (double offset : {0.0, 200.0, 1000.0, 2400.0 - 667}) {
        SCOPED_TRACE(offset);
        web->scrollView().setContentOffset({0, offset});
        // The bar at the top of the screen, the box at its foot, over the
        // page wherever it is scrolled; the page's text shows between them.
        EXPECT_TRUE(render::near(pixel({200, 20}), red));
        // The 30px blue box is sampled at its middle, 15 above the view's foot at 667.
        EXPECT_TRUE(render::near(pixel({50, 667 - 15}), blue));
        EXPECT_FALSE(render::near(pixel({200, 300}), red));
        EXPECT_FALSE(render::near(pixel({50, 300}), blue));
        // The paragraph at the top is offset / 30; 3 more rows clear the 40px bar. At offset 200,
        // 200 / 30 gives 6, so Paragraph 9 must show.
        const int first = static_cast<int>(offset / 30) + 3;
        EXPECT_TRUE(driver->showsText("Paragraph " + std::to_string(first))) << first;
        // Its words are where it shows.
        const auto words = web->frameOfText("Book now");
        ASSERT_TRUE(words);
        // The link's words stay at the view's top left at every offset, inside the bar.
        EXPECT_LT(words->y(), 20);
        EXPECT_LT(words->x(), 20);
    }
    // Its link is where it shows.
    driver->tapText("Book now");
    ASSERT_TRUE(waitForPage("/book"));
    EXPECT_TRUE(driver->showsText("Booking"));
}

TEST_F(WebViewTest, ALongPageThatIsSlowToLayOutComesWhole) {
    std::string page = "<h1>Questions</h1>";
    for (int i = 0; i < 1500; ++i)
        page += "<table><tr><td><p>Answer number " + std::to_string(i) + "</p></td><td>more</td></tr></table>";
    page += "<p>The last answer</p>";
    serve("/faq", page);
    server.start();
    load("/faq");
    ASSERT_TRUE(driver->runUntil([&] { return !web->isLoading() && driver->showsText("Questions"); }, 60));
    EXPECT_NE(web->pageText().find("The last answer"), std::string::npos);
    EXPECT_EQ(web->pageText().find("This page was shortened"), std::string::npos);
}

TEST_F(WebViewTest, ATermsPageOfAFewMegabytesIsShownWhole) {
    // Some 2 MB of clauses, as a long terms page has them; under the
    // sanitizer, whose page process takes three times the memory, 1 MB
    // (still twice the text a page could once show).
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::size_t kBytes = 1u << 20;
#else
    // 2u << 20 is 2097152 bytes, 2 MiB; the 1u << 20 under the sanitizer is 1048576.
    constexpr std::size_t kBytes = 2u << 20;
#endif
    std::string page = "<html><head><meta charset=\"utf-8\"><style>h3{font-size:1.1em}</style></head><body>"
                       "<h1>Terms and Conditions</h1>";
    int clauses = 0;
    // Clauses are added until the page reaches kBytes, so the last one ends just past it and
    // `clauses` counts them all.
    while (page.size() < kBytes) {
        ++clauses;
        const std::string n = std::to_string(clauses);
        page += "<h3>" + n + ". Sessions</h3><p>" + n + ".1 The client agrees that a session booked through the app "
                "is a contract with the trainer, and that a cancellation within twelve hours of its start is "
                "charged in full.</p><p>" + n + ".2 The trainer <b>confirms</b> each session and may move it "
                "once, with the client's consent, to another place or time.</p>";
    }
    page += "<p id=\"last\">The last clause ends here.</p></body></html>";
    serve("/terms", page);
    server.start();
    // firstFrame runs from just before the load until the heading first shows.
    const auto started = std::chrono::steady_clock::now();
    load("/terms");
    // Only bounds on the waits: a sanitized page process lays out 2 MB slowly.
    ASSERT_TRUE(driver->runUntil([&] { return driver->showsText("Terms and Conditions"); }, 3 * kSlowWait));
    const double firstFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(waitForPage("/terms", 3 * kSlowWait));
    const std::string text = web->pageText();
    EXPECT_EQ(text.find(web::kShortenedNote), std::string::npos);
    // The text of the last clause is checked without its <b> tags, since page text holds only the
    // words.
    EXPECT_NE(text.find(std::to_string(clauses) + ".2 The trainer confirms"), std::string::npos);
    // Its end is laid out and drawn where the page ends.
    web->scrollView().userScroll(web->scrollView().maximumContentOffset());
    const auto last = web->frameOfText("The last clause ends here.");
    ASSERT_TRUE(last);
    EXPECT_GT(darkPixels(last->minY(), last->maxY()), 20);
    // Prints the page's size, its clause count, the first-frame time and the page process's peak
    // memory in MB.
    std::printf("%zu MB terms page (%d clauses): first frame %.2f s, page process peak %ld MB\n", kBytes >> 20,
                clauses, firstFrame,
                peakKB(web->loader()->processId()) / 1024);
}

TEST_F(WebViewTest, AnOversizedPageShowsItsBeginningAndSaysItWasShortened) {
    // Within every bound of the page's own but its size: a long comment.
    const std::string page = "<h1>Release notes</h1><!--" + std::string(net::URLRequest::kMaxReplyBytes, 'x') +
                             "--><p>The last note</p>";
    serve("/notes", page);
    server.start();
    load("/notes");
    ASSERT_TRUE(waitForPage("/notes"));
    // The page is fetched once, its beginning shows with the too-long note, and the last note is
    // cut off.
    EXPECT_EQ(requestsFor("/notes"), 1);
    EXPECT_TRUE(driver->showsText("Release notes"));
    EXPECT_NE(web->pageText().find("This page is too long to be shown in full."), std::string::npos)
        << web->pageText();
    EXPECT_EQ(web->pageText().find("The last note"), std::string::npos);
}

TEST_F(WebViewTest, SheetsLinkedLateInALongPageStyleItOnceItIsWhole) {
    // The head's sheet styles its beginning; one linked after it, the rest too.
    std::string page = "<head><link rel=stylesheet href=/head.css></head><body><h1>Questions</h1>"
                       "<p class=early>Hidden by the head</p><p class=late>Hidden by the tail</p>";
    for (int i = 0; i < 400; ++i) page += "<p>Answer number " + std::to_string(i) + " of the questions asked</p>";
    // tail.css is linked only after 400 paragraphs, and head.css is linked a second time.
    page += "<link rel=stylesheet href=/tail.css><link rel=stylesheet href=/head.css><p>The last answer</p></body>";
    serve("/faq", page);
    serve("/head.css", ".early{display:none}", "text/css");
    serve("/tail.css", ".late{display:none}", "text/css");
    server.start();
    load("/faq");
    ASSERT_TRUE(waitForPage("/faq"));
    const std::string text = web->pageText();
    EXPECT_NE(text.find("The last answer"), std::string::npos);
    // Both rules apply once the page is whole; each sheet is fetched only once and the page is not
    // shortened.
    EXPECT_EQ(text.find("Hidden by the head"), std::string::npos);
    EXPECT_EQ(text.find("Hidden by the tail"), std::string::npos) << text.substr(0, 200);
    EXPECT_EQ(requestsFor("/head.css"), 1);
    EXPECT_EQ(requestsFor("/tail.css"), 1);
    EXPECT_EQ(web->pageText().find("This page was shortened"), std::string::npos);
}

TEST_F(WebViewTest, LinksAndHeadingsAreElementsOfTheirOwn) {
    serve("/", R"HTML(<h1>Questions</h1><p>Read the <a href="/terms">terms of use</a> first.</p>
<h2>Payments</h2><ul><li>Cards are charged on booking.</li></ul>)HTML");
    serve("/terms", "<p>The terms</p>");
    server.start();
    load("/");
    ASSERT_TRUE(waitForPage("/"));
    using Role = ui::AccessibilityRole;
    // Each row holds the label, role and heading level expected of one element, in page order.
    const struct {
        std::string label;
        Role role;
        int level;
    } expected[] = {
        {"Questions", Role::Heading, 1},     {"Read the", Role::StaticText, 0},
        {"terms of use", Role::Link, 0},     {"first.", Role::StaticText, 0},
        {"Payments", Role::Heading, 2},      {"Cards are charged on booking.", Role::StaticText, 0},
    };
    const auto elements = web->accessibilityElements();
    ASSERT_EQ(elements.size(), std::size(expected));
    for (std::size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i].label, expected[i].label);
        EXPECT_EQ(elements[i].role, expected[i].role) << expected[i].label;
        EXPECT_EQ(elements[i].headingLevel, expected[i].level) << expected[i].label;
        // Each element has a frame, and frames run down the page in reading order.
        EXPECT_FALSE(elements[i].frame.isEmpty());
        if (i > 0) {
            EXPECT_GE(elements[i].frame.minY(), elements[i - 1].frame.minY());
        }
    }
    // The link's element carries its href resolved to an absolute URL.
    EXPECT_EQ(elements[2].url, server.baseURL() + "/terms");
    // The words still read as one text, and a screen reader's link is followed.
    EXPECT_TRUE(driver->showsText("Read the terms of use first."));
    const auto items = driver->accessibilityElements();
    // The first link among the driver's accessible items is activated as a screen reader would,
    // and its target must load.
    auto link = std::find_if(items.begin(), items.end(), [](const auto& item) { return item.element.role == Role::Link; });
    ASSERT_NE(link, items.end());
    driver->activate(*link);
    ASSERT_TRUE(waitForPage("/terms"));
    EXPECT_TRUE(driver->showsText("The terms"));
}

TEST_F(WebViewTest, AMissingPageProgramIsReportedAndTheViewStaysEmpty) {
    serveHome();
    server.start();
    ::setenv("TREVALYNE_WEB_PROCESS", "/nonexistent/trevalyne-web", 1);
    // The console is cleared so that only this load's lines are searched.
    foundation::Console::shared().clear();
    load("/");
    const bool ended = driver->runUntil([&] { return requestsFor("/") == 1 && !web->isLoading(); });
    ::unsetenv("TREVALYNE_WEB_PROCESS");
    ASSERT_TRUE(ended);
    const auto lines = foundation::Console::shared().lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("trevalyne-web was not found") != std::string::npos;
    }));
    // No page was shown, so both the URL and the text stay empty.
    EXPECT_EQ(web->url(), "");
    EXPECT_EQ(web->pageText(), "");
}

TEST_F(WebViewTest, AViewOutOfItsWindowGivesItsProcessBackAndComesBackWhereItWasScrolled) {
    std::string page = "<body style=\"margin: 0\">";
    for (int i = 0; i < 120; ++i) page += "<p style=\"margin: 0; height: 40px\">Paragraph number " + std::to_string(i) + "</p>";
    serve("/long", page + "</body>");
    server.start();
    load("/long");
    ASSERT_TRUE(waitForPage("/long"));
    // 40 paragraphs of 40px make 1600, so Paragraph number 40 is at the top.
    web->scrollView().setContentOffset({0, 1600});
    ASSERT_TRUE(waitForText("Paragraph number 40"));
    const pid_t first = web->loader()->processId();
    ASSERT_GT(first, 0);
    // Out and back within the delay (a push and a pop): the process stays.
    web->removeFromSuperview();
    foundation::clock().advance(ui::WebView::kReleaseDelay / 2);
    controller->view()->addSubview(web);
    foundation::clock().advance(ui::WebView::kReleaseDelay);
    driver->runUntilIdle();
    EXPECT_EQ(web->loader()->processId(), first);
    // Out for longer: the process and the tiles go.
    web->removeFromSuperview();
    // Taken out again, the process stays until the delay is over.
    driver->runUntilIdle();
    EXPECT_FALSE(gone(first));
    // Once the delay is over, the process ends, processId is -1, no page process remains and no
    // tiles are asked for.
    foundation::clock().advance(ui::WebView::kReleaseDelay + 0.1);
    EXPECT_TRUE(driver->runUntil([&] { return gone(first); }));
    EXPECT_EQ(web->loader()->processId(), -1);
    EXPECT_EQ(pageProcesses(), 0);
    EXPECT_FALSE(web->loader()->tilesAsked());
    // Back: laid out again in a new process, drawn where it was scrolled to,
    // without fetching the page again.
    const std::uint64_t layouts = web->loader()->layoutsStarted();
    controller->view()->addSubview(web);
    ASSERT_TRUE(driver->runUntil([&] {
        // Waits for a new layout to end in a live process and for words drawn in the top 40 rows.
        return web->loader()->layoutsStarted() > layouts && !web->loader()->layoutRunning() &&
               web->loader()->processId() > 0 && darkPixels(0, 40) > 20;
    })) << web->accessibilityText();
    // The page comes back in a new process at the same 1600 offset, from the copy it already had:
    // still one request.
    EXPECT_NE(web->loader()->processId(), first);
    EXPECT_EQ(web->scrollView().contentOffset().y, 1600);
    EXPECT_TRUE(driver->showsText("Paragraph number 40"));
    EXPECT_FALSE(driver->showsText("Paragraph number 39 "));
    EXPECT_EQ(requestsFor("/long"), 1);
    EXPECT_EQ(pageProcesses(), 1);
}

namespace {

// Replies held until the test lets them go, in any order.
struct Gate {
    // Guards open and all, which handler threads and the test share.
    std::mutex mutex;
    std::condition_variable changed;
    // Picture numbers released so far.
    std::set<int> open;
    // Set by the destructor so that any wait still pending returns.
    bool all = false;
    void wait(int n) {
        std::unique_lock lock(mutex);
        // Blocks a handler until its number is released or all is set, for at most 20 seconds.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return all || open.count(n) > 0; });
    }
    void release(int n) {
        std::lock_guard lock(mutex);
        open.insert(n);
        // Wakes every waiter; each checks its own number.
        changed.notify_all();
    }
    ~Gate() {
        std::lock_guard lock(mutex);
        // Wakes every waiter still blocked, whatever its number.
        all = true;
        changed.notify_all();
    }
};

}  // namespace

TEST_F(WebViewTest, PicturesThatTrickleInAreLaidOutTogetherAFewTimesASecondAtMost) {
    constexpr int kPictures = 6;
    std::string page = "<body style=\"margin: 0\"><p style=\"margin: 0; height: 30px\">Gallery</p>";
    // Each picture is 40 x 40 and sits in one row under the 30px paragraph.
    for (int i = 0; i < kPictures; ++i) page += "<img src=\"/pic/" + std::to_string(i) + ".png\" width=\"40\" height=\"40\">";
    serve("/", page + "</body>");
    const std::string green = pngOf(40, 40, 0, 1, 0);
    auto gate = std::make_shared<Gate>();
    // Each picture request waits on the gate for its own number, taken from the path.
    server.server().Get(R"(/pic/(\d+)\.png)", [gate, green](const httplib::Request& req, httplib::Response& res) {
        gate->wait(std::stoi(req.matches[1]));
        res.set_content(green, "image/png");
    });
    server.start();
    load("/");
    ASSERT_TRUE(waitForPage("/"));
    web::Loader& loader = *web->loader();
    const std::uint64_t before = loader.layoutsStarted();
    // One by one, each after the last layout ended: without the clock
    // moving, the first starts a layout and the others wait for the next.
    for (int i = 0; i < kPictures; ++i) {
        gate->release(i);
        ASSERT_TRUE(driver->runUntil([&] { return loader.picturesArrived() == std::size_t(i + 1); })) << i;
        ASSERT_TRUE(driver->runUntil([&] { return !loader.layoutRunning(); }));
    }
    // So far, only the first picture's layout has started.
    EXPECT_EQ(loader.layoutsStarted(), before + 1);
    // One interval later, one layout takes in all five pictures that waited.
    foundation::clock().advance(web::Loader::kPictureLayoutInterval);
    ASSERT_TRUE(driver->runUntil([&] { return loader.layoutsStarted() == before + 2 && !loader.layoutRunning(); }));
    // All of them show, the last one too.
    ASSERT_TRUE(driver->runUntil([&] {
        // The last picture is at x 220 to 260; 20 + 40 x 5 = 220 is its middle, and y 50 is inside
        // the row's y 30 to 70.
        return render::near(pixel({20 + 40.0 * (kPictures - 1), 50}), render::Pixel{0, 255, 0, 255});
    }));
    // One more unit of time starts no more layouts.
    foundation::clock().advance(1);
    driver->runUntilIdle();
    EXPECT_EQ(loader.layoutsStarted(), before + 2);
}

TEST_F(WebViewTest, LayoutsForPicturesShareTheLoadsTimeBudget) {
    std::string page = "<body style=\"margin: 0\"><p style=\"margin: 0; height: 30px\">Gallery</p>";
    for (int i = 0; i < 4; ++i) page += "<img src=\"/pic/" + std::to_string(i) + ".png\" width=\"40\" height=\"40\">";
    serve("/", page + "</body>");
    const std::string green = pngOf(40, 40, 0, 1, 0);
    auto gate = std::make_shared<Gate>();
    server.server().Get(R"(/pic/(\d+)\.png)", [gate, green](const httplib::Request& req, httplib::Response& res) {
        gate->wait(std::stoi(req.matches[1]));
        res.set_content(green, "image/png");
    });
    server.start();
    load("/");
    ASSERT_TRUE(waitForPage("/"));
    web::Loader& loader = *web->loader();
    // The first picture's layout takes 60% of the load's time...
    gate->release(0);
    ASSERT_TRUE(driver->runUntil([&] { return loader.picturesArrived() == 1; }));
    ASSERT_TRUE(loader.layoutRunning());
    // The first picture's layout uses 0.6 of the load's time and ends without losing a process.
    foundation::clock().advance(web::Loader::kTimeLimit * 0.6);
    ASSERT_TRUE(driver->runUntil([&] { return !loader.layoutRunning(); }));
    EXPECT_EQ(loader.processesLost(), 0u);
    // ...so the second's is stopped once the rest is spent.
    const pid_t first = loader.processId();
    gate->release(1);
    ASSERT_TRUE(driver->runUntil([&] { return loader.picturesArrived() == 2; }));
    ASSERT_TRUE(loader.layoutRunning());
    const std::uint64_t beforeLoss = loader.layoutsStarted();
    // The second is given 0.5 of the time limit, more than the 0.4 left, so its process is ended
    // and counted as lost.
    foundation::clock().advance(web::Loader::kTimeLimit * 0.5);
    EXPECT_TRUE(driver->runUntil([&] { return gone(first); }));
    EXPECT_EQ(loader.processesLost(), 1u);
    // The page comes back as it was, with its first picture, laid out in a
    // new process (the old layout shows meanwhile, so the wait is for the
    // new one's work to end); later pictures start no layout.
    ASSERT_TRUE(driver->runUntil(
        [&] {
            // Waits for a new process, a new layout with the first picture drawn at (20, 50), and
            // the loader idle.
            return !loader.working() && loader.processId() > 0 && loader.processId() != first &&
                   loader.layoutsStarted() > beforeLoss && driver->showsText("Gallery") &&
                   render::near(pixel({20, 50}), render::Pixel{0, 255, 0, 255});
        },
        60));
    const std::uint64_t layouts = loader.layoutsStarted();
    gate->release(2);
    gate->release(3);
    ASSERT_TRUE(driver->runUntil([&] { return loader.picturesArrived() == 4; }));
    // The last two pictures arrive with the budget spent, so even with time passing, no layout
    // starts.
    foundation::clock().advance(1);
    driver->runUntilIdle();
    EXPECT_EQ(loader.layoutsStarted(), layouts);
    EXPECT_FALSE(loader.layoutRunning());
}

TEST_F(WebViewTest, ALoadThatEndsItsProcessOverAnEmptyViewSaysThePageCouldNotBeShown) {
    serveHome();
    serve("/crash", "<!--test:crash--><p>Boom</p>");
    serve("/runaway", "<!--test:hang--><p>Never shown</p>");
    server.server().Get("/drop", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(100, "text/html", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    });
    server.start();
    // Four ways a first load can end with nothing to show: a crash, a time-out, a killed process
    // and a broken-off reply.
    enum class End { Crash, TimeOut, Kill, Dropped };
    const struct {
        const char* name;
        std::string path;
        End end;
    } cases[] = {
        {"crash", "/crash", End::Crash},
        {"time-out", "/runaway", End::TimeOut},
        {"kill", "/runaway", End::Kill},
        {"dropped reply", "/drop", End::Dropped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh, empty view in the controller's view, with no failure text
        // shown.
        web->removeFromSuperview();
        web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
        controller->view()->addSubview(web);
        EXPECT_FALSE(driver->showsText(ui::WebView::kFailureText));
        load(c.path);
        // The time-out and kill cases both wait for the hanging layout to start; then either the
        // clock passes kTimeLimit or the page process is sent SIGKILL.
        if (c.end == End::TimeOut || c.end == End::Kill) {
            ASSERT_TRUE(driver->runUntil([&] { return web->loader()->layoutRunning(); }));
            if (c.end == End::TimeOut) foundation::clock().advance(web::Loader::kTimeLimit + 1);
            else ::kill(web->loader()->processId(), SIGKILL);
        }
        ASSERT_TRUE(driver->runUntil([&] { return requestsFor(c.path) > 0 && !web->isLoading(); }));
        // With no page before it, the view shows kFailureText and its indicator stops.
        EXPECT_TRUE(driver->runUntil([&] { return driver->showsText(ui::WebView::kFailureText); }));
        EXPECT_FALSE(web->activityIndicator().isAnimating());
        // A page that shows takes its place.
        load("/");
        ASSERT_TRUE(driver->runUntil([&] { return showsHome(); }));
        EXPECT_FALSE(driver->showsText(ui::WebView::kFailureText));
    }
}
