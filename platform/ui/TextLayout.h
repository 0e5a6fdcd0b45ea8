#pragma once
// Internal: Pango layouts on the bundle-only font map, shared by measuring
// (Font.cpp) and drawing (Draw.cpp).
#include <memory>
#include <mutex>
#include <string>

#include <pango/pangocairo.h>

#include "ui/Font.h"

namespace ui::text {

// Pango is not safe to use from several threads at once; every use of the
// font map, contexts and layouts holds this lock.
std::recursive_mutex& lock();

// The font map that knows only the bundle's font files.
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
LayoutPtr makeLayout(const std::string& text, const Font& font, const LayoutOptions& options, cairo_t* cr = nullptr);

// The size of the first `lines` lines of a layout (all when 0), in points, unrounded.
Size layoutSize(PangoLayout* layout, int lines);

PangoFontDescription* newDescription(const Font& font);

}  // namespace ui::text
