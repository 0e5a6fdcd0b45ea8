/*
 * An image view shows its plain image, or the highlighted image while highlighted and one is set,
 * and hands it to the draw context with the view's bounds and content mode. Only AlwaysTemplate
 * images get the tint colour. Layout sizes come from the plain image alone, and every constructor
 * turns user interaction off.
 */
#include "ui/ImageView.h"

#include "ui/Draw.h"

namespace ui {

ImageView::ImageView() { setUserInteractionEnabled(false); }

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<Image> image) : ImageView() {
    image_ = std::move(image);
    // A null image leaves the default frame; otherwise the frame takes the image's point size at
    // the origin.
    if (image_) setFrame({0, 0, image_->size().width, image_->size().height});
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    if (image == image_) return;
    // Layout is invalidated only when the size can change: swapping one 20x20 icon for another
    // 20x20 icon returns without a relayout, while going to or from null always invalidates.
    const bool resized = !image || !image_ || image->size() != image_->size();
    image_ = std::move(image);
    if (resized) invalidateIntrinsicContentSize();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) { highlightedImage_ = std::move(image); }

void ImageView::setHighlighted(bool h) { highlighted_ = h; }

std::shared_ptr<Image> ImageView::displayedImage() const {
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

bool ImageView::drawsAsTemplate() const {
    auto img = displayedImage();
    return img && img->renderingMode() == ImageRenderingMode::AlwaysTemplate;
}

Rect ImageView::imageRect() const {
    auto img = displayedImage();
    if (!img) return {};
    return ui::imageRect(img->size(), bounds(), contentMode());
}

Size ImageView::intrinsicContentSize() const {
    // Only image_ counts, so highlighting never changes the layout size.
    if (!image_) return {NoIntrinsicMetric, NoIntrinsicMetric};
    return image_->size();
}

// With no image the proposed size comes back unchanged.
Size ImageView::sizeThatFits(Size size) const { return image_ ? image_->size() : size; }

void ImageView::draw(DrawContext& context) const {
    auto img = displayedImage();
    if (!img) return;
    std::optional<Color> tint;
    // Automatic and AlwaysOriginal images are drawn untinted.
    if (drawsAsTemplate()) tint = tintColor();
    context.drawImage(*img, bounds(), contentMode(), tint);
}

}  // namespace ui
