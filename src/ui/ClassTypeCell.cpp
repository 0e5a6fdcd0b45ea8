/*
 * A table row whose look follows its selection. Each layout pass resets the label and check mark
 * to the unselected style, places them the first time, then calls reload() to apply the current
 * selection. setSelected only forwards to the base class. The label is added to the cell itself;
 * the check mark goes into the content view.
 */
#include "ui/ClassTypeCell.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

ClassTypeCell::ClassTypeCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier),
      label(std::make_shared<ui::Label>()),
      check(std::make_shared<ui::ImageView>()) {
    setBackgroundColor(ui::Color::white());
}

void ClassTypeCell::setSelected(bool selected, bool animated) { ui::TableViewCell::setSelected(selected, animated); }

void ClassTypeCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();

    // These lines restore the unselected style on every pass. The reload() at the end overrides
    // them when the row is selected.
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setTextColor(mediumGray());
    label->setFont(ui::Font::named("SourceSansPro-Light", 18));
    check->setTranslatesAutoresizingMaskIntoConstraints(false);
    check->setImage(ui::Image::named("check_green"));
    check->setHidden(true);
    // Place once: a layout pass runs on every selection change.
    if (!placed_) {
        placed_ = true;
        addSubview(label);
        // The label is 60 points narrower than the screen and sits 30 from the left. The check
        // mark is 20 by 20 and sits 20 from the right.
        ui::setSize(*label, {screenWidth() - 60, 30});
        ui::centerVerticallyInParent(*label);
        ui::alignToParent(*label, ui::Edge::Left, 30);

        contentView()->addSubview(check);
        ui::setSize(*check, {20, 20});
        ui::centerVerticallyInParent(*check);
        ui::alignToParent(*check, ui::Edge::Right, 20);
    }
    // Must come last, after the reset above; otherwise a selected row would show the unselected
    // style.
    reload();
}

void ClassTypeCell::reload() {
    if (isSelected()) {
        contentView()->setBackgroundColor(trevalyneLightGreen());
        label->setTextColor(trevalyneGreen());
        label->setFont(ui::Font::named("SourceSansPro-Regular", 18));
        check->setHidden(false);
    } else {
        contentView()->setBackgroundColor(ui::Color::white());
        label->setTextColor(mediumGray());
        label->setFont(ui::Font::named("SourceSansPro-Light", 18));
        check->setHidden(true);
    }
}

}  // namespace trevalyne
