// A page's CSS and text on their way to the engine: style sheets that
// import themselves, sheets shaped to exhaust the engine, values it does
// not understand, pages past the bounds, charsets browsers refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "PageTools.h"
#include "Utf16Page.h"
#include "net/Transport.h"
#include "web/Css.h"
#include "web/Decode.h"
#include "web/Loader.h"
#include "web/Page.h"
#include "web/Tidy.h"

namespace {


// One pixel's channels as ints from 0 to 255. The ink checks further down add them, so r + g + b
// runs from 0 for black to 765 for white.
struct Rgb {
    int r, g, b;
};

::testing::AssertionResult near(Rgb got, Rgb want) {
    // A colour matches when every channel is within 4 of the wanted one, which absorbs blending
    // and rounding. For example, (251, 0, 3) passes for red (255, 0, 0), but (250, 0, 0) does not.
    // The failure message carries both colours, so a SCOPED_TRACE line shows how far off the pixel
    // was.
    if (std::abs(got.r - want.r) <= 4 && std::abs(got.g - want.g) <= 4 && std::abs(got.b - want.b) <= 4)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

// A page as the loader makes it: tidied, laid out 200 points wide with the
// given linked sheets (by absolute address), drawn on white.
class Shown {
public:
    // The steps run in a fixed order. The HTML is tidied under the given limits, then laid out at
    // kBase with the sheets in a fresh shared Resources, and the 200×400 surface is painted white
    // before the page draws. Anything the page leaves undrawn therefore reads as (255, 255, 255).
    // The sheets are looked up by absolute address, so a test's href styles only if it resolves to
    // one of the map's keys.
    explicit Shown(const std::string& html, std::map<std::string, std::string> sheets = {},
                   const web::TidyLimits& limits = {}) {
        auto resources = std::make_shared<web::Resources>();
        resources->styleSheets = std::move(sheets);
        page = web::Page::make(web::tidy(html, limits).html, kBase, 200, 400, resources);
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 400);
        cairo_t* cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        page->draw(cr, {0, 0, 200, 400});
        cairo_destroy(cr);
        // Cairo requires a flush before the image data is read directly, as at() does.
        cairo_surface_flush(surface_);
    }
    // Only the surface is released here; the page is held by its shared_ptr and outlives this
    // object if someone else keeps it.
    ~Shown() { cairo_surface_destroy(surface_); }
    Rgb at(int x, int y) const {
        // The row starts at data + y × stride, and nothing checks the bounds. Callers must keep x
        // in [0, 200) and y in [0, 400), the size the constructor used.
        const auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
        // RGB24 keeps each pixel in one native 32-bit word, with red in bits 16 to 23, green in 8
        // to 15 and blue in 0 to 7; the top byte is unused. For example, 0x00FF8000 reads as (255,
        // 128, 0).
        return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
    }
    // Every word is followed by one space, including the last. Tests therefore search this text
    // with find rather than compare it whole.
    std::string text() const {
        std::string all;
        for (const auto& w : page->words()) all += w.text + " ";
        return all;
    }
    std::shared_ptr<web::Page> page;

private:
    cairo_surface_t* surface_;
};

const std::string kBoxes = "<body style=\"margin:0\"><div class=a style=\"height:20px\"></div>"
                           "<div class=b style=\"height:20px\"></div><div class=c style=\"height:20px\"></div></body>";

// Builds the absolute address a linked sheet is stored under in Resources::styleSheets.
std::string sheet(const char* name) { return std::string("http://127.0.0.1:9/") + name; }

// The highest resident size since the last reset, in MB.
long peakMB() {
    // Reads the VmHWM line of /proc/self/status, which is in kB, and returns 0 when the file
    // cannot be opened or has no such line. Integer division truncates, so 131072 kB gives 128 and
    // 1023 kB gives 0.
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
        std::fclose(f);
    }
    return kb / 1024;
}
void resetPeak() {
    // On Linux, writing "5" to clear_refs resets the process's peak resident size to its current
    // size. The next VmHWM read then shows only growth since this call. If the file cannot be
    // opened, the peak is left as it was.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

}  // namespace

// Each case paints .a red. Red at y 10 shows that the sheet was applied and that following the
// cycle of imports came to an end.
TEST(WebStyleTest, StyleSheetsThatImportThemselvesOrEachOtherAreReadOnce) {
    const std::string link = "<link rel=stylesheet href=\"/a.css\">";
    const struct {
        const char* name;
        std::string html;
        std::map<std::string, std::string> sheets;
    } cases[] = {
        {"itself", link + kBoxes, {{sheet("a.css"), "@import url(a.css); .a { background: #ff0000 }"}}},
        {"each other",
         link + kBoxes,
         {{sheet("a.css"), "@import 'b.css'; .a { background: #ff0000 }"},
          {sheet("b.css"), "@import url(\"/a.css\"); .b { background: #ff0000 }"}}},
        {"inline import of a linked sheet",
         link + "<style>@import url(a.css); .c { background: #ff0000 }</style>" + kBoxes,
         {{sheet("a.css"), "@import url(a.css); .a { background: #ff0000 }"}}},
        {"the page itself", "<link rel=stylesheet href=\"page\">" + kBoxes,
         {{kBase, "@import url(page); .a { background: #ff0000 }"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown(c.html, c.sheets);
        EXPECT_TRUE(near(shown.at(100, 10), {255, 0, 0}));
    }
    // A chain of imports is followed a few sheets deep.
    std::map<std::string, std::string> chain;
    // Sheet s_i imports s_(i+1) and paints the strip .s_i red; the strips are 10 points tall.
    // Strip s1 covers rows 0 to 9, s4 rows 30 to 39 and s20 rows 190 to 199. Red at 5 and 35 shows
    // at least four sheets were followed; white at 195 shows the chain was cut before s20.
    for (int i = 1; i <= 20; ++i)
        chain[sheet(("s" + std::to_string(i) + ".css").c_str())] =
            "@import url(s" + std::to_string(i + 1) + ".css); .s" + std::to_string(i) + " { background: #ff0000 }";
    std::string boxes = "<link rel=stylesheet href=s1.css><body style=\"margin:0\">";
    for (int i = 1; i <= 20; ++i) boxes += "<div class=s" + std::to_string(i) + " style=\"height:10px\"></div>";
    Shown shown(boxes, chain);
    EXPECT_TRUE(near(shown.at(100, 5), {255, 0, 0}));
    EXPECT_TRUE(near(shown.at(100, 35), {255, 0, 0}));
    EXPECT_TRUE(near(shown.at(100, 195), {255, 255, 255}));
}

TEST(WebStyleTest, SheetsShapedToExhaustTheEngineKeepMemoryBounded) {
    std::string media;
    // 50000 @media blocks are opened and none is closed, so the rule sits 50000 levels deep.
    for (int i = 0; i < 50000; ++i) media += "@media screen {";
    media += ".a { background: #ff0000 }";
    std::string nots = ".a";
    // 60000 unclosed ":not(" groups nest one selector inside the next.
    for (int i = 0; i < 60000; ++i) nots += ":not(";
    nots += ".x { background: #ff0000 }";
    std::string descendants, small;
    // 10000 descendant steps of four bytes make a 40000-byte selector. The "small" one has 2000
    // steps, 8000 bytes, hence its case name.
    for (int i = 0; i < 10000; ++i) descendants += "div ";
    for (int i = 0; i < 2000; ++i) small += "div ";
    descendants += "{ background: #ff0000 }";
    small += "{ background: #ff0000 }";
    // What a sheet may still do after the hostile part: a plain rule.
    const std::string after = "\n}}}}}}}}}} .b { background: #0000ff }";
    const struct {
        const char* name;
        std::string css;
    } cases[] = {{"nested @media", media}, {"nested :not(", nots}, {"long selector", descendants}, {"8 KB selector", small}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The peak is reset just before each case, so the 64 MB bound measures only the growth
        // from parsing and drawing this sheet, not from earlier cases.
        resetPeak();
        const long before = peakMB();
        Shown shown("<link rel=stylesheet href=\"/s.css\">" + kBoxes, {{sheet("s.css"), c.css + after}});
        EXPECT_LT(peakMB() - before, 64);
        // The trailing closing braces and the .b rule may survive and paint .b blue at y 30, or go
        // with the hostile part and leave it white. Either passes; any other colour there fails.
        EXPECT_TRUE(near(shown.at(100, 30), {0, 0, 255}) || near(shown.at(100, 30), {255, 255, 255}));
        // The written sheet is small: nesting and selectors past the bounds are gone.
        EXPECT_LT(web::tidyStyleSheet(c.css).text.size(), 1024u);
    }
}

// Each declaration is tried in a style attribute and in a linked sheet, sampled at (2, 2) inside
// the 20-point div. In the border case, that point lies inside the 10-point border.
TEST(WebStyleTest, ColoursTheEngineDoesNotKnowAreDrawnOrIgnored) {
    const Rgb white{255, 255, 255}, green{0, 255, 0};
    const struct {
        const char* declaration;
        Rgb shown;
    } cases[] = {
        {"background: linear-gradient(to right, #00ff00 0%, blue 100%)", green},
        {"background: -webkit-linear-gradient(top, #00ff00, #0000ff) no-repeat", green},
        {"background-image: radial-gradient(circle at center, #00ff00, #0000ff)", green},
        {"background: repeating-linear-gradient(45deg, rgb(0, 255, 0) 0 10px, #000 10px 20px)", green},
        {"background-color: hsl(120, 100%, 50%)", green},
        {"background: hsla(120deg 100% 50% / 1)", green},
        {"background-color: #00ff00ff", green},
        {"background-color: #0f0f", green},
        {"background-color: #00ff0080", {127, 255, 127}},
        {"background: #0f08", {119, 255, 119}},
        {"background-color: rgb(0 255 0 / 50%)", {127, 255, 127}},
        {"background-color: oklch(0.8664 0.2948 142.5)", green},
        {"background: initial", white},
        {"background-color: unset", white},
        {"background: var(--brand)", white},
        {"background-color: var(--brand, #00ff00)", green},
        {"background: bogus", white},
        {"background-color: currentColor", white},
        {"background: lab(50% 40 59.5)", white},
        {"background: url(x.png) nonsense", white},
        {"border: 10px solid hsl(120, 100%, 50%)", green},
    };
    // The translucent expectations are the colour laid over white. For #00ff0080, alpha 0x80 is
    // 128/255, giving red and blue of 255 × (1 − 128/255) = 127. For #0f08, alpha expands to 0x88
    // = 136, giving 255 − 136 = 119.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declaration);
        // In a style attribute and in a style sheet.
        Shown inline_("<body style=\"margin:0\"><div style=\"height:20px; " + std::string(c.declaration) +
                      "\"></div></body>");
        EXPECT_TRUE(near(inline_.at(2, 2), c.shown));
        Shown linked("<link rel=stylesheet href=\"/s.css\"><body style=\"margin:0\"><div class=a></div></body>",
                     {{sheet("s.css"), ".a { height: 20px; " + std::string(c.declaration) + " }"}});
        EXPECT_TRUE(near(linked.at(2, 2), c.shown));
    }
    // A body with a gradient shows its first colour, not a black screen.
    Shown body("<style>body { background: linear-gradient(#00ff00, #ffffff); color: hsl(0, 0%, 0%) }</style>"
               "<body><p>Text</p></body>");
    // The point (100, 300) lies well below the single paragraph. Green there shows the gradient's
    // first colour filling the body's background, not just the paragraph's line.
    EXPECT_TRUE(near(body.at(100, 300), green));
}

// The same color keywords in several letter cases must give the same pixels, both inline and in a
// linked sheet. The expected values for the longer names are the standard keyword colours.
TEST(WebStyleTest, NamedColoursAreTakenInAnyLetterCase) {
    const Rgb white{255, 255, 255}, navy{0, 0, 128}, red{255, 0, 0}, yellow{255, 255, 0}, black{0, 0, 0};
    const struct {
        const char* declaration;
        Rgb shown;
    } cases[] = {
        {"background: navy", navy},
        {"background-color: NAVY", navy},
        {"background-color: Red", red},
        {"background-color: red", red},
        {"background: yellow no-repeat", yellow},
        {"background-color: AliceBlue", {240, 248, 255}},
        {"background-color: lightgoldenrodyellow", {250, 250, 210}},
        {"background-color: RebeccaPurple", {102, 51, 153}},
        {"background-color: black; background-color: transparent", white},
        {"background-color: black; background-color: TRANSPARENT", white},
        {"background: linear-gradient(Red, white)", red},
        {"border: 10px solid Yellow", yellow},
        {"border: 10px solid black; border-color: Navy", navy},
        {"background-color: black; color: Red; background-color: currentcolor", black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declaration);
        Shown inline_("<body style=\"margin:0\"><div style=\"height:20px; " + std::string(c.declaration) +
                      "\"></div></body>");
        EXPECT_TRUE(near(inline_.at(2, 2), c.shown));
        Shown linked("<link rel=stylesheet href=\"/s.css\"><body style=\"margin:0\"><div class=a></div></body>",
                     {{sheet("s.css"), ".a { height: 20px; " + std::string(c.declaration) + " }"}});
        EXPECT_TRUE(near(linked.at(2, 2), c.shown));
    }
    // Text: white on a dark footer, red and current colour, #fff on black.
    const struct {
        const char* style;
        Rgb ink;
    } texts[] = {
        {"background:#222; color: white", white},
        {"background:#222; color: WHITE", white},
        {"background:black; color: #fff", white},
        {"background:black; color: Yellow", yellow},
        {"background:white; color: red", red},
        {"color: Red; background:white", red},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.style);
        // The div holds heavy 40-point capitals, and then a span whose colour comes from
        // currentColor. Both runs must be drawn in the expected ink.
        Shown shown("<body style=\"margin:0\"><div style=\"height:60px; font-size:40px; font-weight:900; " +
                    std::string(t.style) + "\">IIII<span style=\"color: currentColor\">IIII</span></div></body>");
        // The letters' ink somewhere on their line.
        int found = 0, foundSpan = 0;
        // Every pixel of rows 5 to 54 is tested against the ink colour. Matches left of x 20 count
        // for the first letters, and matches from x 40 on count for the span; the gap between is
        // counted by neither. More than 20 matching pixels on each side is required.
        for (int y = 5; y < 55; ++y)
            for (int x = 0; x < 200; ++x) {
                const bool ink = near(shown.at(x, y), t.ink);
                if (ink && x < 20) ++found;
                if (ink && x >= 40) ++foundSpan;
            }
        EXPECT_GT(found, 20);
        EXPECT_GT(foundSpan, 20);
    }
}

// About 400 clauses of nested inline markup stay within the default limits. So the whole page
// comes through, its last sentence included, with no shortened note.
TEST(WebStyleTest, ALongTermsPageIsShownWholeAndAnOverlongOneSaysItWasShortened) {
    std::string terms = "<html><head><style>h3 { font-size: 1.1em }</style></head><body><h1>Terms</h1>";
    for (int i = 1; i <= 400; ++i) {
        terms += "<div><h3>" + std::to_string(i) + ". Clause</h3>";
        for (int p = 0; p < 3; ++p)
            terms += "<p>The <b>trainer</b> may <a href=\"#x\">cancel</a> a <em>session</em> within <span>twelve "
                     "hours</span>, and <i>refunds</i> follow the <strong>policy</strong>.</p>";
        terms += "<ul><li>one</li><li>two</li></ul></div>";
    }
    terms += "<p>Last clause ends here.</p></body></html>";
    const web::TidyPage whole = web::tidy(terms);
    EXPECT_FALSE(whole.shortened);
    EXPECT_NE(whole.html.find("Last clause ends here."), std::string::npos);
    EXPECT_EQ(whole.html.find(web::kShortenedNote), std::string::npos);

    // Past the bounds, by elements or by text: the page ends with a line saying so.
    std::string many = "<body><p>First</p>";
    // The loop runs maxElements + 1 times, since i goes from 0 to maxElements inclusive. The page
    // therefore holds at least one element past the bound.
    for (std::size_t i = 0; i <= web::TidyLimits{}.maxElements; ++i) many += "<span>w</span>";
    // The text exceeds maxTextBytes by 1024 bytes in one unbroken run, with few elements.
    std::string words = "<body><p>First</p><p>" + std::string(web::TidyLimits{}.maxTextBytes + 1024, 'w') + "</p>";
    // Short words, within the text bound, past the words the engine can hold.
    std::string shortWords = "<body><p>First</p><p>";
    // The page holds maxWords + 1 words of two bytes each. Its text stays far smaller than the
    // elements or bytes of the other pages, so only the word bound is reached.
    for (std::size_t i = 0; i <= web::TidyLimits{}.maxWords; ++i) shortWords += "a ";
    EXPECT_TRUE(web::tidy(many).shortened);
    EXPECT_TRUE(web::tidy(words).shortened);
    EXPECT_TRUE(web::tidy(shortWords).shortened);
    // (Laid out at smaller bounds: the same cut, sooner.)
    web::TidyLimits small;
    small.maxElements = 300;
    small.maxTextBytes = 4096;
    // Under the small limits, both pages are cut early. The first word must still be "First", the
    // note must appear in the laid-out words, and the last word must sit on a lower line than the
    // first.
    for (const std::string& page : {many, words}) {
        Shown shown(page, {}, small);
        const auto& shownWords = shown.page->words();
        ASSERT_FALSE(shownWords.empty());
        EXPECT_EQ(shownWords.front().text, "First");
        EXPECT_NE(shown.text().find(web::kShortenedNote), std::string::npos) << shown.text().substr(0, 200);
        EXPECT_GT(shownWords.back().frame.y(), shownWords.front().frame.y());
    }
    // A page cut on purpose (its first screen) says nothing.
    web::TidyLimits first;
    first.maxElements = 200;
    first.noteShortened = false;
    EXPECT_EQ(web::tidy(many, first).html.find(web::kShortenedNote), std::string::npos);
}

TEST(WebStyleTest, ALargeInlineStyleSheetStillStylesThePage) {
    std::string css;
    // Rules of roughly 45 bytes each are added until the sheet reaches 300 KB, several thousand of
    // them. The .a rule placed after them must still paint the first strip red, and the body text
    // must still be laid out.
    for (int i = 0; css.size() < 300 * 1024; ++i) css += ".rule" + std::to_string(i) + " { margin: 1px; color: #123456 }\n";
    Shown shown("<style>" + css + ".a { background: #ff0000 }</style>" + kBoxes + "<p>Body text</p>");
    EXPECT_TRUE(near(shown.at(100, 10), {255, 0, 0}));
    EXPECT_NE(shown.text().find("Body text"), std::string::npos);
}

// These are five ways of naming the charset: sniffed from the page's meta, two plain spellings, a
// label parsed from a Content-Type, and another name. For each, no <b> tag may appear after
// decoding and tidying, and the +ADw- sequence must survive as written. This shows the bytes were
// not read in that charset.
TEST(WebStyleTest, UTF7IsRefusedAsBrowsersDo) {
    const std::string body = "<html><head><meta charset=\"utf-7\"></head><body>+ADw-b+AD4-bold+ADw-/b+AD4-</body></html>";
    for (const std::string& charset : {web::sniffCharset(body), std::string("UTF-7"), std::string("utf7"),
                                       web::parseContentType("text/html; charset=\"unicode-1-1-utf-7\"").charset,
                                       std::string("IMAP-mailbox-name")}) {
        SCOPED_TRACE(charset);
        const std::string html = web::tidy(web::decodeText(body, charset)).html;
        EXPECT_EQ(html.find("<b>"), std::string::npos);
        EXPECT_NE(html.find("+ADw-b+AD4-bold"), std::string::npos);
    }
    // Other charsets still decode.
    EXPECT_EQ(web::decodeText("caf\xe9", "iso-8859-1"), "caf\xc3\xa9");
}

// A tile draws only what reaches it: the same pixels as the whole page
// drawn and cut to the tile, whatever lies outside its element's box.
TEST(WebStyleTest, ATileDrawsWhatTheWholePageDrawsThere) {
    // Sixty paragraphs of mixed inline markup make each case taller than two tiles and give every
    // tile text that crosses element boxes.
    std::string filler;
    for (int i = 0; i < 60; ++i)
        filler += "<p style=\"margin:0 0 8px 0\">Line " + std::to_string(i) + " <i>of the <b>page</b></i> and <a href=x>a link</a></p>";
    const struct {
        const char* name;
        std::string html;
    } cases[] = {
        {"flowing text, lists and a table",
         "<h1>Title</h1>" + filler + "<ul><li>One<li>Two</ul><ol><li>First</ol>"
         "<table border=1><tr><td>Cell<td style=\"background:#0a0\">Green</table>" + filler},
        {"a float taller than its parent",
         "<div style=\"height:20px\"><div style=\"float:left;width:80px;height:700px;background:#c00\"></div></div>" + filler},
        {"positioned far from where it is written",
         "<div style=\"position:relative\"><div style=\"position:absolute;top:600px;left:40px;width:60px;height:60px;"
         "background:#00c\"></div></div>" + filler +
         "<div style=\"position:relative;top:-500px;background:#cc0;height:40px\">Moved up</div>"},
        {"negative margins and wide borders",
         filler + "<div style=\"margin-top:-300px;border:12px solid #0cc;height:80px\">Pulled up</div>" + filler},
        {"a fixed sidebar whose list runs past it",
         "<div style=\"position:fixed;top:0;left:0;bottom:0;width:90px;overflow:hidden;background:#eee\"><ul>" +
             [] {
                 std::string items;
                 for (int i = 0; i < 80; ++i) items += "<li>Entry " + std::to_string(i) + "</li>";
                 return items;
             }() +
             "</ul></div><div style=\"margin-left:100px\">" + filler + "</div>"},
        {"inline blocks and overflowing text",
         "<div style=\"height:10px;font-size:40px;line-height:300px\">Overflowing text below its box</div>" + filler +
         "<span style=\"display:inline-block;width:90px;height:90px;background:#c0c\"></span>"},
    };
    // Each tile is 200 pixels wide, the page's layout width, and 256 rows tall.
    constexpr int kWidth = 200, kTile = 256;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = web::Page::make(web::tidy(c.html).html, kBase, kWidth, 400, std::make_shared<web::Resources>());
        // The page must be taller than 512 rows, so the loop below checks at least three tiles,
        // including at least one that starts past the top of the page.
        ASSERT_GT(page->height(), 2 * kTile);
        for (int top = 0; top < page->height(); top += kTile) {
            SCOPED_TRACE(top);
            std::vector<std::uint32_t> pixels[2];
            // The two passes differ only in the rectangle passed to draw. Pass 0 asks for just the
            // tile; pass 1 asks for the whole page. Both translate by −top, so page row "top"
            // lands on surface row 0, and each pass starts from a white paint.
            for (int whole = 0; whole < 2; ++whole) {
                cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kTile);
                cairo_t* cr = cairo_create(surface);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_paint(cr);
                cairo_translate(cr, 0, -top);
                page->draw(cr, whole ? ui::Rect{0, 0, double(kWidth), page->height()}
                                     : ui::Rect{0, double(top), double(kWidth), double(kTile)});
                cairo_destroy(cr);
                cairo_surface_flush(surface);
                const int stride = cairo_image_surface_get_stride(surface);
                // Only kWidth pixels of each row are copied, leaving out any stride padding, so
                // the two vectors compare pixel for pixel.
                for (int y = 0; y < kTile; ++y) {
                    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) + y * stride);
                    pixels[whole].insert(pixels[whole].end(), row, row + kWidth);
                }
                cairo_surface_destroy(surface);
            }
            // The mismatch index is turned back into a page row. For example, index 1000 in the
            // tile at top 256 is row 1000 / 200 = 5 of the tile, reported as y 261.
            const auto differ = std::mismatch(pixels[0].begin(), pixels[0].end(), pixels[1].begin());
            EXPECT_TRUE(differ.first == pixels[0].end())
                << "first differing pixel at y " << (differ.first - pixels[0].begin()) / kWidth + top;
        }
    }
}

TEST(WebStyleTest, AByteOrderMarkDecidesTheEncodingBeforeAnyDeclaration) {
    // The literal is split after \xA3 because a hex escape swallows every hex digit after it;
    // "\xA360" would be one escape, not a byte followed by "60". The same split is used in the
    // next line.
    const std::string latin = "<html><head><meta charset=\"windows-1252\"></head><body><p>Caf\xE9 cr\xE8me, \xA3"
                              "60</p></body></html>";
    const std::string expected = "Caf\xC3\xA9 cr\xC3\xA8me, \xC2\xA3" "60";
    const struct {
        const char* name;
        std::string type;
        std::string body;
    } cases[] = {
        {"UTF-16LE, the page says windows-1252", "text/html", utf16Page(latin, true)},
        {"UTF-16BE, the page says windows-1252", "text/html", utf16Page(latin, false)},
        {"UTF-16LE, the reply says ISO-8859-1", "text/html; charset=ISO-8859-1", utf16Page(latin, true)},
        {"UTF-16BE, the reply says UTF-8", "text/html; charset=utf-8", utf16Page(latin, false)},
        {"UTF-8, the reply says ISO-8859-1", "text/html; charset=iso-8859-1",
         "\xEF\xBB\xBF<p>Caf\xC3\xA9 cr\xC3\xA8me, \xC2\xA3" "60</p>"},
        {"UTF-16LE plain text", "text/plain; charset=us-ascii", utf16Page("Caf\xE9 cr\xE8me, \xA3" "60", true)},
        {"no mark: the reply's charset", "text/html; charset=iso-8859-1", latin},
        {"no mark: the page's charset", "text/html", latin},
    };
    // Each case builds a reply by hand with only a Content-Type header and runs it through prepare
    // at width 375. The expected UTF-8 text must appear in the result whatever the header or the
    // meta claims. The three-byte UTF-8 mark must not appear in the output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net::TransferResult reply;
        reply.response = net::HTTPResponse{200, "http://127.0.0.1:9/page", {{"content-type", c.type}}};
        reply.body = c.body;
        web::Resources resources;
        const auto prepared = web::prepare(reply, "http://127.0.0.1:9/page", resources, 375);
        EXPECT_NE(prepared.html.find(expected), std::string::npos) << prepared.html;
        // The mark is no part of the text.
        EXPECT_EQ(prepared.html.find("\xEF\xBB\xBF"), std::string::npos);
    }
    // byteOrderMark names the encoding its leading bytes mark, and returns an empty string when
    // there is no mark.
    EXPECT_EQ(web::byteOrderMark("\xFF\xFE<"), "UTF-16LE");
    EXPECT_EQ(web::byteOrderMark("\xFE\xFF\0<"), "UTF-16BE");
    EXPECT_EQ(web::byteOrderMark("\xEF\xBB\xBF<"), "UTF-8");
    EXPECT_EQ(web::byteOrderMark("<html>"), "");
}

namespace {

// The brightest and darkest pixels inside a word's frame.
struct WordInk {
    // The starting values are the extremes, so the first pixel read sets both. A frame with no
    // pixels leaves darkest at 765 and brightest at 0.
    int darkest = 255 * 3, brightest = 0;
};
WordInk wordInk(const Shown& shown, const web::Word& w) {
    WordInk ink;
    // Both loops stop at the surface's 200×400 size, so a frame running past the edge reads only
    // the part on the surface. The frame edges are truncated to whole pixels.
    for (int y = int(w.frame.minY()); y < int(w.frame.maxY()) && y < 400; ++y)
        for (int x = int(w.frame.minX()); x < int(w.frame.maxX()) && x < 200; ++x) {
            const Rgb p = shown.at(x, y);
            ink.darkest = std::min(ink.darkest, p.r + p.g + p.b);
            ink.brightest = std::max(ink.brightest, p.r + p.g + p.b);
        }
    return ink;
}

// Returns the first laid-out word that contains the text, or nullptr. The pointer refers to the
// Shown's own page and is valid only while that Shown lives.
const web::Word* wordWith(const Shown& shown, const std::string& text) {
    for (const auto& w : shown.page->words())
        if (w.text.find(text) != std::string::npos) return &w;
    return nullptr;
}

}  // namespace

// The view answers media features as a phone in light mode; one it does
// not know, or a query it cannot read, does not match.
TEST(WebStyleTest, MediaQueriesAreAnsweredAsAPhoneInLightMode) {
    // The page is 200 points wide. So min-width 100 matches, min-width 300 does not, max-width 199
    // does not, and the range 150 to 250 does. At 96 dpi per dppx, 192 dpi equals 2 dppx; it
    // matches along with device-pixel-ratio 2, while 3 and 5 dppx do not.
    const struct {
        const char* query;
        bool matches;
    } cases[] = {
        {"(prefers-color-scheme: dark)", false},
        {"(prefers-color-scheme: light)", true},
        {"screen and (prefers-color-scheme: dark)", false},
        {"(prefers-reduced-motion: reduce)", false},
        {"(prefers-reduced-motion: no-preference)", true},
        {"(prefers-reduced-motion)", false},
        {"(prefers-contrast: more)", false},
        {"(prefers-reduced-transparency: reduce)", false},
        {"(forced-colors: active)", false},
        {"(inverted-colors: inverted)", false},
        {"(hover: hover)", false},
        {"(pointer: coarse)", true},
        {"(min-resolution: 5dppx)", false},
        {"(min-resolution: 2dppx)", true},
        {"(min-resolution: 192dpi)", true},
        {"(-webkit-min-device-pixel-ratio: 2)", true},
        {"(-webkit-min-device-pixel-ratio: 3)", false},
        {"(made-up-feature)", false},
        {"(made-up-feature: 1)", false},
        {"not (made-up-feature: 1)", false},
        {"screen and (made-up-feature: 1)", false},
        {"(made-up-feature: 1), screen", true},
        {"print", false},
        {"print and (min-width: 1px)", false},
        {"not print", true},
        {"not screen", false},
        {"only screen", true},
        {"tv, (prefers-color-scheme: light)", true},
        {"(prefers-color-scheme: dark), print", false},
        {"(min-width: 100px)", true},
        {"(min-width: 300px)", false},
        {"not (min-width: 300px)", true},
        {"(max-width: 199px)", false},
        {"(width >= 150px)", true},
        {"(100px < width < 150px)", false},
        {"(150px <= width <= 250px)", true},
        {"screen and (max-width: 200px) and (prefers-color-scheme: light)", true},
        {"(prefers-color-scheme: dark) or (min-width: 100px)", true},
        {"(prefers-color-scheme: dark) or (min-width: 300px)", false},
        {"not all and (prefers-color-scheme: dark)", true},
        {"(orientation: portrait)", true},
        {"((min-width: 100px) and (hover))", false},
        {"(min-width: 100px", false},
        {"screen and", false},
        {"screen and (min-width: 10em)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // The @media rule comes after the plain one, so red wins only when the query matches;
        // green means it did not. The same sheet is then tried inline and linked.
        const std::string css = std::string(".a { background: #00ff00 } @media ") + c.query + " { .a { background: #ff0000 } }";
        Shown inSheet("<style>" + css + "</style>" + kBoxes);
        EXPECT_TRUE(near(inSheet.at(100, 10), c.matches ? Rgb{255, 0, 0} : Rgb{0, 255, 0}));
        Shown linked("<link rel=stylesheet href=m.css>" + kBoxes, {{sheet("m.css"), css}});
        EXPECT_TRUE(near(linked.at(100, 10), c.matches ? Rgb{255, 0, 0} : Rgb{0, 255, 0}));
    }
    // A sheet's own media: on the element, and on an import.
    Shown attribute("<style>.a { background: #00ff00 }</style><style media=\"(prefers-color-scheme: dark)\">"
                    ".a { background: #ff0000 }</style>" + kBoxes);
    EXPECT_TRUE(near(attribute.at(100, 10), {0, 255, 0}));
    // d.css would paint .a red, but it is media-bound to the dark scheme, so .a stays green. l.css
    // matches a light screen, so .b at y 30 turns blue.
    Shown linkMedia("<style>.a { background: #00ff00 }</style><link rel=stylesheet href=d.css "
                    "media=\"(prefers-color-scheme: dark)\"><link rel=stylesheet href=l.css media=\"screen and "
                    "(prefers-color-scheme: light)\">" + kBoxes,
                    {{sheet("d.css"), ".a { background: #ff0000 }"}, {sheet("l.css"), ".b { background: #0000ff }"}});
    EXPECT_TRUE(near(linkMedia.at(100, 10), {0, 255, 0}));
    EXPECT_TRUE(near(linkMedia.at(100, 30), {0, 0, 255}));
    // An import bound to the dark scheme is not applied, so .b keeps the white page background.
    Shown imported("<style>@import url(dark.css) (prefers-color-scheme: dark); .a { background: #00ff00 }</style>" + kBoxes,
                   {{sheet("dark.css"), ".b { background: #ff0000 }"}});
    EXPECT_TRUE(near(imported.at(100, 30), {255, 255, 255}));
    // The dark scheme's light text is not drawn on the light page.
    Shown dark("<style>body { color: #111111 } @media (prefers-color-scheme: dark) { body { color: #e8e8e8 } }</style>"
               "<p>Readable</p>");
    const web::Word* word = wordWith(dark, "Readable");
    ASSERT_NE(word, nullptr);
    // A darkest sum under 200 means some pixel of the word is dark, as #111111 ink would be. The
    // dark scheme's #e8e8e8 sums to 696 and is far brighter.
    EXPECT_LT(wordInk(dark, *word).darkest, 200);
}

// Custom properties cascade and inherit as in a browser; a var() that
// cannot be resolved makes its declaration as if unset, never half of it.
TEST(WebStyleTest, CustomPropertiesResolvePerElement) {
    const struct {
        const char* name;
        std::string css;
        std::string inlineStyle;  // the .a box's
        Rgb want;
    } cases[] = {
        {"from the root", ":root { --bg: #000080 } .a { background: var(--bg) }", "", {0, 0, 128}},
        {"inherited from the body", "body { --bg: #ff0000 } .a { background: var(--bg) }", "", {255, 0, 0}},
        {"declared by a later rule", ".a { background: var(--x) } div.a { --x: #0000ff }", "", {0, 0, 255}},
        {"declared in the style attribute", ".a { background: var(--x) }", "--x: #00ff00", {0, 255, 0}},
        {"used in the style attribute", ":root { --x: #00ff00 }", "background: var(--x)", {0, 255, 0}},
        {"a fallback", ".a { background: #ff0000; background: var(--none, #ff00ff) }", "", {255, 0, 255}},
        {"a var() in the fallback", ":root { --c: #008000 } .a { background: var(--none, var(--c)) }", "", {0, 128, 0}},
        {"a property made of others", ":root { --r: #0000ff; --bg: var(--r) } .a { background: var(--bg) }", "", {0, 0, 255}},
        {"overridden by a later rule", ":root { --bg: #0000ff } .a { background: var(--bg) } div.a { background: #ff0000 }",
         "", {255, 0, 0}},
        {"!important", ":root { --bg: #0000ff } .a { background: var(--bg) !important } div.a { background: #ff0000 }",
         "", {0, 0, 255}},
        {"unresolved: initial, not the earlier colour", ".a { background: #ff0000 } div.a { background: var(--none) }",
         "", {255, 255, 255}},
        {"unresolved: a cycle", ":root { --p: var(--q); --q: var(--p) } .a { background: #ff0000 } div.a { background: var(--p) }",
         "", {255, 255, 255}},
        {"unresolved: no colour", ":root { --bg: 12px } .a { background: #ff0000 } div.a { background-color: var(--bg) }",
         "", {255, 255, 255}},
        {"a cycle takes the fallback", ":root { --p: var(--p) } .a { background: var(--p, #00ff00) }", "", {0, 255, 0}},
        {"a generated box", ":root { --g: #0000ff } .a::before { content: ''; display: block; height: 20px; background: var(--g) }",
         "", {0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's inline style is appended after the fixed height, so a declaration given there
        // comes last in the attribute.
        const std::string box = "<div class=a style=\"height:20px;" + c.inlineStyle + "\"></div>";
        Shown inSheet("<style>" + c.css + "</style><body style=\"margin:0\">" + box + "</body>");
        EXPECT_TRUE(near(inSheet.at(100, 10), c.want));
        Shown linked("<link rel=stylesheet href=v.css><body style=\"margin:0\">" + box + "</body>",
                     {{sheet("v.css"), c.css}});
        EXPECT_TRUE(near(linked.at(100, 10), c.want));
    }
    // Text colours: white on a dark box given through properties, and an
    // unresolved colour takes the parent's, not black.
    Shown text("<style>:root { --bg: #101060 } .card { background: var(--bg); color: #fff; padding: 4px }"
               ".dark { background: #202020; color: var(--fg, #fff); padding: 4px }"
               ".blue { color: #ffffff; background: #000060 } .blue p { color: var(--missing) }</style>"
               "<div class=card>Alpha</div><div class=dark>Bravo</div><div class=blue><p>Charlie</p></div>");
    for (const char* w : {"Alpha", "Bravo", "Charlie"}) {
        SCOPED_TRACE(w);
        const web::Word* word = wordWith(text, w);
        ASSERT_NE(word, nullptr);
        // A brightest sum above 600 out of 765 means the word has near-white ink. Each of the
        // three backgrounds is dark, so that ink can only come from the white text colour.
        EXPECT_GT(wordInk(text, *word).brightest, 600);
    }
    // Sizes inherited through a property reach the children.
    Shown sizes("<style>.big { --fs: 40px } .big div { font-size: var(--fs) }</style><div class=big><div>Large</div></div>");
    const web::Word* large = wordWith(sizes, "Large");
    ASSERT_NE(large, nullptr);
    // Taller than 35 points means the 40-point size reached the inner div through the property.
    EXPECT_GT(large->frame.height(), 35);
}

// Expansions that grow with every step, and long cycles, end at a bound.
TEST(WebStyleTest, CustomPropertyExpansionsAreBounded) {
    // Each --v_i is two copies of --v_(i−1), so --v1 holds two colours and --v39 would expand to
    // 2^39 copies. The expansion must stop at a bound. div.a's background is then treated as
    // unresolved: white, not the earlier red and not green.
    std::string css = ":root { --v0: #00ff00;";
    for (int i = 1; i < 40; ++i)
        css += " --v" + std::to_string(i) + ": var(--v" + std::to_string(i - 1) + ") var(--v" + std::to_string(i - 1) + ");";
    css += " } .a { background: #ff0000 } div.a { background: var(--v39) } .b { color: var(--v39) }";
    std::string page = "<style>" + css + "</style>" + kBoxes;
    // Two thousand paragraphs each use --v39 for their colour, so any per-element cost of
    // expanding it is paid 2000 times within the one layout.
    for (int i = 0; i < 2000; ++i) page += "<p class=b>x</p>";
    Shown shown(page);
    EXPECT_TRUE(near(shown.at(100, 10), {255, 255, 255}));
    // Names the engine would look up itself, which could feed a value into
    // itself for ever: such a var() is no variable, and the page is laid out.
    for (const char* css : {":root { --a: var(-web-var--a) } .a { background: var(-web-var--a) }",
                            ":root { -web-var--a: var(-web-var--a) } .a { background: var(-web-var--a) }",
                            ".a { -web-var--a: var(-web-var--a); background: var( -web-var--a) }"}) {
        SCOPED_TRACE(css);
        Shown looped(std::string("<style>") + css + "</style>" + kBoxes);
        EXPECT_TRUE(near(looped.at(100, 10), {255, 255, 255}));
    }
}

// Lists nest their markers disc, circle, square; <mark> and <q> look as in a browser.
TEST(WebStyleTest, ListMarkersMarksAndQuotesAreDrawnAsBrowsersDo) {
    // The third list level should draw a square marker.
    Shown lists("<body style=\"margin:0\"><ul><li>one<ul><li>two<ul><li>three</li></ul></li></ul></li></ul></body>");
    const web::Word* three = wordWith(lists, "three");
    ASSERT_NE(three, nullptr);
    // The marker: the dark pixels left of the word, on its line.
    int x0 = 200, x1 = -1, y0 = 400, y1 = -1;
    // The scan covers the 29 columns just left of the word, on the word's own rows. A pixel with a
    // channel sum under 300 counts as marker ink, and the bounding box of all such pixels is kept.
    // The following assertion fails if none was found.
    for (int y = int(three->frame.minY()); y < int(three->frame.maxY()); ++y)
        for (int x = int(three->frame.minX()) - 30; x < int(three->frame.minX()) - 1; ++x) {
            const Rgb p = lists.at(x, y);
            if (p.r + p.g + p.b < 300) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    ASSERT_GE(x1, x0);
    // Filled to its corners: a square, not a disc or a circle.
    for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1},
                               std::pair{(x0 + x1) / 2, (y0 + y1) / 2}}) {
        // All four corners of the box and its centre must be dark. A disc leaves the corners light
        // and a circle leaves the centre light; only a filled square passes.
        const Rgb p = lists.at(x, y);
        EXPECT_LT(p.r + p.g + p.b, 300) << x << "," << y;
    }
    Shown marked("<p>a <mark>Marked</mark> b <q>Quoted</q></p>");
    const web::Word* mark = wordWith(marked, "Marked");
    ASSERT_NE(mark, nullptr);
    // The pixel one step inside the word's top-left corner must be yellow, from the <mark>
    // background behind the text.
    EXPECT_TRUE(near(marked.at(int(mark->frame.minX()) + 1, int(mark->frame.minY()) + 1), {255, 255, 0}));
    // The two characters the <q> element adds around its text are looked for by their UTF-8 bytes.
    EXPECT_NE(marked.text().find("\xE2\x80\x9C"), std::string::npos) << marked.text();
    EXPECT_NE(marked.text().find("\xE2\x80\x9D"), std::string::npos) << marked.text();
}

// calc() lengths come out as a browser works them out, mixed units included.
TEST(WebStyleTest, CalcLengthsAreWorkedOut) {
    // The page is 200 points wide. The ems case implies a 16-point em: 50% of 200 is 100, plus 2
    // em giving 132. The margin case gives 10% + 5 = 25 to the left, and 25 + 50 = 75 on the
    // right. The nested case halves 160, less 10, to reach 70.
    const struct {
        const char* name;
        std::string html;
        int redUntil;  // the red box's right edge on the row y = 10
        int left = 0;  // and its left edge
    } cases[] = {
        {"a percentage less pixels", "<div class=r style=\"width: calc(100% - 40px)\"></div>", 160},
        {"a percentage and ems", "<div class=r style=\"width: calc(50% + 2em)\"></div>", 132},
        {"one unit", "<div class=r style=\"width: calc(2 * 30px)\"></div>", 60},
        {"nested parentheses", "<div class=r style=\"width: calc((100% - 20px) / 2)\"></div>", 90},
        {"inside a box of calc() width",
         "<div style=\"width: calc(100% - 40px)\"><div class=r style=\"width: calc(50% - 10px)\"></div></div>", 70},
        {"a margin", "<div class=r style=\"width: 50px; margin-left: calc(10% + 5px)\"></div>", 75, 25},
        {"a later plain width wins", "<style>.r { width: calc(100% - 40px) } div.r { width: 30px }</style>"
                                     "<div class=r></div>", 30},
        {"a viewport width", "<div class=r style=\"width: calc(50vw - 10px)\"></div>", 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown("<style>.r { height: 20px; background: #ff0000 }</style><body style=\"margin:0\">" + c.html + "</body>");
        // The left-edge check runs only when the box starts past column 1, so x − 2 stays on the
        // surface.
        if (c.left > 1) {
            EXPECT_TRUE(near(shown.at(c.left - 2, 10), {255, 255, 255}));
        }
        // The red box is checked one pixel inside each edge and one pixel past its right edge.
        // That pins the computed width to within a couple of pixels.
        EXPECT_TRUE(near(shown.at(c.left + 1, 10), {255, 0, 0}));
        EXPECT_TRUE(near(shown.at(c.redUntil - 2, 10), {255, 0, 0}));
        EXPECT_TRUE(near(shown.at(c.redUntil + 1, 10), {255, 255, 255}));
    }
    // A height of mixed units, in a sheet.
    Shown tall("<link rel=stylesheet href=c.css><body style=\"margin:0\"><div class=r></div></body>",
               {{sheet("c.css"), ".r { width: 10px; height: calc(1em + 14px); background: #ff0000 }"}});
    // With the 16-point em implied above, 1em + 14px is 30 rows. So row 28 lies inside the box and
    // row 32 below it.
    EXPECT_TRUE(near(tall.at(5, 28), {255, 0, 0}));
    EXPECT_TRUE(near(tall.at(5, 32), {255, 255, 255}));
}
