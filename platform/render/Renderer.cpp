#include "render/Renderer.h"
#include "render/PngStream.h"
#include "ui/MediaTiming.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include <cairo.h>
#include <libdeflate.h>

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Draw.h"
#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/ScrollView.h"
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
    // A scroll view's indicators lie over its content.
    if (auto* scroll = dynamic_cast<const ui::ScrollView*>(&view)) {
        ctx.save();
        scroll->drawIndicators(ctx);
        ctx.restore();
    }
    ctx.restore();
    // The border lies above the content and the subviews.
    drawBorder(ctx, layer, bounds);
}

bool hasFreeSublayers(const ui::Layer& layer) {
    for (const auto& sub : layer.sublayers())
        if (sub && !sub->owningView()) return true;
    return false;
}

ui::Rect unite(const ui::Rect& a, const ui::Rect& b) {
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

// Room around a translucent view's frames for what its drawing may put past
// them (glyph overhang, text taller than its label).
constexpr double kGroupMargin = 16;

bool isPlainView(const ui::View& view) { return !view.drawsContent(); }

// Adds the frames of `view`'s visible subviews (in `view`'s bounds
// coordinates, shifted by `offset`) to `extent`, and clears `plain` when one
// of them draws more than its background (text and images may reach past
// their frames); false when a transform or a free layer makes the drawn
// area unknown.
bool addSubviewExtents(const ui::View& view, ui::Point offset, double now, ui::Rect& extent, bool& plain) {
    if (hasFreeSublayers(view.layer())) return false;
    for (const auto& sub : view.subviews()) {
        if (!sub || sub->isHidden()) continue;
        if (!ui::presentationTransform(*sub, now).isIdentity() || !sub->layer().transform.isIdentity()) return false;
        const ui::Rect f = ui::presentationFrame(*sub, now);
        const ui::Rect placed{f.x() + offset.x, f.y() + offset.y, f.width(), f.height()};
        extent = extent.isEmpty() ? placed : unite(extent, placed);
        plain = plain && isPlainView(*sub);
        const ui::Point inner{placed.x() - sub->bounds().x(), placed.y() - sub->bounds().y()};
        if (!addSubviewExtents(*sub, inner, now, extent, plain)) return false;
    }
    return true;
}

// Whole device pixels covering `r` (user space), back in user space units of
// the device; false under a rotation or skew.
bool devicePixels(cairo_t* cr, const ui::Rect& r, double& left, double& top, double& right, double& bottom) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0) return false;
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    left = std::floor(std::min(x0, x1));
    top = std::floor(std::min(y0, y1));
    right = std::ceil(std::max(x0, x1));
    bottom = std::ceil(std::max(y0, y1));
    return true;
}

// Clips to whole device pixels (the clip itself adds no antialiased edge):
// inside the box, or with `outside` everywhere but in it.
void clipDevicePixels(cairo_t* cr, double left, double top, double right, double bottom, bool outside) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    if (outside) {
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        x1 = std::floor(std::min(x1, left)) - 1;
        y1 = std::floor(std::min(y1, top)) - 1;
        x2 = std::ceil(std::max(x2, right)) + 1;
        y2 = std::ceil(std::max(y2, bottom)) + 1;
        cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    }
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_matrix(cr, &m);
}

// Limits the next group to the device pixels the view can touch, so that a
// small translucent view does not composite a window-sized group. Nothing
// happens when the area is unknown or the drawing is rotated or skewed.
void clipGroupToView(cairo_t* cr, const ui::View& view, const ui::Rect& bounds, double now) {
    ui::Rect extent = bounds;
    bool plain = isPlainView(view);
    if (!addSubviewExtents(view, {0, 0}, now, extent, plain)) return;
    if (!plain) extent = extent.insetBy(-kGroupMargin, -kGroupMargin);
    double left, top, right, bottom;
    if (devicePixels(cr, extent, left, top, right, bottom)) clipDevicePixels(cr, left, top, right, bottom, false);
}

// A translucent plain view whose own picture is a single fill or a single
// border needs a group only where its subviews draw: elsewhere that one
// shape can take the alpha itself and is drawn straight, as it would show
// through the group. False (nothing drawn) when that does not hold.
bool drawSplitGroup(ui::DrawContext& ctx, const ui::View& view, const ui::Rect& bounds, double alpha, double now) {
    if (!isPlainView(view)) return false;
    const ui::Layer& layer = view.layer();
    const auto bg = view.backgroundColor();
    const bool fills = bg && bg->a > 0;
    const bool strokes = layer.borderWidth > 0 && layer.borderColor && layer.borderColor->a > 0;
    if (fills && strokes) return false;
    ui::Rect extent;
    bool plain = true;
    if (!addSubviewExtents(view, {0, 0}, now, extent, plain) || extent.isEmpty()) return false;
    if (!plain) extent = extent.insetBy(-kGroupMargin, -kGroupMargin);
    cairo_t* cr = ctx.cairo();
    double left, top, right, bottom;
    if (!devicePixels(cr, extent, left, top, right, bottom)) return false;
    double viewLeft, viewTop, viewRight, viewBottom;
    devicePixels(cr, bounds, viewLeft, viewTop, viewRight, viewBottom);
    const bool outsideShows = viewLeft < left || viewTop < top || viewRight > right || viewBottom > bottom;
    if ((fills || strokes) && outsideShows) {
        ctx.save();
        clipDevicePixels(cr, left, top, right, bottom, true);
        if (fills) ctx.fillRoundedRect(bounds, layer.cornerRadius, bg->withAlpha(bg->a * alpha));
        else ctx.strokeRoundedRect(bounds, layer.cornerRadius, layer.borderColor->withAlpha(layer.borderColor->a * alpha),
                                   layer.borderWidth);
        ctx.restore();
    }
    ctx.save();
    clipDevicePixels(cr, left, top, right, bottom, false);
    ctx.beginGroup();
    drawViewContent(ctx, view, bounds);
    ctx.endGroup(alpha);
    ctx.restore();
    return true;
}

// A plain view that only fills its background: its alpha can go straight
// into the fill, with no group at all.
bool isSingleOpaqueLayer(const ui::View& view) {
    if (!isPlainView(view)) return false;
    const ui::Layer& layer = view.layer();
    if (layer.borderWidth > 0 || hasFreeSublayers(layer)) return false;
    for (const auto& sub : view.subviews())
        if (sub && !sub->isHidden()) return false;
    return true;
}

// Draws the root view into `surface`, whose top row is row `top` of the
// whole picture (a band of a taller one; whole pixels, so the same pixels).
void drawRoot(cairo_surface_t* surface, const ui::View& view, double scale, bool opaque, int top) {
    const ui::Rect bounds = view.bounds();
    cairo_t* cr = cairo_create(surface);
    if (opaque) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    if (top) cairo_translate(cr, 0, -top);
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
    cairo_surface_flush(surface);
}

Surface renderRoot(const ui::View& view, double scale, bool opaque) {
    ui::Image::beginFrame();
    const ui::Rect bounds = view.bounds();
    Surface surface = makeSurface(pixels(bounds.width(), scale), pixels(bounds.height(), scale));
    drawRoot(surface.get(), view, scale, opaque, 0);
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
    const ui::Rect bounds(origin, frame.size);
    if (alpha < 1 && isSingleOpaqueLayer(view)) {
        if (auto bg = view.backgroundColor(); bg && bg->a > 0)
            ctx.fillRoundedRect(bounds, view.layer().cornerRadius, bg->withAlpha(bg->a * alpha));
        ctx.restore();
        return;
    }
    if (alpha < 1 && drawSplitGroup(ctx, view, bounds, alpha, now)) {
        ctx.restore();
        return;
    }
    const bool group = alpha < 1;
    if (group) {
        clipGroupToView(ctx.cairo(), view, bounds, now);
        ctx.beginGroup();
    }
    drawViewContent(ctx, view, bounds);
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

namespace {

// Writes an ARGB32 surface as a PNG. With `reuse`, an opaque picture's file
// rows are made in the surface's own memory (three bytes of four are
// needed, and each is written behind the pixel it comes from), so a
// snapshot needs no second screen-sized buffer; the surface is spoiled.
bool encodePNG(cairo_surface_t* s, const std::string& path, bool reuse) {
    cairo_surface_flush(s);
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    if (!data || width <= 0 || height <= 0) return false;

    // A window is opaque: its file needs no alpha channel (a quarter less
    // to compress, the same pixels when read back).
    bool opaque = true;
    for (int y = 0; y < height && opaque; ++y) {
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint32_t all = 0xffffffffu;
        for (int x = 0; x < width; ++x) all &= px[x];
        opaque = (all >> 24) == 255;
    }
    const std::size_t channels = opaque ? 3 : 4;
    const std::size_t rowBytes = 1 + static_cast<std::size_t>(width) * channels;
    const std::size_t rowsSize = rowBytes * static_cast<std::size_t>(height);
    // The image data as the file holds it: each row a filter byte (none:
    // libdeflate finds a screen's flat colour and repeats as they are, and
    // more quickly than after a filter), then the row's components.
    std::unique_ptr<unsigned char[]> own;  // every byte is written below
    unsigned char* rows = data;
    if (!(reuse && opaque)) {
        own.reset(new unsigned char[rowsSize]);
        rows = own.get();
    }
    for (int y = 0; y < height; ++y) {
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        unsigned char* row = rows + rowBytes * static_cast<std::size_t>(y);
        unsigned char* out = row + 1;
        if (opaque) {
            int x = 0;
            // Four pixels read before their twelve bytes are written (in
            // place the writes stay behind the reads).
            for (; x + 4 <= width; x += 4, out += 12) {
                const std::uint32_t a = px[x], b = px[x + 1], c = px[x + 2], d = px[x + 3];
                const unsigned char bytes[12] = {
                    static_cast<unsigned char>(a >> 16), static_cast<unsigned char>(a >> 8), static_cast<unsigned char>(a),
                    static_cast<unsigned char>(b >> 16), static_cast<unsigned char>(b >> 8), static_cast<unsigned char>(b),
                    static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c),
                    static_cast<unsigned char>(d >> 16), static_cast<unsigned char>(d >> 8), static_cast<unsigned char>(d)};
                std::memcpy(out, bytes, sizeof bytes);
            }
            for (; x < width; ++x, out += 3) {
                const std::uint32_t v = px[x];
                out[0] = static_cast<unsigned char>(v >> 16);
                out[1] = static_cast<unsigned char>(v >> 8);
                out[2] = static_cast<unsigned char>(v);
            }
        } else {
            for (int x = 0; x < width; ++x, out += 4) {
                const std::uint32_t v = px[x];
                const unsigned a = v >> 24;
                out[3] = static_cast<unsigned char>(a);
                if (a == 255) {
                    out[0] = static_cast<unsigned char>(v >> 16);
                    out[1] = static_cast<unsigned char>(v >> 8);
                    out[2] = static_cast<unsigned char>(v);
                    continue;
                }
                // Pixels are stored premultiplied; the file holds them plain.
                auto un = [a](unsigned c) { return static_cast<unsigned char>(a == 0 ? 0 : (c * 255 + a / 2) / a); };
                out[0] = un((v >> 16) & 0xff);
                out[1] = un((v >> 8) & 0xff);
                out[2] = un(v & 0xff);
            }
        }
        row[0] = 0;  // no filter; written last, as in place it lies on the row's first pixel
    }

    // Snapshots are written often and read by people and tests: libdeflate's
    // fastest level takes half of zlib's fastest time on screens and packs
    // them smaller.
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    thread_local std::unique_ptr<libdeflate_compressor, Free> compressor(libdeflate_alloc_compressor(1));
    if (!compressor) return false;
    // Screens compress well: try a small buffer first, the worst case only
    // when that does not do.
    std::vector<unsigned char> packed(rowsSize / 8 + 1024);
    std::size_t packedSize =
        libdeflate_zlib_compress(compressor.get(), rows, rowsSize, packed.data(), packed.size());
    if (packedSize == 0) {
        packed.resize(libdeflate_zlib_compress_bound(compressor.get(), rowsSize));
        packedSize = libdeflate_zlib_compress(compressor.get(), rows, rowsSize, packed.data(), packed.size());
        if (packedSize == 0) return false;
    }
    own.reset();
    PngStream file(path, width, height, !opaque);
    return file.writePacked(packed.data(), packedSize);
}

bool encodeSurface(const Surface& surface, const std::string& path, bool reuse) {
    if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
    if (cairo_image_surface_get_format(surface.get()) != CAIRO_FORMAT_ARGB32)
        return cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
    return encodePNG(surface.get(), path, reuse);
}

// Rows of a snapshot drawn at a time: a band, not a screen-sized buffer,
// lives while the picture is written.
constexpr int kBandRows = 64;

enum class Banded { Written, Failed, NotOpaque };

// A window's snapshot drawn and written band by band. A window is drawn
// over opaque black, so its file is RGB; a picture with see-through pixels
// after all is not written here (NotOpaque), and goes the whole-surface way.
Banded writeWindowBands(const ui::View& window, const std::string& path, double scale) {
    const ui::Rect bounds = window.bounds();
    const int width = std::max(1, pixels(bounds.width(), scale));
    const int height = std::max(1, pixels(bounds.height(), scale));
    const int bandRows = std::min(height, kBandRows);
    const Surface band = makeSurface(width, bandRows);
    if (cairo_surface_status(band.get()) != CAIRO_STATUS_SUCCESS) return Banded::Failed;

    // The file's image data is packed as the bands come: a window's picture
    // in a few times less time than libdeflate packs it whole (which needs
    // the whole picture at once), in a fixed few hundred kilobytes.
    PngStream file(path, width, height);
    if (!file.ok()) return Banded::Failed;
    std::vector<unsigned char> rows(file.rowBytes() * static_cast<std::size_t>(bandRows));
    const int stride = cairo_image_surface_get_stride(band.get());
    ui::Image::beginFrame();
    // Every band draws the whole window: its texts are laid out once.
    const ui::KeepTextLayouts keepLayouts;
    for (int top = 0; top < height; top += bandRows) {
        const int count = std::min(bandRows, height - top);
        drawRoot(band.get(), window, scale, true, top);
        if (!file.convertRows(cairo_image_surface_get_data(band.get()), stride, count, rows.data()))
            return Banded::NotOpaque;
        if (!file.write(rows.data(), count, top + count >= height)) return Banded::Failed;
    }
    return Banded::Written;
}

}  // namespace

bool writeSurfacePNG(const Surface& surface, const std::string& path) { return encodeSurface(surface, path, false); }

bool writePNG(const ui::View& view, const std::string& path, double scale) {
    return encodeSurface(renderView(view, scale), path, true);
}

bool writeWindowPNG(const ui::View& window, const std::string& path, double scale) {
    switch (writeWindowBands(window, path, scale)) {
        case Banded::Written: return true;
        case Banded::Failed: return false;
        case Banded::NotOpaque: break;
    }
    return encodeSurface(renderWindow(window, scale), path, true);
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
