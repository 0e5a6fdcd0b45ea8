#pragma once
// The full-width green action button along the bottom of a screen, with a
// dark strip along its bottom edge.
#include <memory>

#include "ui/Button.h"

namespace trevalyne {

class NextButton : public ui::Button {
public:
    explicit NextButton(const ui::Rect& frame = {});

    // The dark strip; a host may take it off the button.
    ui::ViewPtr line;

    void makeLine();
    std::string className() const override { return "NextButton"; }
};

}  // namespace trevalyne
