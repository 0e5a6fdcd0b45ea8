#pragma once
// Text of web pages: the bundle's faces, measured and drawn glyph by glyph.
// A page has thousands of words; shaping each through a text layout would
// cost more than the whole page's layout, so a word is the sum of its
// characters' advances (no kerning or ligatures), and drawing places the
// very glyphs that were measured.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoFontset PangoFontset;
typedef struct _PangoFont PangoFont;

namespace web {

class Face {
public:
    // The bundle face nearest to a CSS weight (100...900) and style, at a
    // size in points. Faces are shared by every page; safe on any thread.
    static std::shared_ptr<Face> get(double size, int weight, bool italic);

    double size() const { return size_; }
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }
    double height() const { return height_; }
    double xHeight() const { return xHeight_; }
    double underlinePosition() const { return underlinePosition_; }  // below the baseline
    double lineThickness() const { return lineThickness_; }

    double width(std::string_view utf8);
    // Draws with the baseline's left end at (x, y), in the source colour set.
    void draw(cairo_t* cr, std::string_view utf8, double x, double y);

    Face(double size, int weight, bool italic);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

private:
    struct Glyph {
        PangoFont* font = nullptr;  // owned by fonts_
        std::uint32_t index = 0;
        double advance = 0;
    };
    const Glyph& glyph(std::uint32_t codepoint);  // mutex_ held

    double size_;
    PangoFontset* fontset_ = nullptr;
    double ascent_ = 0, descent_ = 0, height_ = 0, xHeight_ = 0;
    double underlinePosition_ = 1, lineThickness_ = 1;
    std::mutex mutex_;
    std::unordered_map<std::uint32_t, Glyph> glyphs_;
    std::vector<PangoFont*> fonts_;
};

// Decodes one code point of UTF-8 at `i` (advancing it); broken bytes give
// U+FFFD.
std::uint32_t nextCodepoint(std::string_view s, std::size_t& i);

}  // namespace web
