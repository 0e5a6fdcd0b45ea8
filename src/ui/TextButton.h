#pragma once
// A text-only, right-aligned blue button of summary and account rows.
#include "ui/Button.h"

namespace trevalyne {

class TextButton : public ui::Button {
public:
    explicit TextButton(const ui::Rect& frame = {});

    // screenWidth / 4 x 50.
    ui::Size intrinsicContentSize() const override;
    std::string className() const override { return "TextButton"; }
};

}  // namespace trevalyne
