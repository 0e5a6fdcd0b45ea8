#pragma once
// The small close (or back) icon button of a screen's top corner.
#include "ui/Button.h"

namespace trevalyne {

class ExitButton : public ui::Button {
public:
    explicit ExitButton(const ui::Rect& frame = {});

    // 24 x 24.
    ui::Size intrinsicContentSize() const override;
    std::string className() const override { return "ExitButton"; }
};

}  // namespace trevalyne
