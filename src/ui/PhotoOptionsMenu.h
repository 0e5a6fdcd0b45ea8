#pragma once
// A translucent panel with three stacked rows: take a photo, choose one from
// the library, cancel. Owners add the targets.
#include <memory>

#include "ui/PhotoMenuButton.h"
#include "ui/View.h"

namespace trevalyne {

class PhotoOptionsMenu : public ui::View {
public:
    explicit PhotoOptionsMenu(const ui::Rect& frame = {});

    std::shared_ptr<PhotoMenuButton> takePhotoButton;
    std::shared_ptr<PhotoMenuButton> choosePhotoButton;
    std::shared_ptr<PhotoMenuButton> cancelButton;

    std::string className() const override { return "PhotoOptionsMenu"; }
};

}  // namespace trevalyne
