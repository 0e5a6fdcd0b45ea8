// Lines of page text as a browser makes them: long addresses broken where
// the Unicode line rules allow (or anywhere, as overflow-wrap and word-break
// say), numbers and punctuation in right-to-left lines where the
// bidirectional algorithm puts them, justified lines, letter spacing, and
// fixed-width text. Figures were checked against Chromium at 375 px.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "PageTools.h"
#include "web/Page.h"
#include "web/Tidy.h"

namespace {

std::shared_ptr<web::Page> laidOut(const std::string& body, double width = 375) {
    return web::Page::make(web::tidy("<html><body style=\"margin:0;font-size:16px\">" + body + "</body></html>").html,
                           kBase, width, 667, std::make_shared<web::Resources>());
}

// The page's lines, top to bottom, each its words left to right.
std::vector<std::vector<web::Word>> linesOnPage(const web::Page& page) {
    std::vector<web::Word> words = page.words();
    std::stable_sort(words.begin(), words.end(), [](const web::Word& a, const web::Word& b) {
        if (std::abs(a.frame.y() - b.frame.y()) >= 1) return a.frame.y() < b.frame.y();
        return a.frame.x() < b.frame.x();
    });
    std::vector<std::vector<web::Word>> lines;
    for (const auto& w : words) {
        if (lines.empty() || std::abs(lines.back().front().frame.y() - w.frame.y()) >= 1) lines.emplace_back();
        lines.back().push_back(w);
    }
    return lines;
}

std::string textOfLine(const std::vector<web::Word>& line) {
    std::string out;
    for (const auto& w : line) out += (out.empty() ? "" : " ") + w.text;
    return out;
}

double rightmostEdge(const web::Page& page) {
    double right = 0;
    for (const auto& w : page.words()) right = std::max(right, w.frame.maxX());
    return right;
}

}  // namespace



namespace {

const std::string kAddress = "https://help.trevalyne.example/articles/cancellation-and-refund-policy";
const std::string kMail = "refunds-and-cancellations-department@support.trevalyne.example";
// Longer than a phone's line, with no place the line rules let it break.
const std::string kUnbroken = "Trevalynepersonaltrainingmembershipcancellationconfirmationreference";
// أنا في الغرفة ("I am in the room"), then a number.
const std::string kRoom = "\xD8\xA3\xD9\x86\xD8\xA7 \xD9\x81\xD9\x8A \xD8\xA7\xD9\x84\xD8\xBA\xD8\xB1\xD9\x81\xD8\xA9";

const web::Word* findWord(const web::Page& page, const std::string& text) {
    for (const auto& w : page.words())
        if (w.text == text) return &w;
    return nullptr;
}

}  // namespace

TEST(WebWordsTest, LongWordsBreakWhereABrowserBreaksThem) {
    const struct {
        const char* name;
        std::string html;
        bool fits;                 // every word within the page's width
        std::string firstLineEnd;  // the first line's last word ("" for any)
        std::string secondLine;    // the second line's start ("" for any)
    } cases[] = {
        // After a slash or a hyphen, never inside "trevalyne.example".
        {"an address", "<p>Read " + kAddress + " before booking</p>", true, "https://help.trevalyne.example/articles/",
         "cancellation-and-refund-policy"},
        {"an e-mail address", "<p>Write to " + kMail + " today</p>", true, "refunds-and-cancellations-",
         "department@support.trevalyne.example"},
        {"a link", "<p>See <a href=\"/x\">" + kAddress + "</a></p>", true, "https://help.trevalyne.example/articles/", ""},
        // Nothing lets an unbroken word break: it runs past the edge.
        {"an unbroken word", "<p>Ref " + kUnbroken + "</p>", false, "Ref", ""},
        // break-word and anywhere: moved to its own line, then cut where the line ends.
        {"overflow-wrap: anywhere", "<p style=\"overflow-wrap:anywhere\">Ref " + kUnbroken + "</p>", true, "Ref", ""},
        {"overflow-wrap: break-word", "<p style=\"overflow-wrap:break-word\">Ref " + kUnbroken + "</p>", true, "Ref", ""},
        {"word-wrap: break-word, inherited", "<div style=\"word-wrap:break-word\"><p>Ref <b>" + kUnbroken + "</b></p></div>",
         true, "Ref", ""},
        // break-all: the line is filled first.
        {"word-break: break-all", "<p style=\"word-break:break-all\">Ref " + kUnbroken + "</p>", true, "", ""},
        // Lines that do not wrap keep it whole.
        {"white-space: nowrap", "<p style=\"white-space:nowrap;overflow-wrap:anywhere\">Read " + kAddress + "</p>", false,
         kAddress, ""},
        {"pre", "<pre style=\"overflow-wrap:anywhere\">Read " + kAddress + "</pre>", false, kAddress, ""},
        // A number's hyphen is no place to break.
        {"a phone number", "<p style=\"width:120px\">Call us at 555-0100</p>", true, "at", "555-0100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = laidOut(c.html);
        const auto lines = linesOnPage(*page);
        ASSERT_FALSE(lines.empty());
        if (c.fits) EXPECT_LE(rightmostEdge(*page), 375 + 0.5);
        else EXPECT_GT(rightmostEdge(*page), 375 + 0.5);
        if (!c.firstLineEnd.empty()) {
            EXPECT_EQ(lines[0].back().text, c.firstLineEnd) << textOfLine(lines[0]);
        }
        if (!c.secondLine.empty()) {
            ASSERT_GT(lines.size(), 1u);
            EXPECT_EQ(lines[1].front().text, c.secondLine) << textOfLine(lines[1]);
        }
    }
    // Cut anywhere, the word's letters are all there, in order, and the
    // first line of break-all ends at the edge.
    for (const char* style : {"overflow-wrap:anywhere", "word-break:break-all"}) {
        SCOPED_TRACE(style);
        auto page = laidOut(std::string("<p style=\"") + style + "\">Ref " + kUnbroken + "</p>");
        std::string letters;
        for (const auto& w : page->words())
            if (w.text != "Ref") letters += w.text;
        EXPECT_EQ(letters, kUnbroken);
        const auto lines = linesOnPage(*page);
        ASSERT_GE(lines.size(), 2u);
        if (std::string(style) == "word-break:break-all") {
            EXPECT_EQ(lines[0].front().text, "Ref");
            EXPECT_GT(lines[0].back().frame.maxX(), 375 - 16);
        }
    }
}

TEST(WebWordsTest, IdeographsBreakBetweenThemButNotBeforeAStop) {
    // 我们的教练会在十五分钟内回复您。 ("Our trainer will reply within fifteen minutes.") many times.
    const std::string sentence = "\xE6\x88\x91\xE4\xBB\xAC\xE7\x9A\x84\xE6\x95\x99\xE7\xBB\x83\xE4\xBC\x9A\xE5\x9C\xA8"
                                 "\xE5\x8D\x81\xE4\xBA\x94\xE5\x88\x86\xE9\x92\x9F\xE5\x86\x85\xE5\x9B\x9E\xE5\xA4\x8D"
                                 "\xE6\x82\xA8\xE3\x80\x82";
    std::string text;
    for (int i = 0; i < 6; ++i) text += sentence;
    // At every width some line would end just before a stop.
    for (int width = 200; width <= 375; width += 5) {
        SCOPED_TRACE(width);
        auto page = laidOut("<p>" + text + "</p>", width);
        const auto lines = linesOnPage(*page);
        ASSERT_GT(lines.size(), 2u);
        EXPECT_LE(rightmostEdge(*page), width + 0.5);
        std::string all;
        for (const auto& line : lines) {
            // Full lines: the next ideograph and its stop would not have fitted.
            if (&line != &lines.back()) {
                EXPECT_GT(line.back().frame.maxX(), width - 3 * 16 - 1);
            }
            EXPECT_NE(line.front().text.rfind("\xE3\x80\x82", 0), 0u) << "a line starts with its stop";
            for (const auto& w : line) all += w.text;
        }
        EXPECT_EQ(all, text);
    }
}

TEST(WebWordsTest, NumbersAfterRightToLeftWordsStandWhereTheBidiAlgorithmPutsThem) {
    // "Trainer: <Arabic> 14": the number belongs to the Arabic run, on its left.
    {
        auto page = laidOut("<p>Trainer: " + kRoom + " 14</p>");
        const web::Word *trainer = findWord(*page, "Trainer:"), *number = findWord(*page, "14");
        const web::Word* room = findWord(*page, "\xD8\xA7\xD9\x84\xD8\xBA\xD8\xB1\xD9\x81\xD8\xA9");
        ASSERT_TRUE(trainer && number && room);
        EXPECT_LT(trainer->frame.maxX(), number->frame.x());
        EXPECT_LT(number->frame.maxX(), room->frame.x());
    }
    // A wrapped comment: on every line the words run right to left in the
    // order they are written, numbers included, whichever end they are at.
    for (const char* dir : {"", " dir=\"rtl\""}) {
        SCOPED_TRACE(dir);
        std::string comment;
        for (int i = 0; i < 9; ++i) comment += kRoom + " " + std::to_string(10 + i) + " ";
        auto page = laidOut(std::string("<p") + dir + ">" + comment + "</p>", 200);
        const auto& words = page->words();
        ASSERT_EQ(words.size(), 36u);
        int lines = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (i == 0 || words[i].frame.y() > words[i - 1].frame.y() + 1) {
                ++lines;
                EXPECT_NEAR(words[i].frame.maxX(), 200, 2) << i;  // a line starts at the right edge
            } else {
                EXPECT_LT(words[i].frame.maxX(), words[i - 1].frame.x() + 1) << words[i].text;
            }
        }
        EXPECT_GT(lines, 3);
    }
    // A number ending a right-to-left run in a left-to-right paragraph:
    // the number at the run's left end, its stop after the run.
    {
        auto page = laidOut("<p>Comment: " + kRoom + " 13.</p>");
        const web::Word *comment = findWord(*page, "Comment:"), *number = findWord(*page, "13"),
                        *stop = findWord(*page, "."), *room = findWord(*page, "\xD8\xA3\xD9\x86\xD8\xA7");
        ASSERT_TRUE(comment && number && stop && room);
        EXPECT_LT(comment->frame.maxX(), number->frame.x() + 1);
        EXPECT_LT(number->frame.maxX(), room->frame.x() + 1);
        EXPECT_LT(room->frame.maxX(), stop->frame.x() + 1);
    }
    // An isolate keeps what follows it out of its run; without one, the
    // number after an Arabic name joins the name's run.
    const std::string name = "\xD8\xA5\xD9\x8A\xD8\xA7\xD9\x86";  // إيان
    const struct {
        const char* name;
        std::string html;
        bool numberAfterName;  // on the name's right
    } cases[] = {
        {"bdi", "<p>User <bdi>" + name + "</bdi>: 3 posts</p>", true},
        {"dir=auto", "<p>User <span dir=\"auto\">" + name + "</span>: 3 posts</p>", true},
        {"unicode-bidi: isolate", "<p>User <span style=\"unicode-bidi:isolate\">" + name + "</span>: 3 posts</p>", true},
        {"no isolate", "<p>User <span>" + name + "</span>: 3 posts</p>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = laidOut(c.html);
        const web::Word *user = findWord(*page, "User"), *who = findWord(*page, name), *three = findWord(*page, "3"),
                        *posts = findWord(*page, "posts");
        ASSERT_TRUE(user && who && three && posts);
        EXPECT_LT(user->frame.maxX(), std::min(who->frame.x(), three->frame.x()));
        EXPECT_LT(std::max(who->frame.maxX(), three->frame.maxX()), posts->frame.x());
        if (c.numberAfterName) EXPECT_LT(who->frame.maxX(), three->frame.x());
        else EXPECT_LT(three->frame.maxX(), who->frame.x());
    }
}

TEST(WebWordsTest, PreformattedTextIsFixedWidth) {
    const struct {
        const char* name;
        std::string html;
        bool fixed;
    } cases[] = {
        {"code", "<p><code>iiiiiiii</code> <code>MMMMMMMM</code></p>", true},
        {"kbd", "<p><kbd>iiiiiiii</kbd> <kbd>MMMMMMMM</kbd></p>", true},
        {"samp", "<p><samp>iiiiiiii</samp> <samp>MMMMMMMM</samp></p>", true},
        {"pre", "<pre>iiiiiiii MMMMMMMM</pre>", true},
        {"font-family: monospace", "<p style=\"font-family: monospace\">iiiiiiii MMMMMMMM</p>", true},
        {"a fixed-width family", "<p style=\"font-family: Menlo, Consolas, monospace\">iiiiiiii MMMMMMMM</p>", true},
        {"bold code", "<p><b><code>iiiiiiii</code> <code>MMMMMMMM</code></b></p>", true},
        {"text", "<p>iiiiiiii MMMMMMMM</p>", false},
        {"a sans-serif family", "<p style=\"font-family: Helvetica, monospace\">iiiiiiii MMMMMMMM</p>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = laidOut(c.html);
        const web::Word *narrow = findWord(*page, "iiiiiiii"), *wide = findWord(*page, "MMMMMMMM");
        ASSERT_TRUE(narrow && wide);
        if (c.fixed) EXPECT_NEAR(narrow->frame.width(), wide->frame.width(), 1);
        else EXPECT_LT(narrow->frame.width() * 2, wide->frame.width());
    }
    // A price list's columns line up.
    auto prices = laidOut("<pre>Single session   60.00\nTen pack        520.00\nMonth, unlimited 99.90</pre>");
    std::vector<double> ends;
    for (const auto& w : prices->words())
        if (w.text.find('.') != std::string::npos) ends.push_back(w.frame.maxX());
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_NEAR(ends[0], ends[1], 1);
    EXPECT_NEAR(ends[1], ends[2], 1);
}

TEST(WebWordsTest, JustifiedLinesAndLetterSpacingAsBrowsersDrawThem) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "Sessions can be moved up to a day before they start. ";
    auto page = laidOut("<p style=\"text-align:justify;margin:0 10px\">" + text + "<br>Thanks for booking</p>");
    const auto lines = linesOnPage(*page);
    ASSERT_GT(lines.size(), 4u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(textOfLine(lines[i]));
        EXPECT_NEAR(lines[i].front().frame.x(), 10, 1);
        // Each line to the right edge, but the last before the break and
        // the last, whose words keep their spaces.
        if (i + 2 < lines.size()) {
            EXPECT_NEAR(lines[i].back().frame.maxX(), 375 - 10, 1);
            continue;
        }
        for (std::size_t k = 1; k < lines[i].size(); ++k)
            EXPECT_LT(lines[i][k].frame.x() - lines[i][k - 1].frame.maxX(), 6);
    }
    // Ideographs without spaces: spread between them.
    const std::string han = "\xE6\x88\x91\xE4\xBB\xAC\xE7\x9A\x84\xE6\x95\x99\xE7\xBB\x83\xE4\xBC\x9A";
    std::string ideographs;
    for (int i = 0; i < 12; ++i) ideographs += han;
    auto spread = laidOut("<p style=\"text-align:justify;width:330px\">" + ideographs + "</p>");
    const auto hanLines = linesOnPage(*spread);
    ASSERT_GT(hanLines.size(), 2u);
    for (std::size_t i = 0; i + 1 < hanLines.size(); ++i) EXPECT_NEAR(hanLines[i].back().frame.maxX(), 330, 1) << i;
    // Letter spacing follows every letter, in pixels or ems, inherited.
    const double plain = findWord(*laidOut("<p>abcd</p>"), "abcd")->frame.width();
    const struct {
        const char* name;
        std::string html;
        double added;
    } cases[] = {
        {"pixels", "<p style=\"letter-spacing:3px\">abcd</p>", 12},
        {"ems", "<p style=\"letter-spacing:0.25em\">abcd</p>", 16},
        {"inherited", "<div style=\"letter-spacing:2px\"><p><b style=\"font-weight:normal\">abcd</b></p></div>", 8},
        {"negative", "<p style=\"letter-spacing:-1px\">abcd</p>", -4},
        {"normal inside", "<div style=\"letter-spacing:5px\"><p style=\"letter-spacing:normal\">abcd</p></div>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto spaced = laidOut(c.html);
        const web::Word* word = findWord(*spaced, "abcd");
        ASSERT_TRUE(word);
        EXPECT_NEAR(word->frame.width(), plain + c.added, 1.01);
    }
}

namespace {

// How many dark pixels a page draws inside a rectangle (page coordinates).
int darkPixels(const web::Page& page, const ui::Rect& area, int width = 375, int height = 200) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    page.draw(cr, {0, 0, double(width), double(height)});
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int dark = 0;
    for (int y = std::max(0, int(area.y())); y < std::min(height, int(area.maxY())); ++y)
        for (int x = std::max(0, int(area.x())); x < std::min(width, int(area.maxX())); ++x) {
            const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
            if ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255) < 3 * 128) ++dark;
        }
    cairo_surface_destroy(surface);
    return dark;
}

}  // namespace

TEST(WebWordsTest, ARightToLeftListHasItsMarkersOnItsRight) {
    const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    for (const char* list : {"ol", "ul"}) {
        SCOPED_TRACE(list);
        auto page = laidOut(std::string("<") + list + " dir=\"rtl\" style=\"margin:0\"><li>" + shalom + "</li><li>" +
                            shalom + "</li></" + list + ">");
        const auto& words = page->words();
        ASSERT_EQ(words.size(), 2u);
        for (const auto& w : words) {
            SCOPED_TRACE(w.frame.y());
            // The item's text ends where the list's start padding begins, on its right.
            EXPECT_NEAR(w.frame.maxX(), 375 - 40, 1);
            // Its marker in that padding, right of the text; nothing on the left.
            EXPECT_GT(darkPixels(*page, {w.frame.maxX() + 1, w.frame.y(), 375 - w.frame.maxX() - 1, w.frame.height()}), 3);
            EXPECT_EQ(darkPixels(*page, {0, w.frame.y(), w.frame.x() - 1, w.frame.height()}), 0);
        }
    }
    // Left to right, as before: on the left.
    auto page = laidOut("<ol style=\"margin:0\"><li>one</li></ol>");
    ASSERT_EQ(page->words().size(), 1u);
    const auto frame = page->words()[0].frame;
    EXPECT_NEAR(frame.x(), 40, 1);
    EXPECT_GT(darkPixels(*page, {0, frame.y(), frame.x() - 1, frame.height()}), 3);
}
