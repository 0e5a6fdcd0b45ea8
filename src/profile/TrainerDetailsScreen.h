#pragma once
// A trainer's profile: the header (photo, name, stars) above four text rows,
// then up to ten reviews reloaded at each appearance, and "Start Booking".
// The trainer list fills trainerData, trainerID, specialtiesCount and the
// header before it pushes the screen. The rows scroll in a collection that
// ends above the button.
#include <memory>
#include <optional>
#include <string>

#include "backend/Trainer.h"
#include "profile/TrainerDetailsHeader.h"
#include "ui/CollectionView.h"
#include "ui/ViewController.h"
#include "ui/NextButton.h"

namespace trevalyne {

class Search;

inline constexpr const char* trainerDetailsReuseIdentifier = "Cell";
inline constexpr const char* trainerReviewsReuseIdentifier = "reviewCell";
inline constexpr const char* trainerDetailsHeaderReuseIdentifier = "TrainerDetailsHeader";
inline constexpr const char* trainerReviewsHeaderReuseIdentifier = "TrainerReviewsHeader";

class TrainerDetailsScreen : public ui::ViewController,
                             public ui::CollectionViewDataSource,
                             public ui::CollectionViewDelegate {
public:
    TrainerDetailsScreen();

    // The rows (loads the view on first use).
    ui::CollectionView* collectionView();

    std::shared_ptr<NextButton> bookButton;
    std::shared_ptr<TrainerDetailsHeader> trainerHeader;
    std::string trainerID;
    // The "Specialties" row's text as last shown, one class type per line.
    std::string classTypes;
    std::shared_ptr<Trainer> trainerData = std::make_shared<Trainer>();
    // The search that listed the trainer; the booking is made for it. Set by
    // the list; by default the booking form as it is when made.
    std::shared_ptr<Search> question;
    double specialtiesCount = 1;
    double aboutLineCount = 1;
    double pastLineCount = 1;
    double reviewLineCount = 1;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void addBackButton();
    void goBack();
    void reviewDetails();

    int numberOfSectionsInCollectionView(ui::CollectionView*) override { return 2; }
    int collectionViewNumberOfItemsInSection(ui::CollectionView*, int section) override;
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(ui::CollectionView*,
                                                                   const ui::IndexPath& indexPath) override;
    std::optional<ui::Size> collectionViewLayoutSizeForItemAtIndexPath(ui::CollectionView*, ui::CollectionViewLayout*,
                                                                       const ui::IndexPath& indexPath) override;
    void getAboutHeight();
    void getPastHeight();
    void getReviewHeight(int index);
    ui::CollectionReusableViewPtr collectionViewViewForSupplementaryElementOfKind(
        ui::CollectionView*, const std::string& kind, const ui::IndexPath& indexPath) override;
    std::optional<ui::Size> collectionViewLayoutReferenceSizeForHeaderInSection(ui::CollectionView*,
                                                                                ui::CollectionViewLayout*,
                                                                                int section) override;

private:
    bool showsBackendPick() const;
    // The photo and rating that came after the list opened the profile go
    // into the header (the photo as soon as its download lands).
    void showLateArrivals();
    void showHeaderRating(double rating);
    bool awaitingPhoto_ = false;
    // The height the last measured review comment draws at.
    double reviewTextHeight_ = 0;
    std::shared_ptr<ui::CollectionView> collection_;
};

}  // namespace trevalyne
