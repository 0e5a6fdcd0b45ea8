#pragma once
// The layer clock: seconds on the run loop's clock, so that layer animations
// move with the manual clock in tests.
#include "foundation/RunLoop.h"

namespace ui {

inline double currentMediaTime() { return foundation::clock().now(); }

}  // namespace ui
