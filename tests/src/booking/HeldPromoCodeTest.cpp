// The backend keeps an accepted promo code on the session until a booking
// paid by card uses it: every review shows the code the session holds (in
// this run or after the app starts again), the team's notice names it, and a
// code whose answers were lost keeps Confirm off until an answer decides.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BookingFixture.h"
#include "backend/ReadBack.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "booking/BookingReview.h"
#include "foundation/Date.h"
#include "foundation/Defaults.h"
#include "foundation/Files.h"
#include "payment/AddPromoCode.h"
#include "support/Unwritable.h"
#include "ui/Presentation.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

const auto accepted = FakeBackend::json({{"result", "success"}, {"message", "$ 10 Off sucessfully applied."}});
const auto refused = FakeBackend::json({{"result", "error"}, {"message", "Promo Code doesn't exists"}});

class HeldPromoCodeTest : public ConfirmingTest {
protected:
    // The client of account u1, paying by card.
    void signedIn(const char* token = "tok-1") {
        user()->accessToken = token;
        user()->user_id = "u1";
        user()->passport = 0;
        backend->on("GET", "profile",
                    FakeBackend::json({{"result", "success"},
                                       {"access_token", token},
                                       {"data", {{"firstname", "Kim"}, {"passport", 0}, {"stripeCustomer", "cus_1"}}}}));
    }
    // A run of the app on a data folder that holds no code.
    void freshRun() {
        start({375, 667});
        for (const char* kept : {"promoCode.held", "readBack.waiting", "readBack.claimed", "readBack.claiming"})
            foundation::Defaults::standard().remove(kept);
        signedIn();
    }
    // The app ends and starts again on its data folder.
    void restart(const char* token = "tok-1") {
        start({375, 667});
        foundation::Defaults::standard().reloadFromDisk();
        signedIn(token);
    }
    // Applies `code` on `review`, the backend answering each of its requests
    // with one of `replies`, and closes what the answer leaves open.
    void apply(BookingReview& review, const char* code, std::vector<FakeBackend::Response> replies) {
        for (const auto& reply : replies) backend->queue("POST", "promocode", reply);
        driver->tap(*review.reviewInfo->paymentButton);
        driver->settle();
        auto* editor = presentedScreen<AddPromoCode>();
        ASSERT_TRUE(editor);
        editor->promoCode->setText(code);
        driver->tapText("Apply");
        ASSERT_TRUE(pump([&] { return editor->doneButton->isEnabled(); }));
        driver->settle();
        if (driver->presentedAlert()) {
            driver->tapAlertAction("OK");
            driver->settle();
        }
        if (presentedByStack()) {
            editor->exit();
            driver->settle();
        }
    }
    static std::string promoTitle(BookingReview& review) {
        return review.reviewInfo->paymentButton->titleForState(ui::ControlState::Normal).value_or("");
    }
    // Books on `review` and returns the team's notice of it.
    std::string book(BookingReview& review) {
        const std::size_t before = hookPosts().size();
        confirm(review);
        auto alert = driver->presentedAlert();
        EXPECT_TRUE(alert && alert->title == "Enjoy your Workout!");
        if (!waitForPosts(before + 1)) return {};
        driver->tapAlertAction("OK");
        driver->settle();
        return hookPosts().back()["attachments"][0]["text"].get<std::string>();
    }
    static std::string promoLine(const std::string& notice) { return notice.substr(notice.rfind('\n') + 1); }
    // The session booked at the review's hour, as the lists read it.
    static FakeBackend::Response lists(bool booked) {
        const ordered_json session = {{"id", "w9"}, {"user_id", "t1"}, {"date", search()->date},
                                      {"start", "14:00:00"}, {"status", 1},
                                      {"trainer", {{"avatarUrl", ""}, {"thumbnailUrl", ""}, {"firstname", "Sam"}}}};
        return FakeBackend::json(
            {{"result", "success"}, {"data", booked ? ordered_json::array({session}) : ordered_json::array()}});
    }
    void readLists() {
        bool read = false;
        Workouts::getWorkouts(user()->accessToken, [&](const auto&, const auto&) { read = true; });
        ASSERT_TRUE(pump([&] { return read; }));
        driver->settle();
    }
    void dismissAlerts() {
        while (driver->presentedAlert()) {
            driver->tapAlertAction("OK");
            driver->settle();
        }
    }
    static double now() { return foundation::Date::now().timeIntervalSince1970(); }
    // Confirms `review` with the booking's reply lost and reads that show no
    // booking: told unconfirmed at once, then "Not Booked" by the second
    // read, whose alert is left shown.
    void toldNotBooked(BookingReview& review) {
        backend->on("POST", "book", FakeBackend::drop());
        backend->on("GET", "workouts", lists(false));
        confirm(review);
        ASSERT_TRUE(driver->presentedAlert());
        EXPECT_EQ(driver->presentedAlert()->title, unconfirmedTitle);
        dismissAlerts();
        driver->advance(ReadBack::secondReadDelay + 0.5);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        EXPECT_EQ(driver->presentedAlert()->title, "Not Booked");
    }
    // The lag bound the app assumes passes after `sent`.
    void passTheBound(double sent) { driver->advance(sent + ReadBack::lagBound() + 0.5 - now()); }
    static bool logSays(const std::string& words) {
        const auto lines = foundation::Console::shared().lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(words) != std::string::npos; });
    }
    std::string storedData() const {
        std::ifstream file(std::filesystem::path(dataDir) / "defaults.json");
        std::stringstream stored;
        stored << file.rdbuf();
        return stored.str();
    }
};

// A code accepted on one review is shown on the next one, in this run and
// after the app starts again on the same session, and the booking that uses
// it names it to the team; used, the next review shows none. A new log-in is
// a new session on the backend, holding no code.
TEST_F(HeldPromoCodeTest, TheHeldCodeIsShownOnEveryReviewUntilABookingUsesIt) {
    enum class Then { SameRun, Restart, NewLogIn, RestartNewLogIn };
    struct Case {
        const char* name;
        Then then;
        bool rebooking;
        const char* shown;
        const char* named;
    };
    const Case cases[] = {
        {"second review", Then::SameRun, false, "$ 10 Off ", "Promo Code - TENOFF"},
        {"rebooking review", Then::SameRun, true, "$ 10 Off ", "Promo Code - TENOFF"},
        {"after a restart", Then::Restart, false, "$ 10 Off ", "Promo Code - TENOFF"},
        {"after a new log-in", Then::NewLogIn, false, "+ Promo Code?", "Promo Code - "},
        // The app ended signed in; started again, a log-in: a new session.
        {"after a restart and a new log-in", Then::RestartNewLogIn, false, "+ Promo Code?", "Promo Code - "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshRun();
        auto first = openReview();
        EXPECT_EQ(promoTitle(*first), "+ Promo Code?");
        apply(*first, "TENOFF", {accepted});
        EXPECT_EQ(promoTitle(*first), "$ 10 Off ");
        // The account is kept by its id; the token never.
        EXPECT_NE(storedData().find("TENOFF"), std::string::npos);
        EXPECT_EQ(storedData().find("tok-1"), std::string::npos);
        first->goBack();
        driver->settle();

        if (c.then == Then::Restart) restart();
        if (c.then == Then::NewLogIn) {
            user()->signOutLocally();
            restart("tok-2");
        }
        if (c.then == Then::RestartNewLogIn) restart("tok-2");
        std::shared_ptr<BookingReview> next;
        if (c.rebooking) next = openRebookReview();
        else next = openReview();
        EXPECT_EQ(promoTitle(*next), c.shown);
        ASSERT_TRUE(pump([&] { return next->canConfirm(); }));
        EXPECT_EQ(promoLine(book(*next)), c.named);

        // Used by that booking: the next review offers a code again.
        auto after = openReview();
        EXPECT_EQ(promoTitle(*after), "+ Promo Code?");
        EXPECT_EQ(promoLine(book(*after)), "Promo Code - ");
    }
}

// A code whose reply and resend are both lost may be held by the session or
// not: the review shows no price it cannot vouch for, Confirm stays off (also
// on a review opened after a restart) and nothing is booked, until the code
// sent again is answered: accepted, it is shown and named; refused, the code
// held before it is.
TEST_F(HeldPromoCodeTest, ACodeWithUnknownOutcomeKeepsConfirmOffUntilAnAnswerDecides) {
    const auto lost = FakeBackend::drop();
    struct Case {
        const char* name;
        bool earlierCode;  // SPRING20 accepted before
        bool restart;
        FakeBackend::Response resent;
        const char* shown;
        const char* named;
    };
    const Case cases[] = {
        {"resent, accepted", false, false, accepted, "$ 10 Off ", "Promo Code - TENOFF"},
        {"after a restart, resent, accepted", false, true, accepted, "$ 10 Off ", "Promo Code - TENOFF"},
        {"over an earlier code, resent, refused", true, false, refused, "20% Off ", "Promo Code - SPRING20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshRun();
        auto review = openReview();
        if (c.earlierCode)
            apply(*review, "SPRING20", {FakeBackend::json({{"result", "success"}, {"message", "20% Off sucessfully applied."}})});
        backend->clearRequests();
        apply(*review, "TENOFF", {lost, lost});
        ASSERT_EQ(backend->requests("POST", "promocode").size(), 2u);
        if (c.restart) {
            restart();
            review = openReview();
        }
        EXPECT_EQ(promoTitle(*review), retryCodeTitle);
        EXPECT_FALSE(review->canConfirm());
        EXPECT_FALSE(review->confirmButton->isEnabled());
        driver->tap(*review->confirmButton);
        driver->settle();
        EXPECT_TRUE(backend->requests("POST", "cart").empty());

        // Sent again from the same button: the code is there to send.
        backend->clearRequests();
        backend->queue("POST", "promocode", c.resent);
        driver->tap(*review->reviewInfo->paymentButton);
        driver->settle();
        auto* editor = presentedScreen<AddPromoCode>();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->promoCode->text(), "TENOFF");
        driver->tapText("Apply");
        ASSERT_TRUE(pump([&] { return editor->doneButton->isEnabled(); }));
        driver->settle();
        if (driver->presentedAlert()) driver->tapAlertAction("OK");
        driver->settle();
        if (presentedByStack()) editor->exit();
        driver->settle();
        EXPECT_EQ(promoTitle(*review), c.shown);
        ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
        EXPECT_EQ(promoLine(book(*review)), c.named);
    }
}

// A booking paid by card whose outcome is unknown may have used the code:
// the next review does not show its price as if it were still held.
TEST_F(HeldPromoCodeTest, ABookingWithUnknownOutcomeLeavesTheCodeUndecided) {
    signedIn();
    auto review = openReview();
    apply(*review, "TENOFF", {accepted});
    backend->on("POST", "book", FakeBackend::drop());
    backend->on("GET", "workouts", FakeBackend::drop());
    driver->tap(*review->confirmButton);
    ASSERT_TRUE(pump([&] { return !review->isBooking() && driver->presentedAlert().has_value(); }));
    EXPECT_EQ(driver->presentedAlert()->title, unconfirmedTitle);
    driver->tapAlertAction("OK");
    driver->settle();
    // The row shows again once the account read that follows every booking has landed.
    ASSERT_TRUE(pump([&] { return !review->reviewInfo->paymentButton->isHidden(); }));
    EXPECT_EQ(promoTitle(*review), retryCodeTitle);
    EXPECT_EQ(user()->promoCodeHeld("tok-1").sure, false);
}

// Once a booking paid by card whose outcome was unknown settles, so does
// the code it may have used: booked, the code was used and the next review
// offers none; not booked, the session holds it still: the review shows its
// price again, Confirm is back on and the next booking names it.
TEST_F(HeldPromoCodeTest, TheBookingsSettlementDecidesTheCodeItMayHaveUsed) {
    const ordered_json session = {{"id", "w9"}, {"user_id", "t1"}, {"date", "2015-12-01"}, {"start", "14:00:00"},
                                  {"status", 1},
                                  {"trainer", {{"avatarUrl", ""}, {"thumbnailUrl", ""}, {"firstname", "Sam"}}}};
    const auto without = FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}});
    const auto booked = FakeBackend::json({{"result", "success"}, {"data", ordered_json::array({session})}});
    for (const bool made : {true, false}) {
        SCOPED_TRACE(made ? "booked" : "not booked");
        freshRun();
        auto review = openReview();
        apply(*review, "TENOFF", {accepted});
        ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
        // The reply is lost and the read back shows nothing yet; the second
        // read, a few seconds on, is held until the screens are checked.
        backend->on("POST", "book", FakeBackend::drop());
        backend->queue("GET", "workouts", without);
        backend->on("GET", "workouts", (made ? booked : without).heldBack());
        const std::size_t posted = hookPosts().size();
        const double sent = now();
        confirm(*review);
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, unconfirmedTitle);
        driver->tapAlertAction("OK");
        driver->settle();
        ASSERT_TRUE(pump([&] { return !review->reviewInfo->paymentButton->isHidden(); }));
        EXPECT_EQ(promoTitle(*review), retryCodeTitle);
        EXPECT_FALSE(review->confirmButton->isEnabled());

        // The second read settles the booking.
        backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
        foundation::clock().advance(ReadBack::secondReadDelay);
        ASSERT_TRUE(pump([&] { return backend->held() > 0; }));
        backend->on("GET", "workouts", without);
        backend->releaseHeld("GET", "workouts");
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        EXPECT_EQ(driver->presentedAlert()->title, made ? "Enjoy your Workout!" : "Not Booked");
        // Not booked as reads that may lag tell: the code stays unsure until
        // a read past the lag bound.
        EXPECT_EQ(user()->promoCodeHeld("tok-1").sure, made);
        driver->tapAlertAction("OK");
        driver->settle();
        if (made) {
            // The team's notice of the first booking, which named the code,
            // lands before the next booking's is read.
            ASSERT_TRUE(waitForPosts(posted + 1));
            EXPECT_EQ(promoLine(hookPosts()[posted]["attachments"][0]["text"].get<std::string>()),
                      "Promo Code - TENOFF");
            auto next = openReview();
            EXPECT_EQ(promoTitle(*next), "+ Promo Code?");
            ASSERT_TRUE(pump([&] { return next->confirmButton->isEnabled(); }));
            EXPECT_EQ(promoLine(book(*next)), "Promo Code - ");
        } else {
            EXPECT_EQ(promoTitle(*review), retryCodeTitle);
            EXPECT_FALSE(review->confirmButton->isEnabled());
            // The read due at the bound still shows none: the session holds it.
            passTheBound(sent);
            ASSERT_TRUE(pump([&] { return promoTitle(*review) == "$ 10 Off "; }));
            EXPECT_TRUE(user()->promoCodeHeld("tok-1").sure);
            ASSERT_TRUE(pump([&] { return review->confirmButton->isEnabled(); }));
            EXPECT_EQ(promoLine(book(*review)), "Promo Code - TENOFF");
        }
    }
}

// A code accepted again while a card booking that carried it waits ("Retry
// code?") is an acceptance after that booking went: the booking found made
// uses the one it carried, and the session still holds the code, shown and
// named on the next booking. Accepted twice before the booking went, the
// booking used it.
TEST_F(HeldPromoCodeTest, ACodeAcceptedAgainAfterTheBookingWentStaysHeld) {
    for (const bool afterSend : {true, false}) {
        SCOPED_TRACE(afterSend ? "applied again while the booking waits" : "applied twice before it went");
        freshRun();
        auto review = openReview();
        apply(*review, "TENOFF", {accepted});
        if (!afterSend) apply(*review, "TENOFF", {accepted});
        ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
        backend->on("POST", "book", FakeBackend::drop());
        backend->on("GET", "workouts", FakeBackend::drop());
        confirm(*review);
        ASSERT_TRUE(driver->presentedAlert());
        EXPECT_EQ(driver->presentedAlert()->title, unconfirmedTitle);
        dismissAlerts();
        ASSERT_TRUE(pump([&] { return !review->reviewInfo->paymentButton->isHidden(); }));
        EXPECT_EQ(promoTitle(*review), retryCodeTitle);
        if (afterSend) {
            apply(*review, "TENOFF", {accepted});
            EXPECT_EQ(promoTitle(*review), "$ 10 Off ");
        }
        // A later read shows the booking stored.
        backend->on("GET", "workouts", lists(true));
        backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
        const std::size_t posted = hookPosts().size();
        readLists();
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        EXPECT_EQ(driver->presentedAlert()->title, "Enjoy your Workout!");
        dismissAlerts();
        // Its notice, naming the code it used, lands before the next one is read.
        ASSERT_TRUE(waitForPosts(posted + 1));
        EXPECT_EQ(promoLine(hookPosts()[posted]["attachments"][0]["text"].get<std::string>()),
                  "Promo Code - TENOFF");
        // That session cancelled since: the hour is booked again.
        backend->on("GET", "workouts", lists(false));
        readLists();
        auto next = openReview();
        EXPECT_EQ(promoTitle(*next), afterSend ? "$ 10 Off " : "+ Promo Code?");
        ASSERT_TRUE(pump([&] { return next->confirmButton->isEnabled(); }));
        EXPECT_EQ(promoLine(book(*next)), afterSend ? "Promo Code - TENOFF" : "Promo Code - ");
    }
}

// The app ends a few seconds after Confirm of a card booking with the held
// code, before any reply: the code went with the booking's own record, so
// after the next start the review shows it unconfirmed until the first read
// of the lists settles that booking; made, it is told once, naming the code
// it used, and the next review shows no code.
TEST_F(HeldPromoCodeTest, ACardBookingOnItsWayWhenTheAppEndsSettlesTheCodeItCarried) {
    freshRun();
    auto review = openReview();
    apply(*review, "TENOFF", {accepted});
    ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
    backend->on("POST", "book", FakeBackend::json({{"result", "success"}}).heldBack());
    driver->tap(*review->confirmButton);
    ASSERT_TRUE(pump([&] { return backend->held() > 0; }));
    driver->advance(3);
    // Ended: nothing of its reply reaches the app.
    review.reset();
    trevalyne::resetAppState();
    restart();
    backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
    backend->on("GET", "workouts", lists(true).heldBack());
    const std::size_t before = hookPosts().size();
    auto next = openReview();
    EXPECT_EQ(promoTitle(*next), retryCodeTitle);
    EXPECT_FALSE(next->confirmButton->isEnabled());
    ASSERT_TRUE(backend->releaseHeld("GET", "workouts"));
    ASSERT_TRUE(pump([&] { return promoTitle(*next) == "+ Promo Code?"; }));
    ASSERT_TRUE(waitForPosts(before + 1));
    EXPECT_EQ(promoLine(hookPosts()[before]["attachments"][0]["text"].get<std::string>()), "Promo Code - TENOFF");
    dismissAlerts();
    // Another hour: the one booked is on the account and is not booked again.
    next->goBack();
    driver->settle();
    search()->time = "15:00:00";
    next = openReview();
    EXPECT_EQ(promoTitle(*next), "+ Promo Code?");
    ASSERT_TRUE(pump([&] { return next->canConfirm(); }));
    EXPECT_EQ(promoLine(book(*next)), "Promo Code - ");
    EXPECT_EQ(hookPosts().size(), before + 2);
}

// The same, with the booking's record spoilt while the app was down (cut
// halfway, no JSON). Its copy read, the booking is settled as above; with
// both spoilt, what they held is not known: the code is shown unconfirmed,
// Confirm stays off, and no read tells anything.
TEST_F(HeldPromoCodeTest, ASpoiltWaitingRecordLeavesTheCodeUnconfirmedAndIsToldFromItsCopy) {
    struct Case {
        const char* name;
        std::vector<const char*> spoilt;
        bool told;
    };
    const Case cases[] = {{"the record", {"readBack.waiting"}, true},
                          {"its copy", {"readBack.waiting.copy"}, true},
                          {"both", {"readBack.waiting", "readBack.waiting.copy"}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshRun();
        auto review = openReview();
        apply(*review, "TENOFF", {accepted});
        ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
        backend->on("POST", "book", FakeBackend::json({{"result", "success"}}).heldBack());
        driver->tap(*review->confirmButton);
        ASSERT_TRUE(pump([&] { return backend->held() > 0; }));
        review.reset();
        trevalyne::resetAppState();
        start({375, 667});
        auto& defaults = foundation::Defaults::standard();
        defaults.reloadFromDisk();
        for (const char* key : c.spoilt) {
            const std::string whole = defaults.string(key).value_or("");
            ASSERT_FALSE(whole.empty()) << key;
            defaults.setString(key, whole.substr(0, whole.size() / 2));
        }
        signedIn();
        // Only what was kept waits for a read.
        backend->on("GET", "workouts", c.told ? lists(true).heldBack() : lists(true));
        const std::size_t before = hookPosts().size();
        auto next = openReview();
        EXPECT_EQ(promoTitle(*next), retryCodeTitle);
        EXPECT_FALSE(next->confirmButton->isEnabled());
        if (c.told) {
            ASSERT_TRUE(backend->releaseHeld("GET", "workouts"));
            ASSERT_TRUE(pump([&] { return promoTitle(*next) == "+ Promo Code?"; }));
            ASSERT_TRUE(waitForPosts(before + 1));
            EXPECT_EQ(promoLine(hookPosts()[before]["attachments"][0]["text"].get<std::string>()),
                      "Promo Code - TENOFF");
            EXPECT_EQ(logSays("they are read from their copy"), std::string(c.spoilt[0]) == "readBack.waiting");
        } else {
            readLists();
            EXPECT_EQ(promoTitle(*next), retryCodeTitle);
            EXPECT_FALSE(next->confirmButton->isEnabled());
            EXPECT_EQ(hookPosts().size(), before);
            EXPECT_TRUE(logSays("promo codes held are shown unconfirmed"));
        }
        dismissAlerts();
        EXPECT_EQ(hookPosts().size(), before + (c.told ? 1 : 0));
        next->goBack();
        driver->settle();
    }
}

// Told "Not Booked" by two reads that lagged, the booking was made after
// all: a later read that shows it settles the code it carried as used, and
// the next booking is priced without it.
TEST_F(HeldPromoCodeTest, ABookingToldNotBookedThenFoundMadeUsedTheCode) {
    freshRun();
    // An hour still to come: a booking told not made is kept until then.
    search()->date = "2024-03-12";
    auto review = openReview();
    apply(*review, "TENOFF", {accepted});
    ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
    ASSERT_NO_FATAL_FAILURE(toldNotBooked(*review));
    dismissAlerts();
    // Reads may lag past those two: the code is not shown as held.
    EXPECT_EQ(promoTitle(*review), retryCodeTitle);

    backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
    backend->on("GET", "workouts", lists(true));
    const std::size_t before = hookPosts().size();
    readLists();
    ASSERT_TRUE(pump([&] { return promoTitle(*review) == "+ Promo Code?"; }));
    ASSERT_TRUE(waitForPosts(before + 1));
    dismissAlerts();
    review->goBack();
    driver->settle();
    // Another hour: the one booked is on the account and is not booked again.
    search()->time = "15:00:00";
    auto next = openReview();
    EXPECT_EQ(promoTitle(*next), "+ Promo Code?");
    ASSERT_TRUE(pump([&] { return next->canConfirm(); }));
    EXPECT_EQ(promoLine(book(*next)), "Promo Code - ");
}

// Told "Not Booked" by reads that may lag, a card booking with the held code
// leaves the code unsure ("Retry code?", Confirm off), also after the app
// starts again, until a read sent past the lag bound shows the booking
// absent: the code is held again and the next booking names it.
TEST_F(HeldPromoCodeTest, ACodeOfABookingToldNotBookedStaysUnsureAcrossARestartUntilAReadPastTheBound) {
    freshRun();
    search()->date = "2024-03-12";
    auto review = openReview();
    apply(*review, "TENOFF", {accepted});
    ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
    const double sent = now();
    ASSERT_NO_FATAL_FAILURE(toldNotBooked(*review));
    dismissAlerts();
    EXPECT_EQ(promoTitle(*review), retryCodeTitle);

    review.reset();
    trevalyne::resetAppState();
    restart();
    auto next = openReview();
    EXPECT_EQ(promoTitle(*next), retryCodeTitle);
    readLists();
    EXPECT_EQ(promoTitle(*next), retryCodeTitle);
    EXPECT_FALSE(next->confirmButton->isEnabled());
    // The app reads the account itself once the bound has passed.
    passTheBound(sent);
    ASSERT_TRUE(pump([&] { return promoTitle(*next) == "$ 10 Off "; }));
    ASSERT_TRUE(pump([&] { return next->canConfirm(); }));
    backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
    EXPECT_EQ(promoLine(book(*next)), "Promo Code - TENOFF");
    EXPECT_EQ(backend->requests("POST", "book").size(), 2u);
}

// A card booking told "Not Booked" by reads that may lag, confirmed again
// before the lag bound: nothing is sent and the client is told the first is
// being checked; past the bound, Confirm books it.
TEST_F(HeldPromoCodeTest, ABookingConfirmedAgainBeforeTheLagBoundIsNotSent) {
    freshRun();
    search()->date = "2024-03-12";
    auto review = openReview();
    ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
    const double sent = now();
    ASSERT_NO_FATAL_FAILURE(toldNotBooked(*review));
    // It does not offer a repeat it would not send.
    EXPECT_THAT(driver->presentedAlert()->message,
                testing::AllOf(testing::StartsWith("Your session on Tuesday, March 12, 2024 at 2:00"),
                               testing::EndsWith(" does not show as booked yet. It is still being checked with "
                                                 "Trevalyne; you can confirm it again in a minute.")));
    dismissAlerts();
    ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
    backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
    confirm(*review);
    ASSERT_TRUE(driver->presentedAlert());
    EXPECT_EQ(driver->presentedAlert()->title, ReadBack::checkingTitle);
    EXPECT_EQ(backend->requests("POST", "cart").size(), 1u);
    dismissAlerts();
    passTheBound(sent);
    ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
    book(*review);
    EXPECT_EQ(backend->requests("POST", "book").size(), 2u);
}

// A card booking told "Not Booked" by reads that may lag, asked again before
// the bound ("Still Checking"): the read at the bound shows it stored, and the
// review tells it booked and takes Confirm away, so it is not told again.
TEST_F(HeldPromoCodeTest, ABookingToldNotBookedThatTheReadAtTheBoundShowsIsToldOnceOnItsReview) {
    freshRun();
    search()->date = "2024-03-12";
    auto review = openReview();
    ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
    const double sent = now();
    ASSERT_NO_FATAL_FAILURE(toldNotBooked(*review));
    dismissAlerts();
    ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
    confirm(*review);
    ASSERT_TRUE(driver->presentedAlert());
    EXPECT_EQ(driver->presentedAlert()->title, ReadBack::checkingTitle);
    dismissAlerts();
    backend->on("GET", "workouts", lists(true));
    passTheBound(sent);
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    const auto told = driver->presentedAlert();
    EXPECT_THAT(told->title + told->message, testing::HasSubstr("Enjoy your Workout!"));
    dismissAlerts();
    driver->settle();
    EXPECT_FALSE(review->canConfirm());
    EXPECT_EQ(backend->requests("POST", "book").size(), 1u);
}

// A code whose answers were lost keeps Confirm off; the client can drop it
// ("Remove code") and book without it.
TEST_F(HeldPromoCodeTest, ACodeWhoseAnswersWereLostCanBeRemoved) {
    freshRun();
    auto review = openReview();
    apply(*review, "TENOFF", {FakeBackend::drop(), FakeBackend::drop()});
    EXPECT_EQ(promoTitle(*review), retryCodeTitle);
    EXPECT_FALSE(review->confirmButton->isEnabled());
    driver->tap(*review->reviewInfo->paymentButton);
    driver->settle();
    auto* editor = presentedScreen<AddPromoCode>();
    ASSERT_TRUE(editor);
    ASSERT_FALSE(editor->removeButton->isHidden());
    backend->clearRequests();
    driver->tapText("Remove code");
    driver->settle();
    EXPECT_FALSE(presentedByStack());
    EXPECT_TRUE(backend->requests("POST", "promocode").empty());
    EXPECT_EQ(promoTitle(*review), "+ Promo Code?");
    ASSERT_TRUE(pump([&] { return review->canConfirm() && review->confirmButton->isEnabled(); }));
    EXPECT_EQ(promoLine(book(*review)), "Promo Code - ");
    EXPECT_EQ(backend->requests("POST", "book").size(), 1u);

    // A code the app can stand behind offers no removal.
    auto next = openReview();
    apply(*next, "TENOFF", {accepted});
    driver->tap(*next->reviewInfo->paymentButton);
    driver->settle();
    editor = presentedScreen<AddPromoCode>();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->removeButton->isHidden());
    editor->exit();
    driver->settle();
}

// A spoilt held-code record is said in the log and shows nothing, and a code
// accepted in this run is shown (also after a restart); a data folder that
// cannot take the booking's record is said too, and the code that booking
// carried is shown unconfirmed, not as held.
TEST_F(HeldPromoCodeTest, ASpoiltRecordOrAFullFolderIsSaidAndShowsNothingUnsure) {
    freshRun();
    foundation::Defaults::standard().setString(
        "promoCode.held", R"([{"account":"u1","session":7,"code":"TENOFF","unsure":"x"}])");
    restart();
    auto review = openReview();
    EXPECT_EQ(promoTitle(*review), "+ Promo Code?");
    EXPECT_TRUE(logSays("promo code record in the data folder could not be read"));
    apply(*review, "TENOFF", {accepted});
    EXPECT_EQ(promoTitle(*review), "$ 10 Off ");
    review->goBack();
    driver->settle();
    restart();
    review = openReview();
    EXPECT_EQ(promoTitle(*review), "$ 10 Off ");
    ASSERT_TRUE(pump([&] { return review->canConfirm(); }));

    // The folder full at Confirm: the booking with the code is not sent
    // (its record could not be kept), the client is told so, and the code
    // stays held with Confirm back.
    testsupport::Unwritable locked({dataDir});
    if (!locked.held()) GTEST_SKIP() << "the folder cannot be made unwritable here";
    backend->clearRequests();
    confirm(*review);
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    const auto alert = driver->presentedAlert();
    EXPECT_EQ(alert->title, "Error");
    EXPECT_EQ(alert->message,
              "Your phone's storage is full, so this booking was not sent. Free some space and try again.");
    EXPECT_TRUE(backend->requests("POST", "cart").empty());
    EXPECT_TRUE(backend->requests("POST", "book").empty());
    EXPECT_TRUE(logSays("data folder could not take the record of an action"));
    dismissAlerts();
    EXPECT_EQ(promoTitle(*review), "$ 10 Off ");
    EXPECT_TRUE(review->canConfirm());
    EXPECT_TRUE(backend->requests("POST", "cart").empty());
}

// The folder fills while the cart is on its way: the booking that would
// follow is not sent unrecorded. The client is told the phone's storage is
// full, the team hears nothing, the code stays held, and Confirm books once
// there is room again.
TEST_F(HeldPromoCodeTest, AFolderFullBetweenTheCartAndTheBookingSendsNoBooking) {
    freshRun();
    auto review = openReview();
    apply(*review, "TENOFF", {accepted});
    ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
    backend->clearRequests();
    backend->queue("POST", "cart", FakeBackend::json({{"result", "success"}}).heldBack());
    driver->tap(*review->confirmButton);
    ASSERT_TRUE(pump([&] { return backend->held() > 0; }));
    auto full = std::make_unique<testsupport::StorageFull>();
    const std::size_t before = hookPosts().size();
    ASSERT_TRUE(backend->releaseHeld("POST", "cart"));
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    full.reset();
    EXPECT_EQ(driver->presentedAlert()->title, "Error");
    EXPECT_EQ(driver->presentedAlert()->message,
              "Your phone's storage is full, so this booking was not sent. Free some space and try again.");
    EXPECT_TRUE(backend->requests("POST", "book").empty());
    EXPECT_EQ(ReadBack::pending(), 0u);
    dismissAlerts();
    EXPECT_FALSE(review->isBooking());
    EXPECT_EQ(promoTitle(*review), "$ 10 Off ");
    ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
    EXPECT_EQ(hookPosts().size(), before);
    EXPECT_EQ(promoLine(book(*review)), "Promo Code - TENOFF");
    EXPECT_EQ(backend->requests("POST", "book").size(), 1u);
}

}  // namespace
}  // namespace bookingtest
