/*
 * Gives an image view the round photo look. The corner radius is half of `size`, so 60 gives a
 * radius of 30 and a circle once the view is 60 by 60.
 */
#include "ui/RoundPhoto.h"

#include "ui/ColorPalette.h"

namespace trevalyne {

void styleRoundPhoto(ui::ImageView& photo, double size) {
    photo.setTranslatesAutoresizingMaskIntoConstraints(false);
    photo.setContentMode(ui::ContentMode::ScaleAspectFill);
    // Clipping makes the rounded corners crop the image as well as the background.
    photo.setClipsToBounds(true);
    photo.setBackgroundColor(trevalyneGreen());
    photo.layer().cornerRadius = size / 2;
    photo.layer().borderWidth = 1;
    photo.layer().borderColor = lightGrayLine();
}

}  // namespace trevalyne
