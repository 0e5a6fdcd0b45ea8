/*
 * Tests for the password-reset screen, driven through the fixture's driver and its scripted fake
 * backend. They cover layout at two screen sizes, an empty password that is refused on the device,
 * how each kind of save reply is reported, the close cross left after a save that could not be
 * confirmed, and where a confirmed save leads for each passport value. Each case starts a fresh
 * screen, shows a new ResetPassword, and taps Save. It then pumps until an alert or a new top
 * screen appears before it checks the buttons, the busy state, the navigation stack and the
 * recorded requests.
 */
#include <gmock/gmock.h>

#include "AuthFixture.h"
#include "auth/AuthSupport.h"
#include "auth/ResetPassword.h"
#include "payment/AddCreditCard.h"
#include "payment/PaymentOptions.h"
#include "search/TrainerFilter.h"

using namespace trevalyne;
using ::testing::ElementsAre;

namespace authtest {
namespace {

class ResetPasswordTest : public AuthTest {};

// Frames are laid out upward from the bottom edge. On 375 by 667, Save sits at y = 667 - 300 = 367
// with width 345, and the password field at y = 667 - 368 - 40 = 259 with width 335.
TEST_F(ResetPasswordTest, LaysOutFromTheBottomUpAndHidesTheWayBack) {
    struct Case {
        ui::Size screen;
        double fieldHeight;
    };
    // The field height depends on the screen: 30 points on the 320-wide screen and 40 on the
    // 375-wide one.
    for (const auto& c : {Case{{320, 568}, 30}, Case{{375, 667}, 40}}) {
        SCOPED_TRACE(c.screen.width);
        start(c.screen);
        user()->email = "ana@example.com";
        auto reset = show(std::make_shared<ResetPassword>());
        driver->layout();
        const double w = c.screen.width, h = c.screen.height;
        // The Save button's bottom is 250 points above the screen's bottom, and the button has
        // 15-point margins.
        EXPECT_EQ(reset->saveButton->frame(), (ui::Rect{15, h - 250 - 50, w - 30, 50}));
        EXPECT_EQ(reset->password->frame(), (ui::Rect{20, h - 300 - 68 - c.fieldHeight, w - 40, c.fieldHeight}));
        // The email label ends 25 points above the password field.
        EXPECT_EQ(reset->email->frame().maxY(), reset->password->frame().y() - 25);
        EXPECT_EQ(reset->email->text(), "Email: ana@example.com");
        EXPECT_EQ(reset->title(), "Reset Password");
        EXPECT_TRUE(reset->navigationItem().hidesBackButton());
        EXPECT_FALSE(navigation->isNavigationBarHidden());
        EXPECT_TRUE(reset->password->isFirstResponder());
        EXPECT_TRUE(reset->password->isSecureTextEntry());
        EXPECT_EQ(reset->password->placeholder(), "New Password");
    }
    // Taken after the loop, so the snapshot records the last case, 375 by 667.
    snapshot("ResetPassword-375x667");
}

// An empty password is caught on the device: an alert with one OK action, a button that still
// works, and no request.
TEST_F(ResetPasswordTest, EmptyPasswordSendsNothing) {
    auto reset = show(std::make_shared<ResetPassword>());
    driver->tap(*reset->saveButton);
    driver->settle();
    auto alert = driver->presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Error");
    EXPECT_EQ(alert->message, "Please enter a new password");
    EXPECT_THAT(alert->actions, ElementsAre("OK"));
    EXPECT_TRUE(reset->saveButton->isEnabled());
    EXPECT_FALSE(busy());
    // Drains pending work before counting, so a request queued late would still be counted.
    drain();
    EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(ResetPasswordTest, RefusedSaveKeepsTheTextAndTheButtonWorks) {
    // A reply lost, or saying success in another spelling, may follow a
    // password changed: no read shows one, so it is not confirmed.
    const char* const unconfirmed =
        "We could not confirm your password change. To check it, log in with your new password next time.";
    // Only an explicit "error" result blames the password. A lost reply, "Success" with a capital,
    // an empty 204 and a JSON array all count as unconfirmed.
    const std::pair<FakeBackend::Response, const char*> cases[] = {
        {FakeBackend::json({{"result", "error"}}), "Please check the password you entered and try again"},
        {FakeBackend::drop(), unconfirmed},
        {FakeBackend::json({{"result", "Success"}}), unconfirmed},
        {FakeBackend::raw("", "application/json", 204), unconfirmed},
        {FakeBackend::json(nlohmann::ordered_json::array()), unconfirmed},
    };
    for (const auto& [reply, message] : cases) {
        SCOPED_TRACE(message);
        start({375, 667});
        backend->on("POST", "changepassword", reply);
        auto reset = show(std::make_shared<ResetPassword>());
        driver->typeText("new pass");
        driver->tap(*reset->saveButton);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        // Compares pointers, which holds because every unconfirmed entry in the table reuses the
        // same pointer.
        EXPECT_EQ(driver->presentedAlert()->title, message == unconfirmed ? "Not Confirmed" : "Error");
        EXPECT_EQ(driver->presentedAlert()->message, message);
        EXPECT_TRUE(reset->saveButton->isEnabled());
        EXPECT_FALSE(busy());
        // The typed password stays for another try, and the screen stays on top.
        EXPECT_EQ(reset->password->text(), "new pass");
        EXPECT_EQ(top(), reset.get());
    }
}

// A save whose outcome no answer tells (a backend that answers a change
// with 204 or a bare "Success" every time) leaves the client a way on: a
// cross, named for a screen reader, leads where a saved password does; a
// refusal leaves none, the screen is there to set the password.
TEST_F(ResetPasswordTest, ASaveNotConfirmedLeavesACrossThatLeadsOn) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        // Nonzero leads to TrainerFilter and zero to PaymentOptions, as the checks below confirm.
        double passport;
        bool cross;
    };
    const Case cases[] = {
        {"204, a plan", FakeBackend::raw("", "application/json", 204), 4, true},
        {"Success, no plan", FakeBackend::json("Success"), 0, true},
        {"dropped, a plan", FakeBackend::drop(), 8, true},
        {"refused", FakeBackend::json({{"result", "error"}}), 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        user()->passport = c.passport;
        backend->on("POST", "changepassword", c.reply);
        auto reset = show(std::make_shared<ResetPassword>());
        // No cross before any save.
        EXPECT_FALSE(reset->navigationItem().rightBarButtonItem());
        // Each save says the same: the second leaves one cross.
        for (int save = 0; save < 2; ++save) {
            reset->password->setText("new pass");
            driver->tap(*reset->saveButton);
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            // Each alert is dismissed before the next tap, so the second save can run.
            driver->tapAlertAction("OK");
            driver->settle();
        }
        EXPECT_EQ(top(), reset.get());
        EXPECT_TRUE(reset->navigationItem().hidesBackButton());
        auto cross = reset->navigationItem().rightBarButtonItem();
        ASSERT_EQ(cross != nullptr, c.cross);
        // A refusal leaves no cross, so there is nothing further to follow.
        if (!c.cross) continue;
        EXPECT_EQ(cross->accessibilityLabel, "Close");
        // Taps the cross by its accessibility label "Close", as a screen reader would find it.
        driver->tapLabel("Close");
        ASSERT_TRUE(pump([&] { return top() != reset.get(); }));
        drain();
        EXPECT_EQ(dynamic_cast<TrainerFilter*>(top()) != nullptr, c.passport != 0);
        EXPECT_EQ(dynamic_cast<PaymentOptions*>(top()) != nullptr, c.passport == 0);
        // Three screens deep: the cross pushes the next screen and does not replace the stack.
        EXPECT_EQ(depth(), 3u);
        EXPECT_EQ(backend->requests("POST", "changepassword").size(), 2u);
    }
}

TEST_F(ResetPasswordTest, SavedPasswordLeadsOnByPlan) {
    struct Case {
        double passport;
        bool toHome;
    };
    for (const auto& c : {Case{4, true}, Case{0, false}}) {
        SCOPED_TRACE(c.passport);
        start({375, 667});
        backend->clearRequests();
        // The reply is held back, so the busy state can be checked while the save is in flight.
        backend->on("POST", "changepassword", FakeBackend::json({{"result", "success"}}).heldBack());
        user()->passport = c.passport;
        auto reset = show(std::make_shared<ResetPassword>());
        // Two spaces are a non-empty password. They are sent as typed, without trimming, as the
        // last check shows.
        driver->typeText("  ");
        driver->tap(*reset->saveButton);
        EXPECT_FALSE(reset->saveButton->isEnabled());
        EXPECT_TRUE(busy());
        // This second tap must not send anything: exactly one request is expected below.
        driver->tap(*reset->saveButton);  // ignored while busy
        ASSERT_TRUE(backend->releaseHeld("POST", "changepassword"));
        ASSERT_TRUE(pump([&] { return top() != reset.get(); }));
        expectPushedWithAnimation();
        drain();
        EXPECT_EQ(dynamic_cast<TrainerFilter*>(top()) != nullptr, c.toHome);
        EXPECT_EQ(dynamic_cast<PaymentOptions*>(top()) != nullptr, !c.toHome);
        // The next screen is pushed onto the stack, not presented modally.
        EXPECT_FALSE(navigation->presentedViewController());  // pushed, not presented
        EXPECT_EQ(depth(), 3u);
        // Save works again and the busy state ends once the screen has moved on.
        EXPECT_TRUE(reset->saveButton->isEnabled());
        EXPECT_FALSE(busy());
        auto sent = backend->requests("POST", "changepassword");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].value("password"), "  ");
    }
}

// After a texted-code reset the plan chooser is pushed on the main stack,
// not presented: the card form's cross still closes the payment flow, to
// home as the chooser's own cross does, with nothing stored.
TEST_F(ResetPasswordTest, AfterAResetTheCardFormsCrossLeavesThePaymentFlow) {
    // Runs on the smaller 320 by 480 screen too.
    for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
        SCOPED_TRACE(screentest::sizeName(size));
        start(size);
        backend->on("POST", "changepassword", FakeBackend::json({{"result", "success"}}));
        // A passport of 0 with no stored customer leads to PaymentOptions, whose "Quick Start"
        // opens the card form.
        user()->passport = 0;
        user()->stripeCustomer = "";
        auto reset = show(std::make_shared<ResetPassword>());
        driver->typeText("new pass");
        driver->tap(*reset->saveButton);
        ASSERT_TRUE(pump([&] { return dynamic_cast<PaymentOptions*>(top()) != nullptr; }));
        drain();
        driver->tapText("Quick Start");
        driver->settle();
        auto* form = dynamic_cast<AddCreditCard*>(top());
        ASSERT_TRUE(form);
        // Records the depth so the effect of the cross can be measured against it.
        const std::size_t before = depth();
        auto cross = form->navigationItem().rightBarButtonItem();
        ASSERT_TRUE(cross);
        // Clears earlier requests so the check below sees only what the cross sends.
        backend->clearRequests();
        driver->tapBarButton(*cross);
        driver->settle();
        EXPECT_TRUE(dynamic_cast<TrainerFilter*>(top())) << "the cross left the card form on screen";
        // One deeper than before: the cross pushes TrainerFilter on top of the payment screens
        // instead of popping them.
        EXPECT_EQ(depth(), before + 1);
        EXPECT_FALSE(navigation->presentedViewController());
        // Closing the card form stores no card.
        EXPECT_TRUE(backend->requests("POST", "cards").empty());
        drain();
    }
}

// The Done key on the password field keeps focus and never saves; only the button sends.
TEST_F(ResetPasswordTest, DoneKeySendsNothing) {
    auto reset = show(std::make_shared<ResetPassword>());
    driver->typeText("abc");
    driver->pressReturn();
    drain();
    EXPECT_TRUE(reset->password->isFirstResponder());
    EXPECT_EQ(backend->requestCount(), 0u);
}

}  // namespace
}  // namespace authtest
