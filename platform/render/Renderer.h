#pragma once
// Renders a view tree (or a whole window) with cairo into an image surface:
// headless, the same pixels on every machine.
#include <cstdint>
#include <memory>
#include <string>

#include "ui/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {
class View;
class Layer;
class DrawContext;
struct Color;
}  // namespace ui

namespace render {

// An ARGB32 image surface, released with its last owner.
using Surface = std::shared_ptr<cairo_surface_t>;

// The view and its subviews, with the view's bounds origin at the image's
// top-left corner (the view's own frame origin and transform are ignored).
// The image is bounds.size * scale pixels; the background is transparent.
Surface renderView(const ui::View& view, double scale = 2);
bool writePNG(const ui::View& view, const std::string& path, double scale = 2);

// A window (any root view): the same, drawn over opaque black as a screen is.
Surface renderWindow(const ui::View& window, double scale = 2);
bool writeWindowPNG(const ui::View& window, const std::string& path, double scale = 2);

// Draws `view` into `ctx` as a subview would be: its frame origin, transform,
// alpha, clipping, background, content, sublayers, border and subviews.
void drawView(ui::DrawContext& ctx, const ui::View& view);
// Draws a free-standing layer in its superlayer's coordinates.
void drawLayer(ui::DrawContext& ctx, const ui::Layer& layer);

bool writeSurfacePNG(const Surface& surface, const std::string& path);

// A pixel, not premultiplied, components 0...255.
struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Pixel&) const = default;
};
// Pixel at (x, y) in pixels; out of range gives a transparent pixel.
Pixel pixelAt(const Surface& surface, int x, int y);
// Pixel under a point given in points (scale as rendered).
Pixel pixelAtPoint(const Surface& surface, ui::Point p, double scale = 2);
Pixel toPixel(const ui::Color& color);
// True when every component differs by at most `tolerance`.
bool near(const Pixel& a, const Pixel& b, int tolerance = 2);

}  // namespace render
