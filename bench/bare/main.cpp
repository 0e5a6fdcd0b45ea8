// The bare program the simulator's first frame is held against: cairo and
// Pango alone, the app's fonts (the bundle's faces, as the app unpacks them,
// and the system's fallback faces from their caches), one line of text drawn
// on a 375x667 @2x surface and written as a PNG the way the simulator writes
// its snapshots (the same encoder: the row compares launches, not PNG
// packers). Linked with only what it calls, so that its launch is the floor
// a program drawing text can reach.
//
//   trevalyne-bare-launch OUT.png
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "render/PngStream.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FcConfig* config = FcInitLoadConfigAndFonts();
    std::vector<std::string> faces;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TREVALYNE_FONTS) + "/sfnt", ec))
        faces.push_back(entry.path().string());
    std::sort(faces.begin(), faces.end());
    for (const auto& f : faces) FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.c_str()));
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    FcConfigDestroy(config);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 750, 1334);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, 2, 2);
    PangoContext* context = pango_font_map_create_context(map);
    pango_cairo_update_context(cr, context);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_from_string("Source Sans Pro 17px");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "Trevalyne", -1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 20, 300);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const int height = cairo_image_surface_get_height(surface), stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    render::PngStream png(argv[1], cairo_image_surface_get_width(surface), height);
    constexpr int kBandRows = 64;
    std::vector<unsigned char> rows(png.rowBytes() * kBandRows);
    bool written = png.ok();
    for (int top = 0; written && top < height; top += kBandRows) {
        const int count = std::min(kBandRows, height - top);
        written = png.convertRows(data + static_cast<std::ptrdiff_t>(top) * stride, stride, count, rows.data()) &&
                  png.write(rows.data(), count, top + count >= height);
    }
    cairo_surface_destroy(surface);
    g_object_unref(map);
    return written ? 0 : 1;
}
