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
