#pragma once
// An entry of the side menu: left-aligned grey title, full screen width.
#include "ui/Button.h"

namespace trevalyne {

class MenuButton : public ui::Button {
public:
    explicit MenuButton(const ui::Rect& frame = {});

    // The reported height: 60, set to 50 for good by the first size request
    // on a narrow screen.
    mutable double height = 60;

    // screenWidth x height.
    ui::Size intrinsicContentSize() const override;
    std::string className() const override { return "MenuButton"; }
};

}  // namespace trevalyne
