#pragma once
// Internal: Pango layouts on the platform's font map, shared by measuring
// (Font.cpp) and drawing (Draw.cpp).
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include "ui/Font.h"

namespace ui::text {

// Pango is not safe to use from several threads at once; every use of the
// font map, contexts and layouts holds this lock.
std::recursive_mutex& lock();

// The platform's font setup: the bundle's faces, then the system's fallback
// faces for other scripts, symbols and emoji (see Font.cpp). The caller owns
// the config. Every process that draws text sets its font map up with it.
FcConfig* newFontConfig();

// The font map on newFontConfig(), made once.
PangoFontMap* fontMap();

struct LayoutDeleter {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

struct LayoutOptions {
    double width = 0;         // <= 0: no wrapping
    int lines = 0;            // 0: no limit
    LineBreakMode mode = LineBreakMode::WordWrap;
    double lineSpacing = 0;
    TextAlignment alignment = TextAlignment::Natural;
};

// A layout of `text` (for drawing when `cr` is given, else for measuring).
// A long text is laid out only as far as it can show (see shownText).
LayoutPtr makeLayout(const std::string& text, const Font& font, const LayoutOptions& options, cairo_t* cr = nullptr);

// Texts up to this many bytes are laid out as they are.
inline constexpr std::size_t kShortText = 1024;

// What of a long text a layout with `options` can show, ready for Pango:
// cut after the lines that fit (a few more than `options.lines`; the end
// kept too where the truncation shows it), its runs too long for one line
// marked (Pango wraps those in time quadratic in their length unless they
// come in pieces), and the size of that layout. Cached.
struct ShownText {
    std::string text;
    Size size;  // as layoutSize(layout, options.lines)
    // The bottom of each line laid out, from the text's top, in points.
    std::vector<double> bottoms;
    // Byte ranges of the long runs, wrapped without hyphens, and of every
    // other piece of them (start, end, start, end, ...).
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::vector<std::size_t> pieces;
};
ShownText shownText(const std::string& text, const Font& font, const LayoutOptions& options);
// The same with the text's key (textKey) made already.
ShownText shownText(const std::string& text, const std::string& key, const Font& font, const LayoutOptions& options);
// What stands for a text in the caches: a short one itself, a long one its
// start, length and hash.
std::string textKey(const std::string& text);
// A layout of what shownText gave for the same font and options.
LayoutPtr makeLayout(const ShownText& shown, const Font& font, const LayoutOptions& options, cairo_t* cr = nullptr);

// The size of the first `lines` lines of a layout (all when 0), in points, unrounded.
Size layoutSize(PangoLayout* layout, int lines);

// The bottom of each line of a layout from its top, in points: each line as
// tall as its own runs make it, whatever face they fall back to.
std::vector<double> lineBottoms(PangoLayout* layout);
// How many of the lines whose bottoms are `bottoms` lie wholly within
// `height` points from the top (at least one).
int linesWithin(const std::vector<double>& bottoms, double height);
// Whether the mode ends a cut text with an ellipsis.
bool truncates(LineBreakMode mode);

PangoFontDescription* newDescription(const Font& font);

// The byte offset of the place between user-perceived characters of the
// layout's text nearest to (x, y), in points from the layout's top left. A
// point below the last line stands for the end of the text.
std::size_t indexAt(PangoLayout* layout, double x, double y);
// Whether the layout's first line runs right to left (its first strong letter's direction).
bool isRightToLeft(PangoLayout* layout);

}  // namespace ui::text
