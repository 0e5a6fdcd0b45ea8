#pragma once
// The "Additional Comments" link with a short green underline.
#include <memory>

#include "ui/Button.h"

namespace trevalyne {

class AddCommentsButton : public ui::Button {
public:
    explicit AddCommentsButton(const ui::Rect& frame = {});

    ui::ViewPtr line;

    // screenWidth / 2 x 30.
    ui::Size intrinsicContentSize() const override;
    void makeLine();
    std::string className() const override { return "AddCommentsButton"; }
};

}  // namespace trevalyne
