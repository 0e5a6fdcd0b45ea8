/*
 * Builds a clear 45-point rating star that shows the grey star in its normal, highlighted and
 * selected states, so a tap does not change its look.
 */
#include "ui/StarButton.h"

#include "ui/Image.h"

namespace trevalyne {

StarButton::StarButton(const ui::Rect& frame) : ui::Button(frame) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::clear());
    setImage(ui::Image::named("star_gray"), ui::ControlState::Normal);
    setImage(ui::Image::named("star_gray"), ui::ControlState::Highlighted);
    setImage(ui::Image::named("star_gray"), ui::ControlState::Selected);
}

ui::Size StarButton::intrinsicContentSize() const { return {45, 45}; }

}  // namespace trevalyne
