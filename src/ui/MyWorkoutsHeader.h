#pragma once
// Heads a section of the workouts list: a title label on a white strip with a
// thin divider along the bottom edge.
#include "ui/SectionHeader.h"

namespace trevalyne {

class MyWorkoutsHeader : public SectionHeader {
public:
    explicit MyWorkoutsHeader(const ui::Rect& frame = {});

    std::string className() const override { return "MyWorkoutsHeader"; }
};

}  // namespace trevalyne
