// A page that is an SVG drawing, read and drawn by librsvg.
#include <algorithm>
#include <cmath>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "web/Picture.h"

namespace web {

namespace {

struct HandleDeleter {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;

// Parsed without a base file: librsvg then loads nothing an href names but
// data: addresses.
Handle parse(const std::string& bytes) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error);
    if (error) g_error_free(error);
    if (handle) rsvg_handle_set_dpi(handle, 96);
    return Handle(handle);
}

// Sides past this are not a drawing's size but a lie about it.
constexpr double kMostSide = 100000;

}  // namespace

std::shared_ptr<const Picture> Picture::readSvg(std::string bytes) {
    Handle handle = parse(bytes);
    if (!handle) return nullptr;
    double w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h) || !(w > 0) || !(h > 0)) {
        gboolean hasViewBox = FALSE;
        RsvgRectangle box{};
        rsvg_handle_get_intrinsic_dimensions(handle.get(), nullptr, nullptr, nullptr, nullptr, &hasViewBox, &box);
        w = 300;
        h = 150;
        // As wide as a drawing without a size is, in the view box's shape.
        if (hasViewBox && box.width > 0 && box.height > 0 && std::isfinite(box.width / box.height))
            h = std::clamp(300 * box.height / box.width, 1.0, kMostSide);
    }
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > kMostSide || h > kMostSide) return nullptr;
    return std::make_shared<Picture>(std::move(bytes), static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)),
                                     true);
}

std::shared_ptr<const ui::Image::Bitmap> Picture::decodeSvg(int width, int height) const {
    width = std::min(width, width_);
    height = std::min(height, height_);
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > ui::Image::kMaxPhotoPixels) return nullptr;
    // Parsed afresh: a handle is not shared between the threads that draw.
    Handle handle = parse(bytes_);
    if (!handle) return nullptr;
    auto out = std::make_shared<ui::Image::Bitmap>();
    out->width = width;
    out->height = height;
    out->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out->pixels.data()),
                                                                   CAIRO_FORMAT_ARGB32, width, height, width * 4);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, double(width), double(height)};
    const bool drawn = rsvg_handle_render_document(handle.get(), cr, &viewport, nullptr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!drawn) return nullptr;
    return out;
}

}  // namespace web
