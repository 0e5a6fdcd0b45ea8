#pragma once
// The small star row of a review: 15-point stars, 2 points apart.
#include "ui/StarRow.h"

namespace trevalyne {

class Stars : public StarRow {
public:
    explicit Stars(const ui::Rect& frame = {});
    std::string className() const override { return "Stars"; }
};

}  // namespace trevalyne
