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

std::shared_ptr<Face> Face::get(double size, int weight, bool italic, bool monospace) {
    static std::mutex mutex;
    static std::map<std::tuple<double, int, bool, bool>, std::shared_ptr<Face>> faces;
    size = std::clamp(size, 1.0, 512.0);
    const auto key = std::make_tuple(size, weight, italic, monospace);
    std::lock_guard guard(mutex);
    auto& face = faces[key];
    if (!face) face = std::make_shared<Face>(size, weight, italic, monospace);
    return face;
}

bool monospaceFamily(std::string_view families) {
    // The first family decides: the bundle stands for every other one.
    std::string first(families.substr(0, families.find(',')));
    first.erase(std::remove_if(first.begin(), first.end(), [](char c) { return c == '"' || c == '\'' || c == ' '; }),
                first.end());
    std::transform(first.begin(), first.end(), first.begin(), [](unsigned char c) { return std::tolower(c); });
    static const char* const kFixed[] = {"courier", "consolas", "menlo", "monaco", "lucidaconsole", "sfmono",
                                         "sourcecodepro", "firacode", "inconsolata", "andale"};
    if (first.find("mono") != std::string::npos) return true;
    return std::any_of(std::begin(kFixed), std::end(kFixed),
                       [&](const char* name) { return first.rfind(name, 0) == 0; });
}

// A word's glyphs, in runs of one font each, in the order they are drawn
// (left to right on the page, whatever the script's order).
struct Face::Shaped {
    struct Run {
        PangoFont* font = nullptr;  // a reference held
        PangoGlyphString* glyphs = nullptr;
        double x = 0;  // from the word's left end
    };
    double width = 0;
    std::size_t letters = 0;  // clusters, each followed by the letter spacing
    std::vector<Run> runs;

    Shaped() = default;
    Shaped(const Shaped&) = delete;
    Shaped& operator=(const Shaped&) = delete;
    ~Shaped() {
        std::lock_guard guard(ui::text::lock());
        for (Run& r : runs) {
            if (r.glyphs) pango_glyph_string_free(r.glyphs);
            if (r.font) g_object_unref(r.font);
        }
    }
};

namespace {

// Words kept per face; a page's words are few, a run of unique ones (a
// long list of numbers) starts the face's words again. Longer runs of
// letters than words have are shaped each time they are used.
constexpr std::size_t kWordsKept = 4096;
constexpr std::size_t kWordBytesKept = 4u << 20;
constexpr std::size_t kLongestKeptWord = 4096;

}  // namespace

Face::Face(double size, int weight, bool italic, bool monospace) : size_(size) {
    // The fixed-width face has a regular and a bold weight; the others are
    // made from those.
    if (monospace)
        font_ = std::make_shared<ui::Font>(weight >= 600 ? "NotoSansMono-Bold" : "NotoSansMono-Regular",
                                           "Noto Sans Mono", italic ? "italic" : "normal", weight >= 600 ? 700 : 400, size);
    else
        font_ = ui::Font::named(faceName(weight, italic), size);
    if (!font_) font_ = ui::Font::systemFont(size);
    const auto& font = font_;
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
    words_.clear();
    std::lock_guard guard(ui::text::lock());
    if (fontset_) g_object_unref(fontset_);
}

std::shared_ptr<const Face::Shaped> Face::shaped(std::string_view s) {
    const bool keep = s.size() <= kLongestKeptWord;
    std::string key;
    if (keep) {
        key.assign(s);
        if (auto it = words_.find(key); it != words_.end()) return it->second;
    }
    // One line of one word: control characters (tabs, line ends in
    // preformatted text) and paragraph separators draw as spaces.
    std::string text;
    text.reserve(s.size());
    std::vector<std::size_t> cuts;  // where a long word is shaped in pieces
    for (std::size_t i = 0; i < s.size();) {
        if (text.size() - (cuts.empty() ? 0 : cuts.back()) >= ui::text::kShortText - 4) cuts.push_back(text.size());
        const std::size_t from = i;
        const std::uint32_t cp = nextCodepoint(s, i);
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029) text += ' ';
        else if (cp == 0xFFFD) text += "\xEF\xBF\xBD";  // broken bytes too
        else text.append(s.substr(from, i - from));
    }
    cuts.push_back(text.size());
    auto out = std::make_shared<Shaped>();
    std::size_t glyphs = 0;
    {
        std::lock_guard guard(ui::text::lock());
        // Pieces of a word longer than a label's short text (no word is;
        // a page's run of letters may be) are shaped one after another.
        std::size_t from = 0;
        for (const std::size_t to : cuts) {
            ui::text::LayoutPtr layout = ui::text::makeLayout(text.substr(from, to - from), *font_, {});
            from = to;
            PangoRectangle logical;
            pango_layout_get_extents(layout.get(), nullptr, &logical);
            PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
            do {
                PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
                if (!run || !run->glyphs || !run->item || !run->item->analysis.font) continue;
                PangoRectangle extents;
                pango_layout_iter_get_run_extents(iter, nullptr, &extents);
                Shaped::Run r;
                r.font = PANGO_FONT(g_object_ref(run->item->analysis.font));
                r.glyphs = pango_glyph_string_copy(run->glyphs);
                r.x = out->width + (extents.x - logical.x) / double(PANGO_SCALE);
                glyphs += static_cast<std::size_t>(std::max(0, run->glyphs->num_glyphs));
                for (int g = 0; g < run->glyphs->num_glyphs; ++g)
                    if (run->glyphs->glyphs[g].attr.is_cluster_start) ++out->letters;
                out->runs.push_back(r);
            } while (pango_layout_iter_next_run(iter));
            pango_layout_iter_free(iter);
            out->width += std::max(0, logical.width) / double(PANGO_SCALE);
        }
    }
    if (!keep) return out;
    const std::size_t bytes = key.size() + glyphs * (sizeof(PangoGlyphInfo) + sizeof(int)) + 128;
    if (words_.size() >= kWordsKept || wordBytes_ + bytes > kWordBytesKept) {
        words_.clear();
        wordBytes_ = 0;
    }
    wordBytes_ += bytes;
    words_.emplace(std::move(key), out);
    return out;
}

double Face::width(std::string_view s, double spacing) {
    if (s.empty()) return 0;
    std::lock_guard guard(mutex_);
    const auto word = shaped(s);
    return word->width + spacing * static_cast<double>(word->letters);
}

void Face::draw(cairo_t* cr, std::string_view s, double x, double y, double spacing) {
    if (s.empty()) return;
    std::shared_ptr<const Shaped> word;
    {
        std::lock_guard guard(mutex_);
        word = shaped(s);
    }
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    cairo_set_font_options(cr, options);
    std::lock_guard guard(ui::text::lock());
    if (spacing == 0) {
        for (const Shaped::Run& r : word->runs) {
            cairo_move_to(cr, x + r.x, y);
            pango_cairo_show_glyph_string(cr, r.font, r.glyphs);
        }
        cairo_new_path(cr);
        return;
    }
    // Spaced: each cluster's last glyph advances by the spacing too, and
    // every run starts after the spacing of the runs before it.
    double shift = 0;
    for (const Shaped::Run& r : word->runs) {
        PangoGlyphString* spaced = pango_glyph_string_copy(r.glyphs);
        std::size_t clusters = 0;
        for (int g = 0; g < spaced->num_glyphs; ++g) {
            const bool lastOfCluster = g + 1 == spaced->num_glyphs || spaced->glyphs[g + 1].attr.is_cluster_start;
            if (lastOfCluster) {
                spaced->glyphs[g].geometry.width += static_cast<int>(std::lround(spacing * PANGO_SCALE));
                ++clusters;
            }
        }
        cairo_move_to(cr, x + r.x + shift, y);
        pango_cairo_show_glyph_string(cr, r.font, spaced);
        pango_glyph_string_free(spaced);
        shift += spacing * static_cast<double>(clusters);
    }
    cairo_new_path(cr);
}

int strongDirection(std::string_view s) {
    if (s.empty()) return 0;
    gchar* valid = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    const PangoDirection d = pango_find_base_dir(valid, -1);
    g_free(valid);
    return d == PANGO_DIRECTION_RTL ? -1 : d == PANGO_DIRECTION_LTR ? 1 : 0;
}

}  // namespace web
