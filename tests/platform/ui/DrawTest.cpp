/*
 * Tests the drawing helpers by painting into an in-memory Cairo image and reading its pixels back.
 * Canvas owns a transparent ARGB surface at twice the requested size with a context scaled by 2,
 * so tests draw and probe in points; at() reads one point and ink() finds the bounds of everything
 * visibly painted. Tests cover filled and stroked shapes, text placement, wrapping and truncation,
 * and image fitting and tinting.
 */
#include <optional>
#include <string>

#include <cairo.h>
#include <gtest/gtest.h>

#include "render/Renderer.h"
#include "ui/Draw.h"

namespace {

using render::Pixel;
using ui::Color;
using ui::Rect;

constexpr double kScale = 2;

// A transparent canvas of w x h points at scale 2 with a context on it.
struct Canvas {
    // Freed with cairo_surface_destroy when the canvas goes.
    render::Surface surface;
    cairo_t* cr;
    std::optional<ui::DrawContext> ctx;
    // Members are built in declaration order, so the surface exists before the context is created
    // on it, and the scale is applied before the DrawContext is made.
    Canvas(int w, int h)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * 2, h * 2), cairo_surface_destroy),
          cr(cairo_create(surface.get())) {
        // Scaling by 2 makes one unit a point of two pixels, matching the surface's doubled size.
        cairo_scale(cr, kScale, kScale);
        ctx.emplace(cr, kScale);
    }
    ~Canvas() { cairo_destroy(cr); }
    Pixel at(double x, double y) const { return render::pixelAtPoint(surface, {x, y}, kScale); }
    // Bounds, in points, of the pixels with any ink.
    Rect ink() const {
        // Flushes pending drawing so the raw pixel data read below is complete.
        cairo_surface_flush(surface.get());
        const int w = cairo_image_surface_get_width(surface.get()), h = cairo_image_surface_get_height(surface.get());
        // Starts from an inverted box so the first inked pixel sets all four edges.
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (render::pixelAt(surface, x, y).a > 40) {
                    x0 = std::min(x0, x); y0 = std::min(y0, y);
                    x1 = std::max(x1, x); y1 = std::max(y1, y);
                }
        // With no inked pixel x1 stays at -1, giving an empty rect.
        if (x1 < 0) return {};
        // Pixel edges are inclusive, hence the +1; pixels 20 to 59 give x 10 and width 40 / 2 =
        // 20.
        return {x0 / kScale, y0 / kScale, (x1 - x0 + 1) / kScale, (y1 - y0 + 1) / kScale};
    }
};

const Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear{0, 0, 0, 0};

TEST(DrawTest, FillsAndStrokes) {
    Canvas c(100, 100);
    c.ctx->fillRect({10, 10, 30, 30}, Color::red());
    c.ctx->strokeRect({50, 10, 30, 30}, Color::blue(), 2);
    c.ctx->fillEllipse({10, 50, 40, 40}, Color::red());
    c.ctx->fillRoundedRect({60, 50, 30, 30}, 10, Color::blue());
    EXPECT_EQ(c.at(20, 20), red);
    // x 9 lies just left of the filled square, which starts at 10.
    EXPECT_EQ(c.at(9, 20), clear);
    EXPECT_EQ(c.at(50.5, 20), blue);     // the stroke lies inside the rectangle
    EXPECT_EQ(c.at(49.5, 20), clear);
    // The 2-point stroke covers only 50 to 52 inside the square, so its middle stays empty.
    EXPECT_EQ(c.at(65, 25), clear);      // hollow
    EXPECT_EQ(c.at(30, 70), red);        // circle centre
    // (11, 51) is inside the circle's bounding box but outside the circle.
    EXPECT_EQ(c.at(11, 51), clear);      // outside the circle
    EXPECT_EQ(c.at(75, 65), blue);
    EXPECT_EQ(c.at(60.5, 50.5), clear);  // rounded corner
}

TEST(DrawTest, LabelTextIsCentredVertically) {
    Canvas c(200, 100);
    auto font = ui::Font::named("SourceSansPro-Regular", 20);
    const Rect box{0, 0, 200, 100};
    const Rect used = c.ctx->drawText("Hello", *font, Color::black(), box, ui::TextAlignment::Center, 1,
                                      ui::LineBreakMode::TruncateTail, ui::VerticalTextAlignment::Center);
    // drawText returns the rect the text occupies, centred both ways in the 200 by 100 box.
    EXPECT_NEAR(used.midY(), 50, 0.5);
    EXPECT_NEAR(used.midX(), 100, 0.5);
    const Rect ink = c.ink();
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.midX(), 100, 2);
    // The ink must stay within the returned rect, give or take half a point.
    EXPECT_GT(ink.minY(), used.minY() - 0.5);
    EXPECT_LT(ink.maxY(), used.maxY() + 0.5);
    // The top-left pixel stays transparent, so nothing paints in the box's corner.
    EXPECT_EQ(render::pixelAt(c.surface, 0, 0), clear);
}

TEST(DrawTest, AlignmentPlacesTheLine) {
    auto font = ui::Font::named("SourceSansPro-Bold", 16);
    // Each case bounds where "Save" may paint across a 300-point box; Natural is expected to place
    // it like Left here.
    struct Case { ui::TextAlignment alignment; double minX, maxX; } cases[] = {
        {ui::TextAlignment::Left, 0, 60},
        {ui::TextAlignment::Natural, 0, 60},
        {ui::TextAlignment::Right, 240, 300},
        {ui::TextAlignment::Center, 110, 190},
    };
    for (const auto& k : cases) {
        Canvas c(300, 40);
        c.ctx->drawText("Save", *font, Color::red(), {0, 0, 300, 40}, k.alignment);
        const Rect ink = c.ink();
        // The alignment's numeric value is printed if a bound fails, naming the case.
        EXPECT_GE(ink.minX(), k.minX) << static_cast<int>(k.alignment);
        EXPECT_LE(ink.maxX(), k.maxX) << static_cast<int>(k.alignment);
    }
}

TEST(DrawTest, LongTextTruncatesOrWrapsWithinTheBox) {
    auto font = ui::Font::named("SourceSansPro-Light", 15);
    const std::string text = "All trainers screened and background checked for quality assurance";
    {
        Canvas c(300, 60);
        // With no line count or break mode given, the text stays on one line and inside the box's
        // right edge at 110.
        c.ctx->drawText(text, *font, Color::black(), {10, 0, 100, 60});
        const Rect ink = c.ink();
        EXPECT_LE(ink.maxX(), 110.5);
        EXPECT_LT(ink.height(), font->lineHeight() + 1);  // one line
    }
    {
        Canvas c(300, 200);
        // Two lines at most with word wrapping: the used height is two line heights and nothing
        // draws below it.
        const Rect used = c.ctx->drawText(text, *font, Color::black(), {10, 0, 100, 200}, ui::TextAlignment::Left, 2,
                                          ui::LineBreakMode::WordWrap);
        EXPECT_NEAR(used.height(), 2 * font->lineHeight(), 1);
        EXPECT_LE(c.ink().maxY(), used.maxY() + 0.5);  // a third line is not shown
        EXPECT_LE(c.ink().maxX(), 110.5);
    }
    {
        Canvas c(300, 200);
        // Ink taller than two lines means both the carriage return and the newline break lines.
        c.ctx->drawText("one\rtwo\nthree", *font, Color::black(), {0, 0, 300, 200}, ui::TextAlignment::Left, 0,
                        ui::LineBreakMode::WordWrap);
        EXPECT_GT(c.ink().height(), 2 * font->lineHeight());
    }
}

TEST(DrawTest, ImagesFollowTheContentModeAndTint) {
    auto star = ui::Image::named("star_gold");  // 40 x 40
    ASSERT_NE(star, nullptr);
    // Aspect fit scales 40 by 40 by 50 / 40 to 50 by 50 and centres it: x = (100 − 50) / 2 = 25.
    EXPECT_EQ(ui::imageRect({40, 40}, {0, 0, 100, 50}, ui::ContentMode::ScaleAspectFit), Rect(25, 0, 50, 50));
    // Aspect fill scales by 100 / 40 to 100 by 100 and centres it, so y = (50 − 100) / 2 = −25
    // overflows the box.
    EXPECT_EQ(ui::imageRect({40, 40}, {0, 0, 100, 50}, ui::ContentMode::ScaleAspectFill), Rect(0, -25, 100, 100));
    EXPECT_EQ(ui::imageRect({40, 40}, {0, 0, 100, 50}, ui::ContentMode::ScaleToFill), Rect(0, 0, 100, 50));
    // Center keeps the size: x = (100 − 40) / 2 = 30, y = (50 − 20) / 2 = 15; Right keeps that y
    // with x = 100 − 40 = 60.
    EXPECT_EQ(ui::imageRect({40, 20}, {0, 0, 100, 50}, ui::ContentMode::Center), Rect(30, 15, 40, 20));
    EXPECT_EQ(ui::imageRect({40, 20}, {0, 0, 100, 50}, ui::ContentMode::Right), Rect(60, 15, 40, 20));

    {
        Canvas c(100, 50);
        c.ctx->drawImage(*star, {0, 0, 100, 50}, ui::ContentMode::ScaleAspectFit);
        // The fitted image spans x 25 to 75, so x 10 is in the empty margin.
        EXPECT_EQ(c.at(10, 25), clear);  // the bars beside the fitted image
        const Pixel mid = c.at(50, 27);
        EXPECT_EQ(mid.a, 255);
        EXPECT_GT(mid.r, 200);
    }
    {
        Canvas c(40, 40);
        c.ctx->drawImage(*star->withRenderingMode(ui::ImageRenderingMode::AlwaysTemplate), {0, 0, 40, 40},
                         ui::ContentMode::ScaleToFill, Color::blue());
        // A template image takes the given colour in place of its own.
        EXPECT_TRUE(render::near(c.at(20, 22), blue));
    }
    {
        Canvas c(40, 40);
        c.ctx->drawImage(*star->withRenderingMode(ui::ImageRenderingMode::AlwaysOriginal), {0, 0, 40, 40},
                         ui::ContentMode::ScaleToFill, Color::blue());
        // An original-mode image ignores the tint and keeps its own colours.
        EXPECT_GT(c.at(20, 22).r, 200);
    }
}

}  // namespace
