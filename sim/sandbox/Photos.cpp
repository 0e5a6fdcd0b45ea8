// Trainer photos drawn on demand: initials on a colour.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <vector>

#include "Context.h"

namespace sandbox {

namespace {

// Side of the square photo in pixels; jpegOf also relies on it for the width, the height and the
// packed row length of kSide * 3 bytes.
constexpr int kSide = 240;

struct RGB {
    double r, g, b;
};

// Wraps any index onto the eight colours, so the same index always gives the same colour: for
// example, 10 % 8 = 2 picks the third entry.
RGB colourAt(std::size_t index) {
    static const RGB palette[] = {{0.20, 0.60, 0.55}, {0.85, 0.45, 0.30}, {0.35, 0.45, 0.75}, {0.60, 0.40, 0.70},
                                  {0.90, 0.65, 0.20}, {0.30, 0.65, 0.35}, {0.75, 0.30, 0.40}, {0.40, 0.55, 0.65}};
    return palette[index % (sizeof palette / sizeof palette[0])];
}

// Cairo's PNG stream callback: the closure is the std::string that collects the bytes, and every
// chunk reports success.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Repacks Cairo's padded four-byte pixels into tight RGB rows for gdk-pixbuf, which encodes a JPEG
// at quality 85. The result is empty if encoding fails.
std::string jpegOf(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* argb = cairo_image_surface_get_data(surface);
    std::vector<guchar> rgb(static_cast<std::size_t>(kSide) * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Opaque ARGB32 in native (little-endian) order: B, G, R, A.
            const unsigned char* p = argb + y * stride + x * 4;
            guchar* q = &rgb[(static_cast<std::size_t>(y) * kSide + x) * 3];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    // With a null destroy function the pixbuf only borrows rgb, which stays alive until the unref
    // below.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, kSide, kSide, kSide * 3, nullptr, nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    std::string out;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality", "85", nullptr))
        out.assign(buffer, size);
    if (error) g_error_free(error);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

}  // namespace

std::string trainerPhoto(const std::string& initials, std::size_t colour, bool jpeg) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    const RGB c = colourAt(colour);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_paint(cr);
    // A lighter disc behind the letters.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
    cairo_arc(cr, kSide / 2.0, kSide / 2.0, kSide * 0.36, 0, 2 * M_PI);
    cairo_fill(cr);
    // Laid out by Pango, so that initials of any script are drawn from a
    // face that has them (one face alone draws empty boxes for the rest).
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Source Sans Pro Bold");
    // The size is given in Pango units: 240 * 0.3 = 72 pixels, times PANGO_SCALE.
    pango_font_description_set_absolute_size(font, kSide * 0.3 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, initials.c_str(), -1);
    PangoRectangle ink{};
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    // Centres the ink box rather than the logical box. For ink 100 pixels wide at x = 4, drawing
    // starts at (240 - 100) / 2 - 4 = 66.
    cairo_move_to(cr, (kSide - ink.width) / 2.0 - ink.x, (kSide - ink.height) / 2.0 - ink.y);
    cairo_set_source_rgb(cr, 1, 1, 1);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    // Only the context goes here; the surface is still encoded below, and jpegOf flushes it before
    // reading its pixels.
    cairo_destroy(cr);
    std::string bytes;
    if (jpeg) bytes = jpegOf(surface);
    else cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

}  // namespace sandbox
