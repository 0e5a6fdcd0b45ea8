#pragma once
// Text of web pages: the bundle's faces (with the platform's fallback faces
// for other scripts and emoji), each word shaped as the app's labels shape
// text (HarfBuzz through Pango), so letters join, run in their script's
// order and an emoji sequence is one picture. A page has thousands of words
// but few different ones: a face keeps each word's shaped glyphs, and
// drawing places the very glyphs that were measured.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoFontset PangoFontset;
typedef struct _PangoFont PangoFont;

namespace ui {
class Font;
}

namespace web {

class Face {
public:
    // The bundle face nearest to a CSS weight (100...900) and style, at a
    // size in points (or the system's fixed-width face, for `monospace`).
    // Faces are shared by every page; safe on any thread.
    static std::shared_ptr<Face> get(double size, int weight, bool italic, bool monospace = false);

    double size() const { return size_; }
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }
    double height() const { return height_; }
    double xHeight() const { return xHeight_; }
    double underlinePosition() const { return underlinePosition_; }  // below the baseline
    double lineThickness() const { return lineThickness_; }

    // `spacing` is added after each of its letters (CSS `letter-spacing`).
    double width(std::string_view utf8, double spacing = 0);
    // Draws with the baseline's left end at (x, y), in the source colour set.
    void draw(cairo_t* cr, std::string_view utf8, double x, double y, double spacing = 0);

    Face(double size, int weight, bool italic, bool monospace = false);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

private:
    struct Shaped;
    std::shared_ptr<const Shaped> shaped(std::string_view utf8);  // mutex_ held

    double size_;
    std::shared_ptr<ui::Font> font_;
    PangoFontset* fontset_ = nullptr;
    double ascent_ = 0, descent_ = 0, height_ = 0, xHeight_ = 0;
    double underlinePosition_ = 1, lineThickness_ = 1;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const Shaped>> words_;
    std::size_t wordBytes_ = 0;  // what words_ holds, about
};

// The direction of a text's first strong letter: 1 left to right, -1 right
// to left, 0 when it has none (digits, spaces, punctuation, emoji).
int strongDirection(std::string_view utf8);

// Whether a CSS font-family list asks for a fixed-width face first
// (`monospace`, or a fixed-width family such as Menlo or Courier).
bool monospaceFamily(std::string_view families);

// Decodes one code point of UTF-8 at `i` (advancing it); broken bytes give
// U+FFFD.
std::uint32_t nextCodepoint(std::string_view s, std::size_t& i);

}  // namespace web
