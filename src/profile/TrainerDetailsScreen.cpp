/*
 * Shows a trainer's profile as a collection view with two sections. Section 0 is the header over
 * four text rows; the header is the shared TrainerDetailsHeader, moved into whichever header view
 * the collection hands out. Section 1 has one row per review in the shared trainerReviews list.
 * Rows are sized by measuring their text in throwaway cells, because a height is asked before a
 * cell is made. Each appearance empties the review lists, reloads, shows the rating and photo
 * already at hand and asks for the reviews again; the reply reloads and updates the header stars.
 */
#include "profile/TrainerDetailsScreen.h"

#include <cmath>
#include <limits>

#include "app/AppDelegate.h"
#include "backend/Request.h"
#include "backend/AppState.h"
#include "backend/Reviews.h"
#include "backend/Search.h"
#include "booking/ReviewDetails.h"
#include "profile/BackArrow.h"
#include "profile/TextEdits.h"
#include "profile/TrainerDetailsCell.h"
#include "profile/TrainerReviewsCell.h"
#include "profile/TrainerReviewsHeader.h"
#include "sdk/Analytics.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

namespace {

constexpr double bookButtonHeight = 60;
// A header name equal to this marks the backend's pick. For that trainer, the Specialties row
// shows the searched class type at a fixed 140 points.
constexpr const char* backendPick = "Trevalyne's Choice";

// Lines of the text in `info` when it wraps in a box `width` wide: the
// fitted height over the font's leading, each first rounded (in single
// precision) to a whole number, the remainder dropped.
double countLines(const ui::Label& info, double width) {
    // The largest float as the height limit leaves the height free, so the fit gives the full
    // wrapped height.
    const ui::Size fitted = info.sizeThatFits({width, std::numeric_limits<float>::max()});
    auto font = info.font();
    // Both values are rounded before dividing. A fitted height of 61.4 and a leading of 20.3 give
    // 61 / 20 = 3.05, floored to 3 lines. A font with no positive leading, or no font at all,
    // gives 0 lines.
    const float height = std::round(static_cast<float>(fitted.height));
    const float leading = font ? std::round(static_cast<float>(font->leading())) : 0;
    if (leading <= 0) return 0;
    return std::floor(height / leading);
}

// A review's stars: its rating text read as a whole number from 1 to 5, or
// none (the row may be a reused one still showing another review's stars).
void showRating(StarRow& stars, const std::string& rating) {
    int value = 0;
    // Only one or two digits count as a number. "4" and "05" read as 4 and 5, while "4.5", "-1", "
    // 3" and "" read as 0, so stoi only ever sees plain digits.
    bool whole = !rating.empty() && rating.size() <= 2;
    for (char c : rating) whole = whole && c >= '0' && c <= '9';
    if (whole) value = std::stoi(rating);
    // The parsed value is stored even outside 1 to 5 ("9" stores 9). Only 1 to 5 draws stars;
    // anything else blanks all five images.
    stars.rating = whole ? value : 0;
    if (value >= 1 && value <= 5) {
        stars.displayStars();
        return;
    }
    for (const auto& star : {stars.star1, stars.star2, stars.star3, stars.star4, stars.star5}) star->setImage(nullptr);
}

}  // namespace

TrainerDetailsScreen::TrainerDetailsScreen()
    : bookButton(std::make_shared<NextButton>(ui::Rect{})),
      trainerHeader(std::make_shared<TrainerDetailsHeader>(ui::Rect{})),
      question(std::make_shared<Search>(*search())),
      collection_(std::make_shared<ui::CollectionView>(ui::Rect{}, std::make_shared<ui::CollectionViewFlowLayout>())) {
    defineAction("reviewDetails", [this](foundation::Object*) { reviewDetails(); });
    defineAction("goBack", [this](foundation::Object*) { goBack(); });
}

// The pick is recognised by the header's name text alone, so the opener must set the name before
// rows are sized or drawn.
bool TrainerDetailsScreen::showsBackendPick() const { return trainerHeader->name->text() == backendPick; }

ui::CollectionView* TrainerDetailsScreen::collectionView() {
    // Calling view() loads the view first, so the collection is registered and wired by
    // viewDidLoad before any caller reloads it.
    view();
    return collection_.get();
}

void TrainerDetailsScreen::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("Trainer Details");
    ui::View& root = *view();
    root.setBackgroundColor(ui::Color::white());
    auto* collection = collection_.get();

    collection->registerClass<TrainerDetailsCell>(trainerDetailsReuseIdentifier);
    collection->registerClass<TrainerReviewsCell>(trainerReviewsReuseIdentifier);
    // The section-0 header is a plain reusable view; its only job is to host trainerHeader.
    collection->registerClassForSupplementaryView<ui::CollectionReusableView>(
        ui::CollectionElementKindSectionHeader, trainerDetailsHeaderReuseIdentifier);
    collection->registerClassForSupplementaryView<TrainerReviewsHeader>(ui::CollectionElementKindSectionHeader,
                                                                        trainerReviewsHeaderReuseIdentifier);

    collection->setDataSource(this);
    collection->setDelegate(this);
    collection->setBackgroundColor(ui::Color::clear());
    // The rows scroll in the area above the button, so none lies under it
    // at rest; first in the view, the collection gets the bar's inset.
    collection->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(collection_);
    ui::alignToParent(*collection, ui::Edge::Left);
    ui::alignToParent(*collection, ui::Edge::Right);
    ui::alignToParent(*collection, ui::Edge::Top);
    ui::alignToParent(*collection, ui::Edge::Bottom, bookButtonHeight);

    bookButton->setTitle("Start Booking", ui::ControlState::Normal);
    bookButton->titleLabel()->setFont(ui::Font::named("SourceSansPro-Regular", 20));
    bookButton->addTarget(this, "reviewDetails", ui::ControlEvents::TouchUpInside);
    root.addSubview(bookButton);
    ui::setSize(*bookButton, {screenWidth(), bookButtonHeight});
    ui::centerHorizontallyInParent(*bookButton);
    ui::alignToParent(*bookButton, ui::Edge::Bottom);
}

void TrainerDetailsScreen::viewWillLayoutSubviews() {
    if (auto* flow = collection_->flowLayout()) {
        // Zero insets and spacing stack rows and headers edge to edge. The row heights below
        // already include their own margins.
        flow->setSectionInset({0, 0, 0, 0});
        flow->setMinimumInteritemSpacing(0);
        flow->setMinimumLineSpacing(0);
    }
}

void TrainerDetailsScreen::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, false);
        navigation->navigationBar()->setBarTintColor(navigationColor());
    }
    addBackButton();
    // Cleared on each appearance, so only a payment flow closed after this point is recorded as
    // dismissed.
    paymentDismissed() = false;

    // The lists are emptied and reloaded before the request, so no review from an earlier profile
    // shows meanwhile. Section 1 has no rows until the reply arrives.
    trainerReviews().clear();
    trainerReviewsNoComment().clear();
    collectionView()->reloadData();
    showLateArrivals();
    // Shown when it lands while the profile is in sight; the next appearance
    // reloads anyway.
    Reviews::getTrainerReviews(trainerID, Request(*this).then([](TrainerDetailsScreen& profile,
                                                                 const std::optional<double>& average, const auto&) {
                                   profile.collectionView()->reloadData();
                                   // A reply without an average keeps the trainer's own rating.
                                   // showHeaderRating skips the redraw when the value is
                                   // unchanged.
                                   profile.showHeaderRating(average ? *average : profile.trainerData->rating);
                               }));

    tracker()->setScreenName("Trainer Details");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

void TrainerDetailsScreen::showLateArrivals() {
    // Shows what the trainer record holds now. A photo already on the record is used at once, with
    // no download.
    showHeaderRating(trainerData->rating);
    if (trainerData->image) {
        trainerHeader->photo->setImage(trainerData->image);
        return;
    }
    if (awaitingPhoto_) return;
    // The list's download of this photo may still run: this waits for the same
    // reply rather than asking again.
    awaitingPhoto_ = true;
    // Weak references make a reply that arrives after the screen or the trainer is gone do
    // nothing. The reply also checks that the screen still shows that same trainer.
    std::weak_ptr<TrainerDetailsScreen> weakSelf = std::static_pointer_cast<TrainerDetailsScreen>(shared_from_this());
    std::weak_ptr<Trainer> shown = trainerData;
    trainerData->fetchImage([weakSelf, shown](const auto&, const auto&) {
        auto self = weakSelf.lock();
        auto trainer = shown.lock();
        // A reply without an image leaves awaitingPhoto_ set, so later appearances do not start
        // another wait.
        if (!self || !trainer || self->trainerData != trainer || !trainer->image) return;
        self->awaitingPhoto_ = false;
        self->trainerHeader->photo->setImage(trainer->image);
    });
}

void TrainerDetailsScreen::showHeaderRating(double rating) {
    // Exact comparison: the stars are redrawn only when the value differs from the one shown.
    if (rating == trainerHeader->stars->rating) return;
    trainerHeader->stars->rating = rating;
    trainerHeader->stars->displayStars();
}

void TrainerDetailsScreen::addBackButton() { addBackArrow(*this); }

void TrainerDetailsScreen::goBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
    // The shared lists are emptied on the way back, so the next profile opened does not start with
    // these reviews.
    trainerReviews().clear();
    trainerReviewsNoComment().clear();
}

void TrainerDetailsScreen::reviewDetails() {
    auto review = std::make_shared<ReviewDetails>();
    // classTypes holds the Specialties text as row 0 last drew it, one specialty per line, so
    // splitting it on "\n" gives the list back.
    review->trainerSpecialties = splitting(classTypes, "\n");
    auto trainer = trainerData;
    // The callback stores the photo it is handed on the trainer, unless the trainer already has a
    // thumbnail by then.
    review->showTrainerPhoto(trainer->thumbnailImage, trainer->avatarUrl, trainer,
                             [trainer](std::shared_ptr<ui::Image> photo) {
                                 if (!trainer->thumbnailImage) trainer->thumbnailImage = photo;
                             });
    review->reviewHeader->name->setText(trainerHeader->name->text());
    // The booking is for the search that listed this trainer, not for what
    // the form asks now.
    review->question = std::make_shared<Search>(*question);
    const Search& asked = *review->question;
    review->reviewInfo->date->setText(asked.fullDate);
    review->reviewInfo->location->setText(asked.location);
    review->reviewInfo->classSize->setText(asked.classSize);
    // The class type shows only when the search picked exactly one (singleClassSelected is the
    // text "true"). Otherwise the placeholder "Class Type" shows.
    review->reviewInfo->classType->setText(asked.singleClassSelected == "true" ? asked.classType : "Class Type");
    review->trainerID = trainerID;
    if (auto* navigation = navigationController()) navigation->pushViewController(review, true);
}

int TrainerDetailsScreen::collectionViewNumberOfItemsInSection(ui::CollectionView*, int section) {
    // Section 0 always has the four text rows. Section 1 follows the shared review list, which is
    // empty until the reply.
    return section == 0 ? 4 : static_cast<int>(trainerReviews().size());
}

ui::CollectionViewCellPtr TrainerDetailsScreen::collectionViewCellForItemAtIndexPath(ui::CollectionView* collection,
                                                                                     const ui::IndexPath& indexPath) {
    if (indexPath.section == 0) {
        auto cell = std::static_pointer_cast<TrainerDetailsCell>(
            collection->dequeueReusableCell(trainerDetailsReuseIdentifier, indexPath));
        switch (indexPath.item()) {
        case 0:
            cell->title->setText("Specialties");
            cell->info->setText(
                replacingAll(showsBackendPick() ? question->classType : trainerData->specialities, ",", "\n"));
            // Kept for reviewDetails, which splits it back into single specialties.
            classTypes = cell->info->text();
            break;
        case 1:
            cell->title->setText("About Me");
            cell->info->setText(trainerData->accolades);
            break;
        case 2:
            cell->title->setText("Years of Experience");
            cell->info->setText(trainerData->experience);
            break;
        default:
            cell->title->setText("Past/Current");
            cell->info->setText(trainerData->past);
            break;
        }
        return cell;
    }
    auto cell = std::static_pointer_cast<TrainerReviewsCell>(
        collection->dequeueReusableCell(trainerReviewsReuseIdentifier, indexPath));
    // The list may have been emptied for a reload the view has not taken yet.
    if (indexPath.item() < 0 || indexPath.item() >= static_cast<int>(trainerReviews().size())) return cell;
    const auto& review = trainerReviews()[indexPath.item()];
    cell->title->setText(review->displayName);
    cell->info->setText(review->comments);
    // Always called, so a reused cell never keeps another review's stars.
    showRating(*cell->stars, review->rating);
    return cell;
}

std::optional<ui::Size> TrainerDetailsScreen::collectionViewLayoutSizeForItemAtIndexPath(
    ui::CollectionView*, ui::CollectionViewLayout*, const ui::IndexPath& indexPath) {
    double height = 0;
    if (indexPath.section == 0) {
        switch (indexPath.item()) {
        // Specialties use 20 points a line plus 40, so specialtiesCount 3 gives 100. The backend
        // pick gets a fixed 140.
        case 0: height = showsBackendPick() ? 140 : specialtiesCount * 20 + 40; break;
        // About uses measured lines × 20 + 40, so 5 lines give 140. Past adds 80 instead, so 5
        // lines give 180.
        case 1: getAboutHeight(); height = aboutLineCount * 20 + 40; break;
        case 2: height = 60; break;
        default: getPastHeight(); height = pastLineCount * 20 + 80; break;
        }
    } else {
        // As tall as the comment's lines draw, below the name and with the
        // name's 10 points of margin under the last line.
        getReviewHeight(indexPath.item());
        // The comment's measured height, rounded up, plus 50 for the name. For example, 41.2
        // points of text gives 42 + 50 = 92. A comment that measures no lines gives 50.
        height = reviewLineCount > 0 ? reviewTextHeight_ + 50 : 50;
    }
    return ui::Size{screenWidth(), height};
}

void TrainerDetailsScreen::getAboutHeight() {
    auto row = std::make_shared<TrainerDetailsCell>(ui::Rect{});
    row->info->setText(trainerData->accolades);
    // Measured on a fresh cell built off screen, at the screen width less 50.
    aboutLineCount = countLines(*row->info, screenWidth() - 50);
    // From 8 lines on, one extra line is added: 8 lines count as 9, so the row is 9 × 20 + 40 =
    // 220 points tall.
    if (aboutLineCount >= 8) aboutLineCount += 1;
}

void TrainerDetailsScreen::getPastHeight() {
    auto row = std::make_shared<TrainerDetailsCell>(ui::Rect{});
    row->info->setText(trainerData->past);
    pastLineCount = countLines(*row->info, screenWidth() - 50);
    if (pastLineCount >= 8) pastLineCount += 1;
}

void TrainerDetailsScreen::getReviewHeight(int index) {
    auto row = std::make_shared<TrainerReviewsCell>(ui::Rect{});
    const bool listed = index >= 0 && index < static_cast<int>(trainerReviews().size());
    // An index outside the list measures an empty comment, so that row falls back to 50 points.
    row->info->setText(listed ? trainerReviews()[index]->comments : std::string());
    reviewLineCount = countLines(*row->info, screenWidth() - 40);
    // The same width as the count above, so the height and the line count describe one layout of
    // the text.
    reviewTextHeight_ = std::ceil(row->info->sizeThatFits({screenWidth() - 40, std::numeric_limits<float>::max()}).height);
}

ui::CollectionReusableViewPtr TrainerDetailsScreen::collectionViewViewForSupplementaryElementOfKind(
    ui::CollectionView* collection, const std::string& kind, const ui::IndexPath& indexPath) {
    if (indexPath.section == 0) {
        auto header = collection->dequeueReusableSupplementaryView(kind, trainerDetailsHeaderReuseIdentifier, indexPath);
        // The one trainerHeader moves into whichever header view is dequeued. If it is already
        // there, nothing moves and no constraints are added again.
        if (trainerHeader->superview() != header.get()) {
            trainerHeader->removeFromSuperview();
            header->addSubview(trainerHeader);
            ui::centerInParent(*trainerHeader);
        }
        return header;
    }
    auto header = std::static_pointer_cast<TrainerReviewsHeader>(
        collection->dequeueReusableSupplementaryView(kind, trainerReviewsHeaderReuseIdentifier, indexPath));
    // The label is set only when there are reviews. With none, the header is given zero size
    // below.
    if (!trainerReviews().empty()) {
        header->label->setText("Reviews");
        header->label->setTextColor(trevalyneGreen());
    }
    return header;
}

std::optional<ui::Size> TrainerDetailsScreen::collectionViewLayoutReferenceSizeForHeaderInSection(
    ui::CollectionView*, ui::CollectionViewLayout*, int section) {
    if (section == 0)
        return ui::Size{screenWidth(), screenWidth() < 375 ? screenHeight() / 2 - 45 : screenHeight() / 2 - 65};
    // A zero size hides the Reviews header while the list is empty.
    return trainerReviews().empty() ? ui::Size{0, 0} : ui::Size{screenWidth(), 20};
}

}  // namespace trevalyne
