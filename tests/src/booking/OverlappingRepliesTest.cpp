// Replies that land after the client did something else on the review
// screen: a booking whose outcome arrives while another alert covers the
// screen, the editors while a booking runs, and a promo check and a booking
// that overlap on the busy indicator.
#include <gtest/gtest.h>

#include "BookingFixture.h"
#include "search/TrainerFilter.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/AlertController.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

class OverlappingRepliesTest : public ConfirmingTest {
protected:
    // Opens the promo editor, taps "Apply" with the reply held back and
    // closes the editor before the reply comes.
    void startPromoCheckAndCloseEditor() {
        driver->tapText("+ Promo Code?");
        driver->settle();
        auto* editor = presentedScreen<AddPromoCode>();
        ASSERT_TRUE(editor);
        driver->typeText("SAVE10");
        driver->tap(*editor->doneButton);
        editor->exit();
        driver->settle();
        ASSERT_FALSE(presentedByStack());
    }

    // Both requests are on the backend, so a release lets both replies go.
    bool sentPromoAndCart() {
        return pump([&] {
            return !backend->requests("POST", "promocode").empty() && !backend->requests("POST", "cart").empty();
        });
    }

    // Spinners turning on the review screen.
    static int spinning(BookingReview& review) {
        int n = 0;
        for (const auto& v : review.view()->subviews())
            if (auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(v); spinner && spinner->isAnimating())
                ++n;
        return n;
    }

    // Taps "OK" on every alert, frontmost first, and returns their titles.
    std::vector<std::string> acknowledgeAlerts() {
        std::vector<std::string> titles;
        while (auto* alert = driver->alertController()) {
            titles.push_back(alert->title());
            alert->tapAction("OK");
            driver->settle();
        }
        return titles;
    }
};

TEST_F(OverlappingRepliesTest, WhileABookingRunsTheEditorsAndTheChooserStayShut) {
    backend->on("POST", "book", FakeBackend::json({{"result", "success"}}).heldBack());
    auto review = openReview();
    driver->tap(*review->confirmButton);
    ASSERT_TRUE(pump([&] { return !backend->requests("POST", "book").empty(); }));  // held back
    driver->settle();
    ASSERT_TRUE(review->isBooking());

    driver->tapText("+ Promo Code?");
    driver->settle();
    EXPECT_FALSE(presentedByStack());
    driver->tapText("Additional Comments");
    driver->settle();
    EXPECT_FALSE(presentedByStack());
    driver->tapText("Edit Class Type");
    driver->settle();
    EXPECT_EQ(review->reviewInfo->classType->text(), "Yoga");
    EXPECT_FALSE(review->classIsOpen);
    // Actions sent straight to the screen are refused as well.
    review->enterPromoCode();
    review->addCommentsToWorkout();
    review->toggleClassType();
    driver->settle();
    EXPECT_FALSE(presentedByStack());
    EXPECT_EQ(review->reviewInfo->classType->text(), "Yoga");

    backend->releaseHeld();
    ASSERT_TRUE(pump([&] { return !review->isBooking(); }));
    driver->settle();
    ASSERT_TRUE(driver->presentedAlert());
    EXPECT_EQ(driver->presentedAlert()->title, "Enjoy your Workout!");
    EXPECT_TRUE(review->reviewInfo->paymentButton->isEnabled());
    EXPECT_TRUE(review->addCommentsButton->isEnabled());
    driver->tapAlertAction("OK");
    driver->settle();
    EXPECT_TRUE(dynamic_cast<TrainerFilter*>(top()));
    EXPECT_EQ(backend->requests("POST", "cart").size(), 1u);
    EXPECT_EQ(backend->requests("POST", "book").size(), 1u);
}

struct OutcomeCase {
    const char* name;
    FakeBackend::Response book;
    const char* title;
    bool home;  // "OK" opens a fresh home screen
};

TEST_F(OverlappingRepliesTest, AnOutcomeLandingOverAnotherAlertIsShownOnceAndItsOkRuns) {
    const OutcomeCase cases[] = {
        {"booked", FakeBackend::json({{"result", "success"}}), "Enjoy your Workout!", true},
        {"refused", FakeBackend::json({{"result", "error"}}), problemTitle.c_str(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        backend->on("POST", "promocode", FakeBackend::json({{"result", "error"}, {"message", "No"}}).heldBack());
        backend->on("POST", "cart", FakeBackend::json({{"result", "success"}}).heldBack());
        backend->on("POST", "book", c.book);
        auto review = openReview();
        startPromoCheckAndCloseEditor();
        driver->tap(*review->confirmButton);
        ASSERT_TRUE(sentPromoAndCart());  // both held
        // The promo refusal and the booking's outcome land in either order;
        // both are shown, each once.
        backend->releaseHeld();
        ASSERT_TRUE(pump([&] { return !review->isBooking() && review->addPromoCode->doneButton->isEnabled(); }));
        driver->settle();
        auto titles = acknowledgeAlerts();
        std::sort(titles.begin(), titles.end());
        std::vector<std::string> expected{"Error", c.title};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(titles, expected);
        EXPECT_FALSE(presentedByStack());
        EXPECT_EQ(dynamic_cast<TrainerFilter*>(top()) != nullptr, c.home);
        EXPECT_EQ(backend->requests("POST", "book").size(), 1u);
        if (!c.home) {
            // Usable again once the account, read again after a refusal, is in.
            EXPECT_TRUE(pump([&] { return review->canConfirm(); }));
        }
    }
}

TEST_F(OverlappingRepliesTest, OverlappingPromoCheckAndBookingShareOneSpinnerUntilTheLastEnds) {
    backend->on("POST", "promocode",
                FakeBackend::json({{"result", "success"}, {"message", "10% off sucessfully applied."}}).heldBack());
    backend->on("POST", "cart", FakeBackend::json({{"result", "success"}}).heldBack());
    backend->on("POST", "book", FakeBackend::json({{"result", "success"}}).heldBack());
    auto review = openReview();
    startPromoCheckAndCloseEditor();
    driver->tap(*review->confirmButton);
    ASSERT_TRUE(sentPromoAndCart());
    EXPECT_EQ(spinning(*review), 1);
    // The promo reply lands while the booking goes on (its book request is
    // held once sent).
    backend->releaseHeld();
    ASSERT_TRUE(pump([&] {
        return review->addPromoCode->doneButton->isEnabled() && !backend->requests("POST", "book").empty();
    }));
    driver->settle();
    EXPECT_EQ(review->reviewInfo->paymentButton->titleForState(ui::ControlState::Normal), "10% off ");
    EXPECT_TRUE(review->isBooking());
    EXPECT_EQ(spinning(*review), 1);
    EXPECT_TRUE(busy());

    ASSERT_TRUE(backend->releaseHeld("POST", "book"));
    ASSERT_TRUE(pump([&] { return !review->isBooking(); }));
    driver->settle();
    EXPECT_EQ(spinning(*review), 0);
    EXPECT_FALSE(busy());
    ASSERT_TRUE(driver->presentedAlert());
    EXPECT_EQ(driver->presentedAlert()->title, "Enjoy your Workout!");
}

}  // namespace
}  // namespace bookingtest
