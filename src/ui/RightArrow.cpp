/*
 * Places the row's arrow image with constraints; the caller sets the image.
 */
#include "ui/RightArrow.h"

#include "ui/Layout.h"

namespace trevalyne {

void addRightArrow(ui::View& parent, const ui::ImageViewPtr& arrow) {
    // Constraints, not autoresizing, size and place the arrow.
    arrow->setTranslatesAutoresizingMaskIntoConstraints(false);
    arrow->setContentMode(ui::ContentMode::ScaleAspectFit);
    arrow->setBackgroundColor(ui::Color::clear());
    parent.addSubview(arrow);
    ui::setSize(*arrow, {20, 20});
    ui::centerVerticallyInParent(*arrow);
    ui::alignToParent(*arrow, ui::Edge::Right, 20);
}

}  // namespace trevalyne
