#pragma once
// A row of an upcoming workout, with the red "Cancel" button.
#include <memory>

#include "workouts/WorkoutCell.h"

namespace trevalyne {

class UpcomingWorkoutsCell : public WorkoutCell {
public:
    explicit UpcomingWorkoutsCell(const ui::Rect& frame = {}, std::shared_ptr<SmallRectangleButton> button =
                                                                   std::make_shared<SmallRectangleButton>());

    std::shared_ptr<SmallRectangleButton> cancelButton;
    std::string className() const override { return "UpcomingWorkoutsCell"; }
};

}  // namespace trevalyne
