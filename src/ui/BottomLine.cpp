/*
 * Adds a bar to a view purely through constraints: fixed size, centred horizontally, flush with
 * the parent's bottom edge.
 */
#include "ui/BottomLine.h"

#include "ui/Layout.h"

namespace trevalyne {

void addBottomLine(ui::View& parent, const ui::ViewPtr& line, ui::Size size) {
    // Autoresizing is off so that only the constraints below place the bar.
    line->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent.addSubview(line);
    ui::setSize(*line, size);
    ui::centerHorizontallyInParent(*line);
    ui::alignToParent(*line, ui::Edge::Bottom);
}

}  // namespace trevalyne
