#pragma once
// A round photo-picker button titled "Photo" with a plus badge.
#include "ui/Button.h"
#include "ui/ImageView.h"

namespace trevalyne {

class PhotoButton : public ui::Button {
public:
    explicit PhotoButton(const ui::Rect& frame = {});

    ui::ImageViewPtr plusSymbol;
    ui::ImageViewPtr profilePhoto;
    double buttonSize = 100;

    // buttonSize x buttonSize.
    ui::Size intrinsicContentSize() const override;
    void makeSymbol();
    void makeProfilePhoto();
    std::string className() const override { return "PhotoButton"; }
};

}  // namespace trevalyne
