/*
 * Sets up the form field: green cursor tint, medium grey 20-point light text, no autocorrection
 * and a Next return key. It then adds the hairline.
 */
#include "ui/InfoTextField.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"

namespace trevalyne {

InfoTextField::InfoTextField(const ui::Rect& frame) : ui::TextField(frame), line(std::make_shared<ui::View>()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::clear());
    autocorrectionType = ui::TextAutocorrectionType::No;
    setTintColor(trevalyneGreen());
    setTextColor(mediumGray());
    setFont(ui::Font::named("SourceSansPro-Light", 20));
    returnKeyType = ui::ReturnKeyType::Next;
    makeLine();
}

void InfoTextField::makeLine() {
    line->setTranslatesAutoresizingMaskIntoConstraints(false);
    line->setBackgroundColor(mediumGray());
    addSubview(line);
    // The line is 0.5 high and pinned to the left, right and bottom edges, so it follows the
    // field's width as layout changes.
    ui::setHeight(*line, 0.5);
    ui::alignToParent(*line, ui::Edge::Left);
    ui::alignToParent(*line, ui::Edge::Right);
    ui::alignToParent(*line, ui::Edge::Bottom);
}

}  // namespace trevalyne
