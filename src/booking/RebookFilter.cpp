#include "booking/RebookFilter.h"

#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

void RebookFilter::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::white());
    locationButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(locationButton);
    ui::centerHorizontallyInParent(*locationButton);
    ui::alignToParent(*locationButton, ui::Edge::Top, 64);
}

}  // namespace trevalyne
