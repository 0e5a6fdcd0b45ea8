/*
 * Builds the small white button with a light 18-point green title and a half-point grey border; it
 * sets no title, which the host gives.
 */
#include "ui/SmallRectangleButton.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"

namespace trevalyne {

SmallRectangleButton::SmallRectangleButton(const ui::Rect& frame) : ui::Button(frame) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::white());
    setTitleColor(trevalyneGreen(), ui::ControlState::Normal);
    titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", 18));
    layer().borderWidth = 0.5;
    layer().borderColor = lightGrayLine();
}

// A fixed natural size lets constraints place the button without an explicit width or height.
ui::Size SmallRectangleButton::intrinsicContentSize() const { return {100, 35}; }

}  // namespace trevalyne
