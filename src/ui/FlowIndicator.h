#pragma once
// The busy spinner of one flow. startIndicator() replaces the shared
// spinner, so when two requests overlap the first reply would stop the
// second's spinner and leave its own turning; a flow keeps the spinner it
// started and stops exactly that one.
#include <memory>

#include "ui/ActivityIndicatorView.h"
#include "ui/View.h"

namespace trevalyne {

using FlowSpinner = std::shared_ptr<ui::ActivityIndicatorView>;

// startIndicator(), then the spinner on `view`: 40 x 40, centred
// horizontally, its centre 60 points above the view's vertical centre,
// turning.
FlowSpinner startFlowIndicator(ui::View& view);
// Stops `spinner` and takes it off its view.
void stopFlowIndicator(const FlowSpinner& spinner);

}  // namespace trevalyne
