#pragma once
// Drawing into a cairo context in points: views' and layers' draw() overrides
// receive a DrawContext whose origin is their bounds origin.
#include <memory>
#include <optional>
#include <string>

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/Image.h"
#include "ui/View.h"

typedef struct _cairo cairo_t;

namespace ui {

enum class VerticalTextAlignment { Top, Center, Bottom };

class DrawContext {
public:
    // `scale` is pixels per point of the target (for hairlines and rasters).
    explicit DrawContext(cairo_t* cr, double scale = 1);
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    cairo_t* cairo() const { return cr_; }
    double scale() const { return scale_; }

    void save();
    void restore();
    void translate(double dx, double dy);
    void scaleBy(double sx, double sy);
    void rotate(double angle);
    void concat(const AffineTransform& t);
    void clip(const Rect& rect);
    void clipRoundedRect(const Rect& rect, double radius);
    // Multiplies the alpha of everything drawn until the matching endGroup.
    void beginGroup();
    void endGroup(double alpha);

    void fillRect(const Rect& rect, const Color& color);
    void fillRoundedRect(const Rect& rect, double radius, const Color& color);
    // Strokes lie inside the rectangle (as a layer border does).
    void strokeRect(const Rect& rect, const Color& color, double lineWidth = 1);
    void strokeRoundedRect(const Rect& rect, double radius, const Color& color, double lineWidth = 1);
    void fillEllipse(const Rect& rect, const Color& color);
    void strokeEllipse(const Rect& rect, const Color& color, double lineWidth = 1);
    void strokeLine(Point from, Point to, const Color& color, double lineWidth = 1);

    // Lays `text` out in `rect` (width wraps, numberOfLines 0 = unlimited,
    // the break mode truncates the last line) and draws it; returns the
    // rectangle the text occupies. Lines break at '\n' and '\r'. `textKey`:
    // the text's key in the text caches (text::textKey), kept by a caller
    // that draws the same long text again.
    Rect drawText(const std::string& text, const Font& font, const Color& color, const Rect& rect,
                  TextAlignment alignment = TextAlignment::Natural, int numberOfLines = 1,
                  LineBreakMode lineBreakMode = LineBreakMode::TruncateTail,
                  VerticalTextAlignment vertical = VerticalTextAlignment::Top, double lineSpacing = 0,
                  const std::string* textKey = nullptr);

    // Draws the image placed in `rect` by the content mode. With a tint, the
    // image's shape is filled with the tint colour (template images); an
    // image whose mode is AlwaysOriginal ignores the tint.
    void drawImage(const Image& image, const Rect& rect, ContentMode mode = ContentMode::ScaleToFill,
                   std::optional<Color> tint = std::nullopt, double alpha = 1);

private:
    cairo_t* cr_;
    double scale_;
};

// While one lives on a thread, a text drawn there again as it was drawn
// before (same text, font, options and scale) is drawn from the layout made
// the first time: a picture drawn a band of rows at a time draws every text
// once per band, and laying a text out costs far more than drawing it.
class KeepTextLayouts {
public:
    KeepTextLayouts();
    ~KeepTextLayouts();
    KeepTextLayouts(const KeepTextLayouts&) = delete;
    KeepTextLayouts& operator=(const KeepTextLayouts&) = delete;

    struct Kept;

private:
    std::unique_ptr<Kept> kept_;
    Kept* outer_;
};

// Where an image of `imageSize` lands in `bounds` for a content mode.
Rect imageRect(Size imageSize, const Rect& bounds, ContentMode mode);

}  // namespace ui
