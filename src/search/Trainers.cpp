/*
 * Lists the trainers of the shared search result as full-width rows, each with the trainer's name,
 * the searched class types they offer and a photo loaded on demand. The screen copies the search
 * it was opened for when it is built, and hands each profile it opens a copy of that copy. Photo
 * loads start inside a scope on the screen's Prefetches, which are dropped once the screen leaves
 * its navigation stack or is destroyed. Cancel empties the shared trainer lists and pops back.
 */
#include "search/Trainers.h"

#include <algorithm>

#include "app/AppDelegate.h"
#include "backend/AppState.h"
#include "backend/PhotoDownload.h"
#include "backend/Prefetches.h"
#include "backend/Reviews.h"
#include "backend/Search.h"
#include "backend/Trainer.h"
#include "profile/TrainerDetailsScreen.h"
#include "sdk/Analytics.h"
#include "search/TrainersCell.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/CollectionViewHeader.h"
#include "ui/ColorPalette.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

Trainers::Trainers()
    : ui::CollectionViewController(std::make_shared<ui::CollectionViewFlowLayout>()),
      question(std::make_shared<Search>(*search())),
      prefetches(std::make_shared<Prefetches>()) {
    defineAction("cancel", [this](foundation::Object*) { cancel(); });
}

Trainers::~Trainers() {
    if (prefetches) prefetches->drop();
}

// True once this screen is no longer on its navigation stack, so a profile pushed over it does not
// count as leaving but a pop does; outside any navigation stack, it counts as leaving once nothing
// presents it.
bool Trainers::isLeaving() {
    auto* navigation = navigationController();
    if (!navigation) return !presentingViewController();
    const auto& stack = navigation->viewControllers();
    return std::none_of(stack.begin(), stack.end(), [this](const auto& c) { return c.get() == this; });
}

void Trainers::viewDidLoad() {
    ui::CollectionViewController::viewDidLoad();
    ui::CollectionView& collection = *collectionView();
    collection.registerClassForSupplementaryView<CollectionViewHeader>(ui::CollectionElementKindSectionHeader,
                                                                       kCellheaderReuse);
    collection.registerClass<TrainersCell>(reuseIdentifier);
    collection.setDataSource(this);
    collection.setDelegate(this);
    collection.setBackgroundColor(ui::Color::white());
}

void Trainers::viewWillAppear(bool animated) {
    ui::CollectionViewController::viewWillAppear(animated);
    sideMenu.setUpBar();
    cancelButton = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, this, "cancel");
    cancelButton->setStyle(ui::BarButtonItemStyle::Done);
    navigationItem().setRightBarButtonItem(cancelButton);
    tracker()->setScreenName("Trainer List");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

void Trainers::viewWillDisappear(bool animated) {
    ui::CollectionViewController::viewWillDisappear(animated);
    // Popped, not only covered by a profile: nothing it asked ahead is needed.
    if (isLeaving() && prefetches) prefetches->drop();
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true);
}

void Trainers::viewDidDisappear(bool animated) {
    ui::CollectionViewController::viewDidDisappear(animated);
    if (isLeaving() && prefetches) prefetches->drop();
}

void Trainers::viewWillLayoutSubviews() {
    ui::CollectionViewController::viewWillLayoutSubviews();
    // Screens narrower than 375 get 100-high rows; wider ones keep cellHeight's own value.
    if (screenWidth() < 375) cellHeight = 100;
    if (auto flow = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(collectionViewLayout())) {
        // Each item is exactly the screen width, with no insets or spacing, so the rows stack as
        // one column.
        flow->setItemSize({screenWidth(), cellHeight});
        flow->setSectionInset({});
        flow->setMinimumInteritemSpacing(0);
        flow->setMinimumLineSpacing(0);
    }
}

void Trainers::cancel() {
    // Swapping with empty vectors empties the shared result lists and releases their storage, so
    // other screens reading them see no trainers.
    std::vector<std::shared_ptr<Trainer>>().swap(trainers());
    std::vector<std::shared_ptr<Trainer>>().swap(trevalyneTrainer());
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

int Trainers::collectionViewNumberOfItemsInSection(ui::CollectionView*, int) {
    return static_cast<int>(trainers().size());
}

// Keeps the searched types found in the trainer's comma list, in search order, joined by commas:
// searched {"Yoga","Boxing"} with "Boxing,Pilates,Yoga" gives "Yoga,Boxing". Matching is by
// substring, and no match gives "".
std::string Trainers::skillsText(const std::vector<std::string>& searched, const std::string& specialities) {
    std::string text;
    for (const auto& type : searched)
        if (specialities.find(type) != std::string::npos) text += type + ",";
    if (!text.empty()) text.pop_back();
    return text;
}

ui::CollectionViewCellPtr Trainers::collectionViewCellForItemAtIndexPath(ui::CollectionView* collection,
                                                                         const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<TrainersCell>(collection->dequeueReusableCell(reuseIdentifier, indexPath));
    if (!cell) return cell;
    cell->setBackgroundColor(ui::Color::white());
    // A row outside the list keeps only the white background.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(trainers().size())) return cell;
    std::shared_ptr<Trainer> t = trainers()[indexPath.row];

    const std::string skills = skillsText(*specialties, t->specialities);
    // When none of the searched types matches, the row shows the search's classType instead.
    if (skills.empty()) {
        cell->trainerSkills->setText(question->classType);
    } else {
        string = skills;
        cell->trainerSkills->setText(string);
    }
    cell->trainerName->setText(t->firstname);

    // A reused row never shows the previous trainer's photo, and a late
    // photo goes only into a row that still shows its trainer.
    cell->shownTrainer = t.get();
    if (t->thumbnailImage) {
        cell->trainerPhoto->setImage(t->thumbnailImage);
        return cell;
    }
    cell->trainerPhoto->setImage(PhotoDownload::placeholder());
    std::weak_ptr<TrainersCell> weakCell = cell;
    std::weak_ptr<Trainer> weakTrainer = t;
    Prefetches::Scope prefetching(prefetches);
    // The callback holds only weak pointers, so it keeps neither the row nor the trainer alive. A
    // reply with no value counts as a failure and restores the placeholder. A success with no
    // thumbnail leaves the row unchanged.
    t->fetchImage([weakCell, weakTrainer](const std::optional<bool>& success, const auto&) {
        auto row = weakCell.lock();
        auto trainer = weakTrainer.lock();
        if (!row || !trainer || row->shownTrainer != trainer.get()) return;
        if (success.value_or(false) && trainer->thumbnailImage) row->trainerPhoto->setImage(trainer->thumbnailImage);
        else if (!success.value_or(false)) row->trainerPhoto->setImage(PhotoDownload::placeholder());
    });
    return cell;
}

void Trainers::collectionViewDidSelectItemAtIndexPath(ui::CollectionView* collection, const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(trainers().size())) return;
    collection->setUserInteractionEnabled(false);
    std::shared_ptr<Trainer> t = trainers()[indexPath.row];
    auto profile = std::make_shared<TrainerDetailsScreen>();
    profile->trainerData = t;
    // The profile gets its own copy, so changes it makes to the search do not reach this list's
    // question.
    profile->question = std::make_shared<Search>(*question);
    // Counts the commas in the trainer's list: "Yoga,Boxing,Pilates" adds 2 to the profile's
    // starting value.
    for (char c : t->specialities)
        if (c == ',') profile->specialtiesCount += 1;
    profile->trainerID = t->host_id;
    profile->trainerHeader->name->setText(t->firstname);
    profile->trainerHeader->photo->setImage(t->image);
    profile->trainerHeader->stars->rating = t->rating;
    profile->trainerHeader->stars->displayStars();
    // The shared review lists are emptied before the profile is pushed, so it does not start with
    // reviews left from an earlier trainer.
    std::vector<std::shared_ptr<Reviews>>().swap(trainerReviews());
    std::vector<std::shared_ptr<Reviews>>().swap(trainerReviewsNoComment());
    if (auto* navigation = navigationController()) navigation->pushViewController(profile, true);
    collection->setUserInteractionEnabled(true);
}

}  // namespace trevalyne
