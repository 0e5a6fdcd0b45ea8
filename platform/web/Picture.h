#pragma once
// A web page's picture: kept as the bytes that came, with the size its
// header gives, and decoded only when drawn, at the size it is shown. A
// page's decoded pictures share one bound; past it a picture is not decoded
// and shows as its box.
#include <cstddef>
#include <condition_variable>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "ui/Geometry.h"
#include "ui/Image.h"

namespace web {

class Picture {
public:
    // PNG, JPEG, GIF or WebP bytes whose header reads as a picture of at most
    // ui::Image::kMaxPhotoPixels pixels; null otherwise. No pixel is decoded.
    static std::shared_ptr<const Picture> read(std::string bytes);
    // An SVG document (a page that is a drawing): its size from its width
    // and height, else its view box, else 300 x 150; null when it does not
    // parse. Drawn at the size it is shown; nothing outside its bytes is
    // ever read (no base address to resolve against).
    static std::shared_ptr<const Picture> readSvg(std::string bytes);

    ui::Size size() const { return {double(width_), double(height_)}; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The picture decoded at `width` x `height` pixels (no larger than it
    // is), or null when it cannot be.
    std::shared_ptr<const ui::Image::Bitmap> decode(int width, int height) const;

    Picture(std::string bytes, int width, int height, bool svg = false)
        : bytes_(std::move(bytes)), width_(width), height_(height), svg_(svg) {}

private:
    std::shared_ptr<const ui::Image::Bitmap> decodeSvg(int width, int height) const;
    std::string bytes_;
    int width_, height_;
    bool svg_ = false;
};

// The decoded pictures of one page, at the sizes they were drawn, kept
// while the page is; never more than `limit` bytes of pixels.
class PictureBudget {
public:
    static constexpr std::size_t kDefaultLimit = 32u << 20;
    explicit PictureBudget(std::size_t limit = kDefaultLimit) : limit_(limit) {}

    // `picture` (known by `url`) at `width` x `height` pixels, decoded once;
    // null once the page's pictures would pass the bound.
    std::shared_ptr<const ui::Image::Bitmap> get(const std::string& url, const Picture& picture, int width, int height);
    std::size_t used() const;

private:
    using Key = std::tuple<std::string, int, int>;
    mutable std::mutex mutex_;
    std::condition_variable decodedOne_;
    std::size_t limit_, used_ = 0;
    std::map<Key, std::shared_ptr<const ui::Image::Bitmap>> decoded_;
    std::set<Key> decoding_;
};

}  // namespace web
