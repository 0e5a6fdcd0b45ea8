#pragma once
// A trainer-list header for the backend's own pick: round placeholder photo,
// the name "Trevalyne's Choice" and an arrow, with a divider along the bottom.
#include <memory>

#include "ui/CollectionReusableView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace trevalyne {

class CollectionViewHeader : public ui::CollectionReusableView {
public:
    explicit CollectionViewHeader(const ui::Rect& frame = {});

    ui::ViewPtr line;
    ui::ImageViewPtr arrow;
    ui::ImageViewPtr photo;
    ui::LabelPtr label;
    // 75 and 16 on a screen narrower than 375 points.
    double imageSize = 86;
    double fontSizeName = 20;

    void makeCellDivider();
    void makeArrow();
    void makePhoto();
    void makeLabel();
    std::string className() const override { return "CollectionViewHeader"; }
};

}  // namespace trevalyne
