/*
 * Makes the close icon button: a clear button showing the exit_icon image in its normal state,
 * with a fixed 24 by 24 size reported to layout.
 */
#include "ui/ExitButton.h"

#include "ui/Image.h"

namespace trevalyne {

ExitButton::ExitButton(const ui::Rect& frame) : ui::Button(frame) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::clear());
    setImage(ui::Image::named("exit_icon"), ui::ControlState::Normal);
}

ui::Size ExitButton::intrinsicContentSize() const { return {24, 24}; }

}  // namespace trevalyne
