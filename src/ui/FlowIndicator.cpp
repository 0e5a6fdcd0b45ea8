/*
 * Each call to startFlowIndicator puts the new shared spinner on the given view and hands it back.
 * The flow keeps that pointer and passes it to stopFlowIndicator when its own reply comes.
 */
#include "ui/FlowIndicator.h"

#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

FlowSpinner startFlowIndicator(ui::View& view) {
    startIndicator();
    FlowSpinner spinner = loadingIndicator();
    view.addSubview(spinner);
    ui::setSize(*spinner, {40, 40});
    ui::centerInParent(*spinner, 0, -60);
    spinner->startAnimating();
    return spinner;
}

void stopFlowIndicator(const FlowSpinner& spinner) {
    // A flow that never started a spinner can still call this; a null pointer is ignored.
    if (!spinner) return;
    spinner->stopAnimating();
    spinner->removeFromSuperview();
}

}  // namespace trevalyne
