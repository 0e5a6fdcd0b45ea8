#pragma once
// The top of the review and rating screens: the trainer's round photo, first
// name at the lower left and a thin divider along the bottom. The hosts fill
// photo and name; the view only lays itself out.
#include <memory>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace trevalyne {

class ReviewDetailsHeader : public ui::View {
public:
    explicit ReviewDetailsHeader(const ui::Rect& frame = {});

    std::shared_ptr<ui::ImageView> photo;
    ui::ViewPtr line;
    std::shared_ptr<ui::Label> name;
    // Built but never given a text.
    std::shared_ptr<ui::Label> certified;
    std::shared_ptr<ui::Label> approved;
    double headerSize = 20;
    double textSize = 14;
    double rightMargin = 0;
    // Rewritten by intrinsicContentSize.
    mutable double headerViewHeight;
    double imageSize = 110;
    double photoMargin = 25;

    // screenWidth by screenWidth / 2 + 10 (narrow: / 2; short: / 2 - 40).
    ui::Size intrinsicContentSize() const override;
    void makeLine();
    void makePhoto();
    void trainerInfo();
    std::string className() const override { return "ReviewDetailsHeader"; }
};

}  // namespace trevalyne
