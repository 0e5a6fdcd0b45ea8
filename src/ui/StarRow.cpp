/*
 * Lays out five square star images in a row and colours them from a rating. The constructor makes
 * each star through createStar and chains them left to right, 2 points apart, from the left edge.
 * It then calls displayStars once while rating is still 0, which leaves the images unset.
 */
#include "ui/StarRow.h"

#include <cmath>

#include "ui/Image.h"
#include "ui/Layout.h"

namespace trevalyne {

StarRow::StarRow(const ui::Rect& frame, double starSize)
    : ui::View(frame),
      star1(std::make_shared<ui::ImageView>()),
      star2(std::make_shared<ui::ImageView>()),
      star3(std::make_shared<ui::ImageView>()),
      star4(std::make_shared<ui::ImageView>()),
      star5(std::make_shared<ui::ImageView>()),
      starSize_(starSize) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::white());
    // createStar must run first, since it adds the star to this view before the constraint refers
    // to it.
    ui::alignToParent(*createStar(star1), ui::Edge::Left);
    ui::placeRightOf(*createStar(star2), *star1, 2);
    ui::placeRightOf(*createStar(star3), *star2, 2);
    ui::placeRightOf(*createStar(star4), *star3, 2);
    ui::placeRightOf(*createStar(star5), *star4, 2);
    displayStars();
}

ui::ImageViewPtr StarRow::createStar(const ui::ImageViewPtr& star) {
    star->setTranslatesAutoresizingMaskIntoConstraints(false);
    star->setContentMode(ui::ContentMode::ScaleAspectFit);
    star->setBackgroundColor(ui::Color::clear());
    addSubview(star);
    ui::centerVerticallyInParent(*star);
    ui::setSize(*star, {starSize_, starSize_});
    return star;
}

void StarRow::displayStars() {
    if (!std::isfinite(rating)) return;
    // Averages such as 4.5 arrive unrounded; show the nearest whole rating.
    const long gold = std::lround(std::fmin(std::fmax(rating, 0.0), 5.0));
    // A zero keeps whatever images are already set.
    if (gold == 0) return;
    const ui::ImageViewPtr stars[] = {star1, star2, star3, star4, star5};
    for (long i = 0; i < 5; ++i) stars[i]->setImage(ui::Image::named(i < gold ? "star_gold" : "star_gray"));
}

}  // namespace trevalyne
