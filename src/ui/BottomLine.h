#pragma once
// The thin bar many kit views draw along their bottom edge.
#include "ui/Geometry.h"
#include "ui/View.h"

namespace trevalyne {

// Adds `line` to `parent` as a bar of `size`, centred along its bottom edge.
// The caller gives the bar its colour.
void addBottomLine(ui::View& parent, const ui::ViewPtr& line, ui::Size size);

}  // namespace trevalyne
