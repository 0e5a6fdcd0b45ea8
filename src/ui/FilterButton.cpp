#include "ui/FilterButton.h"

#include "ui/BottomLine.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

FilterButton::FilterButton(const ui::Rect& frame)
    : ui::Button(frame), line(std::make_shared<ui::View>()), icon(std::make_shared<ui::ImageView>()) {
    if (screenWidth() < 375) fontSize = 14;
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::clear());
    setTitle("Next", ui::ControlState::Normal);
    setTitleColor(mediumGray(), ui::ControlState::Normal);
    titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", fontSize));
    setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    // The title ends 10 points in from the right edge, so a long address is
    // cut there rather than at the screen's edge; it starts 20 points after
    // the icon, keeping the width a date needs.
    setContentEdgeInsets({0, 70, 0, 10});
    makeLine();
    makeIcon();
}

ui::Size FilterButton::intrinsicContentSize() const { return {screenWidth(), 50}; }

void FilterButton::makeLine() {
    line->setBackgroundColor(lightGrayLine());
    addBottomLine(*this, line, {screenWidth(), 0.5});
}

void FilterButton::makeIcon() {
    icon->setTranslatesAutoresizingMaskIntoConstraints(false);
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    icon->setBackgroundColor(ui::Color::clear());
    addSubview(icon);
    ui::setSize(*icon, {30, 30});
    ui::centerVerticallyInParent(*icon);
    ui::alignToParent(*icon, ui::Edge::Left, 20);
}

}  // namespace trevalyne
