#include "ui/Draw.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include <cairo.h>

#include "ui/TextLayout.h"

namespace ui {

namespace {

void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void roundedRectPath(cairo_t* cr, const Rect& r, double radius) {
    radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, const Rect& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, r.midX(), r.midY());
    cairo_scale(cr, r.width() / 2, r.height() / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

}  // namespace

struct KeepTextLayouts::Kept {
    // Text, font (family, weight, style, size), the lines asked for, the
    // rectangle's height, the options laid out with, whether a long text's
    // shown part was laid out, and the linear part of the drawing's matrix.
    using Key = std::tuple<std::string, std::string, int, std::string, double, int, double, double, int, int, double,
                           int, bool, double, double, double, double>;
    struct Layout {
        text::LayoutPtr layout;
        Size size;
        int shown = 0;  // the lines drawn (0: all)
    };
    std::map<Key, Layout> layouts;
};

namespace {

thread_local KeepTextLayouts::Kept* keptLayouts = nullptr;

}  // namespace

KeepTextLayouts::KeepTextLayouts() : kept_(std::make_unique<Kept>()), outer_(keptLayouts) { keptLayouts = kept_.get(); }

KeepTextLayouts::~KeepTextLayouts() {
    keptLayouts = outer_;
    // Layouts are let go under the lock every use of Pango holds.
    std::lock_guard guard(text::lock());
    kept_.reset();
}

DrawContext::DrawContext(cairo_t* cr, double scale) : cr_(cr), scale_(scale) {}

void DrawContext::save() { cairo_save(cr_); }
void DrawContext::restore() { cairo_restore(cr_); }
void DrawContext::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void DrawContext::scaleBy(double sx, double sy) {
    // A zero scale would make the matrix singular; nothing is visible anyway.
    if (sx == 0 || sy == 0) sx = sy = 1e-9;
    cairo_scale(cr_, sx, sy);
}
void DrawContext::rotate(double angle) { cairo_rotate(cr_, angle); }
void DrawContext::concat(const AffineTransform& t) {
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    if (std::abs(t.a * t.d - t.b * t.c) < 1e-12) {
        m.xx = m.yy = 1e-9;
        m.xy = m.yx = 0;
    }
    cairo_transform(cr_, &m);
}

void DrawContext::clip(const Rect& rect) {
    cairo_rectangle(cr_, rect.x(), rect.y(), std::max(0.0, rect.width()), std::max(0.0, rect.height()));
    cairo_clip(cr_);
}

void DrawContext::clipRoundedRect(const Rect& rect, double radius) {
    cairo_new_path(cr_);
    roundedRectPath(cr_, {rect.x(), rect.y(), std::max(0.0, rect.width()), std::max(0.0, rect.height())}, radius);
    cairo_clip(cr_);
}

void DrawContext::beginGroup() { cairo_push_group(cr_); }

void DrawContext::endGroup(double alpha) {
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, std::clamp(alpha, 0.0, 1.0));
}

void DrawContext::fillRect(const Rect& rect, const Color& color) {
    if (rect.isEmpty()) return;
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
    setColor(cr_, color);
    cairo_fill(cr_);
}

void DrawContext::fillRoundedRect(const Rect& rect, double radius, const Color& color) {
    if (rect.isEmpty()) return;
    cairo_new_path(cr_);
    roundedRectPath(cr_, rect, radius);
    setColor(cr_, color);
    cairo_fill(cr_);
}

void DrawContext::strokeRect(const Rect& rect, const Color& color, double lineWidth) {
    strokeRoundedRect(rect, 0, color, lineWidth);
}

void DrawContext::strokeRoundedRect(const Rect& rect, double radius, const Color& color, double lineWidth) {
    if (rect.isEmpty() || lineWidth <= 0) return;
    const double inset = std::min(lineWidth / 2, std::min(rect.width(), rect.height()) / 2);
    cairo_new_path(cr_);
    roundedRectPath(cr_, rect.insetBy(inset, inset), std::max(0.0, radius - inset));
    setColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void DrawContext::fillEllipse(const Rect& rect, const Color& color) {
    if (rect.isEmpty()) return;
    cairo_new_path(cr_);
    ellipsePath(cr_, rect);
    setColor(cr_, color);
    cairo_fill(cr_);
}

void DrawContext::strokeEllipse(const Rect& rect, const Color& color, double lineWidth) {
    if (rect.isEmpty() || lineWidth <= 0) return;
    cairo_new_path(cr_);
    ellipsePath(cr_, rect.insetBy(lineWidth / 2, lineWidth / 2));
    setColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void DrawContext::strokeLine(Point from, Point to, const Color& color, double lineWidth) {
    if (lineWidth <= 0) return;
    cairo_new_path(cr_);
    cairo_move_to(cr_, from.x, from.y);
    cairo_line_to(cr_, to.x, to.y);
    setColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

Rect DrawContext::drawText(const std::string& s, const Font& font, const Color& color, const Rect& rect,
                           TextAlignment alignment, int numberOfLines, LineBreakMode mode,
                           VerticalTextAlignment vertical, double lineSpacing, const std::string* textKey) {
    if (s.empty()) return {rect.x(), rect.y(), 0, 0};
    std::lock_guard guard(text::lock());

    // Lines are as tall as the faces they fall back to make them (an emoji
    // line is shorter than a Latin one, an Arabic one taller): how many fit
    // is read off the laid-out lines. No line is shorter than this, which
    // bounds how many lines are laid out before their heights are known.
    const double lineHeight = font.lineHeight();
    const double shortestStep = lineHeight / 2 + lineSpacing;
    auto atMost = [&](double height) {
        return std::max(1, static_cast<int>(std::min(std::floor((height + lineSpacing + 1e-6) / shortestStep), 1e6)));
    };
    int lines = numberOfLines;
    if (rect.height() > 0) lines = lines > 0 ? std::min(lines, atMost(rect.height())) : atMost(rect.height());

    // A clipped text one line tall does not wrap; it runs out of the rectangle.
    const bool singleClip = mode == LineBreakMode::Clip &&
                            (numberOfLines == 1 || (rect.height() > 0 && rect.height() < 2 * lineHeight + lineSpacing));
    text::LayoutOptions o;
    o.alignment = alignment;
    o.lines = singleClip ? 1 : lines;
    o.mode = mode;
    o.lineSpacing = lineSpacing;
    o.width = singleClip ? 0 : rect.width();
    const bool bounded = rect.height() > 0 && !singleClip;
    std::optional<std::string> longKey;
    std::optional<Size> measured;
    int fit = 0;  // the lines that show (0: all)
    if (s.size() > text::kShortText && !singleClip && o.width > 0) {
        // Of a long text only the lines above the clip's bottom are laid
        // out; which lines show, and where the text sits, still follow from
        // all of them, whatever part of it a band of the picture draws.
        longKey = textKey ? *textKey : text::textKey(s);
        const text::ShownText whole = text::shownText(s, *longKey, font, o);
        measured = whole.size;
        if (bounded && !whole.bottoms.empty()) {
            fit = text::linesWithin(whole.bottoms, rect.height());
            if (o.lines > 0) fit = std::min(fit, o.lines);
            if (fit < static_cast<int>(whole.bottoms.size())) {
                measured->height = whole.bottoms[static_cast<std::size_t>(fit) - 1];
                if (text::truncates(mode)) o.lines = fit;
            } else {
                fit = 0;
            }
        }
        double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
        cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
        // The whole text's lines say which start above the clip's bottom;
        // only without them is that bounded by the shortest line. One line
        // more is laid out, below the clip, so that a truncated layout's
        // last line (where an ellipsis goes) is never one that shows.
        double above = std::max(0.0, std::ceil((cy1 - rect.y()) / std::max(shortestStep, 0.5))) + 1;
        if (!whole.bottoms.empty()) {
            const auto straddling = std::lower_bound(whole.bottoms.begin(), whole.bottoms.end(), cy1 - rect.y());
            above = static_cast<double>(straddling - whole.bottoms.begin()) + 2;
        }
        if (o.lines <= 0 || above < o.lines) o.lines = static_cast<int>(std::min(above, 1e6));
    }
    auto layOut = [&](const text::LayoutOptions& options) {
        return longKey ? text::makeLayout(text::shownText(s, *longKey, font, options), font, options, cr_)
                       : text::makeLayout(s, font, options, cr_);
    };
    // A text drawn again as before is drawn from the layout kept then.
    KeepTextLayouts::Kept* kept = keptLayouts;
    std::optional<KeepTextLayouts::Kept::Key> key;
    if (kept) {
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        key.emplace(longKey ? *longKey : textKey ? *textKey : text::textKey(s), font.family(), font.weight(), font.style(), font.pointSize(), numberOfLines,
                    rect.height(), o.width, o.lines, static_cast<int>(o.mode), o.lineSpacing,
                    static_cast<int>(o.alignment), longKey.has_value(), m.xx, m.yx, m.xy, m.yy);
    }
    const KeepTextLayouts::Kept::Layout* use = nullptr;
    if (kept)
        if (auto it = kept->layouts.find(*key); it != kept->layouts.end()) use = &it->second;
    KeepTextLayouts::Kept::Layout fresh;
    if (!use) {
        fresh.layout = layOut(o);
        fresh.shown = longKey ? fit : o.lines;
        if (bounded && !longKey) {
            // The lines whose bottoms lie in the rectangle show, the last of
            // them truncated where the mode says so.
            int within = text::linesWithin(text::lineBottoms(fresh.layout.get()), rect.height());
            if (o.lines > 0) within = std::min(within, o.lines);
            if (within < pango_layout_get_line_count(fresh.layout.get())) {
                fresh.shown = within;
                if (text::truncates(mode) && within != o.lines) {
                    text::LayoutOptions fewer = o;
                    fewer.lines = within;
                    fresh.layout = layOut(fewer);
                }
            }
        }
        fresh.size = measured ? *measured : text::layoutSize(fresh.layout.get(), fresh.shown);
        use = kept ? &kept->layouts.emplace(std::move(*key), std::move(fresh)).first->second : &fresh;
    }
    PangoLayout* layout = use->layout.get();
    const Size size = use->size;
    const int shown = use->shown;

    double x = rect.x();
    if (singleClip && size.width < rect.width()) {
        if (alignment == TextAlignment::Center) x += (rect.width() - size.width) / 2;
        if (alignment == TextAlignment::Right) x += rect.width() - size.width;
    }
    double y = rect.y();
    if (vertical == VerticalTextAlignment::Center) y += (rect.height() - size.height) / 2;
    if (vertical == VerticalTextAlignment::Bottom) y += rect.height() - size.height;

    cairo_save(cr_);
    cairo_new_path(cr_);
    if (singleClip) {
        cairo_rectangle(cr_, rect.x(), y, rect.width(), size.height);
        cairo_clip(cr_);
    } else if (shown > 0 && pango_layout_get_line_count(layout) > shown) {
        // Lines past those shown are cut off (no ellipsis in this mode).
        cairo_rectangle(cr_, rect.x() - 1e4, y, rect.width() + 2e4, text::layoutSize(layout, shown).height);
        cairo_clip(cr_);
    }
    setColor(cr_, color);
    cairo_move_to(cr_, x, y);
    // The layout was made for this context's state (updating it again here
    // would lay the text out a second time).
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);

    double left = x;
    if (!singleClip && rect.width() > 0) {
        if (alignment == TextAlignment::Center) left += (rect.width() - size.width) / 2;
        if (alignment == TextAlignment::Right) left += rect.width() - size.width;
    }
    return {left, y, size.width, size.height};
}

Rect imageRect(Size s, const Rect& b, ContentMode mode) {
    if (s.width <= 0 || s.height <= 0) return b;
    switch (mode) {
        case ContentMode::ScaleToFill: return b;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            const double sx = b.width() / s.width, sy = b.height() / s.height;
            const double k = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            const double w = s.width * k, h = s.height * k;
            return {b.midX() - w / 2, b.midY() - h / 2, w, h};
        }
        case ContentMode::Center: return {b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
        case ContentMode::Top: return {b.midX() - s.width / 2, b.minY(), s.width, s.height};
        case ContentMode::Bottom: return {b.midX() - s.width / 2, b.maxY() - s.height, s.width, s.height};
        case ContentMode::Left: return {b.minX(), b.midY() - s.height / 2, s.width, s.height};
        case ContentMode::Right: return {b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height};
    }
    return b;
}

void DrawContext::drawImage(const Image& image, const Rect& rect, ContentMode mode, std::optional<Color> tint,
                            double alpha) {
    const Size size = image.size();
    if (size.width <= 0 || size.height <= 0 || rect.isEmpty() || alpha <= 0) return;
    const Rect target = imageRect(size, rect, mode);
    // An image wholly outside the clip (a page scrolled away) shows nothing:
    // it needs no raster, so the cache keeps only what is on screen.
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    if (target.maxX() <= cx0 || target.minX() >= cx1 || target.maxY() <= cy0 || target.minY() >= cy1) return;

    // Raster at the resolution the image lands at on the target.
    double ux = 1, uy = 0;
    cairo_user_to_device_distance(cr_, &ux, &uy);
    const double deviceScale = std::max(1.0, std::hypot(ux, uy));
    const double rasterScale = std::clamp(deviceScale * std::max(target.width() / size.width, target.height() / size.height),
                                          0.05, 8.0);
    // Rasters are cached per image and pixel size: a frame that draws the
    // same image at the same size again does not render it again.
    const auto raster = image.raster(std::max(1, static_cast<int>(std::ceil(size.width * rasterScale - 1e-6))),
                                     std::max(1, static_cast<int>(std::ceil(size.height * rasterScale - 1e-6))));
    if (!raster || raster->width <= 0 || raster->height <= 0 || raster->pixels.empty()) return;
    const Image::Bitmap& bmp = *raster;

    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bmp.pixels.data())), CAIRO_FORMAT_ARGB32,
        bmp.width, bmp.height, bmp.width * 4);
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_translate(cr_, target.x(), target.y());
    cairo_scale(cr_, target.width() / bmp.width, target.height() / bmp.height);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr_, 0, 0, bmp.width, bmp.height);
    cairo_clip(cr_);
    if (tint && image.renderingMode() != ImageRenderingMode::AlwaysOriginal) {
        cairo_set_source_rgba(cr_, tint->r, tint->g, tint->b, tint->a * alpha);
        cairo_mask(cr_, pattern);
    } else {
        cairo_set_source(cr_, pattern);
        cairo_paint_with_alpha(cr_, alpha);
    }
    cairo_pattern_destroy(pattern);
    cairo_restore(cr_);
    cairo_surface_destroy(surface);
}

}  // namespace ui
