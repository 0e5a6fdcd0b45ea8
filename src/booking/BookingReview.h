#pragma once
// What the booking review and the rebooking review share: trainer header,
// summary rows, class-type chooser, promo code and comments, and the
// confirmation (cart, then book, then the reports, the chat notice and the
// alert). The two screens differ only where their ReviewDifferences say.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/ReadBack.h"
#include "backend/Request.h"
#include "backend/SlackAttachment.h"
#include "booking/AdditionalComments.h"
#include "booking/ReviewDetailsHeader.h"
#include "booking/ReviewInfoView.h"
#include "net/Transport.h"
#include "payment/AddPromoCode.h"
#include "payment/ChargeGate.h"
#include "ui/AddCommentsButton.h"
#include "ui/ContentScrollView.h"
#include "ui/Image.h"
#include "ui/NextButton.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

namespace trevalyne {

class Search;

struct ReviewDifferences {
    const char* screenName;             // sent at every appearance
    const char* confirmAction;          // action of "Confirm Booking"
    const char* classTypeAlertMessage;  // when no class type is chosen
    bool sessionBookedScreenView;       // "Session Booked" screen view after a booking
    std::vector<const char*> socialEvents;
    SlackAttachment& (*bookedNotice)();
    SlackAttachment& (*failedNotice)();
    bool countsClassTypeChoices;  // one chosen row at most, counted in cellsSelected
    bool smallGroupConsoleLine;   // "SMALL GROUP SENT" after a small-group single session
};

class BookingReview : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    explicit BookingReview(const ReviewDifferences& differences);
    ~BookingReview() override;

    std::shared_ptr<AddPromoCode> addPromoCode;
    std::shared_ptr<AdditionalComments> addComments;
    std::shared_ptr<AddCommentsButton> addCommentsButton;
    std::shared_ptr<NextButton> confirmButton;
    std::shared_ptr<ReviewDetailsHeader> reviewHeader;
    std::shared_ptr<ReviewInfoView> reviewInfo;
    std::shared_ptr<ui::TableView> classTypesTable;
    // Holds header, summary, chooser and "Additional Comments": where the
    // screen is too short for them (or for a long comment) they scroll under
    // "Confirm Booking".
    std::shared_ptr<ContentScrollView> scrollView;
    bool classIsOpen = false;
    int cellsSelected = 0;
    // The trainer's class types, one chooser row each; set by the presenter.
    std::vector<std::string> trainerSpecialties;
    // Sent with the cart; set by the presenter.
    std::string trainerID;
    // Whether `classType` is one of trainerSpecialties (blanks around either
    // side do not count).
    bool teaches(const std::string& classType) const;
    // The header's photo: `photo` when the presenter has it, else the one at
    // `address` once it lands (joining a download on its way, so it is asked
    // for once), which `keep` also gets. `keepAlive` is held until then.
    void showTrainerPhoto(std::shared_ptr<ui::Image> photo, const std::string& address,
                          std::shared_ptr<void> keepAlive, std::function<void(std::shared_ptr<ui::Image>)> keep);
    // What is booked: place, day and time, class type and size, comments.
    // The presenter hands over the question its trainer was found for (or
    // the rebooking form); by default the booking form as it is when made.
    // Nothing here reads the live form.
    std::shared_ptr<Search> question;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Promo code and comments.
    void enterPromoCode();
    void checkCode();
    void addCommentsToWorkout();
    void done();

    void addButtons();

    // Confirmation.
    void addToCart();
    void trackPurchase();
    void book();
    void sessionBooked();
    void errorBooking();
    // True from the cart request until the booking's outcome is in.
    bool isBooking() const { return booking_; }
    // Confirm is on while nothing is being booked and the payment row shows
    // the account as last read.
    bool canConfirm() const;

    // Class-type chooser.
    virtual void checkClassType() = 0;
    void toggleClassType();
    void openClassType(bool open);
    int numberOfSectionsInTableView(ui::TableView*) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView*, int section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) override;
    std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView*,
                                                                   const ui::IndexPath& indexPath) override;
    std::optional<ui::IndexPath> tableViewWillDeselectRowAtIndexPath(ui::TableView*,
                                                                     const ui::IndexPath& indexPath) override;

    // Pops the screen; does nothing while a booking is on its way, so its
    // outcome is always seen.
    void goBack();

    const ReviewDifferences& differences() const { return differences_; }

protected:
    // "Passport" without the promo-code button while sessions are left, else
    // the card on file; nothing while the account is not known as the
    // backend now charges it (User::accountRead).
    void setPaymentRow();
    // What the screen itself asks before Confirm is on: nothing being booked.
    // Off while a booking is sent, while one whose outcome is unknown
    // waits for a read to settle it, for good once a read showed it made,
    // and while the session may hold a code whose answer was lost.
    virtual bool screenAllowsConfirm() const {
        return !booking_ && !booked_ && !ReadBack::bookingWaits() && !promoUndecided() && paymentShown();
    }
    // Whether the payment row shows how the booking will be paid (a card on
    // file that is not known yet leaves it empty); while the account is not
    // read the charge gate decides.
    bool paymentShown() const;
    // For the confirm actions: whether the booking may start now; a failed
    // read of the account is told again.
    bool confirmAllowed();
    // Confirm as the screen and the account's read allow.
    void showConfirm();

private:
    // A request of the booking: the screen's spinner while it runs, the
    // busy state ended even when its reply cannot show.
    Request<BookingReview> bookingRequest();
    // Turns the booking's busy state on or off: Confirm, the editors'
    // buttons and the class-type rows are off while it runs.
    void setBooking(bool booking);
    // The fixed alert; when the backend refused in words, those words in
    // place of the support line. The account is read again either way:
    // Confirm waits for it.
    void showBookingProblem(const std::optional<std::string>& said = std::nullopt);
    // Booked: reported and told as the accepted reply is ("Enjoy your
    // Workout!"), the client taken on once they tap OK.
    void showBooked();
    // A booking this screen told "Not Confirmed" settled since: told here,
    // as made (Confirm gone) or not (Confirm back).
    void settled(const ReadBack::Settlement& settlement);
    // The account read again: the row and Confirm follow it; a read that
    // failed is told, with a way to try again.
    std::unique_ptr<ChargeGate> chargeGate_;
    // The promo-code button names the code the session holds; a code whose
    // answer was lost asks to be sent again.
    void showHeldCode();
    // A code the session may hold or not: no booking by card goes until an
    // answer decides.
    bool promoUndecided() const;
    // The chat notice's text, from the account and the summary as they are now.
    std::string noticeText() const;
    static void postNotice(SlackAttachment& attachment, const std::string& text, const ui::Color& color);
    const ReviewDifferences& differences_;
    bool booking_ = false;
    // This screen's booking waits for a read (told "Not Confirmed"); it was
    // made, as a later read or a refusal showed.
    bool awaiting_ = false;
    bool booked_ = false;
    // Its "Not Confirmed", shown or waiting its turn.
    std::weak_ptr<ui::ViewController> unconfirmedAlert_;
    // What the review told while its booking waited ("Not Confirmed", the
    // account-read alert) goes: the outcome's alert takes its place.
    void withdrawWaitingAlerts();
    // The row hides the promo-code button: it shows "Passport", or the
    // account is not known.
    bool promoHiddenByRow_ = false;
};

}  // namespace trevalyne
