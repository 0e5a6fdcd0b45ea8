#include "profile/TrainerDetailsScreen.h"

#include "backend/Reviews.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

TrainerDetailsScreen::TrainerDetailsScreen() : ui::CollectionViewController(std::make_shared<ui::CollectionViewFlowLayout>()) {}

void TrainerDetailsScreen::viewDidLoad() {
    ui::CollectionViewController::viewDidLoad();
    collectionView()->setBackgroundColor(ui::Color::white());
    trainerHeader->setFrame({0, 0, screenWidth(), 200});
    collectionView()->addSubview(trainerHeader);
}

void TrainerDetailsScreen::viewWillAppear(bool animated) {
    ui::CollectionViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false);
    Reviews::getTrainerReviews(trainerID, [](const auto&, const auto&) {});
}

}  // namespace trevalyne
