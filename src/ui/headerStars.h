#pragma once
// The large star row of a trainer's profile header: 20-point stars, 2 points
// apart.
#include "ui/StarRow.h"

namespace trevalyne {

class headerStars : public StarRow {
public:
    explicit headerStars(const ui::Rect& frame = {});
    std::string className() const override { return "headerStars"; }
};

}  // namespace trevalyne
