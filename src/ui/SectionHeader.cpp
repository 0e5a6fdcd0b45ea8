/*
 * Builds a white collection header whose parts are added on demand. makeLabel adds the green title
 * label at the left, and makeCellDivider adds the grey divider along the bottom. The constructor
 * calls neither, so the host calls each one it wants.
 */
#include "ui/SectionHeader.h"

#include "ui/BottomLine.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

SectionHeader::SectionHeader(const ui::Rect& frame)
    : ui::CollectionReusableView(frame), line(std::make_shared<ui::View>()), label(std::make_shared<ui::Label>()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::white());
}

void SectionHeader::makeLabel() {
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setFont(ui::Font::named("SourceSansPro-Regular", 14));
    label->setTextColor(trevalyneGreen());
    addSubview(label);
    // The label is half the screen wide and 30 high, 20 points in from the left edge.
    ui::setSize(*label, {screenWidth() / 2, 30});
    ui::centerVerticallyInParent(*label);
    ui::alignToParent(*label, ui::Edge::Left, 20);
}

void SectionHeader::makeCellDivider() {
    line->setBackgroundColor(lightGrayLine());
    addBottomLine(*this, line, {screenWidth(), 1});
}

}  // namespace trevalyne
