#pragma once
// The top of a trainer's profile: photo across the width, first name at the
// bottom left, stars at the bottom right and a hairline along the bottom.
// The opener fills name, photo and stars; the header holds no data.
#include <memory>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/headerStars.h"

namespace trevalyne {

class TrainerDetailsHeader : public ui::View {
public:
    explicit TrainerDetailsHeader(const ui::Rect& frame = {});

    std::shared_ptr<headerStars> stars;
    ui::ImageViewPtr photo;
    ui::ViewPtr line;
    std::shared_ptr<ui::Label> name;
    double headerSize = 20;
    double headerViewHeight;
    double photoHeight;

    // screenWidth by screenHeight / 2 - 65 (- 45 on a narrow screen,
    // - 10 on a short one).
    ui::Size intrinsicContentSize() const override;
    void makeLine();
    void makePhoto();
    void trainerInfo();
    void makeStars();
    std::string className() const override { return "TrainerDetailsHeader"; }
};

}  // namespace trevalyne
