/*
 * Builds the row by passing 20, the header's star size, to StarRow.
 */
#include "ui/headerStars.h"

namespace trevalyne {

headerStars::headerStars(const ui::Rect& frame) : StarRow(frame, 20) {}

}  // namespace trevalyne
