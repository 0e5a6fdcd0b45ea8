#include <gmock/gmock.h>

#include "PaymentFixture.h"
#include "auth/AuthSupport.h"
#include "backend/ReadBack.h"
#include "backend/SlackAttachment.h"
#include "foundation/Date.h"
#include "foundation/Defaults.h"
#include "foundation/Files.h"
#include "backend/Workouts.h"
#include "payment/CreditCardInput.h"
#include "payment/PaymentOptions.h"
#include "search/TrainerFilter.h"
#include "support/CutLabels.h"
#include "support/RefusalReasons.h"
#include "support/Unwritable.h"
#include "ui/Button.h"
#include "ui/AlertController.h"
#include "ui/ColorPalette.h"
#include "ui/NavigationController.h"
#include "ui/Presentation.h"

using namespace trevalyne;
using ::testing::ElementsAre;

namespace paymenttest {
namespace {

class PassportPurchaseTest : public PaymentTest {
protected:
    // The purchase screen of `plan` for a client with a card on file, inside
    // a presented payment flow; the panel shows at once.
    std::shared_ptr<CreditCardInput> purchaseScreen(double plan = 4) {
        user()->stripeCustomer = "c1";
        auto chooser = present(std::make_shared<PaymentOptions>());
        auto screen = std::make_shared<CreditCardInput>();
        screen->passport = plan;
        presented->pushViewController(screen, false);
        driver->settle();
        return screen;
    }
    ConfirmPurchase& panel(CreditCardInput& screen) { return *screen.alert->confirmationScreen; }
    // The plan of 4 renewed for a new period, as a read after its purchase shows it.
    static ordered_json renewedPlan() {
        auto after = profileReply("c1", 4);
        after["data"].update({{"passport_start", "2024-03-10"}, {"billingMonthEndDate", "2024-04-09"}});
        return after;
    }
    // The account read as `before`, then the purchase form of 4 whose
    // purchase reply will be lost.
    std::shared_ptr<CreditCardInput> formWithLostReply(const ordered_json& before) {
        backend->on("GET", "profile", FakeBackend::json(before));
        bool read = false;
        user()->getUserProfile(user()->accessToken, [&](const auto&, const auto&) { read = true; });
        EXPECT_TRUE(pump([&] { return read; }));
        auto screen = purchaseScreen(4);
        backend->clearRequests();
        backend->on("POST", "passport", FakeBackend::drop());
        return screen;
    }
    void confirm(CreditCardInput& screen) {
        driver->tap(*panel(screen).confirmButton);
    }
    // Account u1, read as `profile`, holding the accepted code TENOFF: the
    // purchase screen of a 4-session plan, its panel priced with the code.
    std::shared_ptr<CreditCardInput> screenWithCode(const ordered_json& profile) {
        foundation::Defaults::standard().remove("promoCode.held");
        user()->user_id = "u1";
        backend->on("GET", "profile", FakeBackend::json(profile));
        bool read = false;
        user()->getUserProfile(user()->accessToken, [&](const auto&, const auto&) { read = true; });
        if (!pump([&] { return read; })) return nullptr;
        backend->queue("POST", "promocode",
                       FakeBackend::json({{"result", "success"}, {"message", "$ 10 Off sucessfully applied."}}));
        bool answered = false;
        user()->enterPromoCode(user()->accessToken, "TENOFF",
                               [&](const auto&, const auto&, const auto&) { answered = true; });
        if (!pump([&] { return answered; })) return nullptr;
        auto screen = purchaseScreen(4);
        if (!pump([&] { return !busy(); })) return nullptr;
        driver->settle();
        EXPECT_EQ(panel(*screen).promoCodePrice->text(), "$ 10 Off ");
        return screen;
    }
};

TEST_F(PassportPurchaseTest, TotalsInSinglePrecision) {
    struct Case {
        const char* discount;
        const char* total;
    };
    const Case cases[] = {{"$ 10 Off ", "$159.00"}, {"20% Off ", "$135.20"}, {"15.5% Off ", "$142.81"},
                          {"12.5% Off ", "$147.88"}, {"$ 200 Off ", "$0.00"}, {"$10 Off ", "$169.00"}};
    for (const auto& c : cases) EXPECT_EQ(CreditCardInput::discountedTotal(169, c.discount), c.total) << c.discount;
}

TEST_F(PassportPurchaseTest, PanelShowsPlanPriceAndDiscount) {
    struct Case {
        double plan;
        const char* discount;
        const char* title;
        const char* price;
        const char* promo;
        const char* total;
        ui::Color color;
    };
    const Case cases[] = {
        {4, "", "4 Sessions", "$169", "None", "$169", trevalyneBlue()},
        {8, "", "8 Sessions", "$299", "None", "$299", trevalynePurple()},
        {4, "$ 10 Off ", "4 Sessions", "$169", "$ 10 Off ", "$159.00", trevalyneBlue()},
        {4, "15.5% Off ", "4 Sessions", "$169", "15.5% Off ", "$142.81", trevalyneBlue()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + c.discount);
        start({375, 667});
        user()->stripeCustomer = "c1";
        auto screen = std::make_shared<CreditCardInput>();
        screen->passport = c.plan;
        screen->discountAmount = c.discount;
        show(screen);
        auto& p = panel(*screen);
        EXPECT_EQ(p.passportTitle->text(), c.title);
        EXPECT_EQ(p.passportTitle->textColor(), c.color);
        EXPECT_EQ(p.passportPrice->text(), c.price);
        EXPECT_EQ(p.passportPrice->textColor(), c.color);
        EXPECT_EQ(p.promoCodePrice->text(), c.promo);
        EXPECT_EQ(p.paymentTotal->text(), c.total);
        EXPECT_TRUE(driver->showsText("Confirm Purchase"));
        EXPECT_TRUE(consoleMentions(std::string("Discount Amount: ") + c.discount));
    }
}

TEST_F(PassportPurchaseTest, PanelGallery) {
    for (const auto& size : phoneSizes) {
        start(size);
        user()->stripeCustomer = "c1";
        auto screen = std::make_shared<CreditCardInput>();
        screen->passport = 8;
        screen->discountAmount = "20% Off ";
        show(screen);
        EXPECT_EQ(panel(*screen).paymentTotal->text(), "$239.20");
        gallery("ConfirmPurchase-panel");
    }
}

// A discount in the backend's longest words reads whole or visibly shortened.
TEST_F(PassportPurchaseTest, TheLongestDiscountAtEverySize) {
    for (const auto& size : phoneSizes) {
        start(size);
        user()->stripeCustomer = "c1";
        auto screen = std::make_shared<CreditCardInput>();
        screen->passport = 8;
        screen->discountAmount = testsupport::longestName();
        show(screen);
        gallery("ConfirmPurchase-panel-longest");
    }
}

TEST_F(PassportPurchaseTest, PricesNotLoadedShowDashes) {
    pricesLoaded() = false;
    passport4() = 0;
    user()->stripeCustomer = "c1";
    auto screen = std::make_shared<CreditCardInput>();
    screen->passport = 4;
    screen->discountAmount = "20% Off ";
    show(screen);
    EXPECT_EQ(panel(*screen).passportPrice->text(), "$--");
    EXPECT_EQ(panel(*screen).paymentTotal->text(), "$--");
}

TEST_F(PassportPurchaseTest, APurchaseReportsReloadsAndCloses) {
    backend->on("POST", "passport", FakeBackend::json({{"result", "success"}}).heldBack());
    backend->on("GET", "profile", FakeBackend::json(profileReply("c1", 4)).heldBack());
    auto screen = purchaseScreen(4);
    // Showing the panel again wires no second purchase.
    screen->showPassportConfirmation();
    driver->settle();
    backend->clearRequests();
    confirm(*screen);
    EXPECT_FALSE(screen->view()->isUserInteractionEnabled());
    EXPECT_FALSE(presented->navigationBar()->isUserInteractionEnabled());
    EXPECT_FALSE(presented->view()->isUserInteractionEnabled());
    EXPECT_TRUE(busy());
    ASSERT_TRUE(backend->releaseHeld("POST", "passport"));
    ASSERT_TRUE(pump([&] { return !backend->requests("GET", "profile").empty(); }));
    EXPECT_EQ(host->presentedViewController(), presented.get());  // waits for the profile
    ASSERT_TRUE(backend->releaseHeld("GET", "profile"));
    ASSERT_TRUE(pump([&] {
        driver->advance(0.1);
        return host->presentedViewController() == nullptr && hook->posts().size() == 1;
    }));
    ASSERT_TRUE(pump([&] { return backend->requests("GET", "workouts").size() == 1; }));
    drain();
    auto sent = backend->requests("POST", "passport");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("plan"), "4");
    EXPECT_EQ(sent[0].value("access_token"), "tok-client");
    // The account is read as after any change (profile and card), and the
    // form's reload of the profile, the card and the workouts follows.
    auto order = endpoints();
    ASSERT_EQ(order.size(), 6u);
    // (The reads go out side by side: they may arrive in either order.)
    EXPECT_EQ(order[0], "passport");
    EXPECT_THAT(std::vector<std::string>(order.begin() + 1, order.begin() + 4),
                ::testing::UnorderedElementsAre("profile", "cards", "profile"));
    EXPECT_THAT(std::vector<std::string>(order.begin() + 4, order.end()),
                ::testing::UnorderedElementsAre("cards", "workouts"));
    auto reports = calls("Analytics");
    EXPECT_THAT(reports, ::testing::Contains("Analytics.send(event, category=User, action=Passport Purchased, label=4)"));
    EXPECT_THAT(calls("Social"), ::testing::Contains("Social.logEvent(Passport Purchased)"));
    auto post = hook->posts()[0]["attachments"][0];
    EXPECT_EQ(post["title"], "Passport Purchased");
    EXPECT_EQ(post["text"], "Client - Ana\nEmail - ana@example.com\nPassport - 4\nPromo Code - ");
    EXPECT_EQ(post["color"], hexRGB(trevalyneGreen()));
    EXPECT_FALSE(busy());
}

// A data folder that cannot take the purchase's record: nothing is sent,
// the client is told the phone's storage is full, the team hears nothing,
// and the panel comes back to buy it once there is room again.
TEST_F(PassportPurchaseTest, APurchaseTheFolderCannotRecordIsNotSent) {
    user()->user_id = "u1";
    backend->on("POST", "passport", FakeBackend::json({{"result", "success"}}));
    backend->on("GET", "profile", FakeBackend::json(renewedPlan()));
    auto screen = purchaseScreen(4);
    backend->clearRequests();
    auto full = std::make_unique<testsupport::StorageFull>();
    confirm(*screen);
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    full.reset();
    EXPECT_EQ(driver->presentedAlert()->title, "Error");
    EXPECT_EQ(driver->presentedAlert()->message,
              "Your phone's storage is full, so this Passport purchase was not sent. Free some space and try again.");
    EXPECT_TRUE(backend->requests("POST", "passport").empty());
    EXPECT_EQ(ReadBack::pending(), 0u);
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
    EXPECT_FALSE(busy());
    driver->tapAlertAction("OK");
    driver->settle();
    EXPECT_TRUE(hook->posts().empty());
    confirm(*screen);
    ASSERT_TRUE(pump([&] { return hook->posts().size() == 1; }));
    EXPECT_EQ(hook->posts()[0]["attachments"][0]["title"], "Passport Purchased");
    EXPECT_EQ(backend->requests("POST", "passport").size(), 1u);
    drain();
}

// A purchase the backend made after the client logged out: the team is told
// all the same, with the buyer's name; nothing is reloaded into the account
// that comes next and nothing shows.
TEST_F(PassportPurchaseTest, APurchaseAnsweredAfterLogOutStillTellsTheTeam) {
    backend->on("POST", "passport", FakeBackend::json({{"result", "success"}}).heldBack());
    auto screen = purchaseScreen(4);
    backend->clearRequests();
    confirm(*screen);
    ASSERT_TRUE(pump([&] { return backend->requests("POST", "passport").size() == 1; }));
    endSession();
    user()->signOutLocally();
    ASSERT_TRUE(backend->releaseHeld("POST", "passport"));
    ASSERT_TRUE(pump([&] { return !hook->posts().empty(); }));
    drain();
    ASSERT_EQ(hook->posts().size(), 1u);
    auto post = hook->posts()[0]["attachments"][0];
    EXPECT_EQ(post["title"], "Passport Purchased");
    EXPECT_EQ(post["text"], "Client - Ana\nEmail - ana@example.com\nPassport - 4\nPromo Code - ");
    EXPECT_TRUE(backend->requests("GET", "profile").empty());
    EXPECT_FALSE(driver->presentedAlert());
}

// A purchase whose reply is lost, then a read that lags: "Not Confirmed";
// the next read shows the plan (a first one, or the used one renewed): the
// form ends as the accepted reply ends it (the flow left), the team hears
// once and nothing is bought again.
TEST_F(PassportPurchaseTest, APurchaseALaterReadShowsLeavesTheFlowAndIsToldOnce) {
    for (const bool renewal : {false, true}) {
        SCOPED_TRACE(renewal ? "renewal" : "first plan");
        start({375, 667});
        auto before = profileReply("c1", renewal ? 4 : 0);
        if (renewal)
            before["data"].update({{"orderPlaced", 4}, {"passport_start", "2024-02-09"},
                                   {"billingMonthEndDate", "2024-03-09"}});
        const auto after = renewedPlan();
        auto screen = formWithLostReply(before);
        // The read back lags; the reads after it show the plan, once let through.
        backend->queue("GET", "profile", FakeBackend::json(before));
        backend->on("GET", "profile", FakeBackend::json(after).heldBack());
        confirm(*screen);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        EXPECT_EQ(driver->presentedAlert()->title, "Not Confirmed");
        driver->tapAlertAction("OK");
        driver->settle();
        EXPECT_TRUE(hook->posts().empty());
        ASSERT_TRUE(pump([&] { return backend->held() > 0; }));
        backend->on("GET", "profile", FakeBackend::json(after));
        backend->releaseHeld("GET", "profile");
        ASSERT_TRUE(pump([&] { return hook->posts().size() == 1; }));
        drain();
        drain();
        EXPECT_EQ(host->presentedViewController(), nullptr);
        ASSERT_EQ(hook->posts().size(), 1u);
        EXPECT_EQ(hook->posts()[0]["attachments"][0]["title"], "Passport Purchased");
        EXPECT_THAT(calls("Analytics"),
                    ::testing::Contains("Analytics.send(event, category=User, action=Passport Purchased, label=4)"));
        EXPECT_EQ(backend->requests("POST", "passport").size(), 1u);
        EXPECT_EQ(ReadBack::pending(), 0u);
    }
}

// A purchase whose reply is lost while the account's reads lag past the
// interval: told not made, the panel shown again; the read that shows the
// plan once the lag is over closes the panel and leaves the flow as after a
// purchase, and nothing is bought again.
TEST_F(PassportPurchaseTest, APlanShownBoughtWithdrawsThePanelThatWouldBuyItAgain) {
    const auto after = renewedPlan();
    auto screen = formWithLostReply(profileReply("c1", 0));
    confirm(*screen);
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    EXPECT_EQ(driver->presentedAlert()->title, "Not Confirmed");
    driver->tapAlertAction("OK");
    drain();
    // The second read lags too: told not made, and the panel shown again.
    driver->advance(ReadBack::secondReadDelay + 0.5);
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    EXPECT_EQ(driver->presentedAlert()->title, "Passport Not Purchased");
    driver->tapAlertAction("OK");
    drain();
    screen->showPassportConfirmation();
    driver->settle();
    ASSERT_TRUE(screen->alert->view()->superview());
    // The lag is over: a read shows the plan bought.
    backend->on("GET", "profile", FakeBackend::json(after));
    user()->getUserProfile(user()->accessToken, [](const auto&, const auto&) {});
    ASSERT_TRUE(pump([&] {
        driver->advance(0.1);
        return host->presentedViewController() == nullptr;
    }));
    driver->advance(1);
    drain();
    EXPECT_FALSE(screen->alert->view()->superview());
    EXPECT_EQ(backend->requests("POST", "passport").size(), 1u);
    ASSERT_EQ(hook->posts().size(), 1u);
    EXPECT_EQ(hook->posts()[0]["attachments"][0]["title"], "Passport Purchased");
    EXPECT_EQ(ReadBack::pending(), 0u);
}

// A purchase whose reply is lost and whose first read back shows no plan
// (or fails, the account unread): "Not Confirmed", and the account-read
// alert before or behind it, are still up when the second read shows the
// plan bought, or not. The settlement's alert takes their place and shows
// alone; after its OK nothing of the purchase is left: bought, the flow is
// left with no panel that buys again, at every phone size.
TEST_F(PassportPurchaseTest, TheSettlementsAlertTakesThePlaceOfNotConfirmed) {
    const auto before = profileReply("c1", 0);
    const auto after = renewedPlan();
    for (const auto size : phoneSizes) {
        for (const bool made : {true, false}) {
            for (const bool accountFails : {true, false}) {
                SCOPED_TRACE(screentest::sizeName(size) + (made ? " made" : " not made") +
                             (accountFails ? ", account read failed" : ""));
                start(size);
                auto screen = formWithLostReply(before);
                if (accountFails) backend->on("GET", "profile", FakeBackend::drop());
                confirm(*screen);
                ASSERT_TRUE(pump([&] { return ReadBack::pending() > 0 && driver->presentedAlert().has_value(); }));
                const auto shown = toldInPlaceOfWaiting(
                    accountFails, [&] { backend->on("GET", "profile", FakeBackend::json(made ? after : before)); });
                ASSERT_TRUE(shown);
                EXPECT_EQ(shown->title, made ? "Passport Purchased" : "Passport Not Purchased");
                // Alone: nothing stands under it to come back.
                ASSERT_TRUE(presented->presentedViewController());
                EXPECT_EQ(presented->presentedViewController()->presentedViewController(), nullptr);
                driver->tapAlertAction("OK");
                ASSERT_TRUE(pump([&] {
                    driver->advance(0.1);
                    return !busy() && (host->presentedViewController() == nullptr) == made;
                }));
                drain();
                driver->advance(1);
                driver->settle();
                auto left = driver->presentedAlert();
                EXPECT_FALSE(left) << left->title << " " << left->message;
                EXPECT_FALSE(screen->alert->view()->superview());
                EXPECT_EQ(backend->requests("POST", "passport").size(), 1u);
                EXPECT_EQ(hook->posts().size(), made ? 1u : 0u);
            }
        }
    }
}

// A purchase whose reply says neither yes nor no is told as the profile read
// back shows it: the plan held, it is told and posted once as bought and
// the form closes; the read failing too, the client is told it could not be
// confirmed and how to check, the team nothing, and the form stays usable.
TEST_F(PassportPurchaseTest, APurchaseWithoutAYesOrNoIsToldAsTheProfileReadBackShows) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        bool bought;  // the read back shows the plan; else it fails
    };
    const Case cases[] = {
        {"dropped, bought", FakeBackend::drop(), true},
        {"204, bought", FakeBackend::raw("", "application/json", 204), true},
        {"Success, read fails", FakeBackend::json({{"result", "Success"}}), false},
        {"array, read fails", FakeBackend::json(ordered_json::array()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->on("POST", "passport", c.reply);
        if (c.bought) backend->on("GET", "profile", FakeBackend::json(profileReply("c1", 8)));
        else backend->on("GET", "profile", FakeBackend::drop());
        user()->passport = 0;
        auto screen = purchaseScreen(8);
        backend->clearRequests();
        confirm(*screen);
        if (c.bought) {
            ASSERT_TRUE(pump([&] {
                driver->advance(0.1);
                return host->presentedViewController() == nullptr && hook->posts().size() == 1;
            }));
            drain();
            ASSERT_EQ(hook->posts().size(), 1u);
            EXPECT_EQ(hook->posts()[0]["attachments"][0]["title"], "Passport Purchased");
            EXPECT_EQ(user()->passport, 8);
        } else {
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            auto alert = *driver->presentedAlert();
            EXPECT_EQ(alert.title, "Not Confirmed");
            EXPECT_EQ(alert.message, "We could not confirm your Passport purchase. Please check your plan in My Account "
                                     "before trying again.");
            EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
            EXPECT_FALSE(busy());
            drain();
            EXPECT_TRUE(hook->posts().empty());
            EXPECT_EQ(host->presentedViewController(), presented.get());
        }
        EXPECT_EQ(backend->requests("POST", "passport").size(), 1u);
    }
}

TEST_F(PassportPurchaseTest, AFailedPurchaseIsPostedAndExplained) {
    struct Case {
        FakeBackend::Response reply;
        const char* error;
    };
    const Case cases[] = {{FakeBackend::json({{"result", "error"}, {"errors", {"Card declined"}}}), "Card declined"},
                          {FakeBackend::json({{"result", "error"}, {"message", "You already have this plan for this month."}}),
                           "You already have this plan for this month."}};
    for (const auto& c : cases) {
        start({375, 667});
        backend->on("POST", "passport", c.reply);
        auto screen = purchaseScreen(8);
        screen->discountAmount = "";
        screen->addPromoCode->promoCode->setText("NOPE");
        backend->clearRequests();
        confirm(*screen);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        auto alert = *driver->presentedAlert();
        EXPECT_EQ(alert.title, "There was a problem\nwhile purchasing Passport");
        // The backend's reason says what to do; without one, support is named.
        EXPECT_EQ(alert.message, c.error ? c.error : "Please contact support@trevalyne.example\nfor more details.");
        // Whatever the outcome, the account is read again, so that the plan
        // it holds shows and nothing is charged on what was read before.
        EXPECT_TRUE(pump([&] { return !backend->requests("GET", "profile").empty(); }));
        EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
        EXPECT_FALSE(busy());
        ASSERT_TRUE(hook->waitForPosts(1));
        auto post = hook->posts()[0]["attachments"][0];
        EXPECT_EQ(post["title"], "Passport Error");
        if (c.error) EXPECT_EQ(post["text"], std::string("Error Message - ") + c.error);
        else EXPECT_GT(post["text"].get<std::string>().size(), std::string("Error Message - ").size());
        EXPECT_EQ(post["fields"][0]["value"],
                  "Client - Ana Lee\nEmail - ana@example.com\nPassport - 8\nPromo Code - None");
        EXPECT_EQ(host->presentedViewController(), presented.get());
    }
}

// A purchase that got no answer: a lost connection is told as such; a reply
// cut or unreadable may have bought the plan, and the read back that shows
// none says it could not confirm it.
TEST_F(PassportPurchaseTest, APurchaseWithoutAnAnswerIsToldAsWhatWentWrong) {
    for (const auto& c : screentest::noAnswerCases()) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        auto screen = formWithLostReply(profileReply("c1", 0));
        backend->on("POST", "passport", c.reply);
        {
            screentest::BackendRefusing refusing(c.refused);
            confirm(*screen);
            ASSERT_TRUE(pump([&] { return !backend->requests("POST", "passport").empty() || !busy(); }));
        }
        ASSERT_TRUE(pump([&] {
            driver->advance(0.5);
            return driver->presentedAlert().has_value();
        }));
        const auto alert = *driver->presentedAlert();
        EXPECT_EQ(alert.title, c.refused ? "Error" : "Not Confirmed");
        EXPECT_EQ(alert.message, c.refused ? unreachableMessage : unconfirmedText(Unconfirmed::Purchase));
        EXPECT_EQ(host->presentedViewController(), presented.get());
    }
}

// A purchase refused without a "result" that says so (none, null, false, a
// number, or a status of 400 or more) is no purchase: the reason is shown,
// the team hears of a failure, and nothing is reported as bought.
TEST_F(PassportPurchaseTest, ARefusalWithoutAResultTextIsNoPurchase) {
    const std::string declined = "Your card was declined.";
    for (const auto& shape : screentest::refusalShapes(declined)) {
        SCOPED_TRACE(shape.name);
        start({375, 667});
        backend->on("POST", "passport", shape.reply);
        auto screen = purchaseScreen(8);
        backend->clearRequests();
        confirm(*screen);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        auto alert = *driver->presentedAlert();
        EXPECT_EQ(alert.title, "There was a problem\nwhile purchasing Passport");
        EXPECT_EQ(alert.message, declined);
        ASSERT_TRUE(hook->waitForPosts(1));
        EXPECT_EQ(hook->posts()[0]["attachments"][0]["title"], "Passport Error");
        EXPECT_EQ(hook->posts()[0]["attachments"][0]["text"], "Error Message - " + declined);
        EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
        driver->tapAlertAction("OK");
        driver->settle();
    }
}

// A refused purchase shows the backend's reason only when it is a plain
// sentence of reasonable length; anything else gets the support line (the
// team still hears the words as they came, each line after the first
// marked). "OK" is on screen and closes the alert whatever the reason said.
TEST_F(PassportPurchaseTest, ARefusalShowsItsReasonOnlyWhenItIsAPlainSentence) {
    for (const auto& c : screentest::refusalCases("Your bank declined this card."))
        for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
            SCOPED_TRACE(c.name + " " + screentest::sizeName(size));
            start(size);
            backend->on("POST", "passport", c.reply);
            auto screen = purchaseScreen(8);
            confirm(*screen);
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            auto alert = *driver->presentedAlert();
            EXPECT_EQ(alert.title, "There was a problem\nwhile purchasing Passport");
            EXPECT_EQ(alert.message,
                      c.shown ? c.reason : "Please contact support@trevalyne.example\nfor more details.");
            ASSERT_TRUE(hook->waitForPosts(1));
            // (The webhook client escapes markup: compared only for text without it.)
            if (c.sent().find_first_of("<&") == std::string::npos) {
                EXPECT_EQ(hook->posts()[0]["attachments"][0]["text"], "Error Message - " + noticeLines(c.sent()));
            }
            screentest::expectFirstAlertButtonOnScreen(*driver, size);
            driver->tapAlertAction("OK");
            driver->settle();
            EXPECT_FALSE(driver->presentedAlert().has_value());
        }
}

// The other phone bought a plan first, this one or the other: the refusal
// says so, the account is read again, and "OK" takes the client out of the
// purchase to where the plan held shows.
TEST_F(PassportPurchaseTest, APlanBoughtElsewhereIsToldThenShown) {
    struct Case {
        const char* message;
        int held;
    };
    const Case cases[] = {
        {"You already have this plan for this month.", 4},
        {"You already have the 8-session Passport for this month.", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        backend->on("POST", "passport",
                    FakeBackend::json({{"result", "error"}, {"message", c.message}, {"errors", {c.message}}}));
        user()->passport = 0;
        auto screen = purchaseScreen(4);
        backend->on("GET", "profile",
                    FakeBackend::json({{"result", "success"},
                                       {"access_token", "tok"},
                                       {"data", {{"passport", c.held}, {"orderPlaced", 0}, {"type", "User"}}}}));
        confirm(*screen);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value() && user()->passport == c.held; }));
        EXPECT_EQ(driver->presentedAlert()->message, c.message);
        EXPECT_EQ(host->presentedViewController(), presented.get());
        driver->tapAlertAction("OK");
        EXPECT_TRUE(pump([&] {
            driver->advance(0.1);
            return host->presentedViewController() == nullptr;
        }));
    }
}

TEST_F(PassportPurchaseTest, WithNothingToDismissHomeFollows) {
    backend->on("POST", "passport", FakeBackend::json({{"result", "success"}}));
    user()->stripeCustomer = "c1";
    auto screen = std::make_shared<CreditCardInput>();
    screen->passport = 4;
    show(screen);
    confirm(*screen);
    ASSERT_TRUE(pump([&] {
        driver->advance(0.1);
        return dynamic_cast<TrainerFilter*>(top()) != nullptr;
    }));
}

TEST_F(PassportPurchaseTest, PromoCodes) {
    struct Case {
        FakeBackend::Response reply;
        bool accepted;
        const char* alert;
    };
    const Case cases[] = {
        {FakeBackend::json({{"result", "success"}, {"message", "$ 10 Off sucessfully applied."}}), true, nullptr},
        {FakeBackend::json({{"result", "error"}, {"message", "nope"}}), false, "Promo Code doesn't exists"},
        // Lost after it may have been applied: no read can tell.
        {FakeBackend::drop(), false, "We could not confirm your promo code. Please enter it again."},
        {FakeBackend::json({{"result", "Success"}, {"message", "$ 10 Off sucessfully applied."}}), false,
         "We could not confirm your promo code. Please enter it again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alert ? c.alert : "accepted");
        start({375, 667});
        backend->clearRequests();
        backend->on("POST", "promocode", c.reply.heldBack());
        user()->stripeCustomer = "";
        auto screen = show(std::make_shared<CreditCardInput>());
        screen->passport = 4;
        driver->tapText("+Enter promo code");
        driver->settle();
        auto editor = screen->addPromoCode;
        EXPECT_TRUE(editor->promoCode->isFirstResponder());
        driver->typeText("SAVE10");
        driver->tap(*editor->doneButton);
        EXPECT_FALSE(editor->doneButton->isEnabled());
        // A reply lost is asked again, once: each is let go as it comes.
        ASSERT_TRUE(backend->releaseHeld("POST", "promocode"));
        ASSERT_TRUE(pump([&] {
            backend->releaseHeld();
            return editor->doneButton->isEnabled();
        }));
        driver->settle();
        auto sent = backend->requests("POST", "promocode");
        const bool lost = c.alert && std::string(c.alert).starts_with("We could not confirm");
        ASSERT_EQ(sent.size(), lost ? 2u : 1u);
        EXPECT_EQ(sent.back().value("promocode"), "SAVE10");
        if (c.accepted) {
            EXPECT_EQ(screen->discountAmount, "$ 10 Off ");
            EXPECT_EQ(screen->promoCodeButton->currentTitle(), "$ 10 Off ");
            EXPECT_EQ(screen->presentedViewController(), nullptr);
            EXPECT_THAT(calls("Analytics"),
                        ::testing::Contains("Analytics.send(event, category=User, action=Promo Code, label=SAVE10)"));
            // Opened again: the code is still there, with the keyboard up.
            driver->tapText("$ 10 Off ");
            driver->settle();
            ASSERT_TRUE(screen->presentedViewController());
            EXPECT_EQ(screen->presentedViewController()->controllerClassName(), "NavigationController");
            EXPECT_EQ(editor->promoCode->text(), "SAVE10");
            EXPECT_TRUE(editor->promoCode->isFirstResponder());
        } else {
            ASSERT_TRUE(driver->presentedAlert());
            EXPECT_EQ(driver->presentedAlert()->title,
                      std::string(c.alert).starts_with("We could not confirm") ? "Not Confirmed" : "Error");
            EXPECT_EQ(driver->presentedAlert()->message, c.alert);
            EXPECT_EQ(screen->discountAmount, "");
            EXPECT_TRUE(screen->presentedViewController());  // the editor stays open
            EXPECT_EQ(editor->promoCode->text(), "SAVE10");
        }
        EXPECT_FALSE(busy());
    }
}

// The team's purchase notice names the code the session holds, the last one
// accepted, not the last typed: a refused one replaces nothing. The plan
// bought used it.
TEST_F(PassportPurchaseTest, ThePurchaseNoticeNamesTheAcceptedCode) {
    const auto accepted = FakeBackend::json({{"result", "success"}, {"message", "$ 10 Off sucessfully applied."}});
    const auto refused = FakeBackend::json({{"result", "error"}, {"message", "nope"}});
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, FakeBackend::Response>> applied;
        const char* named;
    };
    const Case cases[] = {
        {"accepted, then a refused one", {{"TENOFF", accepted}, {"BOGUS", refused}}, "TENOFF"},
        {"refused only", {{"BOGUS", refused}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->on("POST", "passport", FakeBackend::json({{"result", "success"}}));
        auto screen = purchaseScreen(4);
        driver->tapText("Cancel");
        driver->settle();
        for (const auto& [code, reply] : c.applied) {
            backend->queue("POST", "promocode", reply);
            screen->enterPromoCode();
            driver->settle();
            auto editor = screen->addPromoCode;
            editor->promoCode->setText(code);
            driver->tap(*editor->doneButton);
            ASSERT_TRUE(pump([&] { return editor->doneButton->isEnabled(); }));
            driver->settle();
            if (driver->presentedAlert()) {
                driver->tapAlertAction("OK");
                driver->settle();
            }
            if (screen->presentedViewController()) {
                editor->exit();
                driver->settle();
            }
        }
        screen->showPassportConfirmation();
        driver->settle();
        const std::size_t before = hook->posts().size();
        confirm(*screen);
        ASSERT_TRUE(pump([&] { return hook->posts().size() > before; }));
        auto post = hook->posts()[before]["attachments"][0];
        EXPECT_EQ(post["title"], "Passport Purchased");
        EXPECT_EQ(post["text"], std::string("Client - Ana\nEmail - ana@example.com\nPassport - 4\nPromo Code - ") + c.named);
        EXPECT_EQ(user()->promoCodeHeld(user()->accessToken).code, "");
        drain();
    }
}

TEST_F(PassportPurchaseTest, APromoReplyUpdatesThePriceAndClosesOnlyTheEditor) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        bool closeFirst;  // the editor is closed before the reply lands
        const char* total;
        const char* alert;
    };
    const auto accepted = FakeBackend::json({{"result", "success"}, {"message", "$ 10 Off sucessfully applied."}});
    const Case cases[] = {
        {"accepted late", accepted, true, "$159.00", nullptr},
        {"accepted while open", accepted, false, "$159.00", nullptr},
        {"refused late", FakeBackend::json({{"result", "error"}, {"message", "nope"}}), true, "$169",
         "Promo Code doesn't exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        backend->on("POST", "promocode", c.reply.heldBack());
        auto screen = purchaseScreen(4);
        driver->tapText("Cancel");
        driver->settle();
        driver->tapText("+Enter promo code");
        driver->settle();
        auto editor = screen->addPromoCode;
        driver->typeText("SAVE10");
        driver->tap(*editor->doneButton);
        if (c.closeFirst) {
            editor->exit();
            driver->settle();
            ASSERT_FALSE(screen->presentedViewController());
        }
        ASSERT_TRUE(backend->releaseHeld("POST", "promocode"));
        ASSERT_TRUE(pump([&] { return editor->doneButton->isEnabled(); }));
        driver->settle();
        // The purchase flow stays, on the purchase screen.
        EXPECT_EQ(host->presentedViewController(), presented.get());
        EXPECT_EQ(presented->topViewController(), screen.get());
        EXPECT_EQ(panel(*screen).paymentTotal->text(), c.total);
        EXPECT_FALSE(busy());
        if (c.alert) {
            ASSERT_TRUE(driver->presentedAlert());
            EXPECT_EQ(driver->presentedAlert()->title, "Error");
            EXPECT_EQ(driver->presentedAlert()->message, c.alert);
        } else {
            EXPECT_EQ(screen->promoCodeButton->currentTitle(), "$ 10 Off ");
            EXPECT_FALSE(screen->presentedViewController());  // the editor is gone
            EXPECT_TRUE(driver->showsText("$159.00"));
        }
    }
}

TEST_F(PassportPurchaseTest, APurchaseEndsAsItShouldUnderALatePromoAlert) {
    struct Case {
        const char* name;
        FakeBackend::Response purchase;
        bool bought;
    };
    const Case cases[] = {
        {"bought", FakeBackend::json({{"result", "success"}}), true},
        {"refused", FakeBackend::json({{"result", "error"}, {"errors", {"Card declined"}}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        backend->on("POST", "promocode", FakeBackend::json({{"result", "error"}, {"message", "nope"}}).heldBack());
        backend->on("POST", "passport", c.purchase.heldBack());
        backend->on("GET", "profile", FakeBackend::json(profileReply("c1", 4)).heldBack());
        auto screen = purchaseScreen(4);
        driver->tapText("Cancel");
        driver->settle();
        driver->tapText("+Enter promo code");
        driver->settle();
        driver->typeText("NOPE");
        driver->tap(*screen->addPromoCode->doneButton);
        screen->addPromoCode->exit();
        driver->settle();
        confirm(*screen);  // on the panel shown again as the editor went
        ASSERT_TRUE(pump([&] {
            return !backend->requests("POST", "promocode").empty() && !backend->requests("POST", "passport").empty();
        }));
        // The promo refusal lands while the purchase runs.
        backend->releaseHeld();
        ASSERT_TRUE(pump([&] {
            return screen->addPromoCode->doneButton->isEnabled() &&
                   (c.bought ? !backend->requests("GET", "profile").empty() : !busy());
        }));
        driver->settle();
        ASSERT_TRUE(driver->presentedAlert());
        if (c.bought) {
            EXPECT_EQ(driver->presentedAlert()->title, "Error");
            EXPECT_TRUE(busy());
            ASSERT_TRUE(backend->releaseHeld("GET", "profile"));
            // The whole flow closes, the late alert with it.
            ASSERT_TRUE(pump([&] {
                driver->advance(0.1);
                return host->presentedViewController() == nullptr;
            }));
        } else {
            std::vector<std::string> titles;
            while (auto* alert = driver->alertController()) {
                titles.push_back(alert->title());
                alert->tapAction("OK");
                driver->settle();
            }
            std::sort(titles.begin(), titles.end());
            EXPECT_EQ(titles, (std::vector<std::string>{"Error", "There was a problem\nwhile purchasing Passport"}));
            EXPECT_EQ(host->presentedViewController(), presented.get());
        }
        EXPECT_FALSE(busy());
    }
}


// The panel prices the plan with the code the session holds, wherever it was
// applied and after the app starts again, and the purchase names it to the
// team. A code whose reply and resend were both lost leaves the price
// unknown and Confirm off until it is sent again and answered.
TEST_F(PassportPurchaseTest, ThePanelPricesThePlanWithTheCodeTheSessionHolds) {
    const auto accepted = FakeBackend::json({{"result", "success"}, {"message", "$ 10 Off sucessfully applied."}});
    struct Case {
        const char* name;
        std::vector<FakeBackend::Response> replies;  // to the code applied before the app started again
        bool resend;
    };
    const Case cases[] = {
        {"accepted", {accepted}, false},
        {"lost twice, then sent again", {FakeBackend::drop(), FakeBackend::drop()}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        foundation::Defaults::standard().remove("promoCode.held");
        user()->user_id = "u1";
        for (const auto& reply : c.replies) backend->queue("POST", "promocode", reply);
        bool answered = false;
        user()->enterPromoCode(user()->accessToken, "TENOFF", [&](const auto&, const auto&, const auto&) { answered = true; });
        ASSERT_TRUE(pump([&] { return answered; }));

        start({375, 667});
        foundation::Defaults::standard().reloadFromDisk();
        user()->user_id = "u1";
        backend->on("POST", "passport", FakeBackend::json({{"result", "success"}}));
        auto screen = purchaseScreen(4);
        ASSERT_TRUE(pump([&] { return !user()->accessToken.empty() && !busy(); }));
        driver->settle();
        if (c.resend) {
            EXPECT_EQ(panel(*screen).promoCodePrice->text(), unconfirmedTitle);
            EXPECT_EQ(panel(*screen).paymentTotal->text(), "$--");
            EXPECT_FALSE(panel(*screen).confirmButton->isEnabled());
            backend->clearRequests();
            confirm(*screen);
            driver->settle();
            EXPECT_TRUE(backend->requests("POST", "passport").empty());
            driver->tapText("Cancel");
            driver->settle();
            EXPECT_EQ(screen->promoCodeButton->currentTitle(), retryCodeTitle);
            backend->queue("POST", "promocode", accepted);
            driver->tap(*screen->promoCodeButton);
            driver->settle();
            auto editor = screen->addPromoCode;
            EXPECT_EQ(editor->promoCode->text(), "TENOFF");
            driver->tap(*editor->doneButton);
            ASSERT_TRUE(pump([&] { return editor->doneButton->isEnabled(); }));
            driver->settle();
        }
        EXPECT_EQ(panel(*screen).promoCodePrice->text(), "$ 10 Off ");
        EXPECT_EQ(panel(*screen).paymentTotal->text(), "$159.00");
        EXPECT_EQ(screen->promoCodeButton->currentTitle(), "$ 10 Off ");
        ASSERT_TRUE(panel(*screen).confirmButton->isEnabled());
        const std::size_t before = hook->posts().size();
        confirm(*screen);
        ASSERT_TRUE(pump([&] { return hook->posts().size() > before; }));
        EXPECT_EQ(hook->posts()[before]["attachments"][0]["text"],
                  "Client - Ana\nEmail - ana@example.com\nPassport - 4\nPromo Code - TENOFF");
        // Used by the plan: held no more.
        EXPECT_EQ(user()->promoCodeHeld(user()->accessToken).code, "");
        drain();
    }
}

// Once a purchase whose outcome was unknown settles, so does the code it may
// have used: bought, the code was used and the next panel prices no code;
// not bought, the session holds it still: the panel prices the plan with it
// again, Confirm is back on and the purchase names it.
TEST_F(PassportPurchaseTest, ThePurchasesSettlementDecidesTheCodeItMayHaveUsed) {
    const auto before = profileReply("c1", 0);
    auto after = profileReply("c1", 4);
    after["data"].update({{"passport_start", "2024-03-10"}, {"billingMonthEndDate", "2024-04-09"}});
    for (const bool bought : {true, false}) {
        SCOPED_TRACE(bought ? "bought" : "not bought");
        start({375, 667});
        auto screen = screenWithCode(before);
        ASSERT_TRUE(screen);

        // The reply is lost and the read back shows no plan yet; the reads
        // after it are held until the panel is checked.
        backend->on("POST", "passport", FakeBackend::drop());
        backend->queue("GET", "profile", FakeBackend::json(before));
        backend->on("GET", "profile", FakeBackend::json(bought ? after : before).heldBack());
        const double sent = foundation::Date::now().timeIntervalSince1970();
        confirm(*screen);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        EXPECT_EQ(driver->presentedAlert()->title, "Not Confirmed");
        driver->tapAlertAction("OK");
        driver->settle();
        EXPECT_EQ(panel(*screen).promoCodePrice->text(), unconfirmedTitle);
        EXPECT_FALSE(panel(*screen).confirmButton->isEnabled());

        // The second read, a few seconds on, settles the purchase.
        backend->on("POST", "passport", FakeBackend::json({{"result", "success"}}));
        driver->advance(ReadBack::secondReadDelay);
        // Held before the reads after it are answered at once.
        ASSERT_TRUE(pump([&] { return backend->held() > 0; }));
        backend->on("GET", "profile", FakeBackend::json(bought ? after : before));
        ASSERT_TRUE(backend->releaseHeld("GET", "profile"));
        if (bought) {
            ASSERT_TRUE(pump([&] {
                driver->advance(0.1);
                return host->presentedViewController() == nullptr && hook->posts().size() == 1;
            }));
            drain();
            EXPECT_TRUE(user()->promoCodeHeld(user()->accessToken).sure);
            EXPECT_EQ(user()->promoCodeHeld(user()->accessToken).code, "");
            auto next = purchaseScreen(8);
            ASSERT_TRUE(pump([&] { return !busy(); }));
            driver->settle();
            EXPECT_EQ(panel(*next).promoCodePrice->text(), "None");
            EXPECT_EQ(panel(*next).paymentTotal->text(), "$299");
            EXPECT_TRUE(pump([&] { return panel(*next).confirmButton->isEnabled(); }));
        } else {
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            EXPECT_EQ(driver->presentedAlert()->title, "Passport Not Purchased");
            driver->tapAlertAction("OK");
            driver->settle();
            // Reads may lag past those two: the code is unsure until a read
            // past the lag bound, due then, shows no plan still.
            EXPECT_EQ(screen->promoCodeButton->currentTitle(), retryCodeTitle);
            driver->advance(sent + ReadBack::lagBound() + 0.5 - foundation::Date::now().timeIntervalSince1970());
            ASSERT_TRUE(pump([&] { return screen->promoCodeButton->currentTitle() == "$ 10 Off "; }));
            // The panel shown again prices the plan with the code, Confirm on.
            screen->showPassportConfirmation();
            driver->settle();
            EXPECT_EQ(panel(*screen).promoCodePrice->text(), "$ 10 Off ");
            EXPECT_EQ(panel(*screen).paymentTotal->text(), "$159.00");
            ASSERT_TRUE(pump([&] { return panel(*screen).confirmButton->isEnabled(); }));
            const std::size_t posted = hook->posts().size();
            confirm(*screen);
            ASSERT_TRUE(pump([&] { return hook->posts().size() > posted; }));
            EXPECT_EQ(hook->posts()[posted]["attachments"][0]["text"],
                      "Client - Ana\nEmail - ana@example.com\nPassport - 4\nPromo Code - TENOFF");
        }
        drain();
    }
}

// The app ends a few seconds after Confirm of a plan bought with the held
// code, before any reply: after the next start the first read of the
// profile settles the purchase, told once, and the next panel prices no code.
TEST_F(PassportPurchaseTest, APurchaseOnItsWayWhenTheAppEndsSettlesTheCodeItCarried) {
    const auto before = profileReply("c1", 0);
    auto after = profileReply("c1", 4);
    after["data"].update({{"passport_start", "2024-03-10"}, {"billingMonthEndDate", "2024-04-09"}});
    auto screen = screenWithCode(before);
    ASSERT_TRUE(screen);
    backend->on("POST", "passport", FakeBackend::json({{"result", "success"}}).heldBack());
    confirm(*screen);
    ASSERT_TRUE(pump([&] { return backend->held() > 0; }));
    driver->advance(3);
    // Ended: nothing of its reply reaches the app.
    screen.reset();
    const std::string token = user()->accessToken;
    trevalyne::resetAppState();
    start({375, 667});
    foundation::Defaults::standard().reloadFromDisk();
    user()->accessToken = token;
    user()->user_id = "u1";
    backend->on("GET", "profile", FakeBackend::json(after));
    bool read = false;
    user()->getUserProfile(user()->accessToken, [&](const auto&, const auto&) { read = true; });
    ASSERT_TRUE(pump([&] { return read; }));
    ASSERT_TRUE(pump([&] { return hook->posts().size() == 1; }));
    EXPECT_EQ(hook->posts()[0]["attachments"][0]["text"].get<std::string>().find("Promo Code - TENOFF") !=
                  std::string::npos,
              true);
    EXPECT_TRUE(user()->promoCodeHeld(user()->accessToken).sure);
    EXPECT_EQ(user()->promoCodeHeld(user()->accessToken).code, "");
    drain();
}

}  // namespace
}  // namespace paymenttest
