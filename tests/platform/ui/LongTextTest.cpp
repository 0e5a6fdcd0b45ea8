// Texts far longer than a label can show (outside input can be any length):
// only what can show is handed to the text shaper, and what shows is what
// the whole text would show.
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

#include "render/Renderer.h"
#include "ui/Draw.h"
#include "ui/Label.h"
#include "ui/TextLayout.h"

namespace {

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out += piece;
    return out;
}

// Draws a label into a 375 x 667 canvas; the bounds of the ink, in points.
ui::Rect drawn(const ui::Label& label) {
    render::Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 375, 667), cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    {
        ui::DrawContext context(cr, 1);
        context.translate(label.frame().x(), label.frame().y());
        label.draw(context);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    int x0 = 375, y0 = 667, x1 = -1, y1 = -1;
    for (int y = 0; y < 667; ++y)
        for (int x = 0; x < 375; ++x)
            if (render::pixelAt(surface, x, y).a > 40) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    return x1 < 0 ? ui::Rect{} : ui::Rect{double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
}

// The pixels of a label drawn into a 375 x 667 canvas.
std::string pixels(const ui::Label& label) {
    render::Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 375, 667), cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    {
        ui::DrawContext context(cr, 1);
        label.draw(context);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(surface.get()));
    return std::string(data, static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get())) * 667);
}

TEST(LongTextTest, ALabelDrawsItsNewLongTextAfterItsOldOne) {
    // Alike in length and in their first lines, unlike further down.
    const std::string before = repeated("Strength and conditioning. ", 3000);
    std::string after = before;
    after.replace(200, 4, "WWWW");
    auto make = [](const std::string& text) {
        auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 335, 400});
        label->setNumberOfLines(0);
        label->setText(text);
        return label;
    };
    auto label = make(before);
    const std::string first = pixels(*label);
    label->setText(after);
    EXPECT_EQ(pixels(*label), pixels(*make(after)));
    EXPECT_NE(pixels(*label), first);
}

TEST(LongTextTest, AMegabyteWithoutSpacesInAWrappingLabelShapesOnlyWhatShows) {
    // Letters only (accents both precomposed and combining): no place to break.
    const std::string comment = repeated("Greatsessionwithacoach\xC3\xA9" "e\xCC\x81", 1 << 20);
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::named("SourceSansPro-Light", 17));
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    label->setText(comment);

    // The label grows to a bounded number of lines, as many of them full.
    const ui::Size size = label->sizeThatFits({335, 3.4e38});
    const double line = label->font()->lineHeight();
    EXPECT_GT(size.height, 100 * line);
    EXPECT_LE(size.height, 251 * line);
    EXPECT_GT(size.width, 300);
    EXPECT_LE(size.width, 335);

    // What goes to the shaper for those lines is a bounded start of the text.
    ui::text::LayoutOptions o;
    o.width = 335;
    o.lines = 250;
    const ui::text::ShownText shown = ui::text::shownText(comment, *label->font(), o);
    EXPECT_LT(shown.text.size(), 64u << 10);
    const std::string& start = shown.text;
    EXPECT_GT(start.size(), 5000u);
    EXPECT_EQ(comment.compare(0, start.size(), start), 0);

    // Drawn in a screen-sized window: ink from the top down to the window's bottom.
    label->setFrame({20, 0, 335, size.height});
    const ui::Rect ink = drawn(*label);
    EXPECT_LT(ink.minY(), 10);
    EXPECT_GT(ink.maxY(), 650);
    EXPECT_GT(ink.width(), 300);
}

TEST(LongTextTest, ALongTextShowsWhatTheStartOfItShows) {
    // Long texts with and without spaces, and a line of many newlines.
    const std::string texts[] = {
        repeated("Strength and conditioning, ten years. ", 4000),
        repeated("abcdefghijklmnopqrstuvwxyz", 4000),
        repeated("iiiiiiiiii.", 4000),
        repeated("a\n", 4000),
    };
    const auto font = ui::Font::systemFont(17);
    struct Mode {
        int lines;
        ui::LineBreakMode mode;
    } modes[] = {{1, ui::LineBreakMode::TruncateTail},
                 {3, ui::LineBreakMode::TruncateTail},
                 {3, ui::LineBreakMode::WordWrap},
                 {2, ui::LineBreakMode::CharWrap}};
    for (const auto& text : texts)
        for (const auto& m : modes) {
            // Under the length that is laid out whole, with more than enough
            // lines. Runs without spaces wrap without hyphens when cut.
            const std::string head = text.substr(0, ui::text::kShortText);
            const ui::Size whole = ui::boundingRect(text, *font, 200, m.lines, m.mode);
            const ui::Size cut = ui::boundingRect(head, *font, 200, m.lines, m.mode);
            EXPECT_EQ(whole.height, cut.height) << text.substr(0, 12) << " " << m.lines;
            if (text.find(' ') != std::string::npos || text.find('\n') != std::string::npos)
                EXPECT_EQ(whole.width, cut.width) << text.substr(0, 12) << " " << m.lines;
            else
                EXPECT_NEAR(whole.width, cut.width, 10) << text.substr(0, 12) << " " << m.lines;
        }
    // Unwrapped, one line: as wide as any screen at least.
    EXPECT_GT(ui::boundingRect(texts[1], *font, 0, 1).width, 2000);
}

TEST(LongTextTest, ALongTextKeepsOneLineMorePastThoseAskedForAndTheyLieAsBefore) {
    const std::string texts[] = {
        repeated("Strength and conditioning, ten years. ", 4000),
        repeated("abcdefghijklmnopqrstuvwxyz", 4000),
        repeated("a\n", 4000),
    };
    const auto font = ui::Font::systemFont(17);
    for (const auto mode : {ui::LineBreakMode::WordWrap, ui::LineBreakMode::CharWrap, ui::LineBreakMode::Clip})
        for (const auto& text : texts) {
            ui::text::LayoutOptions o;
            o.width = 200;
            o.lines = 5;
            o.mode = mode;
            ui::text::LayoutOptions more = o;
            more.lines = 40;
            const auto shown = ui::text::shownText(text, *font, o);
            const auto longer = ui::text::shownText(text, *font, more);
            const auto kept = ui::text::makeLayout(shown, *font, o);
            const auto whole = ui::text::makeLayout(longer, *font, more);
            const std::string what = text.substr(0, 12) + " mode " + std::to_string(static_cast<int>(mode));
            // Six lines (a text ending at a line break lays out an empty one after it).
            EXPECT_GE(pango_layout_get_line_count(kept.get()), 6) << what;
            EXPECT_LE(pango_layout_get_line_count(kept.get()), 7) << what;
            EXPECT_EQ(shown.bottoms.size(), 6u) << what;
            EXPECT_EQ(longer.text.compare(0, shown.text.size(), shown.text), 0) << what;
            ASSERT_GT(pango_layout_get_line_count(whole.get()), 7) << what;
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(pango_layout_get_line_readonly(kept.get(), i)->start_index,
                          pango_layout_get_line_readonly(whole.get(), i)->start_index) << what << " line " << i;
                EXPECT_EQ(pango_layout_get_line_readonly(kept.get(), i)->length,
                          pango_layout_get_line_readonly(whole.get(), i)->length) << what << " line " << i;
                EXPECT_EQ(shown.bottoms[static_cast<std::size_t>(i)], longer.bottoms[static_cast<std::size_t>(i)]) << what;
            }
            EXPECT_EQ(shown.size.height, ui::text::layoutSize(whole.get(), 5).height) << what;
        }
}

TEST(LongTextTest, TruncatingTheHeadKeepsTheTextsEnd) {
    const std::string text = repeated("abcdefghij", 8000) + "THE END";
    ui::text::LayoutOptions o;
    o.width = 200;
    o.lines = 2;
    o.mode = ui::LineBreakMode::TruncateHead;
    const auto shown = ui::text::shownText(text, *ui::Font::systemFont(17), o);
    EXPECT_LT(shown.text.size(), 8000u);
    const std::string& plain = shown.text;
    EXPECT_EQ(plain.substr(plain.size() - 7), "THE END");
    EXPECT_EQ(plain.substr(0, 10), "abcdefghij");
}

}  // namespace
