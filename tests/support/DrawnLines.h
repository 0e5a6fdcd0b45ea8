#pragma once
// What a person sees of a text on screen: where each of its lines lies and
// whether the window shows anything of it there.
#include <algorithm>
#include <string>
#include <vector>

#include "render/Renderer.h"
#include "ui/Label.h"
#include "ui/TextLayout.h"
#include "ui/TextView.h"
#include "ui/Window.h"

namespace screentest {

// A comment of four lines, the middle two of emoji only, whose faces make
// lines of other heights than the text's own.
inline const std::string& emojiLinesComment() {
    static const std::string comment =
        "Line one\n\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466\n\U0001F44D\U0001F44D\nRoom 14 at 7 pm";
    return comment;
}

// The lines of `text` in `font` wrapped at `width`, from the text's top left,
// each as tall as its own runs make it.
inline std::vector<ui::Rect> laidOutLines(const std::string& text, const ui::Font& font, double width) {
    std::lock_guard guard(ui::text::lock());
    ui::text::LayoutOptions options;
    options.width = width;
    auto layout = ui::text::makeLayout(text, font, options);
    std::vector<ui::Rect> lines;
    PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        lines.push_back({logical.x / double(PANGO_SCALE), logical.y / double(PANGO_SCALE),
                         logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return lines;
}

// A multi-line label's lines in window coordinates (drawn centred in it).
inline std::vector<ui::Rect> labelLines(const ui::Label& label) {
    auto lines = laidOutLines(label.text(), *label.font(), label.bounds().width());
    const double height = lines.empty() ? 0 : lines.back().maxY();
    const double top = (label.bounds().height() - height) / 2;
    for (auto& r : lines) r = label.convertRect({r.x(), r.y() + top, r.width(), r.height()}, nullptr);
    return lines;
}

// A text view's lines in window coordinates (laid out in its text area).
inline std::vector<ui::Rect> textViewLines(const ui::TextView& view) {
    constexpr double padding = 5;  // left and right of each line
    const ui::EdgeInsets inset = view.textContainerInset();
    const double width = view.bounds().width() - inset.left - inset.right - 2 * padding;
    auto lines = laidOutLines(view.text(), *view.font(), width);
    for (auto& r : lines)
        r = view.convertRect({r.x() + inset.left + padding, r.y() + inset.top, r.width(), r.height()}, nullptr);
    return lines;
}

// How many pixels of `band` (window coordinates) `view` draws: those that
// change when it is hidden. Only what the window shows counts (a band
// scrolled away or covered shows nothing of the view).
inline int inkIn(ui::Window& window, ui::View& view, const ui::Rect& band) {
    window.layoutIfNeeded();
    const render::Surface with = render::renderWindow(window, 1);
    const bool hidden = view.isHidden();
    view.setHidden(true);
    const render::Surface without = render::renderWindow(window, 1);
    view.setHidden(hidden);
    const int x0 = std::max(0, static_cast<int>(band.minX())), x1 = static_cast<int>(band.maxX());
    const int y0 = std::max(0, static_cast<int>(band.minY())), y1 = static_cast<int>(band.maxY());
    int ink = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!render::near(render::pixelAt(with, x, y), render::pixelAt(without, x, y), 24)) ++ink;
    return ink;
}

// How many pixels of `band` (window coordinates) show letters of `view`'s
// text (a label or a text view): drawn for this in pure red, which no
// emoji is, at twice the window's size. Only what the window shows counts.
template <class TextHolder>
int lettersIn(ui::Window& window, TextHolder& view, const ui::Rect& band) {
    constexpr double scale = 2;
    const ui::Color color = view.textColor();
    view.setTextColor(ui::Color{1, 0, 0, 1});
    window.layoutIfNeeded();
    const render::Surface image = render::renderWindow(window, scale);
    view.setTextColor(color);
    int letters = 0;
    for (int y = std::max(0, static_cast<int>(band.minY() * scale)); y < static_cast<int>(band.maxY() * scale); ++y)
        for (int x = std::max(0, static_cast<int>(band.minX() * scale)); x < static_cast<int>(band.maxX() * scale); ++x) {
            const render::Pixel p = render::pixelAt(image, x, y);
            if (p.a == 255 && p.r > 200 && p.g < 70 && p.b < 70) ++letters;
        }
    return letters;
}

}  // namespace screentest
