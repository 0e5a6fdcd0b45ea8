/*
 * Helpers that add and lay out a row's grey labels and its divider. addRowInfo has to come after
 * addRowTitle on the same row, because it places the value under that title.
 */
#include "account/AccountRow.h"

#include "ui/BottomLine.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"
#include "ui/WholeText.h"

namespace trevalyne {

void addRowLabel(ui::View& row, ui::Label& label, const std::string& font, double size) {
    label.setTranslatesAutoresizingMaskIntoConstraints(false);
    label.setFont(ui::Font::named(font, size));
    label.setTextColor(mediumGray());
    row.addSubview(label.sharedSelf());
}

void addRowTitle(ui::View& row, ui::Label& title, double size, double left) {
    addRowLabel(row, title, "SourceSansPro-Regular", size);
    // The title is half the screen wide: on a 320-wide screen it is 160 by 20.
    ui::setSize(title, {screenWidth() / 2, 20});
    ui::alignToParent(title, ui::Edge::Top, 10);
    ui::alignToParent(title, ui::Edge::Left, left);
}

void addRowInfo(ui::View& row, ui::Label& info, ui::Label& title, double size, ui::Size frame,
                double spacing) {
    addRowLabel(row, info, "SourceSansPro-Light", size);
    // The value takes the width given by the caller, and its height comes from lineHolding applied
    // to the requested height.
    ui::setSize(info, {frame.width, lineHolding(info, frame.height)});
    ui::placeBelow(info, title, spacing);
    ui::alignToParent(info, ui::Edge::Left, 20);
}

void addRowDivider(ui::View& row, const ui::ViewPtr& line) {
    line->setBackgroundColor(lightGrayLine());
    // The divider is 0.5 high and runs the full width of the screen.
    addBottomLine(row, line, {screenWidth(), 0.5});
}

}  // namespace trevalyne
