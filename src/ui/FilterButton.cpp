/*
 * Builds a search-form row as a button. It has a light grey title inset past the icon, an icon
 * pinned near the left edge and a hairline at the bottom. The font size is chosen once in the
 * constructor and is later reused by setWholeTitle. That method measures the room between the
 * content insets and asks wholeText which form to show and at which font.
 */
#include "ui/FilterButton.h"

#include "ui/BottomLine.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"
#include "ui/WholeText.h"

namespace trevalyne {

namespace {

constexpr const char* titleFont = "SourceSansPro-Light";

}  // namespace

FilterButton::FilterButton(const ui::Rect& frame)
    : ui::Button(frame), line(std::make_shared<ui::View>()), icon(std::make_shared<ui::ImageView>()) {
    // Screens under 375 points wide get 14 before the title font is first set, so the first title
    // and later setWholeTitle calls start from the same size.
    if (screenWidth() < 375) fontSize = narrowFontSize;
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::clear());
    setTitle("Next", ui::ControlState::Normal);
    setTitleColor(mediumGray(), ui::ControlState::Normal);
    titleLabel()->setFont(ui::Font::named(titleFont, fontSize));
    setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    // The title ends 10 points in from the right edge, so a long address is
    // cut there rather than at the screen's edge; it starts 20 points after
    // the icon, keeping the width a date needs.
    setContentEdgeInsets({0, 70, 0, 10});
    makeLine();
    makeIcon();
}

ui::Size FilterButton::intrinsicContentSize() const { return {screenWidth(), 50}; }

void FilterButton::setWholeTitle(const std::vector<std::string>& forms) {
    // An empty list keeps whatever title is showing.
    if (forms.empty()) return;
    const ui::EdgeInsets insets = contentEdgeInsets();
    // The room is the reported width less both insets: on a 375-point screen, 375 - 70 - 10 = 295
    // points.
    const double width = intrinsicContentSize().width - insets.left - insets.right;
    const WholeText chosen = wholeText(forms, titleFont, fontSize, narrowFontSize, width);
    titleLabel()->setFont(chosen.font);
    // Letting the font shrink to fit is what keeps a form that fits at neither size whole rather
    // than cut.
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    setTitle(chosen.text, ui::ControlState::Normal);
}

void FilterButton::makeLine() {
    line->setBackgroundColor(lightGrayLine());
    // The hairline is 0.5 high and full screen width, in the lighter rule grey.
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
