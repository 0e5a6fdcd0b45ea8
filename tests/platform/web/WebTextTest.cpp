// Words of every script on a page as the app's labels draw them: letters
// joined and in their script's order, an emoji sequence one picture, and the
// words of a right-to-left paragraph running from its right edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "PageTools.h"
#include "ui/Font.h"
#include "ui/TextLayout.h"
#include "web/Page.h"
#include "web/Tidy.h"

namespace {

constexpr int kWidth = 400, kHeight = 120;

std::shared_ptr<web::Page> layOut(const std::string& html, double width = kWidth) {
    return web::Page::make(web::tidy(html).html, kBase, width, kHeight, std::make_shared<web::Resources>());
}

// How much ink each column of a drawing holds.
class Ink {
public:
    explicit Ink(const std::function<void(cairo_t*)>& draw) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        cairo_t* cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        draw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
        columns.assign(kWidth, 0);
        const auto* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
                const int grey = ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3;
                columns[x] += 255 - grey;
            }
    }
    ~Ink() { cairo_surface_destroy(surface_); }
    int first() const {
        for (int x = 0; x < kWidth; ++x)
            if (columns[x] > 0) return x;
        return -1;
    }
    int last() const {
        for (int x = kWidth; x-- > 0;)
            if (columns[x] > 0) return x;
        return -1;
    }
    double total() const {
        double t = 0;
        for (double c : columns) t += c;
        return t;
    }
    std::vector<double> columns;

private:
    cairo_surface_t* surface_;
};

// How far apart two drawings' inks are, their starts aligned: 0 for the same
// ink, 2 for inks that never meet.
double distance(const Ink& a, const Ink& b) {
    const int fa = a.first(), fb = b.first();
    if (fa < 0 || fb < 0) return 2;
    double diff = 0;
    for (int x = 0; x < kWidth; ++x) {
        const double va = fa + x < kWidth ? a.columns[fa + x] : 0, vb = fb + x < kWidth ? b.columns[fb + x] : 0;
        diff += std::abs(va - vb);
    }
    return diff / std::max(1.0, (a.total() + b.total()) / 2);
}

// `text` as a label of the app draws it, 40 points in the bundle's regular face.
Ink label(const std::string& text) {
    return Ink([&](cairo_t* cr) {
        auto font = ui::Font::named("SourceSansPro-Regular", 40);
        std::lock_guard guard(ui::text::lock());
        ui::text::LayoutPtr layout = ui::text::makeLayout(text, *font, {}, cr);
        cairo_move_to(cr, 10, 10);
        pango_cairo_show_layout(cr, layout.get());
    });
}

// `text` as a page draws it, 40 points, in one paragraph.
Ink page(const std::string& text) {
    auto shown = layOut("<body style=\"margin:0\"><p style=\"font-size:40px;margin:10px;white-space:nowrap\">" + text +
                        "</p></body>");
    return Ink([&](cairo_t* cr) { shown->draw(cr, {0, 0, kWidth, kHeight}); });
}

}  // namespace

TEST(WebTextTest, WordsAreShapedAsLabelsShapeThem) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},                          // שלום
        {"Arabic, joined", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"},          // مرحبا
        {"Devanagari", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87"},  // नमस्ते
        {"heart with U+FE0F", "\xE2\x9D\xA4\xEF\xB8\x8F"},
        {"thumb with a skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
        {"flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
        {"family (ZWJ)", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
        {"Latin with kerning", "AVATAR Wave"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ink drawn = page(c.text), expected = label(c.text);
        ASSERT_GT(expected.total(), 0);
        EXPECT_NEAR(drawn.last() - drawn.first(), expected.last() - expected.first(), 2);
        EXPECT_LT(distance(drawn, expected), 0.15);
    }
}

TEST(WebTextTest, AnEmojiSequenceIsOnePictureWithNoGapAfterIt) {
    const char* emoji[] = {
        "\xF0\x9F\x98\x80",                  // 😀
        "\xE2\x9D\xA4\xEF\xB8\x8F",          // ❤️
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",  // 👍🏽
        "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",  // 🇫🇷
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",  // 👨‍👩‍👧
    };
    for (const char* e : emoji) {
        SCOPED_TRACE(e);
        auto shown = layOut("<body style=\"margin:0\"><p style=\"font-size:20px;margin:0\">" + std::string(e) +
                            " next</p></body>");
        const auto& words = shown->words();
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(words[1].text, "next");
        // One picture about as wide as the text is high, then a space.
        EXPECT_GT(words[0].frame.width(), 10);
        EXPECT_LT(words[0].frame.width(), 40);
        EXPECT_LT(words[1].frame.x() - words[0].frame.maxX(), 12);
    }
}

TEST(WebTextTest, TheWordsOfARightToLeftParagraphRunFromItsRightEdge) {
    const std::string hebrew = "\xD7\x90\xD7\x97\xD7\xAA \xD7\xA9\xD7\xAA\xD7\x99\xD7\x99\xD7\x9D "
                               "\xD7\xA9\xD7\x9C\xD7\x95\xD7\xA9";  // אחת שתיים שלוש
    const std::string arabic = "\xD9\x88\xD8\xA7\xD8\xAD\xD8\xAF \xD8\xA7\xD8\xAB\xD9\x86\xD8\xA7\xD9\x86 "
                               "\xD8\xAB\xD9\x84\xD8\xA7\xD8\xAB\xD8\xA9";  // واحد اثنان ثلاثة
    const struct {
        const char* name;
        std::string html;
        bool rightToLeft;     // the words run right to left
        bool fromRight = true;  // from the paragraph's right edge
    } cases[] = {
        {"dir=rtl", "<p dir=\"rtl\">" + hebrew + "</p>", true},
        {"dir=RTL on the body", "<body dir=\"RTL\" style=\"margin:0\"><p>" + hebrew + "</p></body>", true},
        {"no dir, Hebrew first", "<p>" + hebrew + "</p>", true},
        {"dir=auto, Arabic first", "<p dir=\"auto\">" + arabic + "</p>", true},
        {"no dir, a number then Arabic", "<p>12 " + arabic + "</p>", true},
        {"links in a Hebrew paragraph", "<p><a href=\"/a\">" + hebrew + "</a> " + hebrew + "</p>", true},
        {"dir=rtl, Latin", "<p dir=\"rtl\">one two three</p>", false, true},
        {"direction: rtl, Latin", "<p style=\"direction: rtl\">one two three</p>", false, true},
        {"dir=ltr, Hebrew", "<p dir=\"ltr\">" + hebrew + "</p>", true, false},
        {"Latin", "<p>one two three</p>", false, false},
        {"dir=auto, Latin first", "<p dir=\"auto\">one two three " + hebrew.substr(0, 6) + "</p>", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = layOut("<body style=\"margin:0\">" + c.html + "</body>");
        const auto& words = shown->words();
        ASSERT_GE(words.size(), 3u);
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (c.rightToLeft) EXPECT_LT(words[i].frame.maxX(), words[i - 1].frame.x() + 1) << i;
            else EXPECT_GT(words[i].frame.x(), words[i - 1].frame.maxX() - 1) << i;
        }
        // A right-to-left paragraph's line starts at its right edge.
        double left = kWidth, right = 0;
        for (const auto& w : words) {
            left = std::min(left, w.frame.x());
            right = std::max(right, w.frame.maxX());
        }
        if (c.fromRight) EXPECT_NEAR(right, kWidth, 2);
        else EXPECT_NEAR(left, 0, 2);
    }
    // A run of the other direction keeps its own order within the line.
    const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", olam = "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";
    {
        auto mixed = layOut("<body style=\"margin:0\"><p dir=\"rtl\">" + shalom + " one two " + olam + "</p></body>");
        const auto& w = mixed->words();
        ASSERT_EQ(w.size(), 4u);
        EXPECT_LT(w[1].frame.maxX(), w[0].frame.x() + 1);  // "one" left of שלום
        EXPECT_LT(w[1].frame.maxX(), w[2].frame.x() + 1);  // "one two" in its order
        EXPECT_LT(w[3].frame.maxX(), w[1].frame.x() + 1);  // עולם leftmost
    }
    {
        auto mixed = layOut("<body style=\"margin:0\"><p>Hello " + shalom + " " + olam + " there</p></body>");
        const auto& w = mixed->words();
        ASSERT_EQ(w.size(), 4u);
        EXPECT_NEAR(w[0].frame.x(), 0, 2);
        EXPECT_LT(w[0].frame.maxX(), w[2].frame.x() + 1);  // Hello, then עולם
        EXPECT_LT(w[2].frame.maxX(), w[1].frame.x() + 1);  // then שלום
        EXPECT_LT(w[1].frame.maxX(), w[3].frame.x() + 1);  // then "there"
    }
    // A paragraph of several lines: each line runs right to left, and the
    // first words are on the first line.
    std::string many;
    for (int i = 0; i < 12; ++i) many += hebrew + " ";
    auto shown = layOut("<body style=\"margin:0\"><p dir=\"rtl\">" + many + "</p></body>", 200);
    const auto& words = shown->words();
    ASSERT_EQ(words.size(), 36u);
    int lines = 1;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i].frame.y() > words[i - 1].frame.y() + 1) {
            ++lines;
            EXPECT_NEAR(words[i].frame.maxX(), 200, 2) << i;
        } else {
            EXPECT_LT(words[i].frame.maxX(), words[i - 1].frame.x() + 1) << i;
        }
    }
    EXPECT_GT(lines, 2);
    // Tapping a word of a right-to-left link finds the link where it is drawn.
    auto linked = layOut("<body style=\"margin:0\"><p dir=\"rtl\"><a href=\"/a\">" + hebrew + "</a></p></body>");
    ASSERT_FALSE(linked->words().empty());
    const auto frame = linked->words()[0].frame;
    EXPECT_EQ(linked->linkAt({frame.midX(), frame.midY()}), "http://127.0.0.1:9/a");
    EXPECT_GT(frame.x(), kWidth / 2);
}

TEST(WebTextTest, ARunOfLettersLongerThanAnyWordIsMeasuredWhole) {
    auto width = [](int letters) {
        auto shown = layOut("<body style=\"margin:0\"><p style=\"white-space:nowrap\">" + std::string(letters, 'a') +
                            " b</p></body>");
        EXPECT_EQ(shown->words().size(), 2u);
        return shown->words().empty() ? 0.0 : shown->words()[0].frame.width();
    };
    const double short_ = width(30), long_ = width(3000);
    EXPECT_GT(short_, 0);
    EXPECT_NEAR(long_, short_ * 100, short_ * 100 * 0.01);
}

TEST(WebTextTest, ALineBreakStartsANewLineInEveryContext) {
    const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", olam = "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";
    // Each case's words before and after its break: the first line ends
    // with `before`, the next starts with `after`.
    const struct {
        const char* name;
        std::string html;
        std::string before, after;
        bool rightToLeft = false;
    } cases[] = {
        {"a paragraph", "<p>Call 555-0100<br>10 am to 6 pm</p>", "555-0100", "10"},
        {"a price", "<p>$60<br>75 min</p>", "$60", "75"},
        {"a self-closed break", "<p>one<br/>two</p>", "one", "two"},
        {"an address", "<address>Trevalyne Studio<br>12 Park Lane<br>London</address>", "Studio", "12"},
        {"a link", "<p><a href=\"/x\">Call<br>now</a></p>", "Call", "now"},
        {"an inline block", "<p>Price: <span style=\"display:inline-block\">$60<br>75 min</span></p>", "$60", "75"},
        {"a table cell", "<table><tr><td>Mon<br>9:00</td><td>x</td></tr></table>", "Mon", "9:00"},
        {"a list item", "<ul><li>Yoga<br>Central Park</li></ul>", "Yoga", "Central"},
        {"a right-to-left paragraph", "<p dir=\"rtl\">" + shalom + "<br>" + olam + "</p>", shalom, olam, true},
        {"a right-to-left table cell", "<table style=\"width:100%\"><tr><td dir=\"rtl\">" + shalom + "<br>" + olam +
                                           "</td></tr></table>", shalom, olam, true},
        {"a right-to-left list item", "<ul dir=\"rtl\"><li>" + shalom + " 12<br>" + olam + "</li></ul>", "12", olam, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = layOut("<body style=\"margin:0\">" + c.html + "</body>");
        const auto& words = shown->words();
        const auto find = [&](const std::string& text) -> const web::Word* {
            for (const auto& w : words)
                if (w.text == text) return &w;
            return nullptr;
        };
        const web::Word* before = find(c.before);
        const web::Word* after = find(c.after);
        ASSERT_TRUE(before && after);
        // The next line, below the first.
        EXPECT_GE(after->frame.y(), before->frame.maxY() - 1);
        // Where a line of its direction starts: under the first line's start.
        double start = c.rightToLeft ? 0 : kWidth;
        for (const auto& w : words)
            if (std::abs(w.frame.y() - before->frame.y()) < 1)
                start = c.rightToLeft ? std::max(start, w.frame.maxX()) : std::min(start, w.frame.x());
        if (c.rightToLeft) EXPECT_NEAR(after->frame.maxX(), start, 2);
        else EXPECT_NEAR(after->frame.x(), start, 2);
    }
    // Breaks in a row leave an empty line between; one at a block's end adds none.
    auto twice = layOut("<body style=\"margin:0\"><p style=\"line-height:20px\">a<br><br>b</p></body>");
    auto once = layOut("<body style=\"margin:0\"><p style=\"line-height:20px\">a<br>b<br></p></body>");
    ASSERT_EQ(twice->words().size(), 2u);
    ASSERT_EQ(once->words().size(), 2u);
    EXPECT_NEAR(twice->words()[1].frame.y() - twice->words()[0].frame.y(), 40, 2);
    EXPECT_NEAR(once->words()[1].frame.y() - once->words()[0].frame.y(), 20, 2);
}
