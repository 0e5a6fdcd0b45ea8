/*
 * Sets up a clear, right-aligned text button whose font size and preferred width follow the
 * screen's width.
 */
#include "ui/TextButton.h"

#include "ui/Font.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

TextButton::TextButton(const ui::Rect& frame) : ui::Button(frame) {
    // Screens narrower than 375 points get 12-point titles and all others get 14, so a 320-point
    // screen gets 12 and a 375-point screen gets 14.
    const double fontSize = screenWidth() < 375 ? 12 : 14;
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::clear());
    // A blue of its own, darker than the palette's.
    setTitleColor(ui::Color::rgba(0.33, 0.39, 0.8, 1), ui::ControlState::Normal);
    titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", fontSize));
    setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    setContentEdgeInsets({0, 0, 0, 0});
}

// The width follows the screen, so a 320-point screen gives 80 x 50.
ui::Size TextButton::intrinsicContentSize() const { return {screenWidth() / 4, 50}; }

}  // namespace trevalyne
