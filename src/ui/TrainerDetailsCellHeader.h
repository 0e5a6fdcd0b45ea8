#pragma once
// A twin of the workouts section header.
#include <memory>

#include "ui/CollectionReusableView.h"
#include "ui/Label.h"

namespace trevalyne {

class TrainerDetailsCellHeader : public ui::CollectionReusableView {
public:
    explicit TrainerDetailsCellHeader(const ui::Rect& frame = {});

    ui::ViewPtr line;
    ui::LabelPtr label;

    void makeLabel();
    void makeCellDivider();
    std::string className() const override { return "TrainerDetailsCellHeader"; }
};

}  // namespace trevalyne
