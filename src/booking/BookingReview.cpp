#include "booking/BookingReview.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "app/AppDelegate.h"
#include "auth/AuthSupport.h"
#include "backend/AppState.h"
#include "backend/HeldPromoCode.h"
#include "backend/NoticeOutbox.h"
#include "backend/PhotoDownload.h"
#include "backend/ReadBack.h"
#include "backend/Reply.h"
#include "backend/Request.h"
#include "backend/Search.h"
#include "backend/SlackNotices.h"
#include "backend/Trainer.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "sdk/Analytics.h"
#include "sdk/Attribution.h"
#include "sdk/Marketing.h"
#include "sdk/SocialEvents.h"
#include "search/TrainerFilter.h"
#include "ui/AlertController.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/ClassTypeCell.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Presentation.h"
#include "ui/Settled.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

namespace {

// "Confirm Booking" along the bottom, and the gap kept between it and the
// last row above it.
constexpr double confirmHeight = 60;
constexpr double rowGap = 10;
// Between "Additional Comments" and "Confirm Booking".
constexpr double linkAboveConfirm = 20;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Shortest text that reads back as the same double: 50 -> "50", 59.99 -> "59.99".
std::string shortest(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

// A double written with at least one decimal: 60 -> "60.0".
std::string decimalText(double value) {
    std::string text = shortest(value);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

struct PurchaseCase {
    std::string event;
    std::string revenueText;
    std::string transactionId;
    std::string itemName;
    std::string sku;
    std::string category;
    double revenue;
};

std::optional<PurchaseCase> planCase(int plan, double remaining, double used, bool group) {
    const std::string passport = "Passport " + std::to_string(plan) + " User";
    const std::string key = "passport" + std::to_string(plan);
    if (remaining == plan)
        return PurchaseCase{passport + " : Monthly Charge", plan == 4 ? "169.00" : "299.00", key + "_monthly", passport,
                            key, "Monthly Charge", plan == 4 ? 169.0 : 299.0};
    if (!(used >= plan)) return std::nullopt;
    const std::string size = group ? "small-group" : "1-On-1";
    const std::string id = key + (group ? "_0_remaining_group" : "_0_remaining_single");
    return PurchaseCase{passport + " - 0 Remaining : " + size, group ? "50.00" : "40.00", id, passport, id,
                        "0 Remaining : " + size, group ? 50.0 : 40.0};
}

}  // namespace

BookingReview::BookingReview(const ReviewDifferences& differences)
    : addPromoCode(std::make_shared<AddPromoCode>()),
      addComments(std::make_shared<AdditionalComments>()),
      addCommentsButton(std::make_shared<AddCommentsButton>()),
      confirmButton(std::make_shared<NextButton>()),
      reviewHeader(std::make_shared<ReviewDetailsHeader>()),
      reviewInfo(std::make_shared<ReviewInfoView>()),
      classTypesTable(std::make_shared<ui::TableView>(ui::TableViewStyle::Plain)),
      scrollView(std::make_shared<ContentScrollView>()),
      question(std::make_shared<Search>(*search())),
      differences_(differences) {
    // The header is placed from the view's top, under the bar, as it was
    // before the screen could scroll.
    automaticallyAdjustsScrollViewInsets = false;
    defineAction("goBack", [this](foundation::Object*) { goBack(); });
    defineAction("enterPromoCode", [this](foundation::Object*) { enterPromoCode(); });
    defineAction("checkCode", [this](foundation::Object*) { checkCode(); });
    defineAction("addCommentsToWorkout", [this](foundation::Object*) { addCommentsToWorkout(); });
    defineAction("done", [this](foundation::Object*) { done(); });
    defineAction("toggleClassType:", [this](foundation::Object*) { toggleClassType(); });
    defineAction("addToCart", [this](foundation::Object*) { addToCart(); });
}

void BookingReview::viewDidLoad() {
    auto root = view();
    setTitle("Review");
    root->setBackgroundColor(ui::Color::white());
    // A comment taken over on an earlier review must not travel with this
    // booking while this summary shows none.
    question->comments.clear();

    root->addSubview(scrollView);
    // The scroll area ends above "Confirm Booking": nothing lies under it.
    scrollView->fillParentAbove(confirmHeight);
    scrollView->setMinimumContentHeight(laidOutScreenHeight);
    auto& content = *scrollView->content();
    content.addSubview(reviewHeader);
    ui::centerHorizontallyInParent(*reviewHeader);
    ui::alignToParent(*reviewHeader, ui::Edge::Top, 64);
    content.addSubview(reviewInfo);
    ui::centerHorizontallyInParent(*reviewInfo);
    ui::placeBelow(*reviewInfo, *reviewHeader, 0);
    // The last row (the comment, once taken over) can be scrolled clear
    // above "Confirm Booking".
    scrollView->setContentEnd(*reviewInfo->comments);
    scrollView->setBottomReserve(rowGap);
    // "Additional Comments" sits where the rows as laid out leave it room.
    // Rows grown taller (a place of several lines) push it below them, a
    // row's gap clear, and the review scrolls.
    scrollView->addContentEnd(
        *reviewInfo->classSize, addCommentsButton->intrinsicContentSize().height + linkAboveConfirm,
        [link = std::weak_ptr<ui::View>(addCommentsButton), rows = std::weak_ptr<ReviewInfoView>(reviewInfo)] {
            auto shown = link.lock();
            auto info = rows.lock();
            return shown && info && !shown->isHidden() && info->rowsOverflow();
        });

    addCommentsButton->addTarget(this, "addCommentsToWorkout", ui::ControlEvents::TouchUpInside);
    reviewInfo->classTypeButton->addTarget(this, "toggleClassType:", ui::ControlEvents::TouchUpInside);
    classTypesTable->registerClass<ClassTypeCell>("cell");
    reviewInfo->paymentButton->addTarget(this, "enterPromoCode", ui::ControlEvents::TouchUpInside);
    // The account may change under the screen (a card stored by a form the
    // client left before its reply): the row follows.
    foundation::NotificationCenter::defaultCenter().addObserver(this, AccountReloadedNotification,
                                                                [this](const foundation::Notification&) {
                                                                    setPaymentRow();
                                                                    showConfirm();
                                                                });
    chargeGate_ = std::make_unique<ChargeGate>(*this, std::vector<std::shared_ptr<ui::Button>>{confirmButton}, [this] {
        setPaymentRow();
        showConfirm();
    });
    // The code the session holds changed (an answer, a booking that used it,
    // another screen): the row and Confirm follow.
    foundation::NotificationCenter::defaultCenter().addObserver(this, HeldPromoCodeChangedNotification,
                                                                [this](const foundation::Notification&) {
                                                                    setPaymentRow();
                                                                    showConfirm();
                                                                });
    // A booking that waited is settled: Confirm shows as the account now is,
    // and the client hears of this screen's booking here.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, ReadBackSettledNotification, [this](const foundation::Notification& notification) {
            if (const auto* settlement = settlementOf(notification)) settled(*settlement);
            showConfirm();
        });
}

BookingReview::~BookingReview() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

void BookingReview::viewWillAppear(bool) {
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
        navigation->navigationBar()->setBarTintColor(navigationColor());
    }
    navigationItem().setHidesBackButton(true, false);
    // A review shown anew after the account could not be read reads it
    // again; Confirm waits for that, or for a read already on its way.
    chargeGate_->appeared();
    setPaymentRow();
    showConfirm();
    // A booking that waits is settled by the next read of the lists.
    if (ReadBack::bookingWaits() && !Workouts::isReloading())
        Workouts::getWorkouts(user()->accessToken, [](const auto&, const auto&) {});
    // A card stored on the way here (the chooser's card form) is not known
    // yet: the row names it once the backend answers. A store still on its
    // way reloads the card itself.
    const auto& account = *user();
    if (account.remainingWorkouts <= 0 && account.ccLast4.empty() && !account.accessToken.empty() &&
        !account.isStoringCard())
        user()->getCreditCard(account.accessToken, [](const auto&, const auto&) {});
    addButtons();
    if (auto analytics = tracker()) {
        analytics->setScreenName(differences_.screenName);
        analytics->send(sdk::AnalyticsHit::screenView());
    }
}

void BookingReview::setPaymentRow() {
    const auto& account = *user();
    // After a refusal the backend charges as the next read shows: until one
    // has succeeded the row shows nothing rather than the account as it was.
    if (account.accountRead() != User::AccountRead::Current) {
        reviewInfo->payment->setText("");
        reviewInfo->paymentButton->setHidden(true);
        promoHiddenByRow_ = true;
        return;
    }
    if (account.remainingWorkouts > 0) {
        reviewInfo->payment->setText("Passport");
        reviewInfo->paymentButton->setHidden(true);
        promoHiddenByRow_ = true;
        return;
    }
    // A promo code applies to a session paid by card: a row redrawn from
    // "Passport" (the plan's last session used on another phone) or from an
    // account not known offers it again.
    if (promoHiddenByRow_) reviewInfo->paymentButton->setHidden(false);
    promoHiddenByRow_ = false;
    showHeldCode();
    if (account.ccLast4.empty()) {
        // No card known (yet): an empty row rather than " ending in ".
        reviewInfo->payment->setText("");
    } else {
        reviewInfo->payment->setText(account.ccBrand + " ending in " + account.ccLast4);
    }
}

void BookingReview::showHeldCode() {
    // The price the booking will be charged: the code the session holds,
    // applied here or on another screen, in this run or before it.
    const auto held = HeldPromoCode::of(user()->accessToken);
    const std::string title = !held.decided() ? retryCodeTitle : !held.holds() ? "+ Promo Code?" : held.discount;
    reviewInfo->paymentButton->setTitle(title, ui::ControlState::Normal);
}

bool BookingReview::promoUndecided() const {
    // Only a booking paid by card uses the code.
    return user()->remainingWorkouts <= 0 && !HeldPromoCode::of(user()->accessToken).decided();
}

void BookingReview::addButtons() {
    auto arrow = ui::Button::make(ui::ButtonType::Custom);
    auto back = ui::BarButtonItem::withCustomView(arrow);
    arrow->setFrame({0, 0, 10, 20});
    arrow->setContentMode(ui::ContentMode::ScaleAspectFit);
    arrow->setImage(ui::Image::named("left_arrow_green"), ui::ControlState::Normal);
    arrow->accessibilityLabel = "Back";
    navigationItem().setLeftBarButtonItem(back, false);
    arrow->addTarget(this, "goBack", ui::ControlEvents::TouchUpInside);

    confirmButton->setTitle("Confirm Booking", ui::ControlState::Normal);
    confirmButton->titleLabel()->setFont(ui::Font::named("SourceSansPro-Regular", 20));
    confirmButton->addTarget(this, differences_.confirmAction, ui::ControlEvents::TouchUpInside);
    auto root = view();
    root->addSubview(confirmButton);
    ui::setSize(*confirmButton, {screenWidth(), confirmHeight});
    ui::centerHorizontallyInParent(*confirmButton);
    ui::alignToParent(*confirmButton, ui::Edge::Bottom);
    // 20 above "Confirm Booking" where the screen shows the whole content;
    // below the rows where it scrolls.
    scrollView->content()->addSubview(addCommentsButton);
    ui::centerHorizontallyInParent(*addCommentsButton);
    ui::alignToParent(*addCommentsButton, ui::Edge::Bottom, confirmHeight + linkAboveConfirm);
}

bool BookingReview::paymentShown() const {
    // With no card on file Confirm leads to adding one; not after a card
    // store whose read failed: that card may be on file, unnamed.
    const auto& account = *user();
    return !ChargeGate::accountCurrent() || !reviewInfo->payment->text().empty() ||
           (!account.hasCardOnFile() && !account.storedCardUnknown());
}

bool BookingReview::canConfirm() const { return screenAllowsConfirm() && ChargeGate::accountCurrent(); }

bool BookingReview::confirmAllowed() { return screenAllowsConfirm() && chargeGate_ && chargeGate_->allows(); }

void BookingReview::showConfirm() {
    if (chargeGate_) chargeGate_->show(screenAllowsConfirm());
}

void BookingReview::setBooking(bool booking) {
    booking_ = booking;
    // Nothing on the screen may change what is being booked, nor start a
    // second booking, until the outcome is in.
    showConfirm();
    reviewInfo->paymentButton->setEnabled(!booking);
    reviewInfo->classTypeButton->setEnabled(!booking);
    addCommentsButton->setEnabled(!booking);
    classTypesTable->setUserInteractionEnabled(!booking);
}

void BookingReview::goBack() {
    if (booking_) return;
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- Promo code and comments

void BookingReview::enterPromoCode() {
    if (booking_) return;
    addPromoCode->showFrom(*this);
}

void BookingReview::checkCode() {
    // A code goes with a booking paid as the account was last read.
    if (!chargeGate_->allows()) return;
    addPromoCode->doneButton->setEnabled(false);
    std::weak_ptr<AddPromoCode> editorAlive = addPromoCode;
    user()->enterPromoCode(
        user()->accessToken, addPromoCode->promoCode->text(),
        Request(*this)
            .busy(*view())
            .ifLeft([editorAlive] {
                if (auto editor = editorAlive.lock()) editor->doneButton->setEnabled(true);
            })
            .then([](BookingReview& self, const std::optional<std::string>& result,
                     const std::optional<std::string>& message, const std::optional<net::Error>& error) {
                auto& editor = *self.addPromoCode;
                if (Reply::isSuccess(result) && message) {
                    if (auto analytics = tracker())
                        analytics->send(sdk::AnalyticsHit::event("User", "Promo Code", editor.promoCode->text()));
                    // Only the editor's own presentation is closed: a reply
                    // after it was shut finds nothing to close.
                    if (editor.navigationController() && editor.navigationController()->presentingViewController())
                        editor.dismissViewControllerAnimated(true);
                    editor.doneButton->setEnabled(true);
                    return;
                }
                // Over the editor while it is open, else over the screen; only
                // the backend can say a code does not exist, no answer says so.
                if (Reply::isUnconfirmed(error))
                    showAlertFromFront(self, unconfirmedTitle, unconfirmedText(Unconfirmed::PromoCode));
                else showAlertFromFront(self, "Error",
                                   failedWithoutAnswer(result, error) ? noAnswerMessage(error) : "Promo Code doesn't exists");
                editor.doneButton->setEnabled(true);
            }));
}

void BookingReview::addCommentsToWorkout() {
    if (booking_) return;
    addComments->doneButton->addTarget(this, "done", ui::ControlEvents::TouchUpInside);
    auto* navigation = navigationController();
    if (!navigation) return;
    navigation->presentViewController(ui::NavigationController::make(addComments), true);
}

void BookingReview::done() {
    const std::string text = addComments->comments->text();
    if (text != AdditionalComments::placeholder) {
        reviewInfo->commentsLabel->setAlpha(1);
        reviewInfo->comments->setAlpha(1);
        reviewInfo->comments->setText(text);
        question->comments = text;
        addCommentsButton->setHidden(true);
    } else {
        reviewInfo->commentsLabel->setAlpha(0);
        reviewInfo->comments->setAlpha(0);
        reviewInfo->comments->setText("");
        addCommentsButton->setHidden(false);
    }
    addComments->dismissViewControllerAnimated(true);
}

// ---- Confirmation

void BookingReview::addToCart() {
    if (!confirmAllowed()) return;
    const std::string chosen = reviewInfo->classType->text();
    // Only a class the trainer teaches is booked, and the one the row shows:
    // the cart sends it whatever the question held before.
    if (chosen.empty() || chosen == "Class Type" || !teaches(chosen)) {
        showOKAlert(*this, "Error", differences_.classTypeAlertMessage);
        return;
    }
    question->classType = std::string(trimmed(chosen));
    setBooking(true);
    const auto& form = *question;
    // A refused cart is the team's to hear of, whatever shows when it is answered.
    auto told = bookingRequest().anyway(
        [failed = differences_.failedNotice, text = noticeText()](const std::optional<net::Error>& error) {
            if (error && error->domain == Reply::errorDomain && error->code == Reply::Refused)
                postNotice(failed(), text, trevalyneRed());
        });
    Trainer::addToCart(user()->accessToken, trainerID, form.date, form.time, form.classType, form.location,
                       form.comments,
                       told.then([](BookingReview& self, const std::optional<net::Error>& error) {
                           if (!error) {
                               self.book();
                               return;
                           }
                           self.setBooking(false);
                           // The same slot booked by the booking that waited: told as booked.
                           if (ReadBack::isMadeBefore(error)) {
                               self.awaiting_ = false;
                               self.booked_ = true;
                               self.showBooked();
                               return;
                           }
                           if (Reply::isUnconfirmed(error)) {
                               showAlertFromFront(self, unconfirmedTitle, unconfirmedText(Unconfirmed::Booking));
                               return;
                           }
                           if (ReadBack::isStorageFull(error)) {
                               showAlertFromFront(self, "Error", error->description);
                               return;
                           }
                           // Not sent: the earlier booking is still being checked.
                           if (ReadBack::isChecking(error)) {
                               showAlertFromFront(self, ReadBack::checkingTitle, error->description);
                               return;
                           }
                           const bool refused = error->domain == Reply::errorDomain && error->code == Reply::Refused;
                           if (refused) {
                               self.showBookingProblem(Reply::toldWhy(error));
                           } else {
                               showAlertFromFront(self, "Error", noAnswerMessage(error));
                           }
                       }));
}

Request<BookingReview> BookingReview::bookingRequest() {
    std::weak_ptr<BookingReview> screen = std::static_pointer_cast<BookingReview>(shared_from_this());
    // A booking whose reply finds the screen gone or its session over still
    // ends the busy state, so a screen shown again is not left stuck.
    return std::move(Request(*this).busy(*view()).ifLeft([screen] {
        if (auto shown = screen.lock()) shown->setBooking(false);
    }));
}

void BookingReview::showBookingProblem(const std::optional<std::string>& said) {
    // The backend's reason, when it gave one that may be shown, says what to
    // do in place of writing to support.
    showAlertFromFront(*this, "There was a problem\nwhile booking this Trainer", refusalText(said));
    // The account is being read again (User::readAfterChange): Confirm
    // waits until that read has succeeded and the row shows it.
}

void BookingReview::book() {
    // What the backend did is told to the team whatever the client did
    // meanwhile (left, logged out): the notice is written now, while the
    // account and the summary are this booking's.
    // The promo code the session holds follows the booking's outcome
    // (ReadBack), whatever screen is shown when it is learnt.
    auto told = bookingRequest().anyway([booked = differences_.bookedNotice, failed = differences_.failedNotice,
                                         text = noticeText()](const std::optional<std::string>& result,
                                                              const std::string&, const std::optional<net::Error>& error) {
        // A booking of the backend's pick that was read back names the trainer it chose.
        if (Reply::isSuccess(result)) {
            postNotice(booked(), ReadBack::naming(text, Trainer::chosenByPick()), trevalyneGreen());
        }
        // Nothing is told of a booking that no read could confirm, nor of one
        // the account held before (another phone's): the team hears only
        // what this request stored.
        else if (!Reply::isUnconfirmed(error) && !ReadBack::isHeld(error) && !ReadBack::isMadeBefore(error) &&
                 !ReadBack::isStorageFull(error))
            postNotice(failed(), text, trevalyneRed());
    });
    // A booking no read could confirm yet is told once a later read shows it stored.
    auto whenBookedLater = ReadBack::Notice::of(differences_.bookedNotice(), noticeText(), trevalyneGreen());
    Trainer::bookTrainer(user()->accessToken, question->classSize,
                         told.then([](BookingReview& shown, const std::optional<std::string>& result,
                                      const std::string&, const std::optional<net::Error>& error) {
                             auto self = std::static_pointer_cast<BookingReview>(shown.shared_from_this());
                             if (ReadBack::isMadeBefore(error)) {
                                 // Booked by the booking that waited: told as booked.
                                 self->setBooking(false);
                                 self->awaiting_ = false;
                                 self->booked_ = true;
                                 return self->showBooked();
                             }
                             if (Reply::isUnconfirmed(error)) {
                                 // The lists were read again: My Workouts shows
                                 // what is stored. Confirm stays off while the
                                 // booking waits for a read to settle it.
                                 self->unconfirmedAlert_ =
                                     alertFromFront(*self, unconfirmedTitle, unconfirmedText(Unconfirmed::Booking));
                                 self->awaiting_ = true;
                                 self->setBooking(false);
                                 return;
                             }
                             if (ReadBack::isStorageFull(error)) {
                                 // Not sent: the cart waits for Confirm again.
                                 showAlertFromFront(*self, "Error", error->description);
                                 self->setBooking(false);
                                 return;
                             }
                             if (ReadBack::isHeld(error)) {
                                 // Booked before this request (another phone of the
                                 // account): told as what the account holds.
                                 showAlertFromFront(*self, error->description, "Please check My Workouts.");
                                 self->setBooking(false);
                                 return;
                             }
                             if (!Reply::isSuccess(result)) {
                                 self->showBookingProblem(Reply::toldWhy(error));
                                 self->setBooking(false);
                                 return;
                             }
                             self->showBooked();
                             self->setBooking(false);
                         }),
                         whenBookedLater);
}

void BookingReview::showBooked() {
    auto self = std::static_pointer_cast<BookingReview>(shared_from_this());
    // Booked: the client is taken on from here, and the
    // read that follows is the next review's to wait for.
    self->chargeGate_->quiet = true;
    self->withdrawWaitingAlerts();
    self->trackPurchase();
    auto analytics = tracker();
    if (analytics) analytics->send(sdk::AnalyticsHit::event("User", "Trainer Booked"));
    if (analytics && self->differences_.sessionBookedScreenView) {
        analytics->setScreenName("Session Booked");
        analytics->send(sdk::AnalyticsHit::screenView());
    }
    for (const char* event : self->differences_.socialEvents) sdk::SocialAppEvents::logEvent(event);
    const auto& form = *self->question;
    sdk::MarketingTracker::setUserAttributes({{"last_trainer", self->reviewHeader->name->text()},
                                              {"last_workout", form.classType},
                                              {"last_session", form.date}});
    sdk::MarketingTracker::trackEvent("session_booked");
    auto alert = ui::AlertController::make("Enjoy your Workout!", "Trainer successfully booked",
                                           ui::AlertControllerStyle::Alert);
    std::weak_ptr<ui::ViewController> screen = self;
    auto ok = ui::AlertAction::make("OK", ui::AlertActionStyle::Default, [screen](ui::AlertAction&) {
        trainers().clear();
        trevalyneTrainer().clear();
        upcomingWorkouts().clear();
        pastWorkouts().clear();
        trainerReviews().clear();
        trainerReviewsNoComment().clear();
        Workouts::getWorkouts(user()->accessToken, [](const auto&, const auto&) {});
        user()->getUserProfile(user()->accessToken, [](const auto&, const auto&) {});
        auto shown = screen.lock();
        if (auto* navigation = shown ? shown->navigationController() : nullptr)
            navigation->pushViewController(std::make_shared<TrainerFilter>(), false);
    });
    alert->addAction(ok);
    presentFromFront(*self, alert);
}

void BookingReview::settled(const ReadBack::Settlement& settlement) {
    const auto& a = settlement.action;
    auto minute = [](const std::string& time) { return time.substr(0, 5); };
    if (!awaiting_ || a.kind != ReadBack::Kind::Booking || a.date != question->date ||
        minute(a.time) != minute(question->time) || a.trainer != trainerID || !ReadBack::claim(settlement))
        return;
    // Asked again meanwhile: that request's answer tells.
    if (booking_) return;
    awaiting_ = false;
    if (settlement.made) {
        booked_ = true;
        showConfirm();
        return showBooked();
    }
    // Told not made by reads that may still lag: the read at the bound
    // settles it again, here.
    awaiting_ = ReadBack::repeatWaits(a);
    withdrawWaitingAlerts();
    showAlertFromFront(*this, settledTitle(settlement), settledText(settlement));
}

void BookingReview::withdrawWaitingAlerts() {
    // A failed read is told again by a tap on Confirm.
    chargeGate_->takeBack();
    withdrawAlert(std::exchange(unconfirmedAlert_, {}));
}

void BookingReview::trackPurchase() {
    const auto& account = *user();
    const bool group = question->classSize == "small-group";
    std::optional<PurchaseCase> chosen;
    bool groupSingle = false;
    if (account.passport == 4 || account.passport == 8) {
        chosen = planCase(static_cast<int>(account.passport), account.remainingWorkouts, account.orderPlaced, group);
    } else if (group) {
        const double price = singleSession() + 10;
        chosen = PurchaseCase{"Single Session User : small-group", decimalText(price), "group_session",
                              "Single Session User", "group_session", "small-group", price};
        groupSingle = true;
    } else {
        const double price = singleSession();
        chosen = PurchaseCase{"Single Session User : 1-On-1", shortest(price), "single_session", "Single Session User",
                              "single_session", "1-On-1", price};
    }
    if (!chosen) return;
    sdk::AttributionTracker::shared().trackEvent(
        chosen->event, {{sdk::AttributionTracker::revenueKey, chosen->revenueText},
                        {sdk::AttributionTracker::currencyKey, "USD"}});
    if (auto analytics = tracker()) {
        analytics->send(sdk::AnalyticsHit::transaction(chosen->transactionId, "Purchase", chosen->revenue, 0, 0, "USD"));
        analytics->send(sdk::AnalyticsHit::item(chosen->transactionId, chosen->itemName, chosen->sku, chosen->category,
                                                chosen->revenue, 1, "USD"));
    }
    if (groupSingle && differences_.smallGroupConsoleLine) foundation::print("SMALL GROUP SENT");
}

std::string BookingReview::noticeText() const {
    const auto& form = *question;
    // A promo code is used only by a booking paid by card: one on the plan
    // leaves it unused. The code is the one the session holds, not the
    // last typed: a refused code replaces none.
    const std::string promo = user()->remainingWorkouts > 0 ? "" : heldCodeText(user()->accessToken);
    return trevalyne::noticeText({{"Client", user()->firstname},
                                  {"Trainer", reviewHeader->name->text()},
                                  {"Class Type", form.classType},
                                  {"Class Size", form.classSize},
                                  {"Location", form.location},
                                  {"Date/Time", form.fullDate},
                                  {"Payment", reviewInfo->payment->text()},
                                  {"Promo Code", promo}});
}

void BookingReview::postNotice(SlackAttachment& attachment, const std::string& text, const ui::Color& color) {
    attachment.text = text;
    attachment.color = color;
    NoticeOutbox::post(attachment);
}

void BookingReview::sessionBooked() { postNotice(differences_.bookedNotice(), noticeText(), trevalyneGreen()); }

void BookingReview::errorBooking() { postNotice(differences_.failedNotice(), noticeText(), trevalyneRed()); }

// ---- Class-type chooser

bool BookingReview::teaches(const std::string& classType) const {
    const auto wanted = trimmed(classType);
    if (wanted.empty()) return false;
    return std::any_of(trainerSpecialties.begin(), trainerSpecialties.end(),
                       [&](const std::string& offered) { return trimmed(offered) == wanted; });
}

void BookingReview::showTrainerPhoto(std::shared_ptr<ui::Image> photo, const std::string& address,
                                     std::shared_ptr<void> keepAlive,
                                     std::function<void(std::shared_ptr<ui::Image>)> keep) {
    reviewHeader->photo->setImage(photo);
    if (photo || address.empty()) return;
    // The list's download of the photo may still run, or have been dropped
    // when the list was left: the review waits for it (one request per
    // address) rather than keeping an empty circle.
    std::weak_ptr<BookingReview> shown = std::static_pointer_cast<BookingReview>(shared_from_this());
    PhotoDownload::fetch(
        PhotoDownload::address(address), std::move(keepAlive),
        [shown, keep = std::move(keep)](std::shared_ptr<ui::Image> landed) {
            if (keep) keep(landed);
            auto screen = shown.lock();
            if (screen && !screen->reviewHeader->photo->image()) screen->reviewHeader->photo->setImage(landed);
        },
        [](const auto&, const auto&) {});
}

void BookingReview::toggleClassType() {
    if (booking_) return;
    openClassType(!classIsOpen);
    if (differences_.countsClassTypeChoices) checkClassType();
}

void BookingReview::openClassType(bool open) {
    if (open == classIsOpen) return;
    classIsOpen = open;
    const double height = screenWidth() < 375 ? screenHeight() / 3 : screenHeight() / 3 + 70;
    classTypesTable->setAlpha(0);
    classTypesTable->setDelegate(this);
    classTypesTable->setDataSource(this);
    classTypesTable->setAllowsMultipleSelection(differences_.countsClassTypeChoices);
    classTypesTable->setTranslatesAutoresizingMaskIntoConstraints(false);
    // With the rows it opens among, scrolled with them.
    const auto& content = scrollView->content();
    if (classTypesTable->superview() == content.get())
        content->bringSubviewToFront(classTypesTable.get());
    else
        content->addSubview(classTypesTable);
    ui::setSize(*classTypesTable, {screenWidth(), height - 10});
    ui::centerHorizontallyInParent(*classTypesTable);
    ui::placeBelow(*classTypesTable, *reviewInfo->classTypeLabel, 0);

    auto self = std::static_pointer_cast<BookingReview>(shared_from_this());
    ui::animateWithSpring(0.5, 0, 1.0, 0.8, ui::AnimationOptions::CurveEaseOut, [self, open, height] {
        const auto& info = *self->reviewInfo;
        const ui::ViewPtr lower[] = {info.dateLabel,      info.date,          info.locationLabel, info.location,
                                     info.paymentLabel,   info.payment,       info.classSizeLabel, info.classSize,
                                     info.commentsLabel,  info.comments,      info.paymentButton};
        for (const auto& v : lower) v->setTransform(moveViews(open ? height : 0));
        self->addCommentsButton->setAlpha(open ? 0 : 1);
        self->classTypesTable->setAlpha(open ? 1 : 0);
        if (self->classIsOpen) info.classType->setText("");
    });
}

int BookingReview::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    return static_cast<int>(trainerSpecialties.size());
}

ui::TableViewCellPtr BookingReview::tableViewCellForRowAtIndexPath(ui::TableView* table, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ClassTypeCell>(table->dequeueReusableCell("cell", indexPath));
    if (cell && indexPath.row >= 0 && indexPath.row < static_cast<int>(trainerSpecialties.size()))
        cell->label->setText(trainerSpecialties[indexPath.row]);
    return cell;
}

void BookingReview::tableViewDidSelectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) {
    if (booking_) return;
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(trainerSpecialties.size())) return;
    const std::string chosen = trainerSpecialties[indexPath.row];
    reviewInfo->classType->setText(chosen);
    question->classType = std::string(trimmed(chosen));
    toggleClassType();
}

std::optional<ui::IndexPath> BookingReview::tableViewWillSelectRowAtIndexPath(ui::TableView*,
                                                                            const ui::IndexPath& indexPath) {
    if (!differences_.countsClassTypeChoices) return indexPath;
    if (cellsSelected == 1) return std::nullopt;
    ++cellsSelected;
    return indexPath;
}

std::optional<ui::IndexPath> BookingReview::tableViewWillDeselectRowAtIndexPath(ui::TableView*,
                                                                              const ui::IndexPath& indexPath) {
    if (!differences_.countsClassTypeChoices) return indexPath;
    if (cellsSelected == 0) return std::nullopt;
    --cellsSelected;
    return indexPath;
}

}  // namespace trevalyne
