#pragma once
// Five star images side by side showing a rating: gold for the rating, grey
// for the rest. Shared by the small and the large row.
#include <memory>

#include "ui/ImageView.h"
#include "ui/View.h"

namespace trevalyne {

class StarRow : public ui::View {
public:
    ui::ImageViewPtr star1, star2, star3, star4, star5;
    // Setting it changes nothing on screen until displayStars().
    double rating = 0;

    // Styles one star, adds it, centres it vertically and sizes it.
    ui::ImageViewPtr createStar(const ui::ImageViewPtr& star);
    // Sets the five images from `rating` rounded to a whole number; a rating
    // that rounds to 0 (or is not a number) leaves the images as they are.
    void displayStars();
    double starSize() const { return starSize_; }

protected:
    StarRow(const ui::Rect& frame, double starSize);

private:
    double starSize_;
};

}  // namespace trevalyne
