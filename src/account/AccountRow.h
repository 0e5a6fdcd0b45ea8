#pragma once
// The pieces the rows of the account screen are built from: medium-grey
// labels, titles along the top, a light value under a title and a divider
// along the bottom.
#include <string>

#include "ui/Label.h"
#include "ui/View.h"

namespace trevalyne {

// Adds `label` to `row` in `font` at `size`, medium grey; the caller sizes
// and places it.
void addRowLabel(ui::View& row, ui::Label& label, const std::string& font, double size);
// Adds a title of the row: regular at `size`, half the screen wide by 20, 10
// below the row's top and `left` from its left.
void addRowTitle(ui::View& row, ui::Label& title, double size, double left = 20);
// Adds `info` light at `size`, `spacing` under `title`, 20 from the row's
// left.
void addRowInfo(ui::View& row, ui::Label& info, ui::Label& title, double size, ui::Size frame,
                double spacing);
// Adds the row's grey divider, the screen wide, centred along its bottom.
void addRowDivider(ui::View& row, const ui::ViewPtr& line);

}  // namespace trevalyne
