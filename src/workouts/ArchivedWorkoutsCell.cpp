/*
 * The base takes its copy of button first, so moving it into rebookButton afterwards still keeps
 * the same button.
 */
#include "workouts/ArchivedWorkoutsCell.h"

#include "ui/ColorPalette.h"

namespace trevalyne {

ArchivedWorkoutsCell::ArchivedWorkoutsCell(const ui::Rect& frame, std::shared_ptr<SmallRectangleButton> button)
    : WorkoutCell(frame, button, "Rebook", trevalyneGreen()), rebookButton(std::move(button)) {}

}  // namespace trevalyne
