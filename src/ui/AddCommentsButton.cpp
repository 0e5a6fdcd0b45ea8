/*
 * A white text button reading "Additional Comments" in the app's medium grey. A green bar 120 by 1
 * points is centred along its bottom edge. It reports a natural size of half the screen by 30
 * points, so layout can size it without width or height constraints of its own.
 */
#include "ui/AddCommentsButton.h"

#include "ui/BottomLine.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

AddCommentsButton::AddCommentsButton(const ui::Rect& frame) : ui::Button(frame), line(std::make_shared<ui::View>()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::white());
    setTitle("Additional Comments", ui::ControlState::Normal);
    setTitleColor(mediumGray(), ui::ControlState::Normal);
    titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", 15));
    makeLine();
}

ui::Size AddCommentsButton::intrinsicContentSize() const { return {screenWidth() / 2, 30}; }

void AddCommentsButton::makeLine() {
    line->setBackgroundColor(trevalyneGreen());
    addBottomLine(*this, line, {120, 1});
}

}  // namespace trevalyne
