#pragma once
// The look the start screen and the login screen share, so that going from
// one to the other shows no jump.
#include <memory>

#include "ui/ImageView.h"
#include "ui/RoundedRectangleButton.h"
#include "ui/View.h"

namespace trevalyne {

// Lays on `root` the full-screen start photo, the logo `logoTop` points below
// the top and the outlined "Log In" button, whose bottom sits `buttonBottom`
// points above the screen's bottom and which sends "login" to `target`.
void layOutStartBackdrop(ui::View& root, const ui::ImageViewPtr& background, const ui::ImageViewPtr& logo,
                         const std::shared_ptr<RoundedRectangleButton>& loginButton, foundation::Object* target,
                         double logoTop, double buttonBottom);

}  // namespace trevalyne
