// Boxes fixed to the screen on a web view under a navigation bar, as the
// app's FAQ and terms show their pages: placed against what shows of the
// view, their links where they are drawn, and every part of the page drawn
// however often the screen is.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <cairo.h>

#include "WebScreenFixture.h"
#include "render/Renderer.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace {

constexpr double kBarHeight = ui::NavigationBar::StatusBarHeight + ui::NavigationBar::Height;

class WebFixedBoxesTest : public WebServedTest {
protected:
    void SetUp() override {
        WebServedTest::SetUp();
        // The web view fills its screen, under the bar, as the FAQ's does.
        web->removeFromSuperview();
        screen = std::make_shared<ui::ViewController>();
        screen->view()->addSubview(web);
        navigation = driver->showInNavigation(screen);
        driver->settle();
    }
    void serveTerms() {
        std::string page = "<body style=\"margin:0\"><div style=\"position:fixed;top:0;left:0;right:0;height:60px;"
                           "background:#ff0000\"><a href=\"/book\" style=\"color:white\">Book now</a></div>"
                           "<div style=\"position:fixed;top:150px;left:200px;width:50px;height:20px;"
                           "background:#00ff00\"></div>";
        for (int i = 0; i < 80; ++i) page += "<p style=\"margin:0;height:30px\">Paragraph " + std::to_string(i) + "</p>";
        page += "<div style=\"position:fixed;bottom:0;left:0;right:0;height:30px;background:#0000ff\"></div></body>";
        serve("/terms", page);
        serve("/book", "<p>Booking</p>");
        server.start();
        load("/terms");
        ASSERT_TRUE(waitForPage("/terms"));
    }
    // The window as the simulator writes its snapshots: drawn band by band.
    render::Surface snapshot() {
        driver->layout();
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("web-fixed-" + std::to_string(::getpid()) + ".png")).string();
        EXPECT_TRUE(render::writeWindowPNG(driver->window(), path, 2));
        render::Surface surface(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
        std::remove(path.c_str());
        return surface;
    }
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<ui::NavigationController> navigation;
};

int fixedRowsOf(const render::Surface& shown, double x, const render::Pixel& colour) {
    int rows = 0;
    for (int y = 0; y < cairo_image_surface_get_height(shown.get()); ++y)
        if (render::near(render::pixelAt(shown, static_cast<int>(x * 2), y), colour)) ++rows;
    return rows;
}

const render::Pixel kFixedRed{255, 0, 0, 255}, kFixedGreen{0, 255, 0, 255}, kFixedBlue{0, 0, 255, 255};

}  // namespace

TEST_F(WebFixedBoxesTest, BoxesFixedFromTheTopArePlacedBelowTheBar) {
    serveTerms();
    for (double scrolled : {0.0, 600.0}) {
        SCOPED_TRACE(scrolled);
        web->scrollView().setContentOffset({0, scrolled - kBarHeight});
        const render::Surface shown = render::renderWindow((driver->layout(), driver->window()), 2);
        // The header's 60 points, below the bar, as a browser shows it in
        // its window; the box 150 points below the bar; the footer at the foot.
        EXPECT_NEAR(fixedRowsOf(shown, 200, kFixedRed), 120, 2);
        EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {200, kBarHeight + 1}), kFixedRed));
        EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {200, kBarHeight + 59}), kFixedRed));
        EXPECT_FALSE(render::near(render::pixelAtPoint(shown, {200, kBarHeight + 61}), kFixedRed));
        EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {225, kBarHeight + 151}), kFixedGreen));
        EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {225, kBarHeight + 169}), kFixedGreen));
        EXPECT_FALSE(render::near(render::pixelAtPoint(shown, {225, kBarHeight + 149}), kFixedGreen));
        EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {50, 667 - 15}), kFixedBlue));
        // Its words are where it shows.
        const auto words = web->frameOfText("Book now");
        ASSERT_TRUE(words);
        EXPECT_GE(words->y(), kBarHeight);
        EXPECT_LT(words->maxY(), kBarHeight + 60);
    }
}

TEST_F(WebFixedBoxesTest, ATapOnAFixedHeaderFollowsItsLinkAndEveryFrameDrawsThePage) {
    serveTerms();
    web->scrollView().setContentOffset({0, 1200});
    // Drawn again and again where it stands, after a plain tap, after a
    // tap near the top: every paragraph in view shows its words.
    for (const char* step : {"first", "again", "plain tap", "tap near the top"}) {
        SCOPED_TRACE(step);
        if (std::string(step) == "plain tap") driver->tap(ui::Point{300, 400});
        if (std::string(step) == "tap near the top") driver->tap(ui::Point{300, kBarHeight + 70});
        EXPECT_EQ(web->url(), server.baseURL() + "/terms");
        const render::Surface shown = snapshot();
        ASSERT_TRUE(shown);
        int checked = 0;
        for (int i = 0; i < 80; ++i) {
            const auto frame = web->frameOfText("Paragraph " + std::to_string(i));
            if (!frame || frame->minY() < kBarHeight + 60 || frame->maxY() > 667 - 30) continue;
            int dark = 0;
            for (double y = frame->minY(); y < frame->maxY(); y += 0.5)
                for (double x = frame->minX(); x < frame->maxX(); x += 0.5)
                    if (render::pixelAtPoint(shown, {x, y}).r < 128) ++dark;
            EXPECT_GT(dark, 10) << "Paragraph " << i;
            ++checked;
        }
        EXPECT_GT(checked, 12);
    }
    // The header's link is where it is drawn, below the bar.
    driver->tap(ui::Point{20, kBarHeight + 10});
    ASSERT_TRUE(waitForPage("/book"));
    EXPECT_TRUE(driver->showsText("Booking"));
}

namespace {

const render::Pixel kSectionColours[] = {{0x33, 0x33, 0xcc, 255}, {0xcc, 0x33, 0x33, 255}, {0x33, 0xcc, 0x33, 255},
                                         {0xcc, 0xcc, 0x33, 255}};

// Four sections of 640 points, each under a sticky heading 40 points high
// (a colour of its own; the second's words a link), wrapped in a section
// of their own or all in the body.
std::string stickyPage(const std::string& top, bool wrapped) {
    const char* colours[] = {"#3333cc", "#cc3333", "#33cc33", "#cccc33"};
    std::string page = "<body style=\"margin:0\">";
    for (int i = 1; i <= 4; ++i) {
        if (wrapped) page += "<section style=\"margin:0\">";
        page += "<h2 style=\"position:sticky;top:" + top + ";margin:0;height:40px;font-size:20px;background:" +
                colours[i - 1] + ";color:white\">" + (i == 2 ? "<a href=\"/book\" style=\"color:white\">" : "") +
                "Section " + std::to_string(i) + (i == 2 ? "</a>" : "") + "</h2>";
        for (int p = 0; p < 20; ++p)
            page += "<p style=\"margin:0;height:30px\">Clause " + std::to_string(i) + "." + std::to_string(p) + "</p>";
        if (wrapped) page += "</section>";
    }
    return page + "</body>";
}

}  // namespace

// As in a browser: a sticky heading stands in its place until the page's
// visible area (below the bar) passes it, then stays at its offset there
// until the end of its section pushes it up and the next takes over; all
// in one body, each next one is painted over the last. Its words and its
// link are where it is drawn.
TEST_F(WebFixedBoxesTest, StickyHeadingsStickBelowTheBarUntilTheirSectionEnds) {
    struct Case {
        const char* top;
        bool wrapped;
        double line;   // the visible area's top, on the page
        int shows;     // the heading at the visible area's top (its offset below), 1...4
        double at;     // where its top is, below the visible area's top
    };
    const Case cases[] = {
        {"0", true, 0, 1, 0},      {"0", true, 300, 1, 0},   {"0", true, 620, 1, -20},
        {"0", true, 900, 2, 0},    {"0", true, 2000, 4, 0},  {"10px", true, 300, 1, 10},
        {"10px", true, 900, 2, 10}, {"0", false, 300, 1, 0}, {"0", false, 900, 2, 0},
        {"0", false, 1500, 3, 0},
    };
    serve("/top0wrapped", stickyPage("0", true));
    serve("/top10pxwrapped", stickyPage("10px", true));
    serve("/top0flat", stickyPage("0", false));
    serve("/book", "<p>Booking</p>");
    server.start();
    for (const Case& c : cases) {
        const std::string path = std::string("/top") + c.top + (c.wrapped ? "wrapped" : "flat");
        SCOPED_TRACE(path + " at " + std::to_string(int(c.line)));
        if (web->url() != server.baseURL() + path) {
            load(path);
            ASSERT_TRUE(waitForPage(path));
        }
        web->scrollView().setContentOffset({0, c.line - kBarHeight});
        const render::Surface shown = render::renderWindow((driver->layout(), driver->window()), 2);
        const double top = kBarHeight + c.at;
        const render::Pixel colour = kSectionColours[c.shows - 1];
        // Its band of colour, at its offset below the bar, 40 points high.
        EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {360, std::max(top, kBarHeight) + 2}), colour));
        EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {360, top + 38}), colour));
        EXPECT_FALSE(render::near(render::pixelAtPoint(shown, {360, top + 42}), colour));
        if (c.at < 0) {
            // Pushed up by its section's end: the next one's heading below it.
            EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {360, top + 42}), kSectionColours[c.shows]));
        }
        // Its words are where it is drawn.
        const auto words = web->frameOfText("Section " + std::to_string(c.shows));
        ASSERT_TRUE(words);
        EXPECT_GE(words->minY(), std::max(top, 0.0) - 1);
        EXPECT_LE(words->maxY(), top + 41);
        // The page's own text below it is where it was.
        const int clause = static_cast<int>((c.line + 100 - (c.shows - 1) * 640 - 40) / 30);
        if (clause >= 0 && clause < 20) {
            const auto below = web->frameOfText("Clause " + std::to_string(c.shows) + "." + std::to_string(clause));
            ASSERT_TRUE(below);
            EXPECT_NEAR(below->minY(), kBarHeight + (c.shows - 1) * 640 + 40 + clause * 30 - c.line, 2);
        }
    }
    // The second heading's link is tapped where it sticks.
    load("/top0wrapped");
    ASSERT_TRUE(waitForPage("/top0wrapped"));
    web->scrollView().setContentOffset({0, 1000 - kBarHeight});
    driver->layout();
    driver->tap(ui::Point{30, kBarHeight + 20});
    ASSERT_TRUE(waitForPage("/book"));
}

// A fixed box with a negative z-index stays where it is in the visible
// area, as the others do, but under the page's text (and over the page's
// background colour); one with a positive z-index is painted over it.
TEST_F(WebFixedBoxesTest, AFixedBoxUnderTheTextStaysInTheVisibleArea) {
    std::string page = "<body style=\"margin:0;background:#eeeeee\"><div style=\"position:fixed;top:100px;left:0;"
                       "right:0;height:60px;background:#ff0000;z-index:-1\"></div><div style=\"position:fixed;"
                       "top:130px;left:300px;width:40px;height:60px;background:#0000ff;z-index:1\"></div>";
    for (int i = 0; i < 80; ++i)
        page += "<p style=\"margin:0;height:30px;font-size:24px\">Paragraph " + std::to_string(i) + "</p>";
    serve("/terms", page + "</body>");
    server.start();
    load("/terms");
    ASSERT_TRUE(waitForPage("/terms"));
    for (double scrolled : {0.0, 600.0, 1500.0}) {
        SCOPED_TRACE(scrolled);
        web->scrollView().setContentOffset({0, scrolled - kBarHeight});
        const render::Surface shown = render::renderWindow((driver->layout(), driver->window()), 2);
        // Its band, 100 points below the bar, wherever the page is.
        EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {250, kBarHeight + 102}), kFixedRed));
        EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {250, kBarHeight + 158}), kFixedRed));
        EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {250, kBarHeight + 90}), {0xee, 0xee, 0xee, 255}));
        EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {250, kBarHeight + 170}), {0xee, 0xee, 0xee, 255}));
        // The blue one over it.
        EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {320, kBarHeight + 140}), kFixedBlue));
        // The page's words over it: dark ink within the band.
        int dark = 0;
        for (double y = kBarHeight + 100; y < kBarHeight + 160; y += 0.5)
            for (double x = 0; x < 200; x += 0.5)
                if (render::pixelAtPoint(shown, {x, y}).r < 128) ++dark;
        EXPECT_GT(dark, 20);
    }
}

// A tap where the fixed header is (beside its link, and on it near the
// top), at once after a scroll while the tiles it asks for are still on
// their way, and while a long page's whole layout follows its first screen:
// on every phone, once the taps are handled, every paragraph between the
// header and the footer shows its words (none of it left white).
TEST_F(WebFixedBoxesTest, TapsOnAFixedHeaderWhileTilesArriveLeaveNoPartOfThePageWhite) {
    std::string page = "<html><body><header style=\"position:fixed;top:0;left:0;right:0;height:60px;"
                       "background:#26a;color:white\"><a href=\"#answers\" style=\"color:white\">Book a trainer</a>"
                       "</header><div style=\"position:fixed;top:150px;right:0;width:60px;height:20px;"
                       "background:#e60\"></div><h1 id=\"answers\" style=\"margin-top:80px\">Questions</h1>";
    for (int i = 0; i < 400; ++i) page += "<p>Answer " + std::to_string(i) + " of the questions</p>";
    page += "<footer style=\"position:fixed;bottom:0;width:100%;background:#222;color:#fff\">Footer</footer></body></html>";
    serve("/faq", page);
    server.start();
    for (const ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}, ui::Size{414, 736}}) {
        for (const bool arriving : {false, true}) {
            SCOPED_TRACE(std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) +
                         (arriving ? " as it is laid out" : ""));
            web->removeFromSuperview();
            navigation.reset();
            screen.reset();
            driver = std::make_unique<testing::Driver>(size);
            web = std::make_shared<ui::WebView>(ui::Rect{0, 0, size.width, size.height});
            screen = std::make_shared<ui::ViewController>();
            screen->view()->addSubview(web);
            navigation = driver->showInNavigation(screen);
            driver->settle();
            web->setFrame({0, 0, size.width, size.height});
            load("/faq");
            if (arriving) ASSERT_TRUE(driver->runUntil([&] { return web->url() == server.baseURL() + "/faq"; }, kSlowWait));
            else ASSERT_TRUE(waitForPage("/faq"));
            for (double scrolled : {900.0, 2400.0}) {
                web->scrollView().setContentOffset({0, scrolled});
                driver->layout();
                render::renderWindow(driver->window(), 2);
                // At once, as a finger does while the tiles come.
                for (const ui::Point at : {ui::Point{size.width - 30, kBarHeight + 30}, ui::Point{40, kBarHeight + 8},
                                           ui::Point{size.width / 2, kBarHeight + 2}}) {
                    driver->window().sendTouch(ui::TouchPhase::Began, at);
                    driver->window().sendTouch(ui::TouchPhase::Ended, at);
                    driver->layout();
                    render::renderWindow(driver->window(), 2);
                }
                driver->runUntilIdle();
                // The header's link leads to a part of the page: it scrolls there.
                ASSERT_TRUE(driver->runUntil([&] { return !web->isLoading(); }, kSlowWait));
                EXPECT_EQ(web->url().rfind(server.baseURL() + "/faq", 0), 0u);
                driver->runUntil([&] { return !web->loader()->tilesAsked(); }, kSlowWait);
                for (const bool bands : {false, true}) {
                    SCOPED_TRACE(bands ? "in bands" : "whole");
                    const render::Surface shown = bands ? snapshot() : render::renderWindow((driver->layout(), driver->window()), 2);
                    int checked = 0;
                    for (int i = 0; i < 400; ++i) {
                        const auto frame = web->frameOfText("Answer " + std::to_string(i));
                        if (!frame || frame->minY() < kBarHeight + 60 || frame->maxY() > size.height - 40) continue;
                        int dark = 0;
                        for (double y = frame->minY(); y < frame->maxY(); y += 0.5)
                            for (double x = frame->minX(); x < frame->maxX(); x += 0.5)
                                if (render::pixelAtPoint(shown, {x, y}).r < 128) ++dark;
                        EXPECT_GT(dark, 10) << "Answer " << i << " at " << frame->minY();
                        ++checked;
                    }
                    EXPECT_GT(checked, 5);
                }
            }
        }
    }
}
