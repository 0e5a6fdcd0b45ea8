#pragma once
// A row of a past workout, with the green "Rebook" button.
#include <memory>

#include "workouts/WorkoutCell.h"

namespace trevalyne {

class ArchivedWorkoutsCell : public WorkoutCell {
public:
    explicit ArchivedWorkoutsCell(const ui::Rect& frame = {}, std::shared_ptr<SmallRectangleButton> button =
                                                                   std::make_shared<SmallRectangleButton>());

    std::shared_ptr<SmallRectangleButton> rebookButton;
    std::string className() const override { return "ArchivedWorkoutsCell"; }
};

}  // namespace trevalyne
