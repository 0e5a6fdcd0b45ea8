/*
 * Builds the upcoming-workout row: its button goes to WorkoutCell with a red "Cancel" title and is
 * also kept as `cancelButton`.
 */
#include "workouts/UpcomingWorkoutsCell.h"

#include "ui/ColorPalette.h"

namespace trevalyne {

// The base class is built first and copies `button`. Moving `button` into cancelButton afterwards
// leaves both holding the same button.
UpcomingWorkoutsCell::UpcomingWorkoutsCell(const ui::Rect& frame, std::shared_ptr<SmallRectangleButton> button)
    : WorkoutCell(frame, button, "Cancel", trevalyneRed()), cancelButton(std::move(button)) {}

}  // namespace trevalyne
