/*
 * Tests the forgot-password screen, which keeps two pages side by side in a horizontal scroll view
 * 750 points wide. Page one sends smscode with action "generate" and the mobile number. When the
 * reply succeeds, the view slides 375 points to page two and focuses the code field. Page two
 * sends smscode with action "verify", the same mobile number and the code, and expects a non-empty
 * access_token back. Refusals and lost replies show an error alert and re-enable the button.
 * Leaving the screen during a request stops the spinner without an alert, and revokes any token
 * the code log-in brings back.
 */
#include <gmock/gmock.h>

#include "AuthFixture.h"
#include "auth/AuthSupport.h"
#include "auth/ForgotPassword.h"

using namespace trevalyne;
using ::testing::ElementsAre;

namespace authtest {
namespace {

class ForgotPasswordTest : public AuthTest {
protected:
    // The log-in screen below has hidden the bar by the time this one shows.
    void SetUp() override {
        // The bar is hidden after the fixture's set-up, matching how the screen is reached from
        // the log-in screen.
        AuthTest::SetUp();
        navigation->setNavigationBarHidden(true);
    }

    // Frames in window coordinates, so views inside the scroll view can be compared with views
    // outside it.
    ui::Rect inWindow(const ui::View& v) { return v.convertRect(v.bounds(), nullptr); }

    // Page one accepted: page two shows.
    std::shared_ptr<ForgotPassword> onPageTwo() {
        // A successful code request is queued for this one tap. The number typed here becomes the
        // mobile sent from page two.
        backend->queue("GET", "smscode", FakeBackend::json({{"result", "success"}}));
        auto sms = show(std::make_shared<ForgotPassword>());
        driver->typeText("5550100");
        driver->tap(*sms->sendCodeButton);
        // Focus on the code field marks the end of the slide to page two. Requests are then
        // cleared, so a test sees only page two's requests.
        EXPECT_TRUE(pump([&] { return sms->code->isFirstResponder(); }));
        driver->settle();
        backend->clearRequests();
        return sms;
    }
};

TEST_F(ForgotPasswordTest, LaysOutBothPagesOnA375PointScreen) {
    auto sms = show(std::make_shared<ForgotPassword>());
    driver->layout();
    EXPECT_EQ(inWindow(*sms->header), (ui::Rect{0, 25, 375, 30}));
    EXPECT_EQ(sms->header->text(), "Forgot Password");
    EXPECT_EQ(inWindow(*sms->backButton), (ui::Rect{10, 21, 24, 38}));
    EXPECT_EQ(inWindow(*sms->logo), (ui::Rect{122.5, 74, 130, 100}));
    EXPECT_EQ(inWindow(*sms->sendCodeButton), (ui::Rect{15, 367, 345, 50}));
    EXPECT_EQ(inWindow(*sms->sendCodeLabel).y(), 332);
    EXPECT_EQ(sms->sendCodeLabel->text(), "You'll receive a verification CODE through SMS");
    EXPECT_EQ(inWindow(*sms->phoneNumber), (ui::Rect{20, 259, 335, 40}));
    // The Enter button has the same frame as Send Code, but inside page two, whose x is 375.
    EXPECT_EQ(sms->enterButton->frame(), (ui::Rect{15, 367, 345, 50}));
    EXPECT_EQ(sms->screenTwo->frame().x(), 375);
    EXPECT_EQ(sms->code->frame(), (ui::Rect{20, 259, 335, 40}));
    EXPECT_EQ(sms->phoneNumber->keyboardType, ui::KeyboardType::PhonePad);
    EXPECT_EQ(sms->code->keyboardType, ui::KeyboardType::NumberPad);
    EXPECT_FALSE(sms->scrollView->isScrollEnabled());
    // Two pages of 375 points each. Scrolling is off, so only the code moves between them.
    EXPECT_EQ(sms->scrollView->contentSize(), (ui::Size{750, 667}));
    EXPECT_TRUE(sms->phoneNumber->isFirstResponder());
    EXPECT_EQ(sms->scrollView->contentOffset().x, 0);
    // No screen report of its own.
    EXPECT_THAT(calls("Analytics"), ::testing::IsEmpty());
    snapshot("ForgotPassword-375x667");
}

TEST_F(ForgotPasswordTest, NarrowScreensShowNoLogo) {
    start({320, 568});
    navigation->setNavigationBarHidden(true);
    auto sms = show(std::make_shared<ForgotPassword>());
    // At 320 points wide, the logo is left out of the view tree.
    EXPECT_EQ(sms->logo->superview(), nullptr);
}

TEST_F(ForgotPasswordTest, AcceptedCodeRequestSlidesToPageTwo) {
    backend->on("GET", "smscode", FakeBackend::json({{"result", "success"}}).heldBack());
    auto sms = show(std::make_shared<ForgotPassword>());
    // The screen itself ignores scroll events; a probe hears the animated slide end.
    struct SlideProbe : ui::ScrollViewDelegate {
        int ended = 0;
        void scrollViewDidEndScrollingAnimation(ui::ScrollView*) override { ++ended; }
    } slides;
    sms->scrollView->setDelegate(&slides);
    driver->typeText("555 0100");
    driver->tap(*sms->sendCodeButton);
    // While the reply is held, the button is disabled and the spinner runs.
    EXPECT_FALSE(sms->sendCodeButton->isEnabled());
    EXPECT_TRUE(busy());
    ASSERT_TRUE(backend->releaseHeld("GET", "smscode"));
    ASSERT_TRUE(pump([&] { return sms->code->isFirstResponder(); }));
    EXPECT_TRUE(sms->sendCodeButton->isEnabled());
    EXPECT_FALSE(busy());
    // An offset of 375 means page two is showing.
    EXPECT_EQ(sms->scrollView->contentOffset().x, 375);
    // The page slides across rather than jumping.
    driver->advance(1);
    EXPECT_EQ(slides.ended, 1);
    auto sent = backend->requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].endpoint, "smscode");
    // The number is sent exactly as typed, spaces included.
    EXPECT_THAT(sent[0].names(), ElementsAre("action", "mobile"));
    EXPECT_EQ(sent[0].value("action"), "generate");
    EXPECT_EQ(sent[0].value("mobile"), "555 0100");
    driver->settle();
    snapshot("ForgotPassword-page-two-375x667");
    // Cleared because the probe is a local that goes out of scope when the test ends.
    sms->scrollView->setDelegate(nullptr);
}

TEST_F(ForgotPasswordTest, RefusedCodeRequestStaysOnPageOne) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        const char* message;
    };
    const Case cases[] = {
        {"refused", FakeBackend::json({{"result", "error"}}), "Please check the number you entered and try again"},
        {"reply without a result", FakeBackend::json({{"status", 1}}), "Please check the number you entered and try again"},
        {"no reply", FakeBackend::drop(), unreachableMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        navigation->setNavigationBarHidden(true);
        backend->clearRequests();
        backend->on("GET", "smscode", c.reply);
        auto sms = show(std::make_shared<ForgotPassword>());
        driver->tap(*sms->sendCodeButton);  // an empty number still goes out
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        EXPECT_EQ(backend->requests().at(0).value("mobile"), "");
        auto alert = driver->presentedAlert();
        EXPECT_EQ(alert->title, "Error");
        EXPECT_EQ(alert->message, c.message);
        EXPECT_THAT(alert->actions, ElementsAre("OK"));
        EXPECT_TRUE(sms->sendCodeButton->isEnabled());
        EXPECT_FALSE(busy());
        // The view stays on page one.
        EXPECT_EQ(sms->scrollView->contentOffset().x, 0);
    }
}

TEST_F(ForgotPasswordTest, WrongCodeShowsTheCodeAlert) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        const char* message;
    };
    const char* wrongCode = "Please check the code you entered and try again";
    // Any success without a non-empty access_token counts as a wrong code.
    const Case cases[] = {
        {"refused", FakeBackend::json({{"result", "error"}}), wrongCode},
        {"success without a token", FakeBackend::json({{"result", "success"}}), wrongCode},
        {"success with an empty token", FakeBackend::json({{"result", "success"}, {"access_token", ""}}), wrongCode},
        {"no reply", FakeBackend::drop(), unreachableMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        navigation->setNavigationBarHidden(true);
        auto sms = onPageTwo();
        backend->queue("GET", "smscode", c.reply.heldBack());
        driver->tap(*sms->enterButton);
        EXPECT_FALSE(sms->enterButton->isEnabled());
        ASSERT_TRUE(backend->releaseHeld("GET", "smscode"));
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        auto sent = backend->requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_THAT(sent[0].names(), ElementsAre("action", "mobile", "code"));
        EXPECT_EQ(sent[0].value("action"), "verify");
        EXPECT_EQ(sent[0].value("mobile"), "5550100");
        // No code was typed on page two, so the code goes out empty.
        EXPECT_EQ(sent[0].value("code"), "");
        EXPECT_EQ(driver->presentedAlert()->title, "Error");
        EXPECT_EQ(driver->presentedAlert()->message, c.message);
        EXPECT_TRUE(sms->enterButton->isEnabled());
        EXPECT_FALSE(busy());
        // A failed verification stays on page two.
        EXPECT_EQ(sms->scrollView->contentOffset().x, 375);
    }
}

// A code log-in left before its reply: the token the reply brings is
// revoked (as a password log-in's is), whether or not another account
// signed in meanwhile, and nothing of it is kept.
TEST_F(ForgotPasswordTest, ACodeLogInLeftBeforeItsReplyRevokesItsToken) {
    for (const bool otherAccount : {false, true}) {
        SCOPED_TRACE(otherAccount ? "another account signed in" : "left");
        start({375, 667});
        navigation->setNavigationBarHidden(true);
        auto sms = onPageTwo();
        backend->queue("GET", "smscode",
                       FakeBackend::json({{"result", "success"}, {"access_token", "tok-sms"}}).heldBack());
        driver->tap(*sms->enterButton);
        // The request has to reach the backend before the screen is left, so the reply arrives
        // after leaving.
        ASSERT_TRUE(pump([&] { return backend->requests("GET", "smscode").size() == 1; }));
        driver->tap(*sms->backButton);
        driver->settle();
        ASSERT_EQ(top(), host.get());
        if (otherAccount) {
            // Another account signs in meanwhile, and its token must survive the revoke.
            beginSession();
            user()->accessToken = "tok-other";
        }
        ASSERT_TRUE(backend->releaseHeld("GET", "smscode"));
        ASSERT_TRUE(pump([&] { return !backend->requests("GET", "logout").empty(); }));
        drain();
        const auto logouts = backend->requests("GET", "logout");
        ASSERT_EQ(logouts.size(), 1u);
        // Exactly one logout is sent, and it carries the token from the late reply. No profile is
        // loaded, and no token is stored.
        EXPECT_EQ(logouts[0].value("access_token"), "tok-sms");
        EXPECT_TRUE(backend->requests("GET", "profile").empty());
        EXPECT_EQ(storedToken(), std::nullopt);
        EXPECT_EQ(user()->accessToken, otherAccount ? "tok-other" : "");
        EXPECT_EQ(top(), host.get());
        EXPECT_FALSE(driver->presentedAlert());
        EXPECT_FALSE(busy());
    }
}

TEST_F(ForgotPasswordTest, LeftDuringARequestStopsTheSpinnerWithoutAlert) {
    backend->on("GET", "smscode", FakeBackend::json({{"result", "error"}}).heldBack());
    auto sms = show(std::make_shared<ForgotPassword>());
    driver->tap(*sms->sendCodeButton);
    ASSERT_TRUE(busy());
    driver->tap(*sms->backButton);
    driver->settle();
    EXPECT_EQ(top(), host.get());
    ASSERT_TRUE(backend->releaseHeld("GET", "smscode"));
    // The spinner stops when the late error reply arrives, but no alert is shown over the host
    // screen.
    ASSERT_TRUE(pump([&] { return !busy(); }));
    drain();
    EXPECT_FALSE(driver->presentedAlert());
    EXPECT_TRUE(sms->sendCodeButton->isEnabled());
}

}  // namespace
}  // namespace authtest
