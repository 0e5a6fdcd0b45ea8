#pragma once
// One text row of a trainer's profile: a caption above a text on as many
// lines as it needs. Also built off screen to measure a text's lines.
#include <memory>

#include "ui/CollectionViewCell.h"
#include "ui/Label.h"

namespace trevalyne {

class TrainerDetailsCell : public ui::CollectionViewCell {
public:
    explicit TrainerDetailsCell(const ui::Rect& frame = {});

    std::shared_ptr<ui::Label> title;
    std::shared_ptr<ui::Label> info;
    double headerSize = 18;
    double textSize = 17;

    void makeInfo();
    std::string className() const override { return "TrainerDetailsCell"; }
};

}  // namespace trevalyne
