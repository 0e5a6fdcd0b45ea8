#pragma once
// A row of the trainer list: round photo at the left, first name over the
// matching class types, a grey arrow at the right, a divider at the bottom.
#include <memory>

#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace trevalyne {

class TrainersCell : public ui::CollectionViewCell {
public:
    explicit TrainersCell(const ui::Rect& frame = {});

    ui::ViewPtr line = std::make_shared<ui::View>();
    std::shared_ptr<ui::ImageView> arrow = std::make_shared<ui::ImageView>();
    std::shared_ptr<ui::ImageView> trainerPhoto = std::make_shared<ui::ImageView>();
    std::shared_ptr<ui::Label> trainerName = std::make_shared<ui::Label>();
    std::shared_ptr<ui::Label> trainerSkills = std::make_shared<ui::Label>();
    double imageSize = 86;
    double fontSizeName = 20;
    double fontSizeSkills = 16;
    double positionOffset = 12;

    // The trainer the row shows now (the list's own bookkeeping): a photo
    // that arrives for another trainer is not put into this row.
    const void* shownTrainer = nullptr;

    void makeCellDivider();
    void makeArrow();
    void photo();
    void name();
    void skills();
    std::string className() const override { return "TrainersCell"; }
};

}  // namespace trevalyne
