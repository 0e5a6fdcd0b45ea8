#include "web/Picture.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace web {

namespace {

// Only the formats photos come in, each by its own signature: the decoder
// is never asked to guess (and so never reaches SVG or other loaders).
const char* pictureType(const std::string& bytes) {
    if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) return "png";
    if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) return "jpeg";
    if (bytes.rfind("GIF87a", 0) == 0 || bytes.rfind("GIF89a", 0) == 0) return "gif";
    if (bytes.size() >= 16 && bytes.rfind("RIFF", 0) == 0 && bytes.compare(8, 4, "WEBP") == 0) return "webp";
    return nullptr;
}

// A PNG's size is in its first chunk; the loader tells it only once every
// chunk before the pixels has gone by, and a page's PNG may carry large
// chunks of its own there.
bool pngSize(const std::string& bytes, int& width, int& height) {
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return false;
    const auto big = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    const std::uint32_t w = big(16), h = big(20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

struct Sizing {
    int wantWidth = 0, wantHeight = 0;  // 0: read the header only
    int width = 0, height = 0;          // from the header
    bool refused = false;
    int rowsDone = 0;  // a picture cut short leaves rows never decoded
};

// Called with the size from the header, before any pixel is allocated: a
// zero size makes the loader stop without decoding.
void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* s = static_cast<Sizing*>(data);
    s->width = width;
    s->height = height;
    if (s->wantWidth <= 0 || width <= 0 || height <= 0 ||
        static_cast<long long>(width) * height > ui::Image::kMaxPhotoPixels) {
        s->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    gdk_pixbuf_loader_set_size(loader, std::min(s->wantWidth, width), std::min(s->wantHeight, height));
}

void onAreaUpdated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
    auto* s = static_cast<Sizing*>(data);
    s->rowsDone = std::max(s->rowsDone, y + height);
}

struct LoaderDeleter {
    void operator()(GdkPixbufLoader* l) const {
        gdk_pixbuf_loader_close(l, nullptr);
        g_object_unref(l);
    }
};

std::uint32_t premultiplied(const guchar* p, bool alpha) {
    const unsigned a = alpha ? p[3] : 255;
    auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul(p[0]) << 16) | (mul(p[1]) << 8) | mul(p[2]);
}

}  // namespace

std::shared_ptr<const Picture> Picture::read(std::string bytes) {
    const char* type = pictureType(bytes);
    if (!type) return nullptr;
    if (std::string_view(type) == "png") {
        int width = 0, height = 0;
        if (!pngSize(bytes, width, height) || static_cast<long long>(width) * height > ui::Image::kMaxPhotoPixels)
            return nullptr;
        return std::make_shared<Picture>(std::move(bytes), width, height);
    }
    std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(gdk_pixbuf_loader_new_with_type(type, nullptr));
    if (!loader) return nullptr;
    Sizing sizing;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &sizing);
    // The header is near the start, after whatever a camera or an editor
    // put before it: read in pieces until the size is known.
    constexpr std::size_t kPiece = 64 * 1024;
    for (std::size_t at = 0; at < bytes.size() && sizing.width <= 0;) {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data() + at), n, nullptr))
            break;
        at += n;
    }
    loader.reset();
    if (sizing.width <= 0 || sizing.height <= 0 ||
        static_cast<long long>(sizing.width) * sizing.height > ui::Image::kMaxPhotoPixels)
        return nullptr;
    return std::make_shared<Picture>(std::move(bytes), sizing.width, sizing.height);
}

std::shared_ptr<const ui::Image::Bitmap> Picture::decode(int width, int height) const {
    if (width <= 0 || height <= 0) return nullptr;
    if (svg_) return decodeSvg(width, height);
    const char* type = pictureType(bytes_);
    if (!type) return nullptr;
    GdkPixbufLoader* raw = gdk_pixbuf_loader_new_with_type(type, nullptr);
    if (!raw) return nullptr;
    Sizing sizing;
    sizing.wantWidth = std::min(width, width_);
    sizing.wantHeight = std::min(height, height_);
    g_signal_connect(raw, "size-prepared", G_CALLBACK(onSizePrepared), &sizing);
    g_signal_connect(raw, "area-updated", G_CALLBACK(onAreaUpdated), &sizing);
    const bool written =
        gdk_pixbuf_loader_write(raw, reinterpret_cast<const guchar*>(bytes_.data()), bytes_.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(raw, nullptr);
    GdkPixbuf* pixbuf = written && closed && !sizing.refused ? gdk_pixbuf_loader_get_pixbuf(raw) : nullptr;
    std::shared_ptr<ui::Image::Bitmap> out;
    if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
        gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB) {
        const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
        // Only what was asked for: a loader that ignored the size is not trusted.
        if (w > 0 && h > 0 && w <= sizing.wantWidth && h <= sizing.wantHeight && sizing.rowsDone >= h &&
            channels >= (alpha ? 4 : 3)) {
            const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
            out = std::make_shared<ui::Image::Bitmap>();
            out->width = w;
            out->height = h;
            out->pixels.resize(static_cast<std::size_t>(w) * h);
            for (int y = 0; y < h; ++y) {
                const guchar* row = pixels + static_cast<std::size_t>(y) * stride;
                for (int x = 0; x < w; ++x)
                    out->pixels[static_cast<std::size_t>(y) * w + x] =
                        premultiplied(row + static_cast<std::size_t>(x) * channels, alpha);
            }
        }
    }
    g_object_unref(raw);
    return out;
}

std::shared_ptr<const ui::Image::Bitmap> PictureBudget::get(const std::string& url, const Picture& picture, int width,
                                                            int height) {
    width = std::clamp(width, 1, picture.width());
    height = std::clamp(height, 1, picture.height());
    const auto key = std::make_tuple(url, width, height);
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    {
        std::unique_lock lock(mutex_);
        // Another drawing thread decoding it: its tile would otherwise be
        // drawn, and kept, without the picture.
        decodedOne_.wait(lock, [&] { return !decoding_.count(key); });
        if (auto it = decoded_.find(key); it != decoded_.end()) return it->second;
        if (used_ + bytes > limit_) return nullptr;
        // Counted before decoding, so that two drawing threads cannot both
        // pass the bound.
        used_ += bytes;
        decoding_.insert(key);
    }
    auto bitmap = picture.decode(width, height);
    {
        std::lock_guard guard(mutex_);
        decoded_[key] = bitmap;
        decoding_.erase(key);
        if (!bitmap) used_ -= bytes;
    }
    decodedOne_.notify_all();
    return bitmap;
}

std::size_t PictureBudget::used() const {
    std::lock_guard guard(mutex_);
    return used_;
}

}  // namespace web
