#pragma once
// The pieces the rows of the account screen are built from: medium-grey
// labels, a title at the top left and a divider along the bottom.
#include <string>

#include "ui/Label.h"
#include "ui/View.h"

namespace trevalyne {

// Adds `label` to `row` in `font` at `size`, medium grey; the caller sizes
// and places it.
void addRowLabel(ui::View& row, ui::Label& label, const std::string& font, double size);
// Adds the row's title: regular at `size`, half the screen wide by 20, 10
// below the row's top and 20 from its left.
void addRowTitle(ui::View& row, ui::Label& title, double size);
// Adds the row's grey divider, the screen wide, centred along its bottom.
void addRowDivider(ui::View& row, const ui::ViewPtr& line);

}  // namespace trevalyne
