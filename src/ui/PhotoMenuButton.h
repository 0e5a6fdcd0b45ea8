#pragma once
// A white row button with a grey title and a thin grey border.
#include "ui/Button.h"

namespace trevalyne {

class PhotoMenuButton : public ui::Button {
public:
    // The frame keeps the given origin, 40 points less width and a height of
    // 60; constraints decide the final size.
    explicit PhotoMenuButton(const ui::Rect& frame = {});
    std::string className() const override { return "PhotoMenuButton"; }
};

}  // namespace trevalyne
