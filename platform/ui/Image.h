#pragma once
// A decoded picture: downloaded photos (PNG/JPEG/GIF bytes) or the bundle's
// named SVG assets. Pixels are premultiplied ARGB32, as cairo draws them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/Geometry.h"

namespace ui {

enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

class Image {
public:
    // A downloaded photo needs no more pixels than this.
    static constexpr long long kMaxPhotoPixels = 2048LL * 2048;
    // PNG, JPEG or GIF bytes. Anything else, or a picture of more than
    // `maxPixels` pixels (read from its header, before any pixel is decoded),
    // gives nullptr. Safe on any thread: photos decode off the main thread.
    static std::shared_ptr<Image> fromData(const std::string& bytes, long long maxPixels = kMaxPhotoPixels);
    // A named asset of the bundle (resources/images/<name>.svg or .png);
    // nullptr when the bundle has no such asset.
    static std::shared_ptr<Image> named(const std::string& name);

    Size size() const { return size_; }                 // in points
    const std::string& assetName() const { return name_; }  // empty for decoded bytes
    ImageRenderingMode renderingMode() const { return mode_; }
    std::shared_ptr<Image> withRenderingMode(ImageRenderingMode mode) const;

    // Raster at the given scale (points -> pixels), ARGB32 premultiplied,
    // row stride width*4.
    struct Bitmap { int width = 0, height = 0; std::vector<std::uint32_t> pixels; };
    Bitmap rasterize(double scale) const;
    // The raster at exactly width x height pixels, kept with the image's
    // source so that drawing it again at that size costs no new rendering.
    // A new size (from a new frame or scale) renders again; tints are
    // applied when drawing, so they share the raster.
    std::shared_ptr<const Bitmap> raster(int width, int height) const;
    // A new frame is being drawn: rasters drawn from now on are its own,
    // kept while it is drawn, whatever the memory budget says.
    static void beginFrame();
    // Where large rasters of the bundle's SVG pictures are kept between
    // launches (empty, the default: nowhere). A kept raster is used only for
    // the same document at the same pixel size.
    static void setRasterCacheFolder(std::string folder);

    // Implementation data (the SVG source or the decoded bitmap).
    struct Source;
    Image(std::shared_ptr<const Source> source, Size size, std::string name);

private:
    Bitmap renderAt(int width, int height) const;
    Bitmap renderOrRead(int width, int height) const;
    std::shared_ptr<const Source> source_;
    Size size_;
    std::string name_;
    ImageRenderingMode mode_ = ImageRenderingMode::Automatic;
};

}  // namespace ui
