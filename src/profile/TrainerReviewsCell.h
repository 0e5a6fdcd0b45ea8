#pragma once
// One review on a trainer's profile: the reviewer's name (cut past half the
// screen's width) with the stars right after it, the comment below on as many lines as it needs, and a
// divider along the bottom.
#include <memory>

#include "ui/CollectionViewCell.h"
#include "ui/Label.h"
#include "ui/Stars.h"

namespace trevalyne {

class TrainerReviewsCell : public ui::CollectionViewCell {
public:
    explicit TrainerReviewsCell(const ui::Rect& frame = {});

    std::shared_ptr<Stars> stars;
    ui::ViewPtr line;
    std::shared_ptr<ui::Label> title;
    std::shared_ptr<ui::Label> info;
    double headerSize = 18;
    double textSize = 17;
    double starSize = 10;

    void makeInfo();
    void makeCellDivider();
    void makeStars();
    std::string className() const override { return "TrainerReviewsCell"; }
};

}  // namespace trevalyne
