#pragma once
// Rasters of SVG documents kept in a folder between launches: drawing a
// full-screen picture again at the same size reads its pixels back instead
// of rendering the document anew. A file is only used for exactly the
// document, pixel size and renderer versions it was made from; anything
// else (another document, a torn or foreign file, pixels that do not match
// their checksum) reads as no file.
#include <cstddef>
#include <optional>
#include <string>

#include "ui/Image.h"

namespace ui {

class RasterFiles {
public:
    // Rasters below this many pixels render about as quickly as a file is
    // read: they are not kept.
    static constexpr long long kMinPixels = 1LL << 18;
    // What the folder may hold; the least recently used go first.
    static constexpr std::size_t kDefaultLimitBytes = 64u << 20;

    explicit RasterFiles(std::string folder, std::size_t limitBytes = kDefaultLimitBytes);

    const std::string& folder() const { return folder_; }
    // The raster kept for `document` at width x height, if any and sound.
    std::optional<Image::Bitmap> load(const std::string& document, int width, int height) const;
    // Keeps `raster` as the rendering of `document` (written whole or not
    // at all), then trims the folder to its limit. False when it could not
    // be written.
    bool store(const std::string& document, const Image::Bitmap& raster) const;
    // The file that holds `document` at width x height.
    std::string pathFor(const std::string& document, int width, int height) const;

private:
    void trim() const;
    std::string folder_;
    std::size_t limitBytes_;
};

}  // namespace ui
