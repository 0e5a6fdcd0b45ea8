/*
 * Tests the plan chooser, plan details, promo code editor and passport menu. They check layout
 * metrics per phone size, titles built from the fixture's prices, analytics calls, and where taps
 * navigate depending on whether the user has a stripe customer. They also check that the promo
 * field takes taps without triggering "Apply", and which plan cards are veiled for the current
 * passport. Case loops call start for each size so every case begins with a new window, and
 * driver->settle follows taps before navigation is inspected.
 */
#include <gmock/gmock.h>

#include "PaymentFixture.h"
#include "app/FAQ.h"
#include "backend/Workouts.h"
#include "payment/AddCreditCard.h"
#include "payment/AddPromoCode.h"
#include "payment/PassportMenu.h"
#include "payment/PaymentDetails.h"
#include "payment/PaymentOptions.h"
#include "search/TrainerFilter.h"
#include "ui/ColorPalette.h"
#include "ui/NavigationController.h"

using namespace trevalyne;
using ::testing::ElementsAre;

namespace paymenttest {
namespace {

class PlanScreensTest : public PaymentTest {};

// Only the 320x480 screen moves the first button up to 85; text sizes step from 11/18 to 12/21
// once the width reaches 375.
TEST_F(PlanScreensTest, ChooserMetricsBySize) {
    struct Case {
        ui::Size screen;
        double warning, caption, top;
    };
    const Case cases[] = {{{320, 480}, 11, 18, 85}, {{320, 568}, 11, 18, 116}, {{375, 667}, 12, 21, 116},
                          {{414, 736}, 12, 21, 116}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.height);
        start(c.screen);
        auto chooser = present(std::make_shared<PaymentOptions>());
        driver->layout();
        EXPECT_EQ(chooser->warningTextSize, c.warning);
        EXPECT_EQ(chooser->descriptionTextSize, c.caption);
        EXPECT_EQ(chooser->oneSessionButton->frame().y(), c.top);
        // The four-session button sits 10 points below the bottom of the one-session button.
        EXPECT_EQ(chooser->fourSessionsButton->frame().y(), chooser->oneSessionButton->frame().maxY() + 10);
        EXPECT_EQ(chooser->oneSessionButton->currentTitle(), "$50/session");
        EXPECT_EQ(chooser->fourSessionsButton->currentTitle(), "$42.25/session");
        EXPECT_EQ(chooser->eightSessionsButton->currentTitle(), "$37.5/session");
        EXPECT_EQ(chooser->oneSessionButton->info->text(), "");
        EXPECT_EQ(chooser->fourSessionsButton->info->text(), "FIRST WEEK FREE");
        EXPECT_EQ(chooser->eightSessionsButton->topBar->text(), "Platinum Plan*");
        auto* badge = driver->findText("BEST VALUE");
        ASSERT_TRUE(badge);
        // The badge hangs 5 points left of the platinum button and 10 below its top, a quarter of
        // the screen wide; on a 375-wide screen that is 93.75 by 25.
        EXPECT_EQ(badge->frame(), (ui::Rect{chooser->eightSessionsButton->frame().x() - 5,
                                            chooser->eightSessionsButton->frame().y() + 10, c.screen.width / 4, 25}));
        EXPECT_EQ(chooser->title(), "Payment Options");
        gallery("PaymentOptions");
    }
}

TEST_F(PlanScreensTest, ChooserReportsEachAppearance) {
    auto chooser = present(std::make_shared<PaymentOptions>());
    // The first appearance logs three calls: screen name, screen view and a visit event.
    EXPECT_THAT(calls("Analytics"),
                ElementsAre("Analytics.setScreenName(Payment Options)",
                            "Analytics.send(screenview, screenName=Payment Options)",
                            "Analytics.send(event, category=User, action=Payment Options Visited, label=)"));
    driver->tapText("Gold Plan*");
    driver->settle();
    auto* details = dynamic_cast<PaymentDetails*>(presented->topViewController());
    ASSERT_TRUE(details);
    details->goBack();
    driver->settle();
    // calls accumulates over the whole test, so the chooser's second appearance adds to the first
    // three rather than replacing them.
    EXPECT_EQ(calls("Analytics").size(), 8u);  // details' two, then the chooser's three again
}

TEST_F(PlanScreensTest, ChoicesAndFlags) {
    goldDescription() = "Four a month";
    platinumDescription() = "Eight a month";
    struct Case {
        const char* tap;
        const char* card;
        bool toDetails, toCardOnly, selected, closed;
        const char* plan;
        double size;
    };
    // A plan tap opens details whether or not a card is on file. Quick Start without a stripe
    // customer pushes AddCreditCard only; with "c1" it marks the payment selected and closes the
    // presentation.
    const Case cases[] = {
        {"Gold Plan*", "", true, false, false, false, "Gold Plan", 4},
        {"Platinum Plan*", "c1", true, false, false, false, "Platinum Plan", 8},
        {"Quick Start", "", false, true, false, false, "", 0},
        {"Quick Start", "c1", false, false, true, true, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tap) + c.card);
        start({375, 667});
        // The descriptions are set again after each start, so every case's details screen reads
        // these exact texts.
        goldDescription() = "Four a month";
        platinumDescription() = "Eight a month";
        user()->stripeCustomer = c.card;
        present(std::make_shared<PaymentOptions>());
        driver->tapText(c.tap);
        driver->settle();
        EXPECT_EQ(paymentSelected(), c.selected);
        // No choice sets paymentDismissed; only the cross does, as the next test shows.
        EXPECT_FALSE(paymentDismissed());
        EXPECT_EQ(host->presentedViewController() == nullptr, c.closed);
        auto* details = dynamic_cast<PaymentDetails*>(presented->topViewController());
        EXPECT_EQ(details != nullptr, c.toDetails);
        EXPECT_EQ(dynamic_cast<AddCreditCard*>(presented->topViewController()) != nullptr, c.toCardOnly);
        if (details) {
            EXPECT_EQ(details->topBar->text(), c.plan);
            EXPECT_EQ(details->details->text(), c.size == 4 ? "Four a month" : "Eight a month");
            // The purchase screen carries the plan's session count, 4 or 8.
            EXPECT_EQ(details->creditCard->passport, c.size);
        }
    }
}

TEST_F(PlanScreensTest, TheCrossClosesOrGoesHome) {
    auto chooser = present(std::make_shared<PaymentOptions>());
    chooser->exit();
    driver->settle();
    EXPECT_TRUE(paymentDismissed());
    EXPECT_EQ(host->presentedViewController(), nullptr);

    // Pushed after a password reset: nothing to dismiss, home follows.
    paymentDismissed() = false;
    // show pushes the chooser onto the stack instead of presenting it, so exit has nothing to
    // dismiss and goes home to TrainerFilter.
    auto pushed = show(std::make_shared<PaymentOptions>());
    pushed->exit();
    driver->settle();
    EXPECT_TRUE(paymentDismissed());
    EXPECT_TRUE(dynamic_cast<TrainerFilter*>(top()));
    user()->stripeCustomer = "c1";
    // With a card on file, Quick Start from a pushed chooser also ends on TrainerFilter.
    auto again = show(std::make_shared<PaymentOptions>());
    driver->tapText("Quick Start");
    driver->settle();
    EXPECT_TRUE(paymentSelected());
    EXPECT_TRUE(dynamic_cast<TrainerFilter*>(top()));
}

TEST_F(PlanScreensTest, DetailsMetricsAndOnePurchaseScreen) {
    struct Case {
        ui::Size screen;
        double text, inset;
    };
    // Text size and inset grow with the screen: 12 and 0 on 320x480, 14 and 5 on 320x568, 18 and
    // 10 from 375 wide.
    const Case cases[] = {{{320, 480}, 12, 0}, {{320, 568}, 14, 5}, {{375, 667}, 18, 10}, {{414, 736}, 18, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.height);
        start(c.screen);
        platinumDescription() = "Eight sessions a month.\rAny trainer.";
        present(std::make_shared<PaymentOptions>());
        driver->tapText("Platinum Plan*");
        driver->settle();
        auto* details = dynamic_cast<PaymentDetails*>(presented->topViewController());
        ASSERT_TRUE(details);
        driver->layout();
        EXPECT_EQ(details->textSize, c.text);
        EXPECT_EQ(details->details->textContainerInset().top, c.inset);
        // On a 375x667 screen the details box is 355 wide and its text 325 wide, with the text 80
        // points shorter than the box.
        EXPECT_EQ(details->detailsView->frame().width(), c.screen.width - 20);
        EXPECT_EQ(details->detailsView->frame().height(), details->view()->bounds().height() - 144);
        EXPECT_EQ(details->details->frame().width(), c.screen.width - 50);
        EXPECT_EQ(details->details->frame().height(), details->detailsView->frame().height() - 80);
        EXPECT_TRUE(details->navigationItem().hidesBackButton());
        EXPECT_EQ(details->title(), "Payment Details");
        gallery("PaymentDetails");
    }
    // After the loop this is the details screen from the last case, 414x736.
    auto* details = dynamic_cast<PaymentDetails*>(presented->topViewController());
    // Holding the purchase screen shows that Continue pushes this same instance each time.
    auto purchase = details->creditCard;
    driver->tapText("Continue");
    driver->settle();
    EXPECT_EQ(presented->topViewController(), purchase.get());
    // The console output mentions the platinum size, 8.
    EXPECT_TRUE(consoleMentions("8"));
    // Text typed before popping must survive the next Continue, which only holds if the instance
    // is reused.
    purchase->cardNumber->setText("4242");
    presented->popViewControllerAnimated(false);
    driver->settle();
    driver->tapText("Continue");
    driver->settle();
    EXPECT_EQ(presented->topViewController(), purchase.get());
    EXPECT_EQ(purchase->cardNumber->text(), "4242");
}

// "Apply" keeps its place above the keyboard on every phone; the field stays
// at 200 where both fit and moves up above "Apply" on the smallest phone.
TEST_F(PlanScreensTest, PromoEditorFieldLiesClearOfApplyOnEveryPhone) {
    // Converting to a null view gives window coordinates, so field and button are compared in one
    // space whatever their superviews.
    const auto inWindow = [](const ui::View& v) { return v.superview()->convertRect(v.frame(), nullptr); };
    // The field's top is 200 where it fits and 145 on 320x480.
    const std::pair<ui::Size, double> cases[] = {
        {{320, 480}, 145}, {{320, 568}, 200}, {{375, 667}, 200}, {{414, 736}, 200}};
    for (const auto& [screen, top] : cases) {
        SCOPED_TRACE(screentest::sizeName(screen));
        start(screen);
        auto editor = std::make_shared<AddPromoCode>();
        present(editor);
        driver->layout();
        const ui::Rect field = inWindow(*editor->promoCode);
        const ui::Rect apply = inWindow(*editor->doneButton);
        EXPECT_EQ(field, (ui::Rect{screen.width / 4, top, screen.width / 2, 40}));
        // 250 above the bottom, clear of the widest phones' taller keyboard.
        const double above = screen.width >= 414 ? 261 : 250;
        EXPECT_EQ(apply, (ui::Rect{screen.width / 4, screen.height - above - 35, screen.width / 2, 35}));
        EXPECT_FALSE(field.intersects(apply));
        // A counter action on a local object shows whether any tap reaches "Apply".
        int applied = 0;
        foundation::Object presenter;
        presenter.defineAction("apply", [&](foundation::Object*) { ++applied; });
        editor->doneButton->addTarget(&presenter, "apply", ui::ControlEvents::TouchUpInside);
        // Taps step every 5 points down the field's middle, e.g. y = 201, 206, ..., 236 for a
        // field from 200 to 240, and each must focus the field.
        for (double y = field.minY() + 1; y < field.maxY(); y += 5) {
            SCOPED_TRACE(y);
            // Focus is dropped first, so each pass proves the tap itself gave the field focus.
            editor->promoCode->resignFirstResponder();
            driver->tap(ui::Point{field.midX(), y});
            driver->runUntilIdle();
            EXPECT_TRUE(editor->promoCode->isFirstResponder());
        }
        // No tap inside the field may fire "Apply"; a direct tap on the button fires it exactly
        // once.
        EXPECT_EQ(applied, 0);
        driver->tap(*editor->doneButton);
        EXPECT_EQ(applied, 1);
        // The target is removed because presenter is destroyed at the end of each iteration while
        // the editor outlives it.
        editor->doneButton->removeTarget(&presenter, "apply", ui::ControlEvents::TouchUpInside);
        editor->exit();
        driver->settle();
        drain();
    }
}

TEST_F(PlanScreensTest, PromoEditorKeepsItsCodeAndTheCrossSendsNothing) {
    auto editor = std::make_shared<AddPromoCode>();
    present(editor);
    driver->layout();
    EXPECT_EQ(editor->title(), "Got a Promo Code?");
    EXPECT_TRUE(editor->promoCode->isFirstResponder());
    // The frames match the 375x667 values: a quarter of the width in, 200 down, and "Apply" 250
    // points above the bottom.
    EXPECT_EQ(editor->promoCode->frame(), (ui::Rect{375.0 / 4, 200, 375.0 / 2, 40}));
    EXPECT_EQ(editor->doneButton->frame(), (ui::Rect{375.0 / 4, 667 - 250 - 35, 375.0 / 2, 35}));
    EXPECT_THAT(calls("Analytics"), ElementsAre("Analytics.setScreenName(Add Promo Code)",
                                                "Analytics.send(screenview, screenName=Add Promo Code)"));
    driver->typeText("SPRING");
    driver->tap(*editor->doneButton);  // nobody wired it: nothing happens
    editor->exit();
    driver->settle();
    EXPECT_EQ(host->presentedViewController(), nullptr);
    // Dropping the old presentation lets the same editor be presented again.
    presented.reset();
    present(editor);
    // A second presentation keeps the typed code and refocuses the field.
    EXPECT_EQ(editor->promoCode->text(), "SPRING");
    EXPECT_TRUE(editor->promoCode->isFirstResponder());
    drain();
    // Neither the unwired "Apply" nor the cross sends a backend request.
    EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(PlanScreensTest, PassportMenuVeilsOtherPlans) {
    struct Case {
        double plan;
        bool one, four, eight;  // veiled
    };
    // A veiled card shows its overlay. Plan 0 veils the four and eight cards, 4 veils one and
    // eight, and 8, 1 and 2 all leave only the eight-session card open.
    const Case cases[] = {{0, false, true, true}, {4, true, false, true}, {8, true, true, false},
                          {1, true, true, false}, {2, true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        start({375, 667});
        user()->passport = c.plan;
        auto menu = show(std::make_shared<PassportMenu>());
        // A card counts as veiled when its overlay has been added to a superview.
        EXPECT_EQ(menu->oneSessionButton->overlay->superview() != nullptr, c.one);
        EXPECT_EQ(menu->fourSessionsButton->overlay->superview() != nullptr, c.four);
        EXPECT_EQ(menu->eightSessionsButton->overlay->superview() != nullptr, c.eight);
    }
}

TEST_F(PlanScreensTest, PassportMenuTextsAndReports) {
    for (const auto& size : phoneSizes) {
        start(size);
        user()->passport = 4;
        auto menu = show(std::make_shared<PassportMenu>());
        // The warning text is 11 on phones narrower than 375 and 13 otherwise.
        EXPECT_EQ(menu->warningTextSize, size.width < 375 ? 11 : 13);
        EXPECT_EQ(menu->title(), "Passport Options");
        EXPECT_EQ(menu->oneSessionButton->currentTitle(), "$50/session");
        EXPECT_EQ(menu->oneSessionButton->info->text(), "$50 per Training Session\nAny Trainer, Any Location\n");
        EXPECT_EQ(menu->fourSessionsButton->info->text(),
                  "$169/month. Any Trainer, Any Location.\nUse 4 in a row, once a week, or however you like!\n"
                  "Each additional session after 4 is discounted.");
        EXPECT_EQ(menu->eightSessionsButton->topBar->backgroundColor(), trevalynePurple());
        EXPECT_EQ(menu->eightSessionsButton->currentTitleColor(), trevalynePurple());
        EXPECT_EQ(menu->warning->text(), "Your credit card won\u2019t be charged until your session is booked.");
        // The menu logs a single event, unlike the chooser's three calls.
        EXPECT_THAT(calls("Analytics"), ElementsAre("Analytics.send(event, category=User, action=Viewed Passport Options)"));
        gallery("PassportMenu");
    }
}

TEST_F(PlanScreensTest, PassportMenuCardsAreInertAndGoToPassportPushesAnother) {
    auto menu = show(std::make_shared<PassportMenu>());
    // Tapping a plan card on this menu does not navigate; the same menu stays on top.
    driver->tap(*menu->fourSessionsButton);
    driver->settle();
    EXPECT_EQ(top(), menu.get());
    menu->sideMenu.openOrClosed(true);
    driver->settle();
    // goToPassport pushes a new PassportMenu instead of returning to the open one, leaving a stack
    // depth of 3.
    menu->sideMenu.goToPassport();
    driver->settle();
    EXPECT_TRUE(dynamic_cast<PassportMenu*>(top()));
    EXPECT_NE(top(), menu.get());
    EXPECT_EQ(depth(), 3u);
}

TEST_F(PlanScreensTest, ANonFiniteRemainingCountShowsNone) {
    user()->passport = 4;
    // With a NaN remaining count, the side menu shows 0 remaining sessions.
    user()->remainingWorkouts = std::nan("");
    auto menu = show(std::make_shared<PassportMenu>());
    menu->sideMenu.openOrClosed(true);
    driver->settle();
    EXPECT_EQ(menu->sideMenu.menu->remainingSessions->text(), "0 session(s) remaining");
}

}  // namespace
}  // namespace paymenttest
