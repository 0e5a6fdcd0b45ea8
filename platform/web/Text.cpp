#include "web/Text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include <cairo.h>
#include <hb.h>
#include <pango/pangocairo.h>

#include "ui/Font.h"
#include "ui/TextLayout.h"

namespace web {

namespace {

// The bundle's face names by weight; the bundle has no other families, so
// every CSS family list ends up here.
const char* faceName(int weight, bool italic) {
    if (weight <= 250) return italic ? "SourceSansPro-ExtraLightIt" : "SourceSansPro-ExtraLight";
    if (weight <= 350) return italic ? "SourceSansPro-LightIt" : "SourceSansPro-Light";
    if (weight <= 500) return italic ? "SourceSansPro-It" : "SourceSansPro-Regular";
    if (weight <= 650) return italic ? "SourceSansPro-SemiboldIt" : "SourceSansPro-Semibold";
    if (weight <= 800) return italic ? "SourceSansPro-BoldIt" : "SourceSansPro-Bold";
    return italic ? "SourceSansPro-BlackIt" : "SourceSansPro-Black";
}

}  // namespace

std::uint32_t nextCodepoint(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int n = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07;
    else {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= n; ++k) {
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
            i += k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += n + 1;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

std::shared_ptr<Face> Face::get(double size, int weight, bool italic) {
    static std::mutex mutex;
    static std::map<std::tuple<double, int, bool>, std::shared_ptr<Face>> faces;
    size = std::clamp(size, 1.0, 512.0);
    const auto key = std::make_tuple(size, weight, italic);
    std::lock_guard guard(mutex);
    auto& face = faces[key];
    if (!face) face = std::make_shared<Face>(size, weight, italic);
    return face;
}

Face::Face(double size, int weight, bool italic) : size_(size) {
    auto font = ui::Font::named(faceName(weight, italic), size);
    if (!font) font = ui::Font::systemFont(size);
    std::lock_guard guard(ui::text::lock());
    PangoContext* context = pango_font_map_create_context(ui::text::fontMap());
    PangoLanguage* language = pango_language_from_string("en");
    pango_context_set_language(context, language);
    PangoFontDescription* desc = ui::text::newDescription(*font);
    fontset_ = pango_font_map_load_fontset(ui::text::fontMap(), context, desc, language);
    if (fontset_) {
        PangoFontMetrics* m = pango_fontset_get_metrics(fontset_);
        ascent_ = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
        descent_ = pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
        height_ = std::max(pango_font_metrics_get_height(m) / double(PANGO_SCALE), ascent_ + descent_);
        underlinePosition_ = -pango_font_metrics_get_underline_position(m) / double(PANGO_SCALE);
        lineThickness_ = std::max(0.5, pango_font_metrics_get_underline_thickness(m) / double(PANGO_SCALE));
        pango_font_metrics_unref(m);
    }
    if (height_ <= 0) {
        ascent_ = size * 0.8;
        descent_ = size * 0.2;
        height_ = size;
    }
    xHeight_ = ascent_ * 0.5;
    pango_font_description_free(desc);
    g_object_unref(context);
}

Face::~Face() {
    std::lock_guard guard(ui::text::lock());
    for (PangoFont* f : fonts_) g_object_unref(f);
    if (fontset_) g_object_unref(fontset_);
}

const Face::Glyph& Face::glyph(std::uint32_t cp) {
    if (auto it = glyphs_.find(cp); it != glyphs_.end()) return it->second;
    Glyph g;
    // Control characters (tabs, line ends in preformatted text) draw as spaces.
    const std::uint32_t shown = cp < 0x20 || cp == 0x7F ? 0x20 : cp;
    if (fontset_) {
        std::lock_guard guard(ui::text::lock());
        PangoFont* font = pango_fontset_get_font(fontset_, shown);
        if (font) {
            auto known = std::find(fonts_.begin(), fonts_.end(), font);
            if (known == fonts_.end()) fonts_.push_back(font);
            else g_object_unref(font);
            g.font = font;
            hb_font_t* hb = pango_font_get_hb_font(font);
            hb_codepoint_t index = 0;
            if (hb && !hb_font_get_nominal_glyph(hb, shown, &index)) index = 0;
            g.index = index;
            if (hb) g.advance = hb_font_get_glyph_h_advance(hb, index) / double(PANGO_SCALE);
        }
    }
    return glyphs_.emplace(cp, g).first->second;
}

double Face::width(std::string_view s) {
    std::lock_guard guard(mutex_);
    double w = 0;
    for (std::size_t i = 0; i < s.size();) w += glyph(nextCodepoint(s, i)).advance;
    return w;
}

void Face::draw(cairo_t* cr, std::string_view s, double x, double y) {
    thread_local std::vector<cairo_glyph_t> run;
    std::lock_guard guard(mutex_);
    PangoFont* runFont = nullptr;
    auto flush = [&] {
        if (run.empty() || !runFont) {
            run.clear();
            return;
        }
        cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(runFont));
        if (scaled) {
            cairo_set_font_face(cr, cairo_scaled_font_get_font_face(scaled));
            cairo_set_font_size(cr, size_);
            cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
        }
        run.clear();
    };
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    cairo_set_font_options(cr, options);
    for (std::size_t i = 0; i < s.size();) {
        const Glyph& g = glyph(nextCodepoint(s, i));
        if (g.font != runFont) {
            flush();
            runFont = g.font;
        }
        if (g.index != 0 || g.advance > 0) run.push_back(cairo_glyph_t{g.index, x, y});
        x += g.advance;
    }
    flush();
}

}  // namespace web
