// What is wider than the view scrolls sideways: the page, as far as its
// widest content, and a box that scrolls its own overflow, as a phone's web
// view does. Read through word positions and pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WebScreenFixture.h"
#include "render/Renderer.h"
#include "web/LaidOutPage.h"

namespace {

class WebWideTest : public WebServedTest {
protected:
    // Dark pixels (drawn words) inside `frame` (view coordinates).
    int darkPixels(const ui::Rect& frame) {
        driver->layout();
        const render::Surface shown = render::renderWindow(driver->window(), 2);
        int dark = 0;
        for (double y = frame.minY(); y < frame.maxY(); y += 0.5)
            for (double x = frame.minX(); x < frame.maxX(); x += 0.5)
                if (render::pixelAtPoint(shown, {x, y}, 2).r < 128) ++dark;
        return dark;
    }
};

// Pages whose last word lies past the view's right edge (375 points).
const std::vector<std::string> kWidePages = {
    R"HTML(<table border="1" style="width: 600px"><tr><td>Plan</td><td>Price</td>
<td style="text-align: right">Farright</td></tr></table><p>Below the table</p>)HTML",
    R"HTML(<table style="white-space: nowrap"><tr><td>Monday Tuesday Wednesday Thursday Friday Saturday
Sunday Monday again and Farright</td></tr></table><p>Below the table</p>)HTML",
    R"HTML(<pre>Clause 1: the client books a session with the trainer and pays Farright</pre>
<p>Below the table</p>)HTML",
};

}  // namespace

TEST_F(WebWideTest, APageWiderThanTheViewScrollsSidewaysAsFarAsItsWidestContent) {
    for (std::size_t i = 0; i < kWidePages.size(); ++i) {
        SCOPED_TRACE(kWidePages[i]);
        const std::string path = "/wide" + std::to_string(i);
        serve(path, kWidePages[i]);
        if (i == 0) server.start();
        load(path);
        ASSERT_TRUE(waitForPage(path));
        ui::ScrollView& scroll = web->scrollView();
        scroll.userScroll({0, 0});
        // The last word is past the edge, and nothing of it shows.
        EXPECT_FALSE(web->frameOfText("Farright"));
        EXPECT_TRUE(web->frameOfText("Below the table"));
        ASSERT_GT(scroll.contentSize().width, 400);
        // A finger dragging from right to left brings it in, and no further
        // than the widest content.
        scroll.touchesBegan({300, 300});
        scroll.touchesMoved({200, 300});
        scroll.touchesMoved({-1000, 300});
        scroll.touchesEnded({-1000, 300});
        EXPECT_EQ(scroll.contentOffset().x, scroll.maximumContentOffset().x);
        EXPECT_LE(scroll.contentOffset().x, web->page()->contentWidth() - 375 + 0.5);
        const auto shown = web->frameOfText("Farright");
        ASSERT_TRUE(shown);
        EXPECT_GE(shown->minX(), 0);
        EXPECT_LE(shown->maxX(), 375);
        // Drawn there: the tiles right of the first screen came.
        ASSERT_TRUE(driver->runUntil([&] { return !web->loader()->tilesAsked(); }));
        EXPECT_GT(darkPixels(*shown), 20);
        // Back at the left edge the page is as it was.
        scroll.userScroll({0, 0});
        EXPECT_FALSE(web->frameOfText("Farright"));
    }
}

TEST_F(WebWideTest, APageThatFitsDoesNotScrollSideways) {
    serve("/", "<h1>Frequently asked questions</h1><p>Short answers that wrap within the view, as most do.</p>"
               "<div style=\"width: 100%; border: 1px solid black\">A box as wide as the view</div>");
    server.start();
    load("/");
    ASSERT_TRUE(waitForPage("/"));
    EXPECT_EQ(web->scrollView().contentSize().width, 375);
    web->scrollView().userScroll({200, 0});
    EXPECT_EQ(web->scrollView().contentOffset().x, 0);
}

TEST_F(WebWideTest, ABoxThatScrollsSidewaysMovesItsOwnContentUnderTheFingerClippedToIt) {
    const std::vector<std::string> styles = {"overflow-x: auto", "overflow: auto", "overflow-x: scroll"};
    for (std::size_t i = 0; i < styles.size(); ++i) {
        SCOPED_TRACE(styles[i]);
        const std::string path = "/box" + std::to_string(i);
        serve(path, "<body style=\"margin: 8px\"><p>Above the box</p><div style=\"" + styles[i] +
                        "; border: 1px solid #ccc\"><table style=\"width: 600px\"><tr><td>Leftcell</td>"
                        "<td style=\"text-align: right\">Farright</td></tr></table></div><p>Below the box</p></body>");
        if (i == 0) server.start();
        load(path);
        ASSERT_TRUE(waitForPage(path));
        ui::ScrollView& scroll = web->scrollView();
        // The page itself fits: what is wider scrolls inside the box.
        EXPECT_EQ(scroll.contentSize().width, 375);
        ASSERT_EQ(web->page()->scrollBoxes.size(), 1u);
        const auto left = web->frameOfText("Leftcell");
        ASSERT_TRUE(left);
        EXPECT_FALSE(web->frameOfText("Farright"));
        // Nothing of the table is drawn past the box's right edge.
        ASSERT_TRUE(driver->runUntil([&] { return !web->loader()->tilesAsked(); }));
        EXPECT_EQ(darkPixels({368.5, left->minY(), 6, left->height()}), 0);
        // A drag sideways over the page outside the box moves nothing.
        const auto below = web->frameOfText("Below the box");
        ASSERT_TRUE(below);
        scroll.touchesBegan({300, below->midY()});
        scroll.touchesMoved({100, below->midY()});
        scroll.touchesEnded({100, below->midY()});
        EXPECT_EQ(scroll.contentOffset().x, 0);
        EXPECT_FALSE(web->frameOfText("Farright"));
        // Over the box, it moves the box's content, as far as its end.
        scroll.touchesBegan({300, left->midY()});
        scroll.touchesMoved({250, left->midY()});
        scroll.touchesMoved({-500, left->midY()});
        scroll.touchesEnded({-500, left->midY()});
        EXPECT_EQ(scroll.contentOffset().x, 0);
        EXPECT_FALSE(web->frameOfText("Leftcell"));
        const auto right = web->frameOfText("Farright");
        ASSERT_TRUE(right);
        EXPECT_LE(right->maxX(), 368);
        EXPECT_GT(right->minX(), 250);
        ASSERT_TRUE(driver->runUntil([&] { return !web->loader()->tilesAsked(); }));
        EXPECT_GT(darkPixels(*right), 20);
        // The words around the box stay where they were.
        EXPECT_TRUE(web->frameOfText("Above the box"));
        EXPECT_EQ(web->frameOfText("Below the box")->x(), below->x());
        // Back: a drag the other way brings the first cell again.
        scroll.touchesBegan({50, left->midY()});
        scroll.touchesMoved({100, left->midY()});
        scroll.touchesMoved({900, left->midY()});
        scroll.touchesEnded({900, left->midY()});
        EXPECT_TRUE(web->frameOfText("Leftcell"));
    }
}

TEST_F(WebWideTest, ABarFixedToTheScreenStaysWhereItIsWhileThePageScrollsSideways) {
    serve("/", "<body style=\"margin: 0\"><div style=\"position: fixed; top: 0; left: 0; right: 0; height: 40px; "
               "background: #22aa66; color: white\">Book now</div><table style=\"width: 700px; margin-top: 60px\">"
               "<tr><td>Plan</td><td style=\"text-align: right\">Farright</td></tr></table></body>");
    server.start();
    load("/");
    ASSERT_TRUE(waitForPage("/"));
    const auto before = web->frameOfText("Book now");
    ASSERT_TRUE(before);
    web->scrollView().userScroll(web->scrollView().maximumContentOffset());
    ASSERT_GT(web->scrollView().contentOffset().x, 300);
    EXPECT_TRUE(web->frameOfText("Farright"));
    const auto after = web->frameOfText("Book now");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->x(), before->x());
    EXPECT_TRUE(render::near(pixel({360, 20}), render::Pixel{0x22, 0xaa, 0x66, 255}));
}
