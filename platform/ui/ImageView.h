#pragma once
// Shows an image by its content mode; template images take the tint colour.
#include <memory>

#include "ui/Image.h"
#include "ui/View.h"

namespace ui {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    explicit ImageView(std::shared_ptr<Image> image);

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    std::shared_ptr<Image> highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h);
    // The image on show now (highlighted one when highlighted and set).
    std::shared_ptr<Image> displayedImage() const;
    // True when the shown image is drawn as a mask in tintColor().
    bool drawsAsTemplate() const;
    // Where the image lands in bounds coordinates by the content mode.
    Rect imageRect() const;

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size size) const override;
    void draw(DrawContext& context) const override;
    void tintColorDidChange() override {}
    std::string className() const override { return "ImageView"; }

private:
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> highlightedImage_;
    bool highlighted_ = false;
};

using ImageViewPtr = std::shared_ptr<ImageView>;

}  // namespace ui
