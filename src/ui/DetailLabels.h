#pragma once
// The two labels of a details row (a review's info, a workout's details, the
// account's plan): a light-grey caption and a wrapping medium-grey value.
#include <string>

#include "ui/Label.h"
#include "ui/View.h"

namespace trevalyne {

// Adds `caption` to `parent`: `text` in light grey, "SourceSansPro-Light" at
// `size`. The caller sizes and places it.
void addCaptionLabel(ui::View& parent, ui::Label& caption, const std::string& text, double size);
// Adds `value` to `parent`: medium grey, "SourceSansPro-Regular" at `size`,
// wrapping at words, sized to its text. The caller sets its width and places
// it.
void addWrappingLabel(ui::View& parent, ui::Label& value, double size);

}  // namespace trevalyne
