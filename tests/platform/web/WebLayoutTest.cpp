// Pages laid out and drawn as a browser shows them where the engine alone
// does otherwise: raised and lowered text, sticky headings, the order of
// boxes fixed to the screen, table grids, numbered lists, cut lines and
// cleared floats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "PageTools.h"
#include "web/Page.h"
#include "web/Tidy.h"

namespace {

constexpr int kPageWidth = 320, kPageHeight = 480;

struct Colour {
    int r, g, b;
    bool near(Colour o, int slack = 24) const {
        return std::abs(r - o.r) <= slack && std::abs(g - o.g) <= slack && std::abs(b - o.b) <= slack;
    }
    bool dark() const { return r + g + b < 200; }
};

// A page as the loader makes it, its page layer drawn on white and (for
// `withFixed`) its fixed boxes under and over it, and its sticky boxes, the
// page at its top.
class LaidOut {
public:
    explicit LaidOut(const std::string& html, bool withFixed = true) {
        page = web::Page::make(web::tidy(html).html, kBase, kPageWidth, kPageHeight, std::make_shared<web::Resources>());
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPageWidth, kPageHeight);
        cairo_t* cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        if (withFixed) page->drawUnderFixed(cr, {0, 0, double(kPageWidth), double(kPageHeight)});
        page->draw(cr, {0, 0, double(kPageWidth), double(kPageHeight)});
        // Sticky boxes over it, where they stand with the page at its top.
        for (std::size_t i = 0; i < page->stickyBoxes().size(); ++i) {
            const double shift = page->stickyBoxes()[i].shift(0);
            cairo_save(cr);
            cairo_translate(cr, 0, shift);
            page->drawSticky(cr, i, {0, -shift, double(kPageWidth), double(kPageHeight)});
            cairo_restore(cr);
        }
        if (withFixed) page->drawFixed(cr, {0, 0, double(kPageWidth), double(kPageHeight)});
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
    }
    ~LaidOut() { cairo_surface_destroy(surface_); }
    LaidOut(const LaidOut&) = delete;
    LaidOut& operator=(const LaidOut&) = delete;

    Colour at(int x, int y) const {
        x = std::clamp(x, 0, kPageWidth - 1);
        y = std::clamp(y, 0, kPageHeight - 1);
        const auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
        return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
    }
    // The pixels of a rectangle, row by row.
    std::vector<std::uint32_t> pixels(int x, int y, int w, int h) const {
        std::vector<std::uint32_t> out;
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col) {
                const Colour c = at(col, row);
                out.push_back(std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | std::uint32_t(c.b));
            }
        return out;
    }
    // The `nth` word that reads `text`.
    const web::Word* word(const std::string& text, int nth = 0) const {
        for (const auto& w : page->words())
            if (w.text == text && nth-- == 0) return &w;
        return nullptr;
    }
    bool anyDark(const ui::Rect& r) const {
        for (int y = int(r.minY()); y < int(std::ceil(r.maxY())); ++y)
            for (int x = int(r.minX()); x < int(std::ceil(r.maxX())); ++x)
                if (at(x, y).dark()) return true;
        return false;
    }
    std::shared_ptr<web::Page> page;

private:
    cairo_surface_t* surface_;
};

}  // namespace

// "Price: $60<sup>1</sup>" must not read "$601": the figure stands above
// the baseline (by a third of the text's size and a point, as browsers
// place `super`), a subscript below it (a fifth and a point), and smaller.
TEST(WebLayoutTest, SuperscriptsAndSubscriptsAreRaisedOrLoweredAndSmaller) {
    struct Case {
        const char* html;
        const char* before;  // a word on the baseline
        const char* moved;   // the raised or lowered word
        int raise;           // how far its foot stands above the other's (points)
        bool smaller;
    };
    const Case cases[] = {
        {"<p>Price: $60<sup>1</sup> today</p>", "$60", "1", 6, true},
        {"<p>10<sup>6</sup> steps</p>", "10", "6", 6, true},
        {"<p>H<sub>2</sub>O</p>", "H", "2", -4, true},
        {"<p>a<span style=\"vertical-align: super\">up</span></p>", "a", "up", 6, false},
        {"<p>a<span style=\"vertical-align: sub\">down</span></p>", "a", "down", -4, false},
        {"<p>a<span style=\"vertical-align: 10px\">ten</span></p>", "a", "ten", 10, false},
        {"<p>a<span style=\"vertical-align: -5px\">five</span></p>", "a", "five", -5, false},
        {"<p style=\"font-size: 30px\">E = mc<sup>2</sup></p>", "mc", "2", 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        const LaidOut shown(std::string("<body style=\"font-size:16px\">") + c.html + "</body>");
        const web::Word* base = shown.word(c.before);
        const web::Word* moved = shown.word(c.moved);
        ASSERT_TRUE(base && moved);
        EXPECT_NEAR(base->frame.maxY() - moved->frame.maxY(), c.raise, 2);
        if (c.smaller) EXPECT_LT(moved->frame.height(), base->frame.height() - 2);
        // Drawn where its words say: ink in its box, above (or below) the
        // other word's box where it stands out of the line.
        EXPECT_TRUE(shown.anyDark(moved->frame));
    }
    // The line grows to hold what stands above it, as in a browser: the
    // raised line stands lower than it would without.
    const LaidOut plain("<body><div style=\"line-height: 1\">first line<br>next</div></body>");
    for (const char* raised : {"<sup>2</sup>", "<span style=\"vertical-align: 10px\">ten</span>"}) {
        SCOPED_TRACE(raised);
        const LaidOut shown(std::string("<body><div style=\"line-height: 1\">first line<br>next") + raised + "</div></body>");
        ASSERT_TRUE(shown.word("next") && plain.word("next"));
        EXPECT_GE(shown.word("next")->frame.minY(), plain.word("next")->frame.minY() + 3);
    }
    // And to hold what goes below it: the next line stands as much lower
    // (a length's worth, a subscript's part), the line itself where it was.
    struct Lowered {
        const char* html;
        const char* word;
        double grows;  // at least
    };
    for (const Lowered& c : {Lowered{"<sub>2</sub>", "2", 2}, Lowered{"<span style=\"vertical-align: sub\">low</span>", "low", 3},
                             Lowered{"<span style=\"vertical-align: -10px\">ten</span>", "ten", 9}}) {
        SCOPED_TRACE(c.html);
        const LaidOut shown(std::string("<body><div style=\"line-height: 1\">first line") + c.html + "<br>next</div></body>");
        const web::Word* lowered = shown.word(c.word);
        ASSERT_TRUE(shown.word("next") && plain.word("next") && lowered);
        EXPECT_GE(shown.word("next")->frame.minY(), plain.word("next")->frame.minY() + c.grows);
        // Its box and the next line's as far apart as two lines' are.
        EXPECT_GE(shown.word("next")->frame.minY() - lowered->frame.maxY(),
                  plain.word("next")->frame.minY() - plain.word("line")->frame.maxY() - 1);
        EXPECT_EQ(shown.word("first")->frame.minY(), plain.word("first")->frame.minY());
        // What makes the room is no word of the page.
        EXPECT_EQ(shown.page->words().size(), plain.page->words().size() + 1);
    }
}

// Sticky section headings (`top: 0`, and one offset) show where they stand
// in the page, with the text after them, as a browser shows the page at
// its top; none is taken for a box fixed to the screen.
TEST(WebLayoutTest, AStickyHeadingKeepsItsPlaceInTheFlow) {
    for (const char* offset : {"top: 0", "top: 10px", "bottom: 0; left: 5px"}) {
        SCOPED_TRACE(offset);
        std::string page = "<body style=\"margin:0\">";
        for (int i = 1; i <= 4; ++i)
            page += std::string("<h2 style=\"position: sticky; ") + offset +
                    "; margin: 0; background: #3333cc; color: white\">Section " + std::to_string(i) +
                    "</h2><p>Paragraph " + std::to_string(i) + "</p>";
        std::string flowing = page;
        for (std::size_t at = 0; (at = flowing.find("position: sticky", at)) != std::string::npos;)
            flowing.replace(at, 16, "position: static");
        const LaidOut sticky(page + "</body>"), still(flowing + "</body>");
        ASSERT_EQ(sticky.page->words().size(), still.page->words().size());
        for (std::size_t i = 0; i < sticky.page->words().size(); ++i) {
            const web::Word& w = sticky.page->words()[i];
            EXPECT_FALSE(w.fixed) << w.text;
            EXPECT_EQ(w.frame.y(), still.page->words()[i].frame.y()) << w.text;
            EXPECT_EQ(w.frame.x(), still.page->words()[i].frame.x()) << w.text;
        }
        EXPECT_FALSE(sticky.page->hasFixed());
        // Each heading's band of colour lies where its words are.
        for (int i = 0; i < 4; ++i) {
            const web::Word* heading = sticky.word("Section", i);
            ASSERT_NE(heading, nullptr);
            EXPECT_TRUE(sticky.at(kPageWidth - 4, int(heading->frame.midY())).near({0x33, 0x33, 0xcc}));
        }
        // One 10 points from the top stands there at once, as in a browser:
        // nothing of it where the page's top is.
        if (std::string(offset) == "top: 10px") EXPECT_TRUE(sticky.at(kPageWidth - 4, 4).near({255, 255, 255}));
    }
    // A table's sticky header cell stays where the table draws it.
    const LaidOut table("<body><table><tr><th style=\"position: sticky; top: 0\">Plan</th></tr><tr><td>Single</td>"
                        "</tr></table></body>");
    ASSERT_NE(table.word("Plan"), nullptr);
    EXPECT_TRUE(table.anyDark(table.word("Plan")->frame));
}

// Among boxes fixed to the screen the higher z-index is painted over the
// lower, whatever their order in the page; one with a negative z-index
// lies under the page's text.
TEST(WebLayoutTest, FixedBoxesArePaintedInTheOrderOfTheirZIndex) {
    const LaidOut shown(
        "<body style=\"margin:0\"><p style=\"margin:0;padding:10px\">Terms of the studio</p>"
        "<div style=\"position:fixed;top:0;left:0;width:300px;height:60px;background:#ff0000;z-index:-1\"></div>"
        "<div style=\"position:fixed;top:100px;left:0;width:100px;height:60px;background:#00ff00;z-index:2\"></div>"
        "<div style=\"position:fixed;top:120px;left:20px;width:100px;height:60px;background:#0000ff;z-index:1\"></div>"
        "<div style=\"position:fixed;top:200px;left:0;width:100px;height:60px;background:#ffff00\"></div>"
        "<div style=\"position:fixed;top:220px;left:20px;width:100px;height:60px;background:#00ffff\"></div></body>");
    // Green (2) over blue (1) where they overlap, blue alone below.
    EXPECT_TRUE(shown.at(50, 140).near({0, 255, 0}));
    EXPECT_TRUE(shown.at(50, 170).near({0, 0, 255}));
    // Without z-index, the later one over the earlier.
    EXPECT_TRUE(shown.at(50, 240).near({0, 255, 255}));
    // The text shows over the red box behind it; the box shows round it.
    const web::Word* terms = shown.word("Terms");
    ASSERT_NE(terms, nullptr);
    EXPECT_FALSE(terms->fixed);
    EXPECT_TRUE(shown.anyDark(terms->frame));
    EXPECT_TRUE(shown.page->hasUnderFixed());
    EXPECT_TRUE(shown.at(290, 50).near({255, 0, 0}));
    EXPECT_TRUE(shown.at(int(terms->frame.minX()) - 3, int(terms->frame.midY())).near({255, 0, 0}));
}

// A table's border attribute draws its grid (with collapsed borders too).
TEST(WebLayoutTest, ATableWithABorderAttributeDrawsItsGrid) {
    for (const char* table : {"<table border=1>", "<table border=\"1\" style=\"border-collapse: collapse\">",
                              "<table border=2 cellpadding=4>"}) {
        SCOPED_TRACE(table);
        const LaidOut shown(std::string("<body>") + table +
                          "<tr><th>Plan</th><th>Price</th></tr><tr><td>Single</td><td>$60</td></tr></table></body>");
        const web::Word* plan = shown.word("Plan");
        const web::Word* price = shown.word("Price");
        const web::Word* single = shown.word("Single");
        ASSERT_TRUE(plan && price && single);
        // A vertical line between the columns, and a horizontal one between
        // the rows, in grey.
        bool column = false, row = false;
        for (int x = int(single->frame.maxX()); x < int(price->frame.minX()); ++x)
            column = column || shown.at(x, int(single->frame.midY())).near({0x80, 0x80, 0x80}, 40);
        for (int y = int(plan->frame.maxY()); y < int(single->frame.minY()) + 1; ++y)
            row = row || shown.at(int(single->frame.midX()), y).near({0x80, 0x80, 0x80}, 40);
        EXPECT_TRUE(column);
        EXPECT_TRUE(row);
    }
    // border=0 draws none.
    const LaidOut plain("<body><table border=0><tr><td>Single</td><td>$60</td></tr></table></body>");
    const web::Word* single = plain.word("Single");
    ASSERT_NE(single, nullptr);
    for (int x = 0; x < int(single->frame.minX()); ++x) EXPECT_TRUE(plain.at(x, int(single->frame.midY())).near({255, 255, 255}, 8));
}

// Numbered lists: `type` picks letters or numerals, `reversed` counts down,
// `start` and `value` set where counting goes on. Each item's marker is
// drawn as the one a list of that style starting at its number draws first.
TEST(WebLayoutTest, ListMarkersFollowTypeReversedStartAndValue) {
    struct Case {
        const char* list;
        std::vector<std::string> markers;  // each item's: list style and number
    };
    const Case cases[] = {
        {"<ol type=a><li>one</li><li>two</li></ol>", {"lower-alpha 1", "lower-alpha 2"}},
        {"<ol type=A><li>one</li><li>two</li></ol>", {"upper-alpha 1", "upper-alpha 2"}},
        {"<ol type=i><li>one</li><li>two</li></ol>", {"lower-roman 1", "lower-roman 2"}},
        {"<ol reversed><li>one</li><li>two</li><li>three</li></ol>", {"decimal 3", "decimal 2", "decimal 1"}},
        {"<ol reversed start=9><li>one</li><li>two</li></ol>", {"decimal 9", "decimal 8"}},
        {"<ol><li>one</li><li value=7>two</li><li>three</li></ol>", {"decimal 1", "decimal 7", "decimal 8"}},
    };
    const auto markerOf = [](const LaidOut& shown, const web::Word& w) {
        return shown.pixels(0, int(w.frame.minY()), int(w.frame.minX()), int(w.frame.height()));
    };
    const char* words[] = {"one", "two", "three"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const LaidOut shown(std::string("<body>") + c.list + "</body>");
        for (std::size_t i = 0; i < c.markers.size(); ++i) {
            const std::string& m = c.markers[i];
            const std::string style = m.substr(0, m.find(' ')), start = m.substr(m.find(' ') + 1);
            const LaidOut reference("<body><ol style=\"list-style-type:" + style + "\" start=" + start + "><li>" +
                                  words[i] + "</li></ol></body>");
            const web::Word* item = shown.word(words[i]);
            const web::Word* first = reference.word(words[i]);
            ASSERT_TRUE(item && first);
            EXPECT_EQ(item->frame.minX(), first->frame.minX());
            EXPECT_TRUE(markerOf(shown, *item) == markerOf(reference, *first)) << "item " << i << " is not " << m;
        }
    }
}

// A line cut by its box with `text-overflow: ellipsis` ends in "…" inside
// the box; a `<br clear=all>` starts the next line below the float.
TEST(WebLayoutTest, ACutLineEndsInAnEllipsisAndAClearingBreakClearsTheFloat) {
    const LaidOut cut("<body style=\"margin:8px\"><div style=\"width:120px;white-space:nowrap;overflow:hidden;"
                    "text-overflow:ellipsis\">Personal training in Central Park every morning</div>"
                    "<div style=\"width:120px;white-space:nowrap;overflow:hidden\">Personal training in Central Park</div>"
                    "<div style=\"width:300px;overflow:hidden;text-overflow:ellipsis\">Short</div></body>");
    const auto& words = cut.page->words();
    const auto ends = std::find_if(words.begin(), words.end(), [](const web::Word& w) {
        return w.text.size() >= 3 && w.text.compare(w.text.size() - 3, 3, "\xE2\x80\xA6") == 0;
    });
    ASSERT_NE(ends, words.end());
    EXPECT_LE(ends->frame.maxX(), 8 + 120);
    EXPECT_TRUE(cut.anyDark(ends->frame));
    // Nothing of the first box's line is shown past its "…".
    for (auto w = words.begin(); w != ends; ++w) EXPECT_LE(w->frame.maxX(), ends->frame.minX()) << w->text;
    EXPECT_EQ(cut.word("morning"), nullptr);
    // A box without it is cut as before, and a line that fits is whole.
    EXPECT_NE(cut.word("Park"), nullptr);
    EXPECT_NE(cut.word("Short"), nullptr);
    EXPECT_EQ(std::count_if(words.begin(), words.end(),
                            [](const web::Word& w) { return w.text.find("\xE2\x80\xA6") != std::string::npos; }),
              1);

    for (const char* br : {"<br clear=all>", "<br clear=left>", "<br style=\"clear: both\">"}) {
        SCOPED_TRACE(br);
        const LaidOut cleared(std::string("<body style=\"margin:0\"><div style=\"float:left;width:50px;height:80px;"
                                        "background:#00cc00\"></div>beside") +
                            br + "below</body>");
        const web::Word* beside = cleared.word("beside");
        const web::Word* below = cleared.word("below");
        ASSERT_TRUE(beside && below);
        EXPECT_GE(beside->frame.minX(), 50);
        EXPECT_GE(below->frame.minY(), 80);
        EXPECT_LT(below->frame.minX(), 10);
    }
}
