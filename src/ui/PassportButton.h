#pragma once
// The card with which a plan is offered: name across the top, price as the
// title, terms near the bottom, an arrow at the right and, on request, a
// dark veil.
#include <memory>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace trevalyne {

class PassportButton : public ui::Button {
public:
    explicit PassportButton(const ui::Rect& frame = {});

    ui::LabelPtr topBar;
    ui::LabelPtr info;
    ui::ImageViewPtr arrow;
    // Part of the card only after createOverlay().
    ui::ViewPtr overlay;
    // Read while the card is built only.
    double titleSize = 27.5;
    double textSize = 16;
    double infoMargin = 20;
    double titleMargin = -40;

    // screenWidth - 20 by screenHeight / 3 - 70 (- 50 on a short screen).
    ui::Size intrinsicContentSize() const override;
    void createTopBar();
    void createInfo();
    void createArrow();
    // Lays a black veil at alpha 0.3 over the whole card, for good.
    void createOverlay();
    std::string className() const override { return "PassportButton"; }
};

}  // namespace trevalyne
