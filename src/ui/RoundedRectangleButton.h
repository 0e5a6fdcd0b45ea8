#pragma once
// A clear button with rounded corners and a white title ("Log In", "Save").
#include "ui/Button.h"

namespace trevalyne {

class RoundedRectangleButton : public ui::Button {
public:
    // The frame keeps the given origin, 30 points less width and a height of
    // 50; constraints decide the final size.
    explicit RoundedRectangleButton(const ui::Rect& frame = {});
    std::string className() const override { return "RoundedRectangleButton"; }
};

}  // namespace trevalyne
