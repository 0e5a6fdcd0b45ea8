/*
 * Builds and runs the trainer rating screen. viewDidLoad lays out a scroll view that holds the
 * header, a row of five star buttons and a comment area, and puts a fixed Done button below it. A
 * star tap sets `rating`. The comment editor's Done copies its text back through showComment.
 * rateTrainer sends the stars and the shown comment with User::saveReview, and `sending_` holds
 * the screen busy until the reply. On success, close() reloads the workouts, resets the screen and
 * dismisses it. `leftUnrated` is set when the cross or a refused rating closes the screen.
 */
#include "workouts/RateTrainer.h"

#include "app/AppDelegate.h"
#include "auth/AuthSupport.h"
#include "backend/AppState.h"
#include "backend/Reply.h"
#include "backend/Request.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "sdk/Analytics.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/CloseItem.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"
#include "ui/Presentation.h"

namespace trevalyne {

namespace {
// Height of the Done button. It is also the strip the scroll view leaves free at the bottom, so
// content never scrolls under the button.
constexpr double doneHeight = 60;
}  // namespace

// Selector-style targets added later ("selectStar:", "rateTrainer", "done",
// "leaveCommentForTrainer") reach the member functions through these named actions.
RateTrainer::RateTrainer() {
    // The header is placed from the view's top, under the bar.
    automaticallyAdjustsScrollViewInsets = false;
    defineAction("leaveCommentForTrainer", [this](foundation::Object*) { leaveCommentForTrainer(); });
    defineAction("done", [this](foundation::Object*) { done(); });
    defineAction("rateTrainer", [this](foundation::Object*) { rateTrainer(); });
    // dynamic_cast gives null for a sender that is not a StarButton, and selectStar ignores null.
    defineAction("selectStar:", [this](foundation::Object* sender) { selectStar(dynamic_cast<StarButton*>(sender)); });
    defineAction("exit", [this](foundation::Object*) { exit(); });
}

// Stars in order one to five, for repainting them as a row.
std::array<StarButton*, 5> RateTrainer::stars() const {
    return {star1.get(), star2.get(), star3.get(), star4.get(), star5.get()};
}

void RateTrainer::viewDidLoad() {
    setTitle("Session Over");
    view()->setBackgroundColor(ui::Color::white());
    view()->addSubview(scrollView);
    scrollView->fillParentAbove(doneHeight);
    ui::View& root = *scrollView->content();
    // Narrow screens get tighter star spacing and smaller fonts. This must happen before the stars
    // are placed with starMargin and before makeComments reads headerSize and textSize.
    if (screenWidth() < 375) {
        starMargin = 5;
        headerSize = 14;
        textSize = 12;
    }

    root.addSubview(rateTrainerHeader);
    ui::centerHorizontallyInParent(*rateTrainerHeader);
    // 64 points from the top of the content, measured by hand because automatic insets are off.
    ui::alignToParent(*rateTrainerHeader, ui::Edge::Top, 64);

    ratingLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    ratingLabel->setText("Rate Session");
    ratingLabel->setTextColor(mediumGray());
    ratingLabel->setFont(ui::Font::named("SourceSansPro-Light", 24));
    ratingLabel->setTextAlignment(ui::TextAlignment::Center);
    root.addSubview(ratingLabel);
    ui::setSize(*ratingLabel, {screenWidth() - 40, 40});
    ui::centerHorizontallyInParent(*ratingLabel);
    ui::placeBelow(*ratingLabel, *rateTrainerHeader, 25);

    // Built from the middle out, each placed against one built before it.
    auto addStar = [&](StarButton& star, int tag) {
        star.setTag(tag);
        // Gives "1 Star" for tag 1 and, for example, "3 Stars" for tag 3.
        star.accessibilityLabel = std::to_string(tag) + (tag == 1 ? " Star" : " Stars");
        star.addTarget(this, "selectStar:", ui::ControlEvents::TouchUpInside);
        root.addSubview(star.sharedSelf());
        ui::placeBelow(star, *ratingLabel, 10);
    };
    // star3 is centred first. star2 and star1 chain left from it, and star4 and star5 chain right,
    // so the row stays centred with starMargin between neighbours.
    addStar(*star3, 3);
    ui::centerHorizontallyInParent(*star3);
    addStar(*star2, 2);
    ui::placeLeftOf(*star2, *star3, starMargin);
    addStar(*star1, 1);
    ui::placeLeftOf(*star1, *star2, starMargin);
    addStar(*star4, 4);
    ui::placeRightOf(*star4, *star3, starMargin);
    addStar(*star5, 5);
    ui::placeRightOf(*star5, *star4, starMargin);

    leaveComment->setTitle("Leave Comment", ui::ControlState::Normal);
    leaveComment->setTitleColor(lightGrayLine(), ui::ControlState::Normal);
    leaveComment->addTarget(this, "leaveCommentForTrainer", ui::ControlEvents::TouchUpInside);
    root.addSubview(leaveComment);
    ui::setSize(*leaveComment, {screenWidth() / 2, 35});
    ui::centerHorizontallyInParent(*leaveComment);
    // Sits in the same space as the comment views, which start 30 below star3. showComment shows
    // either this button or those views, never both.
    ui::placeBelow(*leaveComment, *star3, 50);

    // makeComments must run first, because it adds `comments`, which becomes the end of the
    // scrollable content. A long comment then grows the content and scrolls.
    makeComments();
    scrollView->setContentEnd(*comments);
    scrollView->setBottomReserve(20);

    doneButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    doneButton->setEnabled(true);
    doneButton->setTitle("Done", ui::ControlState::Normal);
    // The bottom button sends the rating. done() belongs to the comment editor's own Done button.
    doneButton->addTarget(this, "rateTrainer", ui::ControlEvents::TouchUpInside);
    // Added to the root view rather than the scroll content, so it stays pinned at the bottom
    // while the content scrolls.
    view()->addSubview(doneButton);
    ui::setSize(*doneButton, {screenWidth(), doneHeight});
    ui::centerHorizontallyInParent(*doneButton);
    ui::alignToParent(*doneButton, ui::Edge::Bottom, 0);
}

// Creates the comment caption, the wrapping comment text and the "Edit Comments" button. All three
// start at alpha 0 until showComment gets a non-empty text.
void RateTrainer::makeComments() {
    ui::View& root = *scrollView->content();
    commentsLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    commentsLabel->setText("Comments");
    commentsLabel->setFont(ui::Font::named("SourceSansPro-Light", headerSize));
    commentsLabel->setTextColor(lightGray());
    commentsLabel->setAlpha(0);
    root.addSubview(commentsLabel);
    ui::setSize(*commentsLabel, {screenWidth() / 4, 20});
    ui::placeBelow(*commentsLabel, *star3, 30);
    ui::alignToParent(*commentsLabel, ui::Edge::Left, 20);

    comments->setTranslatesAutoresizingMaskIntoConstraints(false);
    comments->setText("");
    comments->setFont(ui::Font::named("SourceSansPro-Regular", textSize));
    comments->setTextColor(mediumGray());
    comments->setNumberOfLines(0);
    comments->setLineBreakMode(ui::LineBreakMode::WordWrap);
    comments->sizeToFit();
    comments->setAlpha(0);
    root.addSubview(comments);
    ui::setWidth(*comments, screenWidth() - 40);
    ui::alignToParent(*comments, ui::Edge::Left, 20);
    ui::placeBelow(*comments, *commentsLabel, 0);

    commentsButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    commentsButton->setTitle("Edit Comments", ui::ControlState::Normal);
    commentsButton->addTarget(this, "leaveCommentForTrainer", ui::ControlEvents::TouchUpInside);
    commentsButton->setAlpha(0);
    root.addSubview(commentsButton);
    ui::setSize(*commentsButton, {100, 50});
    // Lines the edit button up opposite the caption, 20 points in from the right edge.
    ui::centerVerticallyOn(*commentsButton, *commentsLabel);
    ui::alignToParent(*commentsButton, ui::Edge::Right, 20);
}

void RateTrainer::viewWillAppear(bool) {
    // Like the app's other modal screens, a cross closes it: a rating that
    // cannot be sent now must not keep the client here.
    installCloseItem(*this);
    // The cross is installed again on each appearance. Reapplying the busy state keeps it disabled
    // if the screen reappears while a rating is still being sent.
    setBusy(sending_);
}

void RateTrainer::exit() {
    // A close during a send is ignored. Otherwise the stars and comment are kept, because nothing
    // is reset here.
    if (sending_) return;
    leftUnrated = true;
    dismissViewControllerAnimated(true);
}

void RateTrainer::setBusy(bool busy) {
    sending_ = busy;
    doneButton->setEnabled(!busy);
    // Nothing on the screen changes the rating on its way, nor opens the editor.
    if (isViewLoaded()) view()->setUserInteractionEnabled(!busy);
    // Skipped while no cross has been installed yet.
    if (auto cross = navigationItem().rightBarButtonItem()) cross->setEnabled(!busy);
}

void RateTrainer::selectStar(StarButton* star) {
    if (!star) return;
    const int tag = star->tag();
    // Only tags 1 to 5 count. Any other tag leaves the stars and the rating as they are.
    if (tag < 1 || tag > 5) return;
    for (StarButton* s : stars()) {
        // For example, with tag 3, stars 1 to 3 turn gold in the normal, highlighted and selected
        // states, while stars 4 and 5 turn gray in the normal state only. rating becomes 3.
        if (s->tag() <= tag) {
            for (auto state : {ui::ControlState::Normal, ui::ControlState::Highlighted, ui::ControlState::Selected})
                s->setImage(ui::Image::named("star_gold"), state);
        } else {
            s->setImage(ui::Image::named("star_gray"), ui::ControlState::Normal);
        }
    }
    rating = tag;
}

void RateTrainer::leaveCommentForTrainer() {
    // Routes the editor's Done to done() on this screen, then shows the editor in its own
    // navigation controller. Nothing is shown when this screen has no navigation controller.
    ratingCommentsPage->doneButton->addTarget(this, "done", ui::ControlEvents::TouchUpInside);
    if (auto* navigation = navigationController())
        navigation->presentViewController(ui::NavigationController::make(ratingCommentsPage), true);
}

void RateTrainer::showComment(const std::string& text) {
    // An empty text hides the comment caption, text and edit button, and shows "Leave Comment"
    // again. Any other text does the reverse.
    const bool none = text.empty();
    for (ui::View* v : {static_cast<ui::View*>(commentsLabel.get()), static_cast<ui::View*>(comments.get()),
                        static_cast<ui::View*>(commentsButton.get())})
        v->setAlpha(none ? 0 : 1);
    comments->setText(text);
    leaveComment->setHidden(!none);
}

void RateTrainer::done() {
    const std::string text = ratingCommentsPage->comments->text();
    // An editor left showing its placeholder counts as no comment, so the placeholder is never
    // displayed or sent as one.
    showComment(text == ratingCommentsPlaceholder ? "" : text);
    ratingCommentsPage->dismissViewControllerAnimated(true);
}

void RateTrainer::rateTrainer() {
    // A second tap while a rating is on its way sends nothing.
    if (sending_) return;
    // A rating of 0 means no star was chosen. The client gets an alert and no request is made.
    if (rating == 0) {
        auto alert = ui::AlertController::make("Please rate your Trainer for your latest Training Session",
                                               "(leaving a comment is optional)");
        alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default));
        if (auto* navigation = navigationController()) navigation->presentViewController(alert, true);
        return;
    }
    // The screen goes busy before the request, so neither the stars nor the comment can change
    // while it is in flight.
    setBusy(true);
    // A weak reference, so the pending request does not keep a dismissed screen alive.
    std::weak_ptr<RateTrainer> screen = std::static_pointer_cast<RateTrainer>(shared_from_this());
    auto request = Request(*this).busy(*view()).ifLeft([screen] {
        if (auto shown = screen.lock()) shown->setBusy(false);
    });
    // A rating saved while the prompt could not be seen still moves the
    // workout out of those waiting for one (close() does it when seen).
    auto told = request.anyway([owner = request.owner()](const std::optional<std::string>&,
                                                         const std::optional<net::Error>& error) {
        if (!error && owner.sessionIsCurrent() && !owner.isCurrent())
            Workouts::getWorkouts(user()->accessToken, [](const auto&, const auto&) {});
    });
    // Sends the text of the shown label, which is empty when no comment was given. The rating goes
    // out as its decimal string, "1" to "5".
    User::saveReview(user()->accessToken, event_id, comments->text(), std::to_string(rating),
                     told.then([](RateTrainer& self, const std::optional<std::string>&,
                                  const std::optional<net::Error>& error) {
                             // Busy ends on every reply, before the outcome decides whether the
                             // screen stays.
                             self.setBusy(false);
                             if (error && error->domain == Reply::errorDomain && error->code == Reply::Refused) {
                                 // Sending again would be refused again: the screen
                                 // closes once the client has read why.
                                 self.ratingRefused(error->description);
                                 return;
                             }
                             // An unconfirmed rating gets its own alert. The screen stays, with
                             // its stars and comment.
                             if (Reply::isUnconfirmed(error)) {
                                 showOKAlert(self, unconfirmedTitle, unconfirmedText(Unconfirmed::Rating));
                                 return;
                             }
                             if (error) {
                                 // Neither refused nor kept: the stars and the comment
                                 // stay here for the client to send again.
                                 if (Reply::wasNotMade(error))
                                     showOKAlert(self, notSentTitle, notSentText(Unconfirmed::Rating));
                                 else
                                     showOKAlert(self, "Error", noAnswerMessage(error));
                                 return;
                             }
                             // Only a rating that went through is tracked and closes the screen.
                             tracker()->send(sdk::AnalyticsHit::event("User", "Trainer Rated"));
                             self.close();
                         }));
}

void RateTrainer::ratingRefused(const std::string& why) {
    auto* navigation = navigationController();
    // Without a navigation controller no alert can be shown, so the screen closes at once.
    if (!navigation) return close();
    auto alert = ui::AlertController::make("Rating Not Accepted",
                                           why.empty() ? "Trevalyne did not accept this rating." : why);
    std::weak_ptr<RateTrainer> weakSelf = std::static_pointer_cast<RateTrainer>(shared_from_this());
    // The screen closes only after the client taps OK, and only if it still exists.
    alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default, [weakSelf](ui::AlertAction&) {
        if (auto screen = weakSelf.lock()) {
            // Asking at once would bring the same refused prompt straight back.
            screen->leftUnrated = true;
            screen->close();
        }
    }));
    navigation->presentViewController(alert, true);
}

void RateTrainer::close() {
    // The reply replaces the lists; they stay as they are until then.
    Workouts::getWorkouts(user()->accessToken, [](const auto&, const auto&) {});
    // Runs before the dismissal, so a later presentation starts with no stars and no comment.
    resetRating();
    dismissViewControllerAnimated(true);
}

void RateTrainer::resetRating() {
    rating = 0;
    // Every star is turned gray in all three states. This clears the gold that selectStar set for
    // the highlighted and selected states as well.
    for (StarButton* s : stars())
        for (auto state : {ui::ControlState::Normal, ui::ControlState::Highlighted, ui::ControlState::Selected})
            s->setImage(ui::Image::named("star_gray"), state);
    showComment("");
    // The editor goes back to its placeholder, which done() treats as an empty comment.
    ratingCommentsPage->reset();
}

}  // namespace trevalyne
