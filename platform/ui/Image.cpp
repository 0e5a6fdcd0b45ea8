#include "ui/Image.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <cairo.h>
#include <librsvg/rsvg.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace ui {

struct Image::Source {
    // A decoded bitmap at one pixel per point...
    Bitmap bitmap;
    // ...or an SVG document, drawn at any scale.
    RsvgHandle* svg = nullptr;
    mutable std::mutex svgMutex;
    // Rasters by pixel size, most recently used last (a few sizes at most:
    // one image is seldom shown at many sizes at once).
    mutable std::mutex rasterMutex;
    mutable std::vector<std::pair<std::pair<int, int>, std::shared_ptr<const Image::Bitmap>>> rasters;

    ~Source() {
        if (svg) g_object_unref(svg);
    }
};

namespace {

// Larger pictures are refused rather than exhausting memory.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

std::uint32_t premultiply(const unsigned char* p) {
    const unsigned a = p[3];
    auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul(p[0]) << 16) | (mul(p[1]) << 8) | mul(p[2]);
}

std::shared_ptr<Image> loadSVG(const std::string& path, const std::string& name) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!handle) {
        if (error) g_error_free(error);
        return nullptr;
    }
    rsvg_handle_set_dpi(handle, 72);
    double w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
        gboolean hasViewBox = FALSE;
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox, &viewBox);
        if (hasViewBox) {
            w = viewBox.width;
            h = viewBox.height;
        }
    }
    if (w <= 0 || h <= 0) {
        g_object_unref(handle);
        return nullptr;
    }
    auto source = std::make_shared<Image::Source>();
    source->svg = handle;
    return std::make_shared<Image>(source, Size{w, h}, name);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

Image::Image(std::shared_ptr<const Source> source, Size size, std::string name)
    : source_(std::move(source)), size_(size), name_(std::move(name)) {}

std::shared_ptr<Image> Image::fromData(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, length, &w, &h, &comp)) return nullptr;
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) return nullptr;
    stbi_uc* rgba = stbi_load_from_memory(data, length, &w, &h, &comp, 4);
    if (!rgba) return nullptr;
    auto source = std::make_shared<Source>();
    source->bitmap.width = w;
    source->bitmap.height = h;
    source->bitmap.pixels.resize(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < source->bitmap.pixels.size(); ++i) source->bitmap.pixels[i] = premultiply(rgba + 4 * i);
    stbi_image_free(rgba);
    return std::make_shared<Image>(source, Size{double(w), double(h)}, std::string());
}

std::shared_ptr<Image> Image::named(const std::string& name) {
    // Asset names are plain words; anything path-like is not in the bundle.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos)
        return nullptr;
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<Image>> cache;
    std::lock_guard guard(mutex);
    if (auto it = cache.find(name); it != cache.end()) return it->second;

    const std::string base = std::string(TREVALYNE_RESOURCES) + "/images/" + name;
    std::shared_ptr<Image> image;
    std::error_code ec;
    if (std::filesystem::is_regular_file(base + ".svg", ec)) {
        image = loadSVG(base + ".svg", name);
    } else if (std::filesystem::is_regular_file(base + ".png", ec)) {
        image = fromData(readFile(base + ".png"));
        if (image) image = std::make_shared<Image>(image->source_, image->size_, name);
    }
    if (image) cache[name] = image;
    return image;
}

std::shared_ptr<Image> Image::withRenderingMode(ImageRenderingMode mode) const {
    auto copy = std::make_shared<Image>(source_, size_, name_);
    copy->mode_ = mode;
    return copy;
}

namespace {
constexpr std::size_t kRastersPerImage = 4;
}  // namespace

std::shared_ptr<const Image::Bitmap> Image::raster(int width, int height) const {
    if (!source_ || width <= 0 || height <= 0) return nullptr;
    const std::pair<int, int> key{width, height};
    {
        std::lock_guard guard(source_->rasterMutex);
        auto& list = source_->rasters;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->first == key) {
                auto found = it->second;
                std::rotate(it, it + 1, list.end());
                return found;
            }
    }
    auto made = std::make_shared<const Bitmap>(renderAt(width, height));
    std::lock_guard guard(source_->rasterMutex);
    auto& list = source_->rasters;
    if (list.size() >= kRastersPerImage) list.erase(list.begin());
    list.emplace_back(key, made);
    return made;
}

Image::Bitmap Image::rasterize(double scale) const {
    if (!source_ || !(scale > 0)) return {};
    return renderAt(std::max(1, static_cast<int>(std::ceil(size_.width * scale - 1e-6))),
                    std::max(1, static_cast<int>(std::ceil(size_.height * scale - 1e-6))));
}

Image::Bitmap Image::renderAt(int width, int height) const {
    Bitmap out;
    if (!source_) return out;
    out.width = width;
    out.height = height;
    if (static_cast<long long>(out.width) * out.height > kMaxPixels) return {};
    const Bitmap& src = source_->bitmap;
    if (!source_->svg && out.width == src.width && out.height == src.height) return src;

    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out.pixels.data()),
                                                                   CAIRO_FORMAT_ARGB32, out.width, out.height,
                                                                   out.width * 4);
    cairo_t* cr = cairo_create(surface);
    if (source_->svg) {
        std::lock_guard guard(source_->svgMutex);
        RsvgRectangle viewport{0, 0, double(out.width), double(out.height)};
        rsvg_handle_render_document(source_->svg, cr, &viewport, nullptr);
    } else if (src.width > 0 && src.height > 0) {
        cairo_surface_t* from = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(src.pixels.data())), CAIRO_FORMAT_ARGB32,
            src.width, src.height, src.width * 4);
        cairo_scale(cr, double(out.width) / src.width, double(out.height) / src.height);
        cairo_set_source_surface(cr, from, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_surface_destroy(from);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return out;
}

}  // namespace ui
