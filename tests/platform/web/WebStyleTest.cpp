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


struct Rgb {
    int r, g, b;
};

::testing::AssertionResult near(Rgb got, Rgb want) {
    if (std::abs(got.r - want.r) <= 4 && std::abs(got.g - want.g) <= 4 && std::abs(got.b - want.b) <= 4)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

// A page as the loader makes it: tidied, laid out 200 points wide with the
// given linked sheets (by absolute address), drawn on white.
class Shown {
public:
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
        cairo_surface_flush(surface_);
    }
    ~Shown() { cairo_surface_destroy(surface_); }
    Rgb at(int x, int y) const {
        const auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
        return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
    }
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

std::string sheet(const char* name) { return std::string("http://127.0.0.1:9/") + name; }

// The highest resident size since the last reset, in MB.
long peakMB() {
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
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

}  // namespace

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
    for (int i = 0; i < 50000; ++i) media += "@media screen {";
    media += ".a { background: #ff0000 }";
    std::string nots = ".a";
    for (int i = 0; i < 60000; ++i) nots += ":not(";
    nots += ".x { background: #ff0000 }";
    std::string descendants, small;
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
        resetPeak();
        const long before = peakMB();
        Shown shown("<link rel=stylesheet href=\"/s.css\">" + kBoxes, {{sheet("s.css"), c.css + after}});
        EXPECT_LT(peakMB() - before, 64);
        EXPECT_TRUE(near(shown.at(100, 30), {0, 0, 255}) || near(shown.at(100, 30), {255, 255, 255}));
        // The written sheet is small: nesting and selectors past the bounds are gone.
        EXPECT_LT(web::tidyStyleSheet(c.css).text.size(), 1024u);
    }
}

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
        {"background-color: var(--brand, #00ff00)", white},
        {"background: bogus", white},
        {"background-color: currentColor", white},
        {"background: lab(50% 40 59.5)", white},
        {"background: url(x.png) nonsense", white},
        {"border: 10px solid hsl(120, 100%, 50%)", green},
    };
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
    EXPECT_TRUE(near(body.at(100, 300), green));
}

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
        Shown shown("<body style=\"margin:0\"><div style=\"height:60px; font-size:40px; font-weight:900; " +
                    std::string(t.style) + "\">IIII<span style=\"color: currentColor\">IIII</span></div></body>");
        // The letters' ink somewhere on their line.
        int found = 0, foundSpan = 0;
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
    for (std::size_t i = 0; i <= web::TidyLimits{}.maxElements; ++i) many += "<span>w</span>";
    std::string words = "<body><p>First</p><p>" + std::string(web::TidyLimits{}.maxTextBytes + 1024, 'w') + "</p>";
    // Short words, within the text bound, past the words the engine can hold.
    std::string shortWords = "<body><p>First</p><p>";
    for (std::size_t i = 0; i <= web::TidyLimits{}.maxWords; ++i) shortWords += "a ";
    EXPECT_TRUE(web::tidy(many).shortened);
    EXPECT_TRUE(web::tidy(words).shortened);
    EXPECT_TRUE(web::tidy(shortWords).shortened);
    // (Laid out at smaller bounds: the same cut, sooner.)
    web::TidyLimits small;
    small.maxElements = 300;
    small.maxTextBytes = 4096;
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
    for (int i = 0; css.size() < 300 * 1024; ++i) css += ".rule" + std::to_string(i) + " { margin: 1px; color: #123456 }\n";
    Shown shown("<style>" + css + ".a { background: #ff0000 }</style>" + kBoxes + "<p>Body text</p>");
    EXPECT_TRUE(near(shown.at(100, 10), {255, 0, 0}));
    EXPECT_NE(shown.text().find("Body text"), std::string::npos);
}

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
    constexpr int kWidth = 200, kTile = 256;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = web::Page::make(web::tidy(c.html).html, kBase, kWidth, 400, std::make_shared<web::Resources>());
        ASSERT_GT(page->height(), 2 * kTile);
        for (int top = 0; top < page->height(); top += kTile) {
            SCOPED_TRACE(top);
            std::vector<std::uint32_t> pixels[2];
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
                for (int y = 0; y < kTile; ++y) {
                    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) + y * stride);
                    pixels[whole].insert(pixels[whole].end(), row, row + kWidth);
                }
                cairo_surface_destroy(surface);
            }
            const auto differ = std::mismatch(pixels[0].begin(), pixels[0].end(), pixels[1].begin());
            EXPECT_TRUE(differ.first == pixels[0].end())
                << "first differing pixel at y " << (differ.first - pixels[0].begin()) / kWidth + top;
        }
    }
}

TEST(WebStyleTest, AByteOrderMarkDecidesTheEncodingBeforeAnyDeclaration) {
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
    EXPECT_EQ(web::byteOrderMark("\xFF\xFE<"), "UTF-16LE");
    EXPECT_EQ(web::byteOrderMark("\xFE\xFF\0<"), "UTF-16BE");
    EXPECT_EQ(web::byteOrderMark("\xEF\xBB\xBF<"), "UTF-8");
    EXPECT_EQ(web::byteOrderMark("<html>"), "");
}
