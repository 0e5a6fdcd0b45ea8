/*
 * Lays out the older profile: a scroll view over the whole view holds the header and, below it,
 * the info sections, and a 60-point Book button sits at the bottom. When no card is on file, Book
 * presents the card-only screen in its own navigation stack. Otherwise it pushes a booking review
 * filled from the header's photo and name, the info's specialities split by line, the shared
 * search's date, location and class size, and trainerID.
 */
#include "profile/TrainerDetails.h"

#include "backend/AppState.h"
#include "backend/Search.h"
#include "backend/User.h"
#include "booking/ReviewDetails.h"
#include "payment/AddCreditCard.h"
#include "profile/BackArrow.h"
#include "profile/TextEdits.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

TrainerDetails::TrainerDetails()
    : bookButton(std::make_shared<NextButton>(ui::Rect{})),
      trainerHeader(std::make_shared<TrainerDetailsHeader>(ui::Rect{})),
      trainerInfo(std::make_shared<TrainerInfoView>(ui::Rect{})),
      scrollView(std::make_shared<ui::ScrollView>()),
      detailScreenHeight(screenHeight() - 64) {
    defineAction("bookTrainer", [this](foundation::Object*) { bookTrainer(); });
    defineAction("goBack", [this](foundation::Object*) { goBack(); });
}

void TrainerDetails::viewDidLoad() {
    setTitle("Trainer Details");
    auto root = view();
    root->setBackgroundColor(ui::Color::white());

    // The content height is the photo height (screenWidth / 2 + 40) plus the screen height less
    // 64. On a 375 x 667 screen that is 227.5 + 603 = 830.5 points.
    scrollView->setContentSize({screenWidth(), screenWidth() / 2 + 40 + detailScreenHeight});
    scrollView->setDelegate(this);
    root->addSubview(scrollView);

    scrollView->addSubview(trainerHeader);
    ui::centerHorizontallyInParent(*trainerHeader);
    ui::alignToParent(*trainerHeader, ui::Edge::Top);
    scrollView->addSubview(trainerInfo);
    ui::centerHorizontallyInParent(*trainerInfo);
    ui::placeBelow(*trainerInfo, *trainerHeader, 0);

    bookButton->setTitle("Book", ui::ControlState::Normal);
    bookButton->titleLabel()->setFont(ui::Font::named("SourceSansPro-Regular", 20));
    bookButton->addTarget(this, "bookTrainer", ui::ControlEvents::TouchUpInside);
    root->addSubview(bookButton);
    ui::setSize(*bookButton, {screenWidth(), 60});
    ui::centerHorizontallyInParent(*bookButton);
    ui::alignToParent(*bookButton, ui::Edge::Bottom);
}

// The scroll view has no constraints, so its frame is reset to the view's bounds on every layout
// pass.
void TrainerDetails::viewDidLayoutSubviews() { scrollView->setFrame(view()->bounds()); }

void TrainerDetails::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, false);
        navigation->navigationBar()->setBarTintColor(navigationColor());
    }
    addBackButton();
}

void TrainerDetails::addBackButton() { addBackArrow(*this); }

void TrainerDetails::goBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void TrainerDetails::bookTrainer() {
    if (!user()->hasCardOnFile()) {
        // The card screen is presented, not pushed, and reviewDetails does not run afterwards.
        // Once a card is added, the client taps Book again.
        presentViewController(ui::NavigationController::make(std::make_shared<AddCreditCard>()), true);
        return;
    }
    reviewDetails();
}

void TrainerDetails::reviewDetails() {
    auto review = std::make_shared<ReviewDetails>();
    // No specialties text: no class types to choose from.
    review->trainerSpecialties = splitting(trainerInfo->specialities->text(), "\n");
    review->reviewHeader->photo->setImage(trainerHeader->photo->image());
    review->reviewHeader->name->setText(trainerHeader->name->text());
    // Date, location and class size are read from the shared search at tap time, not when the
    // screen was made.
    review->reviewInfo->date->setText(search()->fullDate);
    review->reviewInfo->location->setText(search()->location);
    review->reviewInfo->classSize->setText(search()->classSize);
    review->trainerID = trainerID;
    if (auto* navigation = navigationController()) navigation->pushViewController(review, true);
}

}  // namespace trevalyne
