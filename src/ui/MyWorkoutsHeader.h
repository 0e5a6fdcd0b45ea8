#pragma once
// Heads a section of the workouts list: a title label on a white strip with a
// thin divider along the bottom edge.
#include <memory>

#include "ui/CollectionReusableView.h"
#include "ui/Label.h"

namespace trevalyne {

class MyWorkoutsHeader : public ui::CollectionReusableView {
public:
    explicit MyWorkoutsHeader(const ui::Rect& frame = {});

    ui::ViewPtr line;
    ui::LabelPtr label;

    void makeLabel();
    void makeCellDivider();
    std::string className() const override { return "MyWorkoutsHeader"; }
};

}  // namespace trevalyne
