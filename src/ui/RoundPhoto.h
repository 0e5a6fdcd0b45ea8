#pragma once
// The round trainer photo of the review header, the workout details and the
// workout rows.
#include "ui/ImageView.h"

namespace trevalyne {

// Gives `photo` (no autoresizing constraints) the round look at `size`:
// filled and clipped, green behind, a 1-point grey ring. The caller sizes and
// places it.
void styleRoundPhoto(ui::ImageView& photo, double size);

}  // namespace trevalyne
