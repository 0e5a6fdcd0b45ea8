#pragma once
// The look the start screen and the login screen share, so that going from
// one to the other shows no jump.
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/RoundedRectangleButton.h"
#include "ui/View.h"

namespace trevalyne {

// Lays the full-screen start photo on `root`.
void addStartPhoto(ui::View& root, const ui::ImageViewPtr& background);
// Adds `header` to `root`: `text` as a white title centred across the top of
// a screen lying on the start photo.
void addBackdropTitle(ui::View& root, const ui::LabelPtr& header, const std::string& text);

// Lays on `root` the full-screen start photo, the logo `logoTop` points below
// the top and the outlined "Log In" button, whose bottom sits `buttonBottom`
// points above the screen's bottom and which sends "login" to `target`.
void layOutStartBackdrop(ui::View& root, const ui::ImageViewPtr& background, const ui::ImageViewPtr& logo,
                         const std::shared_ptr<RoundedRectangleButton>& loginButton, foundation::Object* target,
                         double logoTop, double buttonBottom);

}  // namespace trevalyne
