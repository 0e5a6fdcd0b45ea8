/*
 * Styles a side-menu entry: a medium grey 22-point light title, aligned left with a 20-point
 * inset.
 */
#include "ui/MenuButton.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

MenuButton::MenuButton(const ui::Rect& frame) : ui::Button(frame) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::clear());
    setTitle("Next", ui::ControlState::Normal);
    setTitleColor(mediumGray(), ui::ControlState::Normal);
    titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", 22));
    setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    setContentEdgeInsets({0, 20, 0, 0});
}

ui::Size MenuButton::intrinsicContentSize() const {
    // height is mutable so this const size query can lower it; on a 320-point screen every call
    // returns 320 x 50 from the first one on.
    if (screenWidth() < 375) height = 50;
    return {screenWidth(), height};
}

}  // namespace trevalyne
