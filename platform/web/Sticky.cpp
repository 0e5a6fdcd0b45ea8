// Apart from the page's layout: the app's process moves sticky boxes as it
// scrolls, and links none of the layout engine.
#include <algorithm>

#include "web/Page.h"

namespace web {

double StickyBox::shift(double line) const { return std::clamp(line + top - frame.y(), 0.0, travel); }

}  // namespace web
