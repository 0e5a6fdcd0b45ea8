#include "BuildPaths.h"
#include "ui/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <tuple>
#include <vector>

#include <unistd.h>

#include <fontconfig/fontconfig.h>
#include <nlohmann/json.hpp>
#include <pango/pangofc-fontmap.h>

#include "foundation/Text.h"
#include "ui/TextLayout.h"

#include <zlib.h>


namespace ui {

namespace {

struct Face {
    std::string family;
    int weight = 400;
    std::string style = "normal";
};

struct FontTable {
    std::map<std::string, Face> faces;
    std::string regular = "SourceSansPro-Regular";
    std::string bold = "SourceSansPro-Bold";
};

const FontTable& fontTable() {
    static const FontTable table = [] {
        FontTable t;
        std::ifstream in(std::string(TREVALYNE_RESOURCES) + "/fonts.json");
        auto json = nlohmann::json::parse(in, nullptr, false);
        if (json.is_object()) {
            if (json.contains("default") && json["default"].is_string()) t.regular = json["default"];
            if (json.contains("defaultBold") && json["defaultBold"].is_string()) t.bold = json["defaultBold"];
            if (json.contains("fonts") && json["fonts"].is_object()) {
                for (auto& [name, f] : json["fonts"].items()) {
                    if (!f.is_object() || !f.contains("family") || !f["family"].is_string()) continue;
                    Face face;
                    face.family = f["family"];
                    if (f.contains("weight") && f["weight"].is_number_integer()) face.weight = f["weight"];
                    if (f.contains("style") && f["style"].is_string()) face.style = f["style"];
                    t.faces[name] = face;
                }
            }
        }
        // The platform's default faces exist even without the list.
        t.faces.try_emplace(t.regular, Face{"Source Sans Pro", 400, "normal"});
        t.faces.try_emplace(t.bold, Face{"Source Sans Pro", 700, "normal"});
        return t;
    }();
    return table;
}

std::uint32_t be32(const std::string& b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}
std::uint16_t be16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>((std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]));
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}
void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v >> 8);
    b[at + 1] = static_cast<char>(v & 0xff);
}

// The text shaper reads only plain OpenType files, so the bundle's WOFF files
// are unpacked to the SFNT they wrap. Empty on any malformed input.
std::string woffToSfnt(const std::string& w) {
    if (w.size() < 44 || w.compare(0, 4, "wOFF") != 0) return {};
    const std::uint16_t numTables = be16(w, 12);
    const std::uint32_t totalSize = be32(w, 16);
    if (numTables == 0 || w.size() < 44 + 20u * numTables || totalSize > (64u << 20)) return {};
    const std::size_t headerSize = 12 + 16u * numTables;
    std::string out(headerSize, '\0');
    put32(out, 0, be32(w, 4));
    put16(out, 4, numTables);
    std::uint16_t power = 1, log2 = 0;
    while (power * 2 <= numTables) power *= 2, ++log2;
    put16(out, 6, static_cast<std::uint16_t>(power * 16));
    put16(out, 8, log2);
    put16(out, 10, static_cast<std::uint16_t>(numTables * 16 - power * 16));
    for (std::size_t i = 0; i < numTables; ++i) {
        const std::size_t e = 44 + 20 * i;
        const std::uint32_t offset = be32(w, e + 4), compLength = be32(w, e + 8), origLength = be32(w, e + 12);
        if (offset > w.size() || compLength > w.size() - offset || origLength > totalSize) return {};
        std::string table;
        if (compLength < origLength) {
            table.assign(origLength, '\0');
            uLongf n = origLength;
            if (uncompress(reinterpret_cast<Bytef*>(table.data()), &n,
                           reinterpret_cast<const Bytef*>(w.data() + offset), compLength) != Z_OK ||
                n != origLength)
                return {};
        } else if (compLength == origLength) {
            table = w.substr(offset, compLength);
        } else {
            return {};
        }
        const std::size_t r = 12 + 16 * i;
        out.replace(r, 4, w, e, 4);                  // tag
        put32(out, r + 4, be32(w, e + 16));          // checksum
        put32(out, r + 8, static_cast<std::uint32_t>(out.size()));
        put32(out, r + 12, origLength);
        out += table;
        out.append((4 - out.size() % 4) % 4, '\0');
    }
    return out;
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// OpenType files for the bundle's fonts, unpacked once into a folder beside
// them (written atomically, so parallel processes can share it), or into a
// private temporary folder when that one cannot be written.
std::vector<std::string> bundleFontFiles() {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(TREVALYNE_FONTS, ec)) {
        const auto ext = entry.path().extension().string();
        if (ext == ".woff" || ext == ".ttf" || ext == ".otf") sources.push_back(entry.path());
    }
    // Basic Latin subsets before the extended ones, so they lead each fontset.
    std::sort(sources.begin(), sources.end());

    fs::path folder = fs::path(TREVALYNE_FONTS) / "sfnt";
    fs::create_directories(folder, ec);
    std::vector<std::string> files;
    for (const auto& src : sources) {
        if (src.extension() != ".woff") {
            files.push_back(src.string());
            continue;
        }
        fs::path target = folder / (src.stem().string() + ".otf");
        // Unpacked by an earlier start (files appear whole, by rename): no
        // need to decode the WOFF again.
        {
            std::error_code e1, e2, e3;
            const auto unpacked = fs::last_write_time(target, e1);
            const auto packed = fs::last_write_time(src, e2);
            if (!e1 && !e2 && unpacked >= packed && fs::file_size(target, e3) > 0 && !e3) {
                files.push_back(target.string());
                continue;
            }
        }
        const std::string woff = readAll(src);
        const std::string sfnt = woffToSfnt(woff);
        if (sfnt.empty()) continue;
        if (fs::file_size(target, ec) != sfnt.size() || ec) {
            const fs::path temp = folder / (target.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
            std::ofstream(temp, std::ios::binary | std::ios::trunc).write(sfnt.data(), static_cast<std::streamsize>(sfnt.size()));
            fs::rename(temp, target, ec);
            if (ec) {
                fs::remove(temp, ec);
                static const fs::path fallback = [] {
                    std::string tmpl = (fs::temp_directory_path() / "trevalyne-fonts-XXXXXX").string();
                    return fs::path(::mkdtemp(tmpl.data()) ? tmpl : std::string());
                }();
                if (fallback.empty()) continue;
                target = fallback / target.filename();
                std::ofstream(target, std::ios::binary | std::ios::trunc)
                    .write(sfnt.data(), static_cast<std::streamsize>(sfnt.size()));
            }
        } else {
            fs::last_write_time(target, fs::file_time_type::clock::now(), ec);
        }
        files.push_back(target.string());
    }
    return files;
}

// The system's faces for what the bundle's Latin faces lack, in the order
// they are tried: Latin, Greek and Cyrillic first, symbols before the CJK face
// (which has arrows and stars of its own), emoji last. Only these folders are
// read, so no other installed font changes what the app draws.
const char* const kFallbackFolders[] = {"/usr/share/fonts/truetype/noto", "/usr/share/fonts/opentype/noto"};
const char* const kFallbackFamilies[] = {
    "Noto Sans", "Noto Sans Symbols", "Noto Sans Symbols2", "Noto Sans Math", "Noto Sans Arabic", "Noto Sans Hebrew",
    "Noto Sans Devanagari", "Noto Sans Bengali", "Noto Sans Gurmukhi", "Noto Sans Gujarati", "Noto Sans Oriya",
    "Noto Sans Tamil", "Noto Sans Telugu", "Noto Sans Kannada", "Noto Sans Malayalam", "Noto Sans Sinhala",
    "Noto Sans Thai", "Noto Sans Lao", "Noto Sans Khmer", "Noto Sans Myanmar", "Noto Sans Georgian",
    "Noto Sans Armenian", "Noto Sans Ethiopic", "Noto Sans Thaana", "Noto Sans CJK SC", "Noto Color Emoji",
};

std::string xmlEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// Any family asked for is followed by the bundle's regular family and then
// the fallback faces, bound as strongly as the family asked for, so that a
// character the face lacks is drawn by the first of them that has it, on
// every machine in the same order. Emoji runs (Pango asks for "emoji") go to
// the colour face first. The system's font caches serve the folders, so a
// launch does not scan them.
std::string fallbackConfig() {
    std::string xml = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    for (const char* folder : kFallbackFolders) xml += "<dir>" + xmlEscaped(folder) + "</dir>\n";
    // The bundle's unpacked faces are described in a cache of their own,
    // beside them (see newFontConfig).
    xml += "<cachedir>" + xmlEscaped(std::string(TREVALYNE_FONTS) + "/caches") + "</cachedir>\n";
    xml += "<cachedir>/var/cache/fontconfig</cachedir>\n<cachedir prefix=\"xdg\">fontconfig</cachedir>\n";
    xml += "<match target=\"pattern\"><test name=\"family\"><string>emoji</string></test>"
           "<edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>Noto Color Emoji</string></edit></match>\n";
    // The colour emoji face has bitmaps of one size only: scaled to the size
    // asked for, as the system's own configuration does, or an emoji is
    // drawn and measured several times the text's size.
    xml += "<match target=\"font\"><test name=\"outline\" compare=\"eq\"><bool>false</bool></test>"
           "<edit name=\"pixelsizefixupfactor\" mode=\"assign\"><divide><name target=\"pattern\">pixelsize</name>"
           "<name target=\"font\">pixelsize</name></divide></edit></match>\n"
           "<match target=\"font\"><test name=\"outline\" compare=\"eq\"><bool>false</bool></test>"
           "<test name=\"pixelsizefixupfactor\" compare=\"not_eq\"><double>1.0</double></test>"
           "<edit name=\"matrix\" mode=\"assign\"><times><name>matrix</name><matrix><name>pixelsizefixupfactor</name>"
           "<double>0</double><double>0</double><name>pixelsizefixupfactor</name></matrix></times></edit>"
           "<edit name=\"size\" mode=\"assign\"><divide><name>size</name><name>pixelsizefixupfactor</name></divide>"
           "</edit></match>\n";
    xml += "<match target=\"pattern\"><edit name=\"family\" mode=\"append_last\" binding=\"strong\">";
    xml += "<string>" + xmlEscaped(fontTable().faces.at(fontTable().regular).family) + "</string>";
    for (const char* family : kFallbackFamilies) xml += "<string>" + xmlEscaped(family) + "</string>";
    xml += "</edit></match>\n</fontconfig>\n";
    return xml;
}

// Whether `folder` holds exactly `files` (the same paths, in name order)
// and no other entry.
bool holdsExactly(const std::filesystem::path& folder, const std::vector<std::string>& files) {
    std::error_code ec;
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) found.push_back(entry.path().string());
    if (ec) return false;
    std::sort(found.begin(), found.end());
    return found == files;
}

}  // namespace

namespace text {

FcConfig* newFontConfig() {
    FcConfig* config = FcConfigCreate();
    const std::string xml = fallbackConfig();
    // Without the fallback faces (none installed, or a config fontconfig
    // refuses) the bundle's faces still draw Latin text.
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        config = FcConfigCreate();
    }
    const std::vector<std::string> files = bundleFontFiles();
    // When the unpacked folder holds the bundle's faces and nothing else,
    // fontconfig reads their descriptions from its cache of that folder
    // (made at the first launch, made again whenever the folder changes)
    // instead of opening every face at each launch. Its scan takes the
    // files in name order, as bundleFontFiles lists them.
    if (!files.empty() && holdsExactly(std::filesystem::path(files.front()).parent_path(), files) &&
        FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(
                                          std::filesystem::path(files.front()).parent_path().c_str())))
        return config;
    for (const auto& f : files) FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.c_str()));
    return config;
}

}  // namespace text

namespace {

PangoContext* newContext(cairo_t* cr) {
    PangoContext* ctx = pango_font_map_create_context(text::fontMap());
    if (cr) pango_cairo_update_context(cr, ctx);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    pango_context_set_language(ctx, pango_language_from_string("en"));
    return ctx;
}

// The context used for measuring, made once (used under the lock).
PangoContext* measuringContext() {
    static PangoContext* ctx = newContext(nullptr);
    return ctx;
}

double ceilToHalf(double v) { return std::ceil(v * 2 - 1e-6) / 2; }

struct Metrics {
    double ascent = 0, descent = 0, height = 0;
};

Metrics metricsOf(const Font& font) {
    std::lock_guard guard(text::lock());
    // Measuring asks for these often; a face at a size never changes.
    static std::map<std::tuple<std::string, int, std::string, double>, Metrics> cache;
    const auto key = std::make_tuple(font.family(), font.weight(), font.style(), font.pointSize());
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    PangoFontDescription* desc = text::newDescription(font);
    PangoFontMetrics* m = pango_context_get_metrics(measuringContext(), desc, nullptr);
    Metrics r;
    r.ascent = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
    r.descent = pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
    r.height = pango_font_metrics_get_height(m) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    pango_font_description_free(desc);
    if (cache.size() > 512) cache.clear();
    cache[key] = r;
    return r;
}

}  // namespace

namespace text {

std::recursive_mutex& lock() {
    static std::recursive_mutex m;
    return m;
}

PangoFontMap* fontMap() {
    static PangoFontMap* map = [] {
        FcConfig* config = newFontConfig();
        // Made the process's own configuration before the map starts: Pango
        // sets up fontconfig's default on a thread of its own, which the
        // first text waits for, and that would otherwise read every file of
        // the system's configuration the app never uses.
        FcConfigSetCurrent(config);
        PangoFontMap* m = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m), config);
        FcConfigDestroy(config);  // the font map holds its own reference
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 72);
        return m;
    }();
    return map;
}

PangoFontDescription* newDescription(const Font& font) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family().c_str());
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(font.weight()));
    pango_font_description_set_style(desc, font.style() == "italic" ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(desc, std::max(font.pointSize(), 0.01) * PANGO_SCALE);
    return desc;
}

namespace {

using Graphemes = foundation::GraphemeBoundaries;

bool breaksAfter(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '-'; }

// Marks the runs of more than `longest` characters without a place to
// break: Pango fits those character by character, reshaping the rest of the
// item at each line, so each is cut into pieces of a few characters that
// are items of their own; and, as fitting them against a hyphen that never
// fits across pieces runs lines past the width, they wrap without hyphens.
ShownText markLongRuns(std::string s, std::size_t longest) {
    constexpr std::size_t kPiece = 16;
    ShownText out;
    const std::vector<std::size_t> bounds = Graphemes(s).all();
    std::size_t runStart = 0;  // index into bounds
    auto mark = [&](std::size_t end) {
        if (end - runStart <= longest) return;
        out.runs.emplace_back(bounds[runStart], bounds[end]);
        for (std::size_t i = runStart; i < end; i += 2 * kPiece) {
            out.pieces.push_back(bounds[i]);
            out.pieces.push_back(bounds[std::min(i + kPiece, end)]);
        }
    };
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        if (!breaksAfter(s[bounds[i]])) continue;
        mark(i);
        runStart = i + 1;
    }
    if (!bounds.empty()) mark(bounds.size() - 1);
    out.text = std::move(s);
    return out;
}

LayoutPtr newLayout(const std::string& s, const Font& font, const LayoutOptions& o, cairo_t* cr,
                    const ShownText* marks = nullptr);

// Drops what follows the first `keep` lines of `layout`, a layout of
// `shown.text`: lines are broken from the top, so those kept lie as before,
// and every later layout of the text shapes only them. Not when the layout's
// text differs from it (bytes that are not UTF-8 were replaced).
void keepLines(ShownText& shown, PangoLayout* layout, int keep) {
    if (keep <= 0 || pango_layout_get_line_count(layout) <= keep) return;
    const char* laidOut = pango_layout_get_text(layout);
    if (std::strlen(laidOut) != shown.text.size()) return;
    const int end = pango_layout_get_line_readonly(layout, keep)->start_index;
    if (end <= 0 || static_cast<std::size_t>(end) >= shown.text.size()) return;
    const auto cut = static_cast<std::size_t>(end);
    shown.text.resize(cut);
    if (shown.bottoms.size() > static_cast<std::size_t>(keep)) shown.bottoms.resize(static_cast<std::size_t>(keep));
    std::erase_if(shown.runs, [cut](const auto& run) { return run.first >= cut; });
    for (auto& run : shown.runs) run.second = std::min(run.second, cut);
    std::vector<std::size_t> pieces;
    for (std::size_t i = 0; i + 1 < shown.pieces.size() && shown.pieces[i] < cut; i += 2) {
        pieces.push_back(shown.pieces[i]);
        pieces.push_back(std::min(shown.pieces[i + 1], cut));
    }
    shown.pieces = std::move(pieces);
}

}  // namespace

std::string textKey(const std::string& s) {
    if (s.size() <= kShortText) return s;
    return s.substr(0, 64) + '\0' + std::to_string(s.size()) + ':' + std::to_string(std::hash<std::string>{}(s));
}

ShownText shownText(const std::string& s, const Font& font, const LayoutOptions& o) {
    return shownText(s, textKey(s), font, o);
}

ShownText shownText(const std::string& s, const std::string& textKey, const Font& font, const LayoutOptions& o) {
    std::lock_guard guard(lock());
    using Key = std::tuple<std::string, std::string, int, std::string, double, double, int, int, double>;
    static std::map<Key, ShownText> cache;
    Key key{textKey, font.family(), font.weight(), font.style(), font.pointSize(), o.width, o.lines, static_cast<int>(o.mode),
            o.lineSpacing};
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    // The most characters of an average width that fit on a line.
    const double width = o.width > 0 ? o.width : 0;
    const std::size_t perLine = static_cast<std::size_t>(width / std::max(font.pointSize() * 0.4, 0.5)) + 2;
    // An unwrapped line shows no more than this many characters on any screen.
    constexpr std::size_t kUnwrapped = 1024;
    const bool cutsWithEllipsis = truncates(o.mode);
    const bool showsEnd = o.mode == LineBreakMode::TruncateHead || o.mode == LineBreakMode::TruncateMiddle;
    ShownText out;
    LayoutPtr layout;
    Graphemes graphemes(s);
    if (o.width <= 0) {
        out.text = o.lines > 0 ? s.substr(0, graphemes.fromStart(o.lines * kUnwrapped)) : s;
    } else if (o.lines <= 0) {
        out = markLongRuns(s, perLine);
    } else {
        // Cut after a few more lines than show, twice as far each time the
        // cut text does not fill them (narrow characters, short lines).
        for (std::size_t n = (static_cast<std::size_t>(o.lines) + 1) * perLine;; n *= 2) {
            const std::size_t cut = graphemes.fromStart(n);
            const std::size_t tail = showsEnd ? graphemes.fromEnd(3 * perLine) : s.size();
            if (cut >= tail) {
                out = markLongRuns(s, perLine);
                layout.reset();
                break;
            }
            // Truncation at the head or in the middle shows the text's end.
            out = markLongRuns(s.substr(0, cut) + (showsEnd ? s.substr(tail) : std::string()), perLine);
            layout = newLayout(out.text, font, o, nullptr, &out);
            const bool filled = cutsWithEllipsis ? pango_layout_is_ellipsized(layout.get())
                                          : pango_layout_get_line_count(layout.get()) > o.lines;
            if (filled) break;
        }
    }
    if (!layout) layout = newLayout(out.text, font, o, nullptr, &out);
    out.size = layoutSize(layout.get(), o.lines);
    out.bottoms = lineBottoms(layout.get());
    // The cut above is a guess that runs a few lines long; no more than one
    // line past those asked for is kept (a truncated layout needs the text
    // its last line would go on with).
    if (o.lines > 0 && !cutsWithEllipsis) keepLines(out, layout.get(), o.lines + 1);
    if (cache.size() >= 256) cache.clear();
    cache.emplace(std::move(key), out);
    return out;
}

LayoutPtr makeLayout(const std::string& s, const Font& font, const LayoutOptions& o, cairo_t* cr) {
    if (s.size() <= kShortText) return newLayout(s, font, o, cr);
    return makeLayout(shownText(s, font, o), font, o, cr);
}

LayoutPtr makeLayout(const ShownText& shown, const Font& font, const LayoutOptions& o, cairo_t* cr) {
    return newLayout(shown.text, font, o, cr, &shown);
}

namespace {

LayoutPtr newLayout(const std::string& s, const Font& font, const LayoutOptions& o, cairo_t* cr,
                    const ShownText* marks) {
    std::lock_guard guard(lock());
    PangoContext* ctx = cr ? newContext(cr) : measuringContext();
    LayoutPtr layout(pango_layout_new(ctx));
    if (cr) g_object_unref(ctx);  // the layout keeps it

    gchar* valid = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    pango_layout_set_text(layout.get(), valid, -1);
    g_free(valid);

    if (marks && !marks->runs.empty()) {
        PangoAttrList* attrs = pango_attr_list_new();
        auto add = [&](PangoAttribute* a, std::size_t from, std::size_t to) {
            a->start_index = static_cast<guint>(from);
            a->end_index = static_cast<guint>(to);
            pango_attr_list_insert(attrs, a);
        };
        for (const auto& [from, to] : marks->runs) add(pango_attr_insert_hyphens_new(FALSE), from, to);
        // Every other piece in a language that shapes and breaks the same:
        // each piece becomes an item of its own.
        const auto& pieces = marks->pieces;
        for (std::size_t i = 0; i + 1 < pieces.size(); i += 2)
            add(pango_attr_language_new(pango_language_from_string("en-us")), pieces[i], pieces[i + 1]);
        pango_layout_set_attributes(layout.get(), attrs);
        pango_attr_list_unref(attrs);
    }
    PangoFontDescription* desc = newDescription(font);
    pango_layout_set_font_description(layout.get(), desc);
    pango_font_description_free(desc);

    if (o.lineSpacing > 0) pango_layout_set_spacing(layout.get(), static_cast<int>(std::lround(o.lineSpacing * PANGO_SCALE)));
    switch (o.alignment) {
        case TextAlignment::Center: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER); break;
        case TextAlignment::Right: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT); break;
        case TextAlignment::Justified: pango_layout_set_justify(layout.get(), TRUE); [[fallthrough]];
        default: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT); break;
    }
    if (o.width > 0) {
        pango_layout_set_width(layout.get(), static_cast<int>(std::floor(o.width * PANGO_SCALE)));
        pango_layout_set_wrap(layout.get(), o.mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
        if (o.mode == LineBreakMode::TruncateTail) ellipsize = PANGO_ELLIPSIZE_END;
        if (o.mode == LineBreakMode::TruncateHead) ellipsize = PANGO_ELLIPSIZE_START;
        if (o.mode == LineBreakMode::TruncateMiddle) ellipsize = PANGO_ELLIPSIZE_MIDDLE;
        if (ellipsize != PANGO_ELLIPSIZE_NONE) {
            pango_layout_set_ellipsize(layout.get(), ellipsize);
            // Negative height: at most that many lines, the last one ellipsized.
            pango_layout_set_height(layout.get(), o.lines > 0 ? -o.lines : G_MAXINT);
        }
    }
    return layout;
}

}  // namespace

std::size_t indexAt(PangoLayout* layout, double x, double y) {
    std::lock_guard guard(lock());
    const char* text = pango_layout_get_text(layout);
    const std::size_t length = std::strlen(text);
    if (length == 0) return 0;
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    if (y * PANGO_SCALE >= logical.y + logical.height) return length;
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout, static_cast<int>(std::lround(x * PANGO_SCALE)),
                             static_cast<int>(std::lround(std::max(0.0, y) * PANGO_SCALE)), &index, &trailing);
    // `trailing` counts the characters of the cluster whose far half was hit.
    const char* at = text + std::min<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), length);
    for (; trailing > 0 && *at; --trailing) at = g_utf8_next_char(at);
    // Pango's cursor positions split some clusters that people see as one
    // character (a flag, a family emoji): back to the start of the grapheme.
    std::size_t byte = static_cast<std::size_t>(at - text);
    std::size_t before = 0;
    for (std::size_t b : Graphemes(std::string(text, length)).all()) {
        if (b > byte) break;
        before = b;
    }
    return before;
}

bool isRightToLeft(PangoLayout* layout) {
    std::lock_guard guard(lock());
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    return line && line->resolved_dir == PANGO_DIRECTION_RTL;
}

std::vector<double> lineBottoms(PangoLayout* layout) {
    std::lock_guard guard(lock());
    std::vector<double> bottoms;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        bottoms.push_back((logical.y + logical.height) / double(PANGO_SCALE));
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return bottoms;
}

int linesWithin(const std::vector<double>& bottoms, double height) {
    // A rounding's slack.
    const auto end = std::upper_bound(bottoms.begin(), bottoms.end(), height + 1.0 / PANGO_SCALE);
    return std::max(1, static_cast<int>(end - bottoms.begin()));
}

bool truncates(LineBreakMode mode) {
    return mode == LineBreakMode::TruncateTail || mode == LineBreakMode::TruncateHead ||
           mode == LineBreakMode::TruncateMiddle;
}

Size layoutSize(PangoLayout* layout, int lines) {
    std::lock_guard guard(lock());
    if (pango_layout_get_character_count(layout) == 0) return {0, 0};
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int count = 0, bottom = 0, width = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        width = std::max(width, logical.width);
        // The yrange of a line includes the spacing below it; the logical
        // rectangle does not.
        bottom = logical.y + logical.height;
        ++count;
    } while ((lines <= 0 || count < lines) && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return {width / double(PANGO_SCALE), bottom / double(PANGO_SCALE)};
}

}  // namespace text

Font::Font(std::string name, std::string family, std::string style, int weight, double size)
    : name_(std::move(name)), family_(std::move(family)), style_(std::move(style)), weight_(weight), size_(size) {}

std::shared_ptr<Font> Font::named(const std::string& name, double size) {
    const auto& table = fontTable();
    auto it = table.faces.find(name);
    if (it == table.faces.end()) return nullptr;
    return std::make_shared<Font>(name, it->second.family, it->second.style, it->second.weight, size);
}

std::shared_ptr<Font> Font::systemFont(double size) { return named(fontTable().regular, size); }

std::shared_ptr<Font> Font::boldSystemFont(double size) { return named(fontTable().bold, size); }

double Font::ascender() const { return metricsOf(*this).ascent; }
double Font::descender() const { return metricsOf(*this).descent; }
// The phone reports a font's leading as its whole line height (ascender,
// descender and line gap), not the bare gap; row heights divide by it.
double Font::leading() const { return lineHeight(); }
double Font::lineHeight() const {
    auto m = metricsOf(*this);
    return std::max(m.height, m.ascent + m.descent);
}

std::string Font::pangoDescription() const {
    std::lock_guard guard(text::lock());
    PangoFontDescription* desc = text::newDescription(*this);
    char* s = pango_font_description_to_string(desc);
    std::string out = s;
    g_free(s);
    pango_font_description_free(desc);
    return out;
}

Size boundingRect(const std::string& s, const Font& font, double maxWidth, int lines, LineBreakMode mode,
                  double lineSpacing) {
    if (s.empty()) return {0, 0};
    // Layout passes ask the same labels again and again; a text laid out
    // once in a face, width and mode keeps its size.
    using Key = std::tuple<std::string, std::string, int, std::string, double, double, int, int, double>;
    static std::map<Key, Size> cache;
    Key key{text::textKey(s), font.family(), font.weight(), font.style(), font.pointSize(), maxWidth, lines,
            static_cast<int>(mode), lineSpacing};
    std::lock_guard guard(text::lock());
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    text::LayoutOptions o;
    o.width = maxWidth;
    o.lines = lines;
    o.mode = mode;
    o.lineSpacing = lineSpacing;
    const Size size = s.size() > text::kShortText ? text::shownText(s, font, o).size
                                                  : text::layoutSize(text::makeLayout(s, font, o).get(), lines);
    const Size out{ceilToHalf(size.width), ceilToHalf(size.height)};
    if (cache.size() >= 4096) cache.clear();
    cache.emplace(std::move(key), out);
    return out;
}

namespace {

// Drawing makes invalid UTF-8 valid before laying it out; caret offsets
// count in that text. Called with the text lock held.
std::string shownText(const std::string& s) {
    gchar* valid = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    std::string shown = valid;
    g_free(valid);
    return shown;
}

text::LayoutOptions caretLayoutOptions(double maxWidth, TextAlignment alignment, double lineSpacing) {
    text::LayoutOptions o;
    o.width = maxWidth;
    o.lineSpacing = lineSpacing;
    o.alignment = alignment;
    return o;
}

}  // namespace

Point caretPosition(const std::string& s, const Font& font, double maxWidth, std::size_t position,
                    TextAlignment alignment, double lineSpacing) {
    if (s.empty()) return {0, 0};
    std::lock_guard guard(text::lock());
    const std::string shown = shownText(s);
    auto layout = text::makeLayout(shown, font, caretLayoutOptions(maxWidth, alignment, lineSpacing));
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout.get(), static_cast<int>(foundation::utf8OffsetOfUTF16(shown, position)), &strong, nullptr);
    return {strong.x / double(PANGO_SCALE), strong.y / double(PANGO_SCALE)};
}

std::size_t caretOffsetAt(const std::string& s, const Font& font, double maxWidth, Point point, TextAlignment alignment,
                          double lineSpacing) {
    if (s.empty()) return 0;
    std::lock_guard guard(text::lock());
    const std::string shown = shownText(s);
    auto layout = text::makeLayout(shown, font, caretLayoutOptions(maxWidth, alignment, lineSpacing));
    const std::size_t byte = text::indexAt(layout.get(), point.x, point.y);
    return foundation::utf16Length(shown.substr(0, byte));
}

}  // namespace ui

// Fontconfig and Pango keep process-wide caches through encoded pointers that
// the leak checker cannot follow; their allocations are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\nleak:libpango-1.0.so\nleak:libharfbuzz.so\n";
}
