#pragma once
// Fonts by PostScript-style name and size, loaded from the bundle's font
// files, so that text metrics are the same on every machine; characters the
// bundle's faces lack come from the system's fallback faces.
#include <memory>
#include <optional>
#include <string>

#include "ui/Geometry.h"

namespace ui {

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// Horizontal placement of text lines; Natural is Left for the app's languages.
enum class TextAlignment { Left, Center, Right, Justified, Natural };

class Font {
public:
    // An unknown name gives nullptr (callers then use the default font).
    static std::shared_ptr<Font> named(const std::string& name, double size);
    // The platform's default text font at a size.
    static std::shared_ptr<Font> systemFont(double size);
    static std::shared_ptr<Font> boldSystemFont(double size);

    const std::string& name() const { return name_; }
    double pointSize() const { return size_; }
    double lineHeight() const;  // ascender + descender + line gap
    double ascender() const;
    double descender() const;   // positive, below the baseline
    // The line height, as the phone reports a font's leading.
    double leading() const;
    // Pango font description text for this font ("Source Sans Pro Light 20px").
    std::string pangoDescription() const;

    Font(std::string name, std::string family, std::string style, int weight, double size);
    const std::string& family() const { return family_; }
    const std::string& style() const { return style_; }
    int weight() const { return weight_; }

private:
    std::string name_, family_, style_;
    int weight_;
    double size_;
};

// Size of `text` laid out with `font` in a box `maxWidth` wide (<= 0: one
// line, no wrapping); lines break at '\n' and '\r'. `lines` limits the
// number of lines (0: no limit).
Size boundingRect(const std::string& text, const Font& font, double maxWidth, int lines = 0,
                  LineBreakMode mode = LineBreakMode::WordWrap, double lineSpacing = 0);

// Where a caret before the UTF-16 offset `position` of `text` stands when the
// text is laid out as boundingRect lays it out (wrapping at `maxWidth`; <= 0: one line),
// aligned by `alignment`: x, and the top of its line, from the text's top left.
// An offset past the end stands for the end.
Point caretPosition(const std::string& text, const Font& font, double maxWidth, std::size_t position,
                    TextAlignment alignment = TextAlignment::Natural, double lineSpacing = 0);

// Where a tap at `point` (from the text's top left) puts the caret in `text`
// laid out as caretPosition lays it out: the UTF-16 offset of the nearest
// place between user-perceived characters; below the last line, the end.
std::size_t caretOffsetAt(const std::string& text, const Font& font, double maxWidth, Point point,
                          TextAlignment alignment = TextAlignment::Natural, double lineSpacing = 0);

}  // namespace ui
