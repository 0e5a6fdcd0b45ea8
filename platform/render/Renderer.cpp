#include "render/Renderer.h"
#include "ui/MediaTiming.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Draw.h"
#include "ui/Layer.h"
#include "ui/View.h"

namespace render {

namespace {

Surface makeSurface(int width, int height) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height));
    return Surface(s, cairo_surface_destroy);
}

int pixels(double points, double scale) { return static_cast<int>(std::ceil(points * scale - 1e-6)); }

// The affine part of a layer transform (the layer model's perspective and
// depth do not show on a flat screen).
ui::AffineTransform flatten(const ui::Transform3D& t) { return {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42}; }

void drawBorder(ui::DrawContext& ctx, const ui::Layer& layer, const ui::Rect& bounds) {
    if (layer.borderWidth > 0 && layer.borderColor && layer.borderColor->a > 0)
        ctx.strokeRoundedRect(bounds, layer.cornerRadius, *layer.borderColor, layer.borderWidth);
}

// Layers added beside a view's own drawing; layers that back subviews are
// drawn with their views.
void drawSublayers(ui::DrawContext& ctx, const ui::Layer& layer) {
    for (const auto& sub : layer.sublayers())
        if (sub && !sub->owningView()) drawLayer(ctx, *sub);
}

// Content of a view in its bounds coordinates (origin already applied).
void drawViewContent(ui::DrawContext& ctx, const ui::View& view, const ui::Rect& bounds) {
    const ui::Layer& layer = view.layer();
    if (auto bg = view.backgroundColor(); bg && bg->a > 0) ctx.fillRoundedRect(bounds, layer.cornerRadius, *bg);
    ctx.save();
    if (layer.masksToBounds) ctx.clipRoundedRect(bounds, layer.cornerRadius);
    ctx.save();
    view.draw(ctx);
    ctx.restore();
    drawSublayers(ctx, layer);
    for (const auto& sub : view.subviews())
        if (sub) drawView(ctx, *sub);
    ctx.restore();
    // The border lies above the content and the subviews.
    drawBorder(ctx, layer, bounds);
}

Surface renderRoot(const ui::View& view, double scale, bool opaque) {
    const ui::Rect bounds = view.bounds();
    Surface surface = makeSurface(pixels(bounds.width(), scale), pixels(bounds.height(), scale));
    cairo_t* cr = cairo_create(surface.get());
    if (opaque) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -bounds.x(), -bounds.y());
    if (!view.isHidden() && view.alpha() > 0) {
        ui::DrawContext ctx(cr, scale);
        const bool group = view.alpha() < 1;
        if (group) ctx.beginGroup();
        drawViewContent(ctx, view, view.bounds());
        if (group) ctx.endGroup(view.alpha());
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

}  // namespace

void drawView(ui::DrawContext& ctx, const ui::View& view) {
    if (view.isHidden()) return;
    // In-flight animations draw their interpolated values.
    const double now = foundation::clock().now();
    const double alpha = std::clamp(ui::presentationAlpha(view, now), 0.0, 1.0);
    if (alpha <= 0) return;
    const ui::Rect frame = ui::presentationFrame(view, now);
    const ui::AffineTransform transform = ui::presentationTransform(view, now);
    const ui::Point origin = view.bounds().origin;
    ctx.save();
    // Transforms act about the view's centre.
    ctx.translate(frame.midX(), frame.midY());
    if (!transform.isIdentity()) ctx.concat(transform);
    if (!view.layer().transform.isIdentity()) ctx.concat(flatten(view.layer().transform));
    ctx.translate(-frame.width() / 2 - origin.x, -frame.height() / 2 - origin.y);
    const bool group = alpha < 1;
    if (group) ctx.beginGroup();
    drawViewContent(ctx, view, ui::Rect(origin, frame.size));
    if (group) ctx.endGroup(alpha);
    ctx.restore();
}

void drawLayer(ui::DrawContext& ctx, const ui::Layer& model) {
    // Opacity, transform and background as they stand now in the layer's
    // animations; the layer's own draw() works out its animated content.
    const std::shared_ptr<ui::Layer> shown = model.presentationLayer(ui::currentMediaTime());
    const ui::Layer& layer = shown ? *shown : model;
    if (layer.hidden || layer.opacity <= 0) return;
    const ui::Rect b = layer.bounds;
    ctx.save();
    ctx.translate(layer.position.x, layer.position.y);
    if (!layer.transform.isIdentity()) ctx.concat(flatten(layer.transform));
    ctx.translate(-layer.anchorPoint.x * b.width() - b.x(), -layer.anchorPoint.y * b.height() - b.y());
    const bool group = layer.opacity < 1;
    if (group) ctx.beginGroup();
    if (layer.backgroundColor && layer.backgroundColor->a > 0) ctx.fillRoundedRect(b, layer.cornerRadius, *layer.backgroundColor);
    ctx.save();
    if (layer.masksToBounds) ctx.clipRoundedRect(b, layer.cornerRadius);
    ctx.save();
    model.draw(ctx);
    ctx.restore();
    drawSublayers(ctx, model);
    ctx.restore();
    drawBorder(ctx, layer, b);
    if (group) ctx.endGroup(layer.opacity);
    ctx.restore();
}

Surface renderView(const ui::View& view, double scale) { return renderRoot(view, scale, false); }

Surface renderWindow(const ui::View& window, double scale) { return renderRoot(window, scale, true); }

bool writeSurfacePNG(const Surface& surface, const std::string& path) {
    return surface && cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool writePNG(const ui::View& view, const std::string& path, double scale) {
    return writeSurfacePNG(renderView(view, scale), path);
}

bool writeWindowPNG(const ui::View& window, const std::string& path, double scale) {
    return writeSurfacePNG(renderWindow(window, scale), path);
}

Pixel pixelAt(const Surface& surface, int x, int y) {
    if (!surface || cairo_image_surface_get_format(surface.get()) != CAIRO_FORMAT_ARGB32) return {};
    cairo_surface_flush(surface.get());
    const int w = cairo_image_surface_get_width(surface.get()), h = cairo_image_surface_get_height(surface.get());
    if (x < 0 || y < 0 || x >= w || y >= h) return {};
    const unsigned char* row = cairo_image_surface_get_data(surface.get()) +
                               static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface.get());
    std::uint32_t v;
    std::copy_n(row + 4 * x, 4, reinterpret_cast<unsigned char*>(&v));
    const unsigned a = v >> 24;
    auto un = [a](unsigned c) { return static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a)); };
    return {un((v >> 16) & 0xff), un((v >> 8) & 0xff), un(v & 0xff), static_cast<std::uint8_t>(a)};
}

Pixel pixelAtPoint(const Surface& surface, ui::Point p, double scale) {
    return pixelAt(surface, static_cast<int>(std::floor(p.x * scale)), static_cast<int>(std::floor(p.y * scale)));
}

Pixel toPixel(const ui::Color& c) {
    auto q = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

bool near(const Pixel& a, const Pixel& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

}  // namespace render
