/*
 * Fixes the star size at 15 points for the small review row.
 */
#include "ui/Stars.h"

namespace trevalyne {

Stars::Stars(const ui::Rect& frame) : StarRow(frame, 15) {}

}  // namespace trevalyne
