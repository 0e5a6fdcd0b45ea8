#include "workouts/MyWorkouts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/AppDelegate.h"
#include "auth/AuthSupport.h"
#include "backend/AppState.h"
#include "backend/NoticeOutbox.h"
#include "backend/ReadBack.h"
#include "backend/Reply.h"
#include "backend/Request.h"
#include "backend/Search.h"
#include "backend/SlackNotices.h"
#include "backend/Trainer.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "booking/RebookFilter.h"
#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "sdk/Analytics.h"
#include "sdk/SocialEvents.h"
#include "ui/AlertController.h"
#include "ui/ColorPalette.h"
#include "ui/DateExtension.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/MyWorkoutsHeader.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"
#include "workouts/ArchivedWorkoutsCell.h"
#include "workouts/UpcomingWorkoutsCell.h"
#include "ui/Presentation.h"
#include "ui/Settled.h"
#include "workouts/WorkoutDetails.h"

namespace trevalyne {

namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::shared_ptr<SmallRectangleButton> buttonOf(foundation::Object* sender) {
    auto* button = dynamic_cast<SmallRectangleButton*>(sender);
    if (!button) return nullptr;
    return std::static_pointer_cast<SmallRectangleButton>(button->sharedSelf());
}

// The workout at `row` when the row still shows the session `id` names.
std::shared_ptr<Workouts> rowWorkout(const std::vector<std::shared_ptr<Workouts>>& list, int row,
                                     const std::optional<std::string>& id) {
    if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return nullptr;
    const auto& w = list[static_cast<std::size_t>(row)];
    if (!w || (id && w->id != *id)) return nullptr;
    return w;
}

}  // namespace

MyWorkouts::MyWorkouts() : ui::CollectionViewController(std::make_shared<ui::CollectionViewFlowLayout>()) {
    defineAction("refresh:", [this](foundation::Object* sender) { refresh(sender); });
    defineAction("cancelWorkoutAlert:",
                 [this](foundation::Object* sender) { cancelWorkoutAlert(dynamic_cast<SmallRectangleButton*>(sender)); });
    defineAction("rebookWorkout:",
                 [this](foundation::Object* sender) { rebookWorkout(dynamic_cast<SmallRectangleButton*>(sender)); });
}

MyWorkouts::~MyWorkouts() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<MyWorkouts> MyWorkouts::self() { return std::static_pointer_cast<MyWorkouts>(shared_from_this()); }

void MyWorkouts::viewDidLoad() {
    setTitle("My workouts");
    ui::CollectionView& collection = *collectionView();

    noHistoryLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    noHistoryLabel->setText("No Workout History");
    noHistoryLabel->setTextAlignment(ui::TextAlignment::Center);
    noHistoryLabel->setFont(ui::Font::named("SourceSansPro-Regular", 18));
    noHistoryLabel->setTextColor(trevalyneRed());
    collection.addSubview(noHistoryLabel);
    ui::setSize(*noHistoryLabel, {screenWidth() / 2, 30});
    ui::centerHorizontallyInParent(*noHistoryLabel);
    ui::alignToParent(*noHistoryLabel, ui::Edge::Top, 100);

    readFailedLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    readFailedLabel->setText(readFailedText);
    readFailedLabel->setTextAlignment(ui::TextAlignment::Center);
    readFailedLabel->setFont(ui::Font::named("SourceSansPro-Regular", 18));
    readFailedLabel->setTextColor(trevalyneRed());
    readFailedLabel->setNumberOfLines(0);
    readFailedLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
    collection.addSubview(readFailedLabel);
    ui::setWidth(*readFailedLabel, screenWidth() - 40);
    ui::centerHorizontallyInParent(*readFailedLabel);
    ui::alignToParent(*readFailedLabel, ui::Edge::Top, 100);
    updateNoHistory();

    collection.registerClassForSupplementaryView<MyWorkoutsHeader>(ui::CollectionElementKindSectionHeader,
                                                                   kCellsection1headerReuse);
    collection.registerClassForSupplementaryView<MyWorkoutsHeader>(ui::CollectionElementKindSectionHeader,
                                                                   kCellsection2headerReuse);
    collection.registerClass<UpcomingWorkoutsCell>(upcomingWorkoutsReuseIdentifier);
    collection.registerClass<ArchivedWorkoutsCell>(archivedWorkoutsReuseIdentifier);
    collection.setDataSource(this);
    collection.setDelegate(this);
    collection.setBackgroundColor(ui::Color::white());

    refreshControl = std::make_shared<ui::RefreshControl>();
    refreshControl->setAttributedTitle("Pull to refresh");
    refreshControl->addTarget(this, "refresh:", ui::ControlEvents::ValueChanged);
    refreshControl->setTintColor(trevalyneGreen());
    collection.addSubview(refreshControl);

    // Other screens reload the lists too (a booking, a rating): the refill
    // shows here whenever it lands.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, WorkoutsReloadedNotification, [this](const foundation::Notification&) { showRefill(); });
    // A cancel told "Not Confirmed" here settles: told here, the row as the
    // list read shows it.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, ReadBackSettledNotification, [this](const foundation::Notification& notification) {
            const auto* settlement = settlementOf(notification);
            if (!settlement || settlement->action.kind != ReadBack::Kind::Cancel ||
                awaiting_.count(settlement->action.session) == 0 || !ReadBack::claim(*settlement))
                return;
            collectionView()->reloadData();
            // Asked again meanwhile: that request's answer tells.
            if (cancelling_.count(settlement->action.session)) return;
            tellSettled(settlement->action.session, okAlert(settledTitle(*settlement), settledText(*settlement)));
        });
}

void MyWorkouts::updateNoHistory() {
    // Nothing to say yet while a reload is on its way; an empty list whose
    // read failed is no history, only unknown.
    const bool empty = upcomingWorkouts().empty() && pastWorkouts().empty() && !Workouts::isReloading();
    const bool failed = Workouts::lastReadFailed();
    noHistoryLabel->setHidden(!empty || failed);
    readFailedLabel->setHidden(!empty || !failed);
}

void MyWorkouts::showRefill() {
    collectionView()->reloadData();
    updateNoHistory();
    if (refreshControl && refreshControl->isRefreshing() && !Workouts::isReloading()) refreshControl->endRefreshing();
}

void MyWorkouts::viewWillAppear(bool) {
    sideMenu.setUpBar();
    collectionView()->reloadData();
    updateNoHistory();
    // A booking or cancel that could not be confirmed left the lists as they
    // were: they are read again, so the rows show what is stored (and the
    // team hears of what was made).
    if (ReadBack::awaitsWorkouts() && !Workouts::isReloading())
        Workouts::getWorkouts(user()->accessToken, [](const auto&, const auto&) {});
    tracker()->setScreenName("My Workouts");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

void MyWorkouts::viewDidAppear(bool animated) {
    ui::CollectionViewController::viewDidAppear(animated);
    // Alerts of replies that landed while another screen showed over the list.
    presentHeld();
}

void MyWorkouts::viewWillDisappear(bool) {
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true);
}

void MyWorkouts::viewWillLayoutSubviews() {
    if (auto* flow = collectionView()->flowLayout()) {
        flow->setItemSize({screenWidth(), 110});
        flow->setSectionInset({0, 0, 0, 0});
        flow->setMinimumInteritemSpacing(0);
        flow->setMinimumLineSpacing(0);
    }
    // Decided again on every pass: rows a refresh brought hide the notice.
    updateNoHistory();
}

void MyWorkouts::refresh(foundation::Object*) {
    collectionView()->reloadData();
    // The rows stay until the reply replaces them, and stay on a failure. A
    // newer reload's end stops the pull spinner (showRefill).
    Workouts::getWorkouts(user()->accessToken,
                          Request(*this).then([](MyWorkouts& screen, const std::optional<std::string>& result,
                                                 const std::optional<net::Error>& error) {
                              if (Workouts::isSuperseded(error)) return;
                              screen.collectionView()->reloadData();
                              screen.refreshControl->endRefreshing();
                              if (!result) screen.presentAlert(screen.okAlert("Error", noAnswerMessage(error)));
                          }));
}

int MyWorkouts::collectionViewNumberOfItemsInSection(ui::CollectionView*, int section) {
    return static_cast<int>(section == 0 ? upcomingWorkouts().size() : pastWorkouts().size());
}

std::string MyWorkouts::timeText(const Workouts& workout) { return sessionTimeText(workout.date, workout.start); }

std::string MyWorkouts::rowTimeText(const Workouts& workout) {
    return replaceAll(timeText(workout), " at ", "\nTime: ");
}

std::vector<std::string> MyWorkouts::rowTimeForms(const Workouts& workout) {
    const std::string whole = rowTimeText(workout);
    foundation::DateFormatter reader;
    reader.setTimeZone(foundation::TimeZone::utc());
    reader.setDateFormat("yyyy-MM-dd HH:mm:00");
    auto when = reader.date(workout.date + " " + workout.start);
    if (!when) return {whole};
    // The same date with its names abbreviated, on the same lines.
    foundation::DateFormatter brief;
    brief.setTimeZone(foundation::TimeZone::utc());
    if (whole.find("\nTime: ") == std::string::npos) {
        brief.setLocalizedDateFormatFromTemplate("yMMMEdjmm");
        return {whole, brief.string(*when)};
    }
    brief.setLocalizedDateFormatFromTemplate("yMMMEd");
    foundation::DateFormatter time;
    time.setTimeZone(foundation::TimeZone::utc());
    time.setTimeStyle(foundation::DateFormatter::Style::Short);
    return {whole, brief.string(*when) + "\nTime: " + time.string(*when)};
}

std::string MyWorkouts::ratingText(double rating) {
    if (!std::isfinite(rating)) return "0.0";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, rating);
    if (ec != std::errc()) return "0.0";
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

ui::CollectionViewCellPtr MyWorkouts::collectionViewCellForItemAtIndexPath(ui::CollectionView* collection,
                                                                          const ui::IndexPath& indexPath) {
    const bool upcoming = indexPath.section == 0;
    auto& list = upcoming ? upcomingWorkouts() : pastWorkouts();
    auto cell = std::dynamic_pointer_cast<WorkoutCell>(collection->dequeueReusableCell(
        upcoming ? upcomingWorkoutsReuseIdentifier : archivedWorkoutsReuseIdentifier, indexPath));
    if (!cell) return nullptr;
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= list.size()) return cell;
    std::shared_ptr<Workouts> workout = list[static_cast<std::size_t>(indexPath.row)];

    const std::string time = rowTimeText(*workout);
    cell->showTime(rowTimeForms(*workout));

    cell->shownSessionId = workout->id;
    std::weak_ptr<WorkoutCell> weakCell = cell;
    std::weak_ptr<Workouts> weakWorkout = workout;
    auto showPhoto = [weakCell, weakWorkout] {
        auto c = weakCell.lock();
        auto w = weakWorkout.lock();
        // A reused row that shows another workout by now keeps its own photo.
        if (!c || !w || c->shownWorkout.lock() != w) return;
        c->trainerPhoto->setImage(w->trainerThumbnailImage ? w->trainerThumbnailImage
                                                           : ui::Image::named("trevalyne_trainerPhoto"));
    };
    cell->shownWorkout = workout;
    if (workout->trainerImage) {
        cell->trainerPhoto->setImage(workout->trainerThumbnailImage);
    } else {
        cell->trainerPhoto->setImage(ui::Image::named("trevalyne_trainerPhoto"));
        workout->fetchImage([showPhoto](const std::optional<bool>&, const std::optional<net::Error>&) { showPhoto(); });
    }

    SmallRectangleButton& button = cell->actionButton();
    button.arrayPosition = indexPath.row;
    button.sessionId = workout->id;
    if (upcoming) {
        button.workoutTime = time;
        button.setEnabled(cancelling_.count(workout->id) == 0);
        button.addTarget(this, "cancelWorkoutAlert:", ui::ControlEvents::TouchUpInside);
    } else {
        button.setEnabled(true);
        button.addTarget(this, "rebookWorkout:", ui::ControlEvents::TouchUpInside);
    }
    return cell;
}

ui::CollectionReusableViewPtr MyWorkouts::collectionViewViewForSupplementaryElementOfKind(ui::CollectionView* collection,
                                                                                         const std::string&,
                                                                                         const ui::IndexPath& indexPath) {
    auto header = std::dynamic_pointer_cast<MyWorkoutsHeader>(collection->dequeueReusableSupplementaryView(
        ui::CollectionElementKindSectionHeader, kCellsection1headerReuse, indexPath));
    if (!header) return nullptr;
    if (indexPath.section == 0) {
        if (!upcomingWorkouts().empty()) {
            header->label->setText("Upcoming Workouts");
            header->label->setTextColor(trevalyneGreen());
        }
    } else if (!pastWorkouts().empty()) {
        header->label->setText("Archived Workouts");
        header->label->setTextColor(trevalyneRed());
    }
    return header;
}

std::optional<ui::Size> MyWorkouts::collectionViewLayoutReferenceSizeForHeaderInSection(ui::CollectionView*,
                                                                                       ui::CollectionViewLayout*,
                                                                                       int section) {
    const bool filled = section == 0 ? !upcomingWorkouts().empty() : !pastWorkouts().empty();
    return filled ? ui::Size{screenWidth(), 40} : ui::Size{0, 0};
}

void MyWorkouts::collectionViewDidSelectItemAtIndexPath(ui::CollectionView*, const ui::IndexPath& indexPath) {
    if (rebooking_) return;
    std::string at = "[";
    at += std::to_string(indexPath.section);
    at += ", ";
    at += std::to_string(indexPath.row);
    at += "]";
    foundation::print(at);
    const bool upcoming = indexPath.section == 0;
    auto workout = rowWorkout(upcoming ? upcomingWorkouts() : pastWorkouts(), indexPath.row, std::nullopt);
    if (!workout) return;
    auto details = std::make_shared<WorkoutDetails>();
    if (upcoming) {
        details->ratingLabel->setAlpha(0);
        details->rating->setAlpha(0);
        details->commentsLabel->setAlpha(0);
        details->comments->setAlpha(0);
    } else {
        details->additionalCommentsLabel->setAlpha(0);
        details->additionalComments->setAlpha(0);
    }
    details->photo->setImage(workout->trainerThumbnailImage);
    details->name->setText(workout->trainerName);
    details->location->setText(workout->session_location);
    details->classType->setText(workout->session_type);
    details->classSize->setText(workout->session_size);
    if (upcoming) {
        if (workout->session_comments.empty()) {
            details->additionalCommentsLabel->setAlpha(0);
            details->additionalComments->setAlpha(0);
        } else {
            details->additionalComments->setText(workout->session_comments);
        }
    } else {
        if (workout->rating == 0) {
            details->ratingLabel->setAlpha(0);
            details->rating->setAlpha(0);
        } else {
            details->rating->setText(ratingText(workout->rating));
        }
        if (workout->rating_comments.empty()) {
            details->commentsLabel->setAlpha(0);
            details->comments->setAlpha(0);
        } else {
            details->comments->setText(workout->rating_comments);
        }
    }
    details->date->setText(timeText(*workout));
    if (auto* navigation = navigationController()) navigation->pushViewController(details, true);
}

void MyWorkouts::presentAlert(std::shared_ptr<ui::AlertController> alert) {
    auto* navigation = navigationController();
    if (!navigation) return;
    // Replies can land while another alert is up, or while a screen pushed
    // over the list shows (a session's details, whose alert this is not):
    // theirs waits its turn instead of being refused or shown there.
    if (navigation->presentedViewController() || !heldAlerts_.empty() || !isShowingOrCovered(*this)) {
        heldAlerts_.push_back(std::move(alert));
        return presentHeld();
    }
    navigation->presentViewController(std::move(alert), true);
}

void MyWorkouts::presentHeld() {
    auto* navigation = navigationController();
    if (heldAlerts_.empty() || !navigation || navigation->presentedViewController() || !isShowingOrCovered(*this))
        return;
    auto next = std::move(heldAlerts_.front());
    heldAlerts_.pop_front();
    navigation->presentViewController(std::move(next), true);
}

void MyWorkouts::tellSettled(const std::string& sessionId, std::shared_ptr<ui::AlertController> told) {
    std::shared_ptr<ui::AlertController> unconfirmed;
    if (auto it = awaiting_.find(sessionId); it != awaiting_.end()) {
        unconfirmed = it->second.lock();
        awaiting_.erase(it);
    }
    if (unconfirmed) {
        if (auto held = std::find(heldAlerts_.begin(), heldAlerts_.end(), unconfirmed); held != heldAlerts_.end()) {
            *held = std::move(told);
            return;
        }
        auto* navigation = navigationController();
        if (navigation && navigation->presentedViewController() == unconfirmed.get()) {
            withdrawAlert(unconfirmed);
            navigation->presentViewController(std::move(told), true);
            return;
        }
    }
    presentAlert(std::move(told));
}

std::shared_ptr<ui::AlertAction> MyWorkouts::alertAction(const std::string& title, std::function<void()> then) {
    std::weak_ptr<MyWorkouts> weakSelf = self();
    return ui::AlertAction::make(title, ui::AlertActionStyle::Default, [weakSelf, then](ui::AlertAction&) {
        if (then) then();
        if (auto screen = weakSelf.lock()) screen->presentHeld();
    });
}

std::shared_ptr<ui::AlertController> MyWorkouts::okAlert(const std::string& title, const std::string& message) {
    auto alert = ui::AlertController::make(title, message);
    alert->addAction(alertAction("OK", {}));
    return alert;
}

void MyWorkouts::cancelWorkoutAlert(SmallRectangleButton* sender) {
    auto button = buttonOf(sender);
    if (!button || !button->sessionId || rebooking_) return;
    // The session the row shows now is the one the client means, whatever
    // the list does while the question is up.
    const Cancelling what{*button->sessionId, button->workoutTime.value_or("")};
    auto alert = ui::AlertController::make("Cancel Workout?", "Are you sure you want to cancel this workout?");
    std::weak_ptr<MyWorkouts> weakSelf = self();
    alert->addAction(alertAction("Cancel Workout", [weakSelf, button, what] {
        if (auto screen = weakSelf.lock()) screen->confirmCancel(button, what, false);
    }));
    alert->addAction(alertAction("Nevermind", {}));
    presentAlert(alert);
}

void MyWorkouts::cancelWorkout(SmallRectangleButton* sender) {
    auto button = buttonOf(sender);
    if (!button || !button->sessionId) return;
    confirmCancel(button, {*button->sessionId, button->workoutTime.value_or("")}, false);
}

void MyWorkouts::confirmCancel(const std::shared_ptr<SmallRectangleButton>& button, const Cancelling& what,
                               bool forced) {
    const auto& list = upcomingWorkouts();
    // A session gone from the list by now (cancelled, or past) is not cancelled.
    if (std::none_of(list.begin(), list.end(), [&](const auto& w) { return w && w->id == what.sessionId; })) {
        collectionView()->reloadData();
        return;
    }
    sendCancel(button, what, forced);
}

void MyWorkouts::sendCancel(std::shared_ptr<SmallRectangleButton> button, Cancelling what, bool forced) {
    // The button may show another row by now; the row showing this session
    // turns off when the list is laid out again.
    if (button->sessionId == what.sessionId) button->setEnabled(false);
    cancelling_.insert(what.sessionId);
    collectionView()->reloadData();
    // What the backend did (a session cancelled) is kept, and the team told,
    // whatever the client did meanwhile: the reply belongs to the list for
    // as long as its session lasts, seen or not; its alerts wait until the
    // list shows again.
    std::weak_ptr<MyWorkouts> weakSelf = self();
    RequestOwner owner(std::weak_ptr<const void>(weakSelf), [] { return true; });
    // Written now: after a log-out the account's name is gone.
    std::vector<NoticeField> fields = {{"Client", user()->firstname},
                                       {"Email", user()->email},
                                       {"Date/Time", replaceAll(what.workoutTime, "\nTime:", " at")},
                                       {"Session ID", what.sessionId}};
    if (forced) fields.push_back({"Message", "Session Cancelled within 12 hours"});
    const std::string notice = noticeText(fields);
    auto reply = Request(std::move(owner))
                     .busy(*view())
                     .ifLeft([weakSelf, button, what] {
                         if (auto screen = weakSelf.lock()) screen->releaseButton(button, what.sessionId);
                     })
                     .anyway([notice, what, forced, session = sessionGeneration()](
                                 const std::optional<std::string>& result, const std::optional<std::string>& message,
                                 const std::optional<net::Error>&) {
                         if (!Reply::isSuccess(result) || (!forced && Workouts::needsForce(result, message))) return;
                         cancelDone(what.sessionId, notice, session);
                     })
                     .then([weakSelf, button, what, forced](const std::optional<std::string>& result,
                                                            const std::optional<std::string>& message,
                                                            const std::optional<net::Error>& error) {
                         auto screen = weakSelf.lock();
                         if (!screen) return;
                         foundation::print(std::string(forced ? "force cancel message: " : "cancel message: ") +
                                           message.value_or(""));
                         screen->releaseButton(button, what.sessionId);
                         screen->cancelReply(button, what, forced, result, message, error);
                     });
    // A cancel no read could confirm yet is told once a later read shows the session gone.
    const auto whenCancelledLater = ReadBack::Notice::of(cancelled(), notice, cancelledColor());
    if (forced)
        Workouts::forceCancelWorkout(user()->accessToken, what.sessionId, reply, whenCancelledLater);
    else
        Workouts::cancelWorkout(user()->accessToken, what.sessionId, reply, whenCancelledLater);
}

void MyWorkouts::releaseButton(const std::shared_ptr<SmallRectangleButton>& button, const std::string& sessionId) {
    if (auto it = cancelling_.find(sessionId); it != cancelling_.end()) cancelling_.erase(it);
    if (button->sessionId == sessionId && cancelling_.count(sessionId) == 0) button->setEnabled(true);
    collectionView()->reloadData();
}

void MyWorkouts::cancelReply(const std::shared_ptr<SmallRectangleButton>& button, const Cancelling& what, bool forced,
                             const std::optional<std::string>& result, const std::optional<std::string>& message,
                             const std::optional<net::Error>& error) {
    if (Reply::isUnconfirmed(error)) {
        // The list was read again already (and failed): nothing more is sent.
        auto unconfirmed = okAlert(unconfirmedTitle, unconfirmedText(Unconfirmed::Cancel));
        awaiting_[what.sessionId] = unconfirmed;
        presentAlert(std::move(unconfirmed));
        return;
    }
    if (ReadBack::isMadeBefore(error)) {
        // Cancelled by the cancel that waited: told as cancelled.
        tellSettled(what.sessionId, okAlert(error->description, "Please check My Workouts."));
        collectionView()->reloadData();
        return;
    }
    if (ReadBack::isHeld(error)) {
        // Cancelled before this request (another phone of the account): the
        // list read back shows it gone; no notice of this phone's.
        presentAlert(okAlert(error->description, "Please check My Workouts."));
        collectionView()->reloadData();
        return;
    }
    if (!Reply::isSuccess(result)) {
        presentAlert(okAlert("There was a problem\nwhile cancelling this Workout", refusalText(Reply::toldWhy(error))));
        // Refused by the backend: the session may have been cancelled or
        // moved on another device of the account. The lists are read again
        // (quietly: the alert has said it) so that the row shows what is stored.
        if (Reply::isRefused(error) || result) Workouts::getWorkouts(user()->accessToken, [](const auto&, const auto&) {});
        return;
    }
    if (!forced && Workouts::needsForce(result, message)) {
        auto alert = ui::AlertController::make(
            "Warning!", "This session is within 12 hours\nYou will be charged in full.\nDo you want to proceed?");
        std::weak_ptr<MyWorkouts> weakSelf = self();
        alert->addAction(alertAction("Cancel Workout", [weakSelf, button, what] {
            if (auto screen = weakSelf.lock()) screen->confirmCancel(button, what, true);
        }));
        alert->addAction(alertAction("Nevermind", {}));
        presentAlert(alert);
        return;
    }
    cancelSucceeded(what, forced);
}

void MyWorkouts::cancelSucceeded(const Cancelling&, bool) {
    // The list itself was mended when the reply came (cancelDone).
    collectionView()->reloadData();
}

void MyWorkouts::cancelDone(const std::string& sessionId, const std::string& notice, std::uint64_t session) {
    // The team hears of every cancel the backend made, whoever is signed in
    // or on screen by now.
    postCancelNotice(notice);
    if (!isCurrentSession(session)) return;

    auto& list = upcomingWorkouts();
    if (auto it = std::find_if(list.begin(), list.end(), [&](const auto& w) { return w && w->id == sessionId; });
        it != list.end())
        list.erase(it);
    // A reload on its way may have been answered before this cancel: a newer
    // one makes sure its reply does not bring the session back.
    if (Workouts::isReloading()) Workouts::getWorkouts(user()->accessToken, [](const auto&, const auto&) {});
    // Whichever list shows the workouts now (one opened since the cancel was
    // sent too) drops the session.
    foundation::NotificationCenter::defaultCenter().post(WorkoutsReloadedNotification);

    tracker()->send(sdk::AnalyticsHit::event("User", "Cancelled Workout"));
    sdk::SocialAppEvents::logEvent("Session Cancelled");
    user()->getUserProfile(user()->accessToken, [](const auto&, const auto&) {});
}

void MyWorkouts::postCancelNotice(const std::string& notice) {
    cancelled().text = notice;
    cancelled().color = cancelledColor();
    NoticeOutbox::post(cancelled());
}

void MyWorkouts::rebookWorkout(SmallRectangleButton* sender) {
    auto button = buttonOf(sender);
    if (!button) return;
    // A row index from before a refresh may point past the list or at another session.
    auto workout = rowWorkout(pastWorkouts(), button->arrayPosition, button->sessionId);
    if (!workout || rebooking_) return;
    button->setEnabled(false);
    // The rows are deaf until the times are in; the side menu, which lies in
    // the same scrolling view, stays live.
    rebooking_ = true;

    search()->classType = workout->session_type;
    search()->location = workout->session_location;
    search()->classSize = workout->session_size;

    // The client may go elsewhere meanwhile (the side menu): neither the
    // filter nor an alert about this trainer belongs on that screen; the
    // rows are made ready again all the same.
    std::weak_ptr<MyWorkouts> weakSelf = self();
    auto release = [weakSelf, button] {
        button->setEnabled(true);
        if (auto screen = weakSelf.lock()) screen->rebooking_ = false;
    };
    Trainer::getAvailability(
        workout->user_id,
        Request(*this).busy(*view()).ifLeft(release).then(
            [release, workout](MyWorkouts& screen, const net::JSON& slots, const std::vector<std::string>& classTypes,
                               const std::string& message, const std::optional<net::Error>& error) {
                release();
                const bool noSlots = !slots.is_object() || slots.empty();
                if (message != "empty" && noSlots && error) {
                    screen.presentAlert(screen.okAlert("Error", noAnswerMessage(error)));
                    return;
                }
                if (message == "empty" || noSlots) {
                    screen.presentAlert(screen.okAlert("", "Currently, this trainer does not have any available times."));
                    return;
                }
                auto filter = std::make_shared<RebookFilter>();
                filter->locationButton->setTitle(workout->session_location, ui::ControlState::Normal);
                filter->trainerClassTypes = classTypes;
                filter->availability = slots;
                filter->trainerName = workout->trainerName;
                filter->trainerImage = workout->trainerThumbnailImage;
                filter->trainerPhotoAddress = workout->avatarUrl;
                filter->trainerID = workout->user_id;
                filter->setTitle("Rebook " + workout->trainerName);
                if (auto* navigation = screen.navigationController()) navigation->pushViewController(filter, true);
            }));
}

}  // namespace trevalyne
