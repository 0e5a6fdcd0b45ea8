/*
 * Builds the clear, rounded button with a light 20-point white title; hosts add border, alpha and
 * targets, as layOutStartBackdrop does.
 */
#include "ui/RoundedRectangleButton.h"

#include "ui/Font.h"

namespace trevalyne {

RoundedRectangleButton::RoundedRectangleButton(const ui::Rect& frame) : ui::Button(frame) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setFrame({frame.x(), frame.y(), frame.width() - 30, 50});
    setBackgroundColor(ui::Color::clear());
    setTitle("Button Title", ui::ControlState::Normal);
    setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", 20));
    // Only the corners are rounded; no border is set here.
    layer().cornerRadius = 5;
}

}  // namespace trevalyne
