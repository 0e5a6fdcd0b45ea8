#pragma once
// One rating star; grey in every state until its host sets other images.
#include "ui/Button.h"

namespace trevalyne {

class StarButton : public ui::Button {
public:
    explicit StarButton(const ui::Rect& frame = {});

    // 45 x 45.
    ui::Size intrinsicContentSize() const override;
    std::string className() const override { return "StarButton"; }
};

}  // namespace trevalyne
