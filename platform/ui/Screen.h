#pragma once
// The device's screen. The host picks its size before the app starts.
#include "ui/Geometry.h"

namespace ui {

class Screen {
public:
    static Screen& main();
    // 375 x 667 points unless the host chose another size.
    Rect bounds() const { return {0, 0, size_.width, size_.height}; }
    double scale() const { return 2; }
    static void setMainSize(Size size) { main().size_ = size; }

private:
    Size size_{375, 667};
};

}  // namespace ui
