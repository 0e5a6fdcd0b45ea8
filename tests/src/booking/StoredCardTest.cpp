// A card stored through the plan chooser on the way to the booking review,
// with the replies that follow the store held back: Confirm waits for the
// account the card was stored on, and the payment row and the team's notice
// name the card once it is known, never an empty one.
#include <gtest/gtest.h>

#include "BookingFixture.h"
#include "payment/AddCreditCard.h"
#include "payment/PaymentOptions.h"
#include "support/PaymentServiceFake.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

const ordered_json noCard = {{"result", "success"}, {"data", ordered_json::array()}};
const ordered_json visa = {{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}};

ordered_json profile(const std::string& customer) {
    return {{"result", "success"},
            {"access_token", "tok-1"},
            {"data", {{"firstname", "Kim"}, {"stripeCustomer", customer}, {"passport", 0}, {"orderPlaced", 0}}}};
}

class StoredCardTest : public BookingTest {
protected:
    void beforeWindow() override {
        BookingTest::beforeWindow();
        auto& client = *user();
        client.stripeCustomer.clear();
        client.ccBrand.clear();
        client.ccLast4.clear();
        paymentSelected() = false;
        backend->on("POST", "cart", FakeBackend::json({{"result", "success"}}));
        backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
        backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
        backend->on("POST", "cards", FakeBackend::json({{"result", "success"}}));
        backend->on("GET", "cards", FakeBackend::json(noCard));
        backend->on("GET", "profile", FakeBackend::json(profile("")));
    }

    // Opens the review (the chooser comes up: no card on file), takes the
    // single session and fills the card form with the terms ticked.
    std::shared_ptr<AddCreditCard> openCardForm(std::shared_ptr<ReviewDetails>& review) {
        review = openReview();
        auto* chooser = presentedScreen<PaymentOptions>();
        EXPECT_TRUE(chooser);
        if (!chooser) return nullptr;
        driver->tap(*chooser->oneSessionButton);
        driver->settle();
        auto form = std::dynamic_pointer_cast<AddCreditCard>(chooser->navigationController()->topViewController()->shared_from_this());
        EXPECT_TRUE(form);
        if (!form) return nullptr;
        form->checkmark->setHidden(false);
        form->cardNumber->setText("4242424242424242");
        form->expirationMonth->setText("12");
        form->expirationYear->setText("2030");
        form->cvv->setText("123");
        return form;
    }

    // Lets held replies go until `done` holds.
    bool releaseUntil(const std::function<bool()>& done) {
        return pump([&] {
            backend->releaseHeld();
            driver->advance(0.1);
            return done();
        });
    }
    // Pumps with the clock moving, so that transitions end.
    bool settleUntil(const std::function<bool()>& done) {
        return pump([&] {
            driver->advance(0.1);
            return done();
        });
    }

    std::string noticePayment() {
        const auto posts = hookPosts();
        if (posts.empty()) return "(no notice)";
        const std::string text = posts.back()["attachments"][0]["text"];
        const auto at = text.find("Payment - ");
        return text.substr(at, text.find('\n', at) - at);
    }

    FakePaymentService payments;
};

TEST_F(StoredCardTest, ConfirmRightAfterTheStoreWaitsForTheAccountInsteadOfOpeningTheChooser) {
    std::shared_ptr<ReviewDetails> review;
    auto form = openCardForm(review);
    ASSERT_TRUE(form);
    // The backend has the card; the reloads that would tell the app so are
    // still on their way.
    backend->on("GET", "profile", FakeBackend::json(profile("cus_9")).heldBack());
    backend->on("GET", "cards", FakeBackend::json(visa).heldBack());
    driver->tap(*form->addCardButton);
    // The form waits for the card read back; the client closes it meanwhile.
    ASSERT_TRUE(settleUntil([&] { return !backend->requests("GET", "profile").empty(); }));
    EXPECT_TRUE(presentedByStack());
    form->exit();
    ASSERT_TRUE(settleUntil([&] { return !presentedByStack(); }));
    driver->settle();
    ASSERT_EQ(top(), review.get());
    EXPECT_EQ(review->reviewInfo->payment->text(), "");

    // The account is being read after the card change: Confirm waits, off
    // and looking off, and a tap opens no chooser and books nothing.
    EXPECT_FALSE(review->canConfirm());
    EXPECT_LT(review->confirmButton->alpha(), 1);
    driver->tap(*review->confirmButton);
    driver->settle();
    EXPECT_FALSE(presentedByStack());
    review->doubleCheckPayment();
    EXPECT_TRUE(backend->requests("POST", "cart").empty());

    ASSERT_TRUE(releaseUntil([&] { return review->canConfirm(); }));
    driver->settle();
    EXPECT_EQ(review->reviewInfo->payment->text(), "Visa ending in 4242");
    driver->tap(*review->confirmButton);
    ASSERT_TRUE(releaseUntil([&] { return !backend->requests("POST", "book").empty(); }));
    ASSERT_TRUE(waitForPosts(1));
    EXPECT_EQ(backend->requests("POST", "cart").size(), 1u);
    EXPECT_FALSE(presentedScreen<PaymentOptions>());
    EXPECT_EQ(noticePayment(), "Payment - Visa ending in 4242");
    releaseUntil([&] { return driver->alertController() != nullptr; });
    ASSERT_TRUE(driver->alertController());
    EXPECT_EQ(driver->alertController()->title(), "Enjoy your Workout!");
}

// The card is stored but the read after it fails (its profile lost, its
// card not there yet): the app does not know how the booking would be paid,
// so the empty row keeps Confirm off, and a tap books nothing, until a read
// names the card.
TEST_F(StoredCardTest, ACardStoredWhoseReadFailedLeavesConfirmOffUntilTheRowNamesIt) {
    std::shared_ptr<ReviewDetails> review;
    auto form = openCardForm(review);
    ASSERT_TRUE(form);
    backend->on("GET", "profile", FakeBackend::drop());
    driver->tap(*form->addCardButton);
    ASSERT_TRUE(settleUntil([&] { return !backend->requests("GET", "profile").empty(); }));
    ASSERT_TRUE(settleUntil([&] { return !user()->isStoringCard(); }));
    if (presentedByStack()) form->exit();
    ASSERT_TRUE(settleUntil([&] { return !presentedByStack(); }));
    driver->settle();
    ASSERT_EQ(top(), review.get());
    // Whatever was told meanwhile is put away; the next read brings the
    // profile, the card still not there.
    backend->on("GET", "profile", FakeBackend::json(profile("")));
    while (driver->presentedAlert()) {
        driver->tapAlertAction(driver->presentedAlert()->actions.front());
        driver->settle();
        drain();
    }
    drain();
    driver->settle();
    EXPECT_EQ(review->reviewInfo->payment->text(), "");
    EXPECT_FALSE(review->canConfirm());
    driver->tap(*review->confirmButton);
    driver->settle();
    drain();
    EXPECT_TRUE(backend->requests("POST", "cart").empty());
    EXPECT_TRUE(backend->requests("POST", "book").empty());

    backend->on("GET", "profile", FakeBackend::json(profile("cus_9")));
    backend->on("GET", "cards", FakeBackend::json(visa));
    user()->readAccountAgain();
    ASSERT_TRUE(settleUntil([&] { return review->canConfirm(); }));
    EXPECT_EQ(review->reviewInfo->payment->text(), "Visa ending in 4242");
}

TEST_F(StoredCardTest, ACardFormLeftMidSaveShowsTheCardOnceStored) {
    for (bool cross : {true, false}) {
        SCOPED_TRACE(cross ? "closed by its cross" : "left by its back arrow");
        start({375, 667});
        backend->clearRequests();
        std::shared_ptr<ReviewDetails> review;
        auto form = openCardForm(review);
        ASSERT_TRUE(form);
        backend->on("POST", "cards", FakeBackend::json({{"result", "success"}}).heldBack());
        driver->tap(*form->addCardButton);
        ASSERT_TRUE(pump([&] { return !backend->requests("POST", "cards").empty(); }));
        if (cross) {
            form->exit();
        } else {
            auto* chooserStack = form->navigationController();
            chooserStack->popViewControllerAnimated(false);
            driver->settle();
            auto* paymentOptions = presentedScreen<PaymentOptions>();
            ASSERT_TRUE(paymentOptions);
            paymentOptions->exit();
        }
        driver->settle();
        drain();
        ASSERT_FALSE(presentedByStack());
        ASSERT_EQ(top(), review.get());
        EXPECT_EQ(review->reviewInfo->payment->text(), "");

        // The card lands on the backend after the client left the form.
        backend->on("GET", "profile", FakeBackend::json(profile("cus_9")));
        backend->on("GET", "cards", FakeBackend::json(visa));
        backend->releaseHeld();
        EXPECT_TRUE(settleUntil([&] { return review->reviewInfo->payment->text() == "Visa ending in 4242"; }))
            << review->reviewInfo->payment->text();

        driver->tap(*review->confirmButton);
        ASSERT_TRUE(waitForPosts(1));
        EXPECT_EQ(noticePayment(), "Payment - Visa ending in 4242");
        ASSERT_TRUE(settleUntil([&] { return driver->alertController() != nullptr; }));
        ASSERT_TRUE(driver->alertController());
        driver->alertController()->tapAction("OK");
        driver->settle();
        {
            std::lock_guard<std::mutex> lock(hookMutex);
            posts.clear();
        }
    }
}

}  // namespace
}  // namespace bookingtest
