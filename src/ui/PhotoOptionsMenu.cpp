/*
 * Builds the photo options panel: three PhotoMenuButton rows on a translucent white backdrop,
 * placed by constraints rather than frames. Take Photo sits 20 points below the top and Choose
 * from Library 7 points under it. Cancel, with a red title, sits 20 points above the bottom, so
 * the gap above it depends on the panel's height.
 */
#include "ui/PhotoOptionsMenu.h"

#include "ui/ColorPalette.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

PhotoOptionsMenu::PhotoOptionsMenu(const ui::Rect& frame)
    : ui::View(frame),
      takePhotoButton(std::make_shared<PhotoMenuButton>()),
      choosePhotoButton(std::make_shared<PhotoMenuButton>()),
      cancelButton(std::make_shared<PhotoMenuButton>()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::white(1, 0.8));
    // Each row is 40 points narrower than the screen and 60 high; for example, a 375-point screen
    // gives 335 by 60.
    const ui::Size rowSize{screenWidth() - 40, 60};

    addSubview(takePhotoButton);
    takePhotoButton->setTitle("Take Photo", ui::ControlState::Normal);
    ui::setSize(*takePhotoButton, rowSize);
    ui::centerHorizontallyInParent(*takePhotoButton);
    ui::alignToParent(*takePhotoButton, ui::Edge::Top, 20);

    addSubview(choosePhotoButton);
    choosePhotoButton->setTitle("Choose from Library", ui::ControlState::Normal);
    ui::setSize(*choosePhotoButton, rowSize);
    ui::centerHorizontallyInParent(*choosePhotoButton);
    // Placed relative to takePhotoButton, so that button must already be added and constrained.
    ui::placeBelow(*choosePhotoButton, *takePhotoButton, 7);

    addSubview(cancelButton);
    cancelButton->setTitle("Cancel", ui::ControlState::Normal);
    cancelButton->setTitleColor(trevalyneRed(), ui::ControlState::Normal);
    ui::setSize(*cancelButton, rowSize);
    ui::centerHorizontallyInParent(*cancelButton);
    ui::alignToParent(*cancelButton, ui::Edge::Bottom, 20);
}

}  // namespace trevalyne
