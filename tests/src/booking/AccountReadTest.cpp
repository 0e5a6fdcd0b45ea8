// After a refused booking the backend charges the way the next read of the
// account shows, even one whose reply never arrived: a review confirms only
// once such a read has succeeded, waits while one is on its way (also a
// review opened afresh), and says so when it failed, with a way to try
// again. A promo code goes only with a booking paid by card.
#include <gtest/gtest.h>

#include "BookingFixture.h"
#include "booking/BookingReview.h"
#include "payment/AddPromoCode.h"
#include "render/Renderer.h"
#include "ui/Button.h"
#include "ui/ColorPalette.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

const char* const usedUp = "Your Passport has no sessions left. Please check your payment.";
const char* const paysNow = "Your Passport now has sessions left. Please check your payment.";
const char* const unreadMessage =
    "Your account could not be read, so how this booking would be paid is not known. Please try again.";

// Replies that leave a read of the account without an answer to go by.
struct FailedRead {
    const char* name;
    FakeBackend::Response reply;
};
std::vector<FailedRead> failedReads() {
    return {
        {"lost", FakeBackend::drop()},
        {"cut body", FakeBackend::raw(R"({"result": "success", "access_token": "tok-1", "da)", "application/json")},
        {"server error", FakeBackend::json({{"result", "error"}, {"message", "The server had a problem."}}, 500)},
        {"not JSON", FakeBackend::raw("<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html", 502)},
    };
}

class AccountReadTest : public ConfirmingTest {
protected:
    // The client with one session left on a 4-session plan and a Visa on
    // file, on a review that says "Passport"; the booking is refused
    // because the other phone used that session.
    std::shared_ptr<BookingReview> reviewWithTheLastSession(bool rebooking) {
        start({375, 667});
        user()->passport = 4;
        user()->orderPlaced = 3;
        user()->remainingWorkouts = 1;
        backend->on("POST", "book", FakeBackend::json({{"result", "error"}, {"message", usedUp}}));
        backend->on("GET", "profile", profileReply(4, 4));
        std::shared_ptr<BookingReview> review;
        if (rebooking) review = openRebookReview();
        else review = openReview();
        EXPECT_EQ(review->reviewInfo->payment->text(), "Passport");
        return review;
    }
    // Whether the middle of Confirm's left end is drawn in its green, as
    // the window shows it.
    bool drawnGreen(BookingReview& review) {
        driver->settle();
        const auto frame = review.confirmButton->convertRect(review.confirmButton->bounds(), nullptr);
        const auto image = render::renderWindow(driver->window(), 1);
        const auto drawn = render::pixelAtPoint(image, {frame.x() + 8, frame.y() + frame.height() / 2}, 1);
        return render::near(drawn, render::toPixel(trevalyneGreen()), 6);
    }
    // A review of the same kind opened again, as after back and a new start.
    std::shared_ptr<BookingReview> openAgain(bool rebooking) {
        if (rebooking) return openRebookReview();
        return openReview();
    }
    // Confirm is off, looks off, and a tap on it sends nothing.
    void expectConfirmOff(BookingReview& review) {
        EXPECT_FALSE(review.canConfirm());
        EXPECT_LT(review.confirmButton->alpha(), 1);
        EXPECT_FALSE(drawnGreen(review));
        backend->clearRequests();
        driver->tap(*review.confirmButton);
        driver->settle();
        EXPECT_FALSE(review.isBooking());
        EXPECT_TRUE(backend->requests("POST", "cart").empty());
    }
    // The team's notices of accepted bookings so far, oldest first (a
    // refusal's notice may still be on its way beside them).
    std::vector<std::string> bookedNotices() {
        std::vector<std::string> texts;
        for (const auto& post : hookPosts()) {
            const auto& attachment = post["attachments"][0];
            if (attachment["title"].get<std::string>().rfind("Session Booked", 0) == 0)
                texts.push_back(attachment["text"]);
        }
        return texts;
    }
    // Books and returns the team's notice of it.
    std::string bookedNotice(BookingReview& review) {
        backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
        const std::size_t before = bookedNotices().size();
        confirm(review);
        auto alert = driver->presentedAlert();
        EXPECT_TRUE(alert && alert->title == "Enjoy your Workout!");
        if (!pump([&] { return bookedNotices().size() > before; })) return {};
        driver->tapAlertAction("OK");
        driver->settle();
        return bookedNotices().back();
    }
};

// A card on file that is not known yet (its read on its way, or lost after
// a failed one): the payment row is empty and Confirm is off, looks off and
// sends nothing; once the card is read the row names it and Confirm is on.
TEST_F(AccountReadTest, ConfirmIsOnOnlyWhenThePaymentRowShowsHowItIsPaid) {
    for (const bool rebooking : {false, true}) {
        SCOPED_TRACE(rebooking ? "rebooking" : "booking");
        start({375, 667});
        user()->ccBrand.clear();
        user()->ccLast4.clear();
        backend->on("GET", "cards", FakeBackend::json({{"result", "success"},
                                                       {"data", {{"brand", "Visa"}, {"last4", "4242"}}}})
                                        .heldBack());
        auto review = openAgain(rebooking);
        ASSERT_TRUE(pump([&] { return backend->held() > 0; }));
        EXPECT_EQ(review->reviewInfo->payment->text(), "");
        expectConfirmOff(*review);
        ASSERT_TRUE(backend->releaseHeld("GET", "cards"));
        ASSERT_TRUE(pump([&] { return !review->reviewInfo->payment->text().empty(); }));
        driver->settle();
        EXPECT_EQ(review->reviewInfo->payment->text(), "Visa ending in 4242");
        EXPECT_TRUE(review->canConfirm());
        EXPECT_EQ(review->confirmButton->alpha(), 1);
    }
}

// The read after the refusal fails (its profile or its card, in each way a
// reply can fail): the row does not go back to "Passport", Confirm stays
// off, and the client is told, with "Try Again"; the read that then
// succeeds shows the card, and the booking is paid and told so.
TEST_F(AccountReadTest, AFailedReadAfterARefusalLeavesConfirmOffAndSaysSo) {
    for (const bool rebooking : {false, true})
        for (const char* failing : {"profile", "cards"})
            for (const auto& c : failedReads()) {
                SCOPED_TRACE(std::string(rebooking ? "rebooking, " : "booking, ") + failing + ", " + c.name);
                auto review = reviewWithTheLastSession(rebooking);
                // The failure lands while the refusal's alert is up.
                backend->queue("GET", failing, c.reply.heldBack());
                confirm(*review);
                auto alert = driver->presentedAlert();
                ASSERT_TRUE(alert);
                EXPECT_EQ(alert->message, usedUp);
                ASSERT_TRUE(backend->releaseHeld("GET", failing));
                ASSERT_TRUE(pump([&] { return user()->accountRead() == User::AccountRead::Failed; }));
                driver->settle();
                EXPECT_EQ(driver->presentedAlert()->message, usedUp);
                driver->tapAlertAction("OK");
                driver->settle();
                ASSERT_TRUE(pump([&] {
                    auto shown = driver->presentedAlert();
                    return shown && shown->message == unreadMessage;
                }));
                alert = driver->presentedAlert();
                EXPECT_EQ(alert->title, "Error");
                EXPECT_EQ(alert->actions, (std::vector<std::string>{"Try Again", "Cancel"}));
                EXPECT_NE(review->reviewInfo->payment->text(), "Passport");
                EXPECT_EQ(user()->accountRead(), User::AccountRead::Failed);
                expectConfirmOff(*review);
                driver->tapAlertAction("Try Again");
                driver->settle();
                ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
                EXPECT_FALSE(backend->requests("GET", "profile").empty());
                EXPECT_FALSE(backend->requests("GET", "cards").empty());
                EXPECT_EQ(review->reviewInfo->payment->text(), "Visa ending in 4242");
                EXPECT_FALSE(driver->presentedAlert().has_value());
                const std::string notice = bookedNotice(*review);
                EXPECT_NE(notice.find("\nPayment - Visa ending in 4242\n"), std::string::npos) << notice;
            }
}

// After the refusal, OK, back and the booking started again: the new review
// waits for the read on its way (Confirm off, no "Passport"), and books as
// that read shows. One opened after the read failed reads again itself.
TEST_F(AccountReadTest, AReviewOpenedAfreshWaitsForTheAccountRead) {
    for (const bool rebooking : {false, true})
        for (const bool failedFirst : {false, true}) {
            SCOPED_TRACE(std::string(rebooking ? "rebooking" : "booking") + (failedFirst ? ", read failed" : ", read held"));
            auto review = reviewWithTheLastSession(rebooking);
            if (failedFirst) backend->queue("GET", "profile", FakeBackend::drop());
            else backend->queue("GET", "profile", profileReply(4, 4).heldBack());
            confirm(*review);
            ASSERT_TRUE(driver->presentedAlert());
            driver->tapAlertAction("OK");
            driver->settle();
            if (failedFirst) {
                ASSERT_TRUE(pump([&] {
                    auto shown = driver->presentedAlert();
                    return shown && shown->message == unreadMessage;
                }));
                driver->tapAlertAction("Cancel");
                driver->settle();
                // The next read is held, so the new review is seen waiting.
                backend->queue("GET", "profile", profileReply(4, 4).heldBack());
            } else {
                ASSERT_TRUE(pump([&] { return !backend->requests("GET", "profile").empty(); }));
            }
            review->goBack();
            driver->settle();
            auto again = openAgain(rebooking);
            EXPECT_EQ(again->reviewInfo->payment->text(), "");
            EXPECT_TRUE(again->reviewInfo->paymentButton->isHidden());
            expectConfirmOff(*again);
            ASSERT_TRUE(backend->releaseHeld("GET", "profile"));
            ASSERT_TRUE(pump([&] { return again->canConfirm(); }));
            driver->settle();
            EXPECT_EQ(again->reviewInfo->payment->text(), "Visa ending in 4242");
            EXPECT_FALSE(again->reviewInfo->paymentButton->isHidden());
            EXPECT_FALSE(driver->presentedAlert().has_value());
            const std::string notice = bookedNotice(*again);
            EXPECT_NE(notice.find("\nPayment - Visa ending in 4242\n"), std::string::npos) << notice;
        }
}

// After Cancel on the unread-account alert, Confirm looks off (drawn so, at
// both sizes) and books nothing; a tap on it tells again, and "Try Again"
// from there reads the account, after which Confirm looks on and books as
// the row shows.
TEST_F(AccountReadTest, AfterCancelOnTheUnreadAlertConfirmLooksOffAndATapTellsAgain) {
    for (const ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}})
        for (const bool rebooking : {false, true}) {
            SCOPED_TRACE(std::string(rebooking ? "rebooking " : "booking ") + std::to_string(int(size.width)));
            start(size);
            user()->passport = 4;
            user()->orderPlaced = 3;
            user()->remainingWorkouts = 1;
            backend->on("POST", "book", FakeBackend::json({{"result", "error"}, {"message", usedUp}}));
            backend->on("GET", "profile", profileReply(4, 4));
            std::shared_ptr<BookingReview> review;
            if (rebooking) review = openRebookReview();
            else review = openReview();
            EXPECT_TRUE(drawnGreen(*review));
            backend->queue("GET", "profile", FakeBackend::drop());
            confirm(*review);
            driver->tapAlertAction("OK");
            driver->settle();
            ASSERT_TRUE(pump([&] {
                auto shown = driver->presentedAlert();
                return shown && shown->message == unreadMessage;
            }));
            driver->tapAlertAction("Cancel");
            driver->settle();
            EXPECT_FALSE(driver->presentedAlert().has_value());
            gallery(std::string("unread-account-") + (rebooking ? "rebook" : "book"));
            expectConfirmOff(*review);
            auto alert = driver->presentedAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message, unreadMessage);
            EXPECT_EQ(alert->actions, (std::vector<std::string>{"Try Again", "Cancel"}));
            driver->tapAlertAction("Try Again");
            driver->settle();
            ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
            EXPECT_TRUE(drawnGreen(*review));
            EXPECT_EQ(review->reviewInfo->payment->text(), "Visa ending in 4242");
            const std::string notice = bookedNotice(*review);
            EXPECT_NE(notice.find("\nPayment - Visa ending in 4242\n"), std::string::npos) << notice;
        }
}

// A code applied on a card review, then the booking refused because the
// other phone bought a plan: booked on the plan, the code is not told to the
// team; booked by card, it is. The booking carries no code either way.
TEST_F(AccountReadTest, APromoCodeGoesOnlyWithABookingPaidByCard) {
    struct Case {
        const char* what;
        bool planBought;
        const char* payment;
        const char* promoLine;
    };
    const Case cases[] = {
        {"plan bought on the other phone", true, "Passport", "\nPromo Code - "},
        {"still paid by card", false, "Visa ending in 4242", "\nPromo Code - TENOFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start({375, 667});
        user()->passport = 0;
        backend->on("POST", "promocode", FakeBackend::json({{"result", "success"}, {"message", "10% off sucessfully applied."}}));
        auto review = openReview();
        ASSERT_EQ(review->reviewInfo->payment->text(), "Visa ending in 4242");
        driver->tapText("+ Promo Code?");
        driver->settle();
        auto* editor = presentedScreen<AddPromoCode>();
        ASSERT_TRUE(editor);
        driver->typeText("TENOFF");
        driver->tapText("Apply");
        ASSERT_TRUE(pump([&] { return !presentedByStack(); }));
        driver->settle();
        if (c.planBought) {
            backend->on("POST", "book", FakeBackend::json({{"result", "error"}, {"message", paysNow}}));
            backend->on("GET", "profile", profileReply(4, 0));
            confirm(*review);
            ASSERT_TRUE(driver->presentedAlert());
            driver->tapAlertAction("OK");
            driver->settle();
            ASSERT_TRUE(pump([&] { return review->canConfirm(); }));
            driver->settle();
        }
        ASSERT_EQ(review->reviewInfo->payment->text(), c.payment);
        backend->clearRequests();
        const std::string notice = bookedNotice(*review);
        EXPECT_NE(notice.find(std::string("\nPayment - ") + c.payment + "\n"), std::string::npos) << notice;
        const std::string promoLine = c.promoLine;
        EXPECT_EQ(notice.substr(notice.rfind('\n')), promoLine) << notice;
        const auto book = backend->requests("POST", "book");
        ASSERT_EQ(book.size(), 1u);
        EXPECT_EQ(book[0].names(), (std::vector<std::string>{"access_token", "workout_size"}));
    }
}

// The team's notice names the code the session holds: the last one the
// backend accepted, a refused one typed after it replacing nothing; a code
// whose reply was lost is sent once more, and the second answer settles it
// (the session holding it twice holds it once); lost twice, the client is
// told it is not confirmed and sends it again. A booking paid by card uses
// the code: the next booking names none.
TEST_F(AccountReadTest, TheNoticeNamesTheCodeTheSessionHolds) {
    const auto accepted = FakeBackend::json({{"result", "success"}, {"message", "$10 off sucessfully applied."}});
    const auto refused = FakeBackend::json({{"result", "error"}, {"message", "Promo Code doesn't exists"}});
    struct Apply {
        const char* code;
        std::vector<FakeBackend::Response> replies;  // one per request the code's check sends
        const char* alert;                           // none when accepted
    };
    struct Case {
        const char* name;
        std::vector<Apply> applied;
        const char* promoLine;
        const char* button;
    };
    const char* const notConfirmed = "We could not confirm your promo code. Please enter it again.";
    const Case cases[] = {
        {"accepted, then a refused one", {{"TENOFF", {accepted}, nullptr}, {"BOGUS", {refused}, "Promo Code doesn't exists"}},
         "TENOFF", "$10 off "},
        {"refused only", {{"BOGUS", {refused}, "Promo Code doesn't exists"}}, "", "+ Promo Code?"},
        {"lost, asked again, accepted", {{"TENOFF", {FakeBackend::drop(), accepted}, nullptr}}, "TENOFF", "$10 off "},
        {"spelt otherwise, asked again, refused",
         {{"TENOFF", {FakeBackend::json({{"result", "Success"}}), refused}, "Promo Code doesn't exists"}}, "", "+ Promo Code?"},
        {"lost twice, then sent again and accepted",
         {{"TENOFF", {FakeBackend::drop(), FakeBackend::raw("", "application/json", 204)}, notConfirmed},
          {"TENOFF", {accepted}, nullptr}},
         "TENOFF", "$10 off "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        user()->passport = 0;
        auto review = openReview();
        ASSERT_EQ(review->reviewInfo->payment->text(), "Visa ending in 4242");
        for (const auto& apply : c.applied) {
            backend->clearRequests();
            for (const auto& reply : apply.replies) backend->queue("POST", "promocode", reply);
            review->enterPromoCode();
            driver->settle();
            auto* editor = presentedScreen<AddPromoCode>();
            ASSERT_TRUE(editor);
            editor->promoCode->setText(apply.code);
            driver->tapText("Apply");
            ASSERT_TRUE(pump([&] { return editor->doneButton->isEnabled(); }));
            driver->settle();
            const auto sent = backend->requests("POST", "promocode");
            ASSERT_EQ(sent.size(), apply.replies.size());
            for (const auto& request : sent) EXPECT_EQ(request.value("promocode"), std::optional<std::string>(apply.code));
            if (apply.alert) {
                ASSERT_TRUE(driver->presentedAlert());
                EXPECT_EQ(driver->presentedAlert()->message, apply.alert);
                driver->tapAlertAction("OK");
                driver->settle();
                editor->exit();
                driver->settle();
            } else {
                EXPECT_FALSE(driver->presentedAlert().has_value());
            }
            ASSERT_FALSE(presentedByStack());
        }
        EXPECT_EQ(review->reviewInfo->paymentButton->titleForState(ui::ControlState::Normal), c.button);
        const std::string notice = bookedNotice(*review);
        EXPECT_EQ(notice.substr(notice.rfind('\n')), std::string("\nPromo Code - ") + c.promoLine) << notice;
        // Used by that booking: the next one, by card too, names none.
        auto next = openReview();
        const std::string after = bookedNotice(*next);
        EXPECT_EQ(after.substr(after.rfind('\n')), "\nPromo Code - ") << after;
    }
}

}  // namespace
}  // namespace bookingtest
