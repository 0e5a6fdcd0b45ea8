#pragma once
// The caption above a trainer's reviews, with a rule along its bottom. The
// profile gives it its size and its text.
#include <memory>

#include "ui/CollectionReusableView.h"
#include "ui/Label.h"

namespace trevalyne {

class TrainerReviewsHeader : public ui::CollectionReusableView {
public:
    explicit TrainerReviewsHeader(const ui::Rect& frame = {});

    ui::ViewPtr bottomLine;
    std::shared_ptr<ui::Label> label;

    void makeLabel();
    void makeCellDivider();
    std::string className() const override { return "TrainerReviewsHeader"; }
};

}  // namespace trevalyne
