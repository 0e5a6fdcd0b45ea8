#pragma once
// The small arrow that marks a row or card as leading somewhere.
#include "ui/ImageView.h"
#include "ui/View.h"

namespace trevalyne {

// Adds `arrow` to `parent` as a 20 by 20 point image, centred vertically 20
// points in from the right edge. The caller gives it its image.
void addRightArrow(ui::View& parent, const ui::ImageViewPtr& arrow);

}  // namespace trevalyne
