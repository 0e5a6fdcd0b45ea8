#pragma once
// A twin of the workouts section header whose label stays off the strip.
#include "ui/SectionHeader.h"

namespace trevalyne {

class TrainerDetailsCellHeader : public SectionHeader {
public:
    explicit TrainerDetailsCellHeader(const ui::Rect& frame = {});

    std::string className() const override { return "TrainerDetailsCellHeader"; }
};

}  // namespace trevalyne
