/*
 * Styles the green action button with a white 22-point light title, then adds its bottom strip.
 */
#include "ui/NextButton.h"

#include "ui/BottomLine.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

NextButton::NextButton(const ui::Rect& frame) : ui::Button(frame), line(std::make_shared<ui::View>()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(trevalyneGreen());
    setTitle("Next", ui::ControlState::Normal);
    setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", 22));
    makeLine();
}

void NextButton::makeLine() {
    line->setBackgroundColor(ui::Color::black());
    // Black at alpha 0.15 shows as a darker shade of the green beneath; the strip is 6 high and
    // full screen width.
    line->setAlpha(0.15);
    addBottomLine(*this, line, {screenWidth(), 6});
}

}  // namespace trevalyne
