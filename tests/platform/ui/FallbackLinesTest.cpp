// Text whose lines fall back to other faces than the font's (emoji, Arabic,
// Hebrew): labels and text views are as tall as those lines draw, draw every
// one of them, and runs of several scripts on a line share its baseline.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "render/Renderer.h"
#include "support/DrawnLines.h"
#include "ui/Label.h"
#include "ui/TextLayout.h"
#include "ui/TextView.h"

namespace {

// One emoji of several UTF-8 bytes; thumb.size() counts those bytes, not one character.
const std::string thumb = "\U0001F44D";
const std::string arabic = "\u0627\u0627\u0627";  // alef: no part below the line
const std::string hebrew = "\u05D5\u05D5";        // vav

// A text of letters whose last character, an emoji, wraps alone onto the
// last line at `width`: of at most 500 characters.
std::string lastCharacterAlone(const ui::Font& font, double width) {
    // Counting down returns the longest run of 'a's for which the emoji moves to a line of its
    // own; an empty string means no length from 499 to 1 did.
    for (int n = 499; n > 0; --n) {
        const std::string s = std::string(static_cast<std::size_t>(n), 'a') + thumb;
        const auto lines = screentest::laidOutLines(s, font, width);
        // Laying out the same text without the emoji tells whether the emoji alone added the last
        // line.
        const auto without = screentest::laidOutLines(s.substr(0, s.size() - thumb.size()), font, width);
        if (lines.size() == without.size() + 1) return s;
    }
    return {};
}

class FallbackLinesTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        openWindow({320, 1200});
        window->setBackgroundColor(ui::Color::white());
    }
    void clearWindow() {
        // The copy is walked, so removing each view does not change the list being iterated.
        const auto views = window->subviews();
        for (const auto& v : views) v->removeFromSuperview();
    }
    static ui::Rect core(const ui::Rect& line) {
        // The middle half of a line's height, at least 10 wide: a line at y 100 and 20 tall gives
        // y 105 and height 10, away from the neighbouring lines' edges.
        return {line.minX(), line.minY() + line.height() / 4, std::max(line.width(), 10.0), line.height() / 2};
    }
};

TEST_F(FallbackLinesTest, LabelsAndTextViewsDrawEveryLineWhateverFaceItFallsBackTo) {
    struct Case {
        const char* name;
        std::string font;
        double size;
        std::string text;
    };
    // The search uses the same face, size and 270-point width as the label below.
    auto light = ui::Font::named("SourceSansPro-Light", 18.5);
    std::vector<Case> cases = {
        {"emoji lines, review size", "SourceSansPro-Regular", 11, screentest::emojiLinesComment()},
        {"emoji lines, details size", "SourceSansPro-Regular", 14, screentest::emojiLinesComment()},
        {"emoji lines, editor size", "SourceSansPro-Light", 18.5, screentest::emojiLinesComment()},
        {"Arabic and Hebrew lines", "SourceSansPro-Regular", 14, "Line one\n" + arabic + "\n" + hebrew + " 14\nRoom 14"},
        {"a last character alone", "SourceSansPro-Light", 18.5, lastCharacterAlone(*light, 270)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty text means lastCharacterAlone found no length, so the case stops here.
        ASSERT_FALSE(c.text.empty());
        auto font = ui::Font::named(c.font, c.size);
        clearWindow();

        auto label = std::make_shared<ui::Label>();
        label->setNumberOfLines(0);
        label->setFont(font);
        label->setText(c.text);
        // The label is given exactly the height it reports for 270 points of width, so the test
        // checks that measurement against what it draws.
        const ui::Size fits = label->sizeThatFits({270, 1e6});
        label->setFrame({20, 10, 270, fits.height});
        window->addSubview(label);

        auto view = std::make_shared<ui::TextView>();
        view->setFont(font);
        view->setText(c.text);
        const ui::Size viewFits = view->sizeThatFits({280, 1e6});
        // The text view goes 10 points below the label, 10 points wider, and as tall as it reports
        // fitting.
        view->setFrame({20, 10 + fits.height + 10, 280, viewFits.height});
        window->addSubview(view);
        window->layoutIfNeeded();

        const auto labelLines = screentest::labelLines(*label);
        // The label must be at least as tall as the span from its first line's top to its last
        // line's bottom, allowing for rounding.
        EXPECT_GE(label->bounds().height() + 1e-6, labelLines.back().maxY() - labelLines.front().minY());
        const auto viewLines = screentest::textViewLines(*view);
        // The text view's content must reach its last line, and that line must end inside its
        // frame.
        EXPECT_GE(view->contentSize().height, viewLines.back().maxY() - view->frame().minY());
        EXPECT_LE(viewLines.back().maxY(), view->frame().maxY());
        for (std::size_t i = 0; i < labelLines.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i + 1) + " of " + std::to_string(labelLines.size()));
            // More than 4 units of ink in a line's core means that line was drawn, whatever face
            // it fell back to.
            EXPECT_GT(screentest::inkIn(*window, *label, core(labelLines[i])), 4) << "the label leaves it out";
            EXPECT_GT(screentest::inkIn(*window, *view, core(viewLines[i])), 4) << "the text view leaves it out";
        }
    }
}

TEST_F(FallbackLinesTest, ScriptsSharingALineShareItsBaseline) {
    // The text has four words in three scripts plus digits, so at least four runs carry ink.
    const std::string text = "lll " + arabic + " " + hebrew + " 11";
    for (double size : {11.0, 14.0, 17.0, 22.0}) {
        SCOPED_TRACE(size);
        auto label = std::make_shared<ui::Label>(ui::Rect{10, 10, 300, 60});
        label->setFont(ui::Font::named("SourceSansPro-Regular", size));
        label->setText(text);
        clearWindow();
        window->addSubview(label);
        window->layoutIfNeeded();
        // Rendering at scale 4 gives quarter-point pixel rows for comparing bottoms.
        constexpr double scale = 4;
        const render::Surface image = render::renderWindow(*window, scale);

        // Where each run lies across the label, from its own layout.
        std::lock_guard guard(ui::text::lock());
        // The layout is built from the label's text and font while the text lock, taken just
        // above, is held for the rest of the iteration.
        auto layout = ui::text::makeLayout(text, *label->font(), {});
        PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
        std::vector<std::pair<std::string, double>> bottoms;
        do {
            PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
            // In a do-while loop continue jumps to the condition, so skipped runs still advance
            // the iterator.
            if (!run) continue;
            const std::string part(pango_layout_get_text(layout.get()) + run->item->offset,
                                   static_cast<std::size_t>(run->item->length));
            // Runs of only spaces have no ink to measure.
            if (part.find_first_not_of(' ') == std::string::npos) continue;
            PangoRectangle logical;
            pango_layout_iter_get_run_extents(iter, nullptr, &logical);
            // Pango units divided by PANGO_SCALE give points; adding the label's x of 10 and
            // multiplying by 4 gives image columns.
            const int x0 = static_cast<int>((10 + logical.x / double(PANGO_SCALE)) * scale);
            const int x1 = static_cast<int>((10 + (logical.x + logical.width) / double(PANGO_SCALE)) * scale);
            // Scans the label's 10 to 70 point band in each column and keeps the lowest pixel with
            // a red value under 128 on the white window.
            int bottom = -1;
            for (int x = x0; x < x1; ++x)
                for (int y = static_cast<int>(10 * scale); y < static_cast<int>(70 * scale); ++y)
                    if (render::pixelAt(image, x, y).r < 128) bottom = std::max(bottom, y);
            ASSERT_GE(bottom, 0) << part << " is not drawn";
            // Stored in points so runs can be compared with the 0.5-point tolerance below.
            bottoms.emplace_back(part, bottom / scale);
            // Each run's baseline is the line's.
            EXPECT_EQ(pango_layout_iter_get_run_baseline(iter), pango_layout_iter_get_baseline(iter)) << part;
        } while (pango_layout_iter_next_run(iter));
        pango_layout_iter_free(iter);
        // Ensures several runs were measured before their bottoms are compared.
        ASSERT_GE(bottoms.size(), 4u);
        // None of the letters reaches below the line: all end on it.
        for (const auto& [part, bottom] : bottoms) EXPECT_NEAR(bottom, bottoms.front().second, 0.5) << part;
    }
}

}  // namespace
