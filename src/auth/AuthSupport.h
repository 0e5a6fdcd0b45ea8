#pragma once
// Small pieces the sign-in screens share: the one-button alert and the busy
// indicator placed on a screen.
#include <string>

#include "ui/View.h"
#include "ui/ViewController.h"

namespace trevalyne {

// An alert with `title`, `message` and one "OK" action, presented with
// animation by the screen's navigation controller; a screen that has left
// its navigation stack shows none.
void showOKAlert(ui::ViewController& screen, const std::string& title, const std::string& message);

// startIndicator(), then the spinner on `view`: 40 x 40, centred
// horizontally, its centre 60 points above the view's vertical centre.
void startBusyIndicator(ui::View& view);

}  // namespace trevalyne
