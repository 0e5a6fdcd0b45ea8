#include "BuildPaths.h"
#include "ui/Image.h"
#include "ui/RasterFiles.h"
#include "ui/Screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <sstream>

#include <sys/mman.h>

#include <cstdio>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace ui {

struct Image::Source {
    // A decoded bitmap at one pixel per point...
    Bitmap bitmap;
    // ...or an SVG document, drawn at any scale.
    RsvgHandle* svg = nullptr;
    std::string document;  // the SVG file's bytes: what its kept rasters were made from
    mutable std::mutex svgMutex;
    // Rasters by pixel size, most recently used last (a few sizes at most:
    // one image is seldom shown at many sizes at once).
    mutable std::mutex rasterMutex;
    // The rasters themselves belong to the process-wide budget below.
    mutable std::vector<std::pair<std::pair<int, int>, std::weak_ptr<const Image::Bitmap>>> rasters;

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

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::shared_ptr<Image> loadSVG(const std::string& path, const std::string& name) {
    const std::string document = readFile(path);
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
    // Rasters are kept for the bytes parsed: none if the file changed meanwhile.
    if (readFile(path) == document) source->document = document;
    return std::make_shared<Image>(source, Size{w, h}, name);
}

// librsvg's code is megabytes, of which a picture runs a little now and
// then; once a frame's pictures are drawn, its pages need not stay with the
// app (read again from the file when a later frame draws a new picture).
// Only its code is let go: it is never written, so nothing is lost. Let go
// once per frame that ran it, not after each picture: a screen of many
// pictures would read it back for every one.
std::atomic<bool> rendererRan{false};

void releaseRendererCode() {
    static const std::vector<std::pair<unsigned long, unsigned long>> code = [] {
        std::vector<std::pair<unsigned long, unsigned long>> ranges;
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);) {
            unsigned long start = 0, end = 0;
            char perms[5] = {};
            if (line.find("/librsvg-2.so") != std::string::npos &&
                std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) == 3 && std::string(perms) == "r-xp")
                ranges.emplace_back(start, end);
        }
        return ranges;
    }();
    for (const auto& [start, end] : code) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

}  // namespace

Image::Image(std::shared_ptr<const Source> source, Size size, std::string name)
    : source_(std::move(source)), size_(size), name_(std::move(name)) {}

namespace {

// Only the formats photos come in, each by its own signature: the decoder
// is never asked to guess (and so never reaches SVG or other loaders).
const char* imageType(const std::string& bytes) {
    if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) return "png";
    if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) return "jpeg";
    if (bytes.rfind("GIF87a", 0) == 0 || bytes.rfind("GIF89a", 0) == 0) return "gif";
    return nullptr;
}

struct SizeCheck {
    long long maxPixels;
    bool refused = false;
    int rowsDone = 0;  // a picture cut short leaves rows never decoded
};

void onAreaUpdated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
    auto* check = static_cast<SizeCheck*>(data);
    check->rowsDone = std::max(check->rowsDone, y + height);
}

// Called with the size from the header, before any pixel is allocated: a
// zero size makes the loader stop without decoding.
void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* check = static_cast<SizeCheck*>(data);
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > check->maxPixels) {
        check->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

std::shared_ptr<Image::Bitmap> decode(const std::string& bytes, long long maxPixels) {
    const char* type = imageType(bytes);
    if (!type) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
    if (!loader) return nullptr;
    SizeCheck check{maxPixels};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &check);
    g_signal_connect(loader, "area-updated", G_CALLBACK(onAreaUpdated), &check);
    const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                                 nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = written && closed && !check.refused ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::shared_ptr<Image::Bitmap> out;
    if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
        gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB) {
        const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
        if (w > 0 && h > 0 && check.rowsDone >= h && static_cast<long long>(w) * h <= maxPixels &&
            channels >= (alpha ? 4 : 3)) {
            const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
            out = std::make_shared<Image::Bitmap>();
            out->width = w;
            out->height = h;
            out->pixels.resize(static_cast<std::size_t>(w) * h);
            for (int y = 0; y < h; ++y) {
                const guchar* row = pixels + static_cast<std::size_t>(y) * stride;
                for (int x = 0; x < w; ++x) {
                    const guchar* p = row + static_cast<std::size_t>(x) * channels;
                    const unsigned char rgba[4] = {p[0], p[1], p[2], alpha ? p[3] : static_cast<guchar>(255)};
                    out->pixels[static_cast<std::size_t>(y) * w + x] = premultiply(rgba);
                }
            }
        }
    }
    g_object_unref(loader);
    return out;
}

}  // namespace

std::shared_ptr<Image> Image::fromData(const std::string& bytes, long long maxPixels) {
    auto bitmap = decode(bytes, std::min(maxPixels, kMaxPixels));
    if (!bitmap) return nullptr;
    auto source = std::make_shared<Source>();
    source->bitmap = std::move(*bitmap);
    return std::make_shared<Image>(source, Size{double(source->bitmap.width), double(source->bitmap.height)},
                                   std::string());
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
        image = fromData(readFile(base + ".png"), kMaxPixels);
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

// Rasters kept for drawing again. What the frame being drawn uses is never
// given up (a window redrawn frame after frame, or two screens in a
// transition, never render an image twice); of the rest, the least recently
// drawn go first once everything kept passes one full screen at the
// screen's scale, so a long road through many screens keeps little more
// than what it shows. A hard limit of six screens holds even when no frames
// are counted.
class RasterBudget {
public:
    static RasterBudget& shared() {
        static RasterBudget* budget = new RasterBudget();  // outlives every image
        return *budget;
    }
    void beginFrame() {
        std::lock_guard guard(mutex_);
        ++frame_;
    }
    // Before a raster of `bytes` is made: what it will push out goes first,
    // so the old and the new never live side by side.
    void reserve(std::size_t bytes) {
        std::vector<std::shared_ptr<const Image::Bitmap>> dropped;  // released outside the lock
        std::lock_guard guard(mutex_);
        trim(bytes, dropped);
    }
    void use(const std::shared_ptr<const Image::Bitmap>& raster) {
        std::vector<std::shared_ptr<const Image::Bitmap>> dropped;
        std::lock_guard guard(mutex_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->raster == raster) {
                it->frame = frame_;
                kept_.splice(kept_.end(), kept_, it);
                return;
            }
        kept_.push_back({raster, frame_});
        bytes_ += sizeOf(*raster);
        trim(0, dropped);
    }

private:
    struct Kept {
        std::shared_ptr<const Image::Bitmap> raster;
        std::uint64_t frame = 0;
    };
    static std::size_t screenBytes() {
        const Rect screen = Screen::main().bounds();
        const double scale = Screen::main().scale();
        return static_cast<std::size_t>(screen.width() * scale * screen.height() * scale * sizeof(std::uint32_t));
    }
    static std::size_t sizeOf(const Image::Bitmap& b) { return b.pixels.size() * sizeof(std::uint32_t); }
    // Gives up rasters, least recently drawn first, until `coming` more
    // bytes fit; the one just added (coming 0) stays whatever its size.
    void trim(std::size_t coming, std::vector<std::shared_ptr<const Image::Bitmap>>& dropped) {
        const std::size_t screen = screenBytes();
        for (auto it = kept_.begin();
             bytes_ + coming > screen && it != kept_.end() && (coming > 0 || std::next(it) != kept_.end());) {
            if (it->frame == frame_ && bytes_ + coming <= 6 * screen) {
                ++it;
                continue;
            }
            bytes_ -= sizeOf(*it->raster);
            dropped.push_back(std::move(it->raster));
            it = kept_.erase(it);
        }
    }
    std::mutex mutex_;
    std::list<Kept> kept_;
    std::size_t bytes_ = 0;
    std::uint64_t frame_ = 0;
};

}  // namespace

void Image::beginFrame() {
    if (rendererRan.exchange(false)) releaseRendererCode();
    RasterBudget::shared().beginFrame();
}

namespace {

std::mutex rasterFolderMutex;
std::string rasterFolder;

std::string keptRastersFolder() {
    std::lock_guard guard(rasterFolderMutex);
    return rasterFolder;
}

}  // namespace

void Image::setRasterCacheFolder(std::string folder) {
    std::lock_guard guard(rasterFolderMutex);
    rasterFolder = std::move(folder);
}

Image::Bitmap Image::renderOrRead(int width, int height) const {
    // Large SVG rasters (full-screen backgrounds) take milliseconds to
    // render and are the same at every launch: read back when kept.
    const long long pixels = static_cast<long long>(width) * height;
    if (!source_->svg || source_->document.empty() || pixels < RasterFiles::kMinPixels || pixels > kMaxPixels)
        return renderAt(width, height);
    const RasterFiles files(keptRastersFolder());
    if (files.folder().empty()) return renderAt(width, height);
    if (auto kept = files.load(source_->document, width, height)) return std::move(*kept);
    Bitmap made = renderAt(width, height);
    files.store(source_->document, made);
    return made;
}

std::shared_ptr<const Image::Bitmap> Image::raster(int width, int height) const {
    if (!source_ || width <= 0 || height <= 0) return nullptr;
    const std::pair<int, int> key{width, height};
    std::shared_ptr<const Bitmap> found;
    {
        std::lock_guard guard(source_->rasterMutex);
        auto& list = source_->rasters;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->first == key) {
                found = it->second.lock();
                if (found) std::rotate(it, it + 1, list.end());
                else list.erase(it);
                break;
            }
    }
    if (found) {
        RasterBudget::shared().use(found);
        return found;
    }
    RasterBudget::shared().reserve(static_cast<std::size_t>(width) * height * sizeof(std::uint32_t));
    auto made = std::make_shared<const Bitmap>(renderOrRead(width, height));
    RasterBudget::shared().use(made);
    std::lock_guard guard(source_->rasterMutex);
    auto& list = source_->rasters;
    std::erase_if(list, [](const auto& entry) { return entry.second.expired(); });
    if (list.size() >= kRastersPerImage) list.erase(list.begin());
    list.emplace_back(key, made);
    return made;
}

Image::Bitmap Image::rasterize(double scale) const {
    if (!source_ || !(scale > 0)) return {};
    return renderAt(std::max(1, static_cast<int>(std::ceil(size_.width * scale - 1e-6))),
                    std::max(1, static_cast<int>(std::ceil(size_.height * scale - 1e-6))));
}

// What this draws from an SVG document is also what RasterFiles keeps
// between launches: a change here raises the version there.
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
        rendererRan = true;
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
