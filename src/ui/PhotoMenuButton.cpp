/*
 * Builds the white row button of the photo options menu. It has a light 20-point grey title and a
 * half-point grey border drawn on its backing layer.
 */
#include "ui/PhotoMenuButton.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"

namespace trevalyne {

PhotoMenuButton::PhotoMenuButton(const ui::Rect& frame) : ui::Button(frame) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setFrame({frame.x(), frame.y(), frame.width() - 40, 60});
    setBackgroundColor(ui::Color::white());
    setTitle("Button Title", ui::ControlState::Normal);
    setTitleColor(mediumGray(), ui::ControlState::Normal);
    titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", 20));
    layer().borderColor = lightGrayLine();
    layer().borderWidth = 0.5;
}

}  // namespace trevalyne
