#include <gmock/gmock.h>

#include "PaymentFixture.h"
#include "payment/AddCreditCard.h"
#include "payment/CreditCardInput.h"
#include "payment/PaymentOptions.h"
#include "ui/NavigationController.h"

using namespace trevalyne;

namespace paymenttest {
namespace {

class CardStoredElsewhereTest : public PaymentTest {
protected:
    // The passport form shown, a card typed and stored, and the account's
    // card read back as `brand` ending in `last4`; returns (in `form`) once
    // the panel or an alert shows and the replies are in.
    void storeCardReadBackAs(const std::string& brand, const std::string& last4,
                             std::shared_ptr<CreditCardInput>& form) {
        backend->on("GET", "cards",
                    FakeBackend::json({{"result", "success"}, {"data", {{"brand", brand}, {"last4", last4}}}}));
        form = std::make_shared<CreditCardInput>();
        form->passport = 4;
        show(form);
        form->checkmark->setHidden(false);
        fillCard(*form);
        driver->tap(*form->addCardButton);
        ASSERT_TRUE(pump([&] {
            return !busy() && (driver->showsText("Confirm Purchase") || driver->presentedAlert().has_value());
        }));
        drain();
    }
};

// The passport form stores the typed card, and the account's card is read
// back: when another phone of the account stored its own card in between, the
// purchase would be charged on a card this phone never showed. The panel then
// stays away and the client is told to check the payment; the form is ready
// for another try, which stores the typed card again.
TEST_F(CardStoredElsewhereTest, ThePanelShowsOnlyOverTheCardTypedHere) {
    struct Case {
        const char* readBack;
        bool panel;
    };
    for (const Case& c : {Case{"4242", true}, Case{"4444", false}}) {
        SCOPED_TRACE(c.readBack);
        start({320, 480});
        backend->clearRequests();
        std::shared_ptr<CreditCardInput> form;
        ASSERT_NO_FATAL_FAILURE(storeCardReadBackAs("MasterCard", c.readBack, form));
        EXPECT_EQ(driver->showsText("Confirm Purchase"), c.panel);
        EXPECT_EQ(driver->presentedAlert().has_value(), !c.panel);
        if (!c.panel) {
            EXPECT_EQ(driver->presentedAlert()->title, "There was a problem\nwhile purchasing Passport");
            EXPECT_EQ(driver->presentedAlert()->message, "The card on file has changed. Please check your payment.");
        }
        EXPECT_TRUE(form->view()->isUserInteractionEnabled());
        EXPECT_TRUE(backend->requests("POST", "passport").empty());
        if (c.panel) continue;

        // Another try stores the typed card again; read back, it is the one on file.
        driver->tapAlertAction("OK");
        ASSERT_TRUE(pump([&] { return !driver->presentedAlert().has_value(); }));
        backend->on("GET", "cards",
                    FakeBackend::json({{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}}));
        driver->tap(*form->addCardButton);
        ASSERT_TRUE(pump([&] { return !busy() && driver->showsText("Confirm Purchase"); }));
        EXPECT_EQ(backend->requests("POST", "cards").size(), 2u);
        EXPECT_EQ(user()->ccLast4, "4242");
        EXPECT_FALSE(driver->presentedAlert().has_value());
    }
}

// Backends report the card's last four digits in many forms: what identifies
// the card is its digits, so a card typed here is the one on file however it
// is reported, and only another card's digits keep the panel away.
TEST_F(CardStoredElsewhereTest, TheCardOnFileIsKnownByItsLastFourDigitsInAnyForm) {
    struct Case {
        const char* reported;
        bool panel;
    };
    for (const Case& c : {Case{"4242", true}, Case{" 4242", true}, Case{"\u2022\u2022\u2022\u2022 4242", true},
                          Case{"************4242", true}, Case{"xxxx-xxxx-xxxx-4242", true}, Case{"4242 ", true},
                          Case{"\u2022\u2022\u2022\u2022 4444", false}, Case{"xxxx-xxxx-xxxx-1234", false}}) {
        SCOPED_TRACE(c.reported);
        start({375, 667});
        std::shared_ptr<CreditCardInput> form;
        ASSERT_NO_FATAL_FAILURE(storeCardReadBackAs("Visa", c.reported, form));
        EXPECT_EQ(driver->showsText("Confirm Purchase"), c.panel);
        EXPECT_EQ(driver->presentedAlert().has_value(), !c.panel);
        if (c.panel) {
            // Shown as the card's identity: its four digits.
            EXPECT_EQ(user()->ccLast4, "4242");
        } else {
            EXPECT_EQ(driver->presentedAlert()->message, "The card on file has changed. Please check your payment.");
        }
        EXPECT_TRUE(backend->requests("POST", "passport").empty());
    }
}

// The card-only screen on the way to a booking reads the card back too: when
// another phone stored its own in the same moment, the client is told and
// the screen stays for another try, rather than going on with a card never
// typed here.
TEST_F(CardStoredElsewhereTest, TheCardOnlyScreenSaysWhenAnotherCardWasStoredMeanwhile) {
    struct Case {
        const char* readBack;
        bool leaves;
    };
    for (const Case& c : {Case{"\u2022\u2022\u2022\u2022 4242", true}, Case{"4444", false}}) {
        SCOPED_TRACE(c.readBack);
        start({320, 480});
        backend->clearRequests();
        user()->stripeCustomer = "";
        backend->on("GET", "cards",
                    FakeBackend::json({{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", c.readBack}}}}));
        present(std::make_shared<PaymentOptions>());
        auto form = std::make_shared<AddCreditCard>();
        presented->pushViewController(form, false);
        driver->settle();
        form->checkmark->setHidden(false);
        fillCard(*form);
        driver->tap(*form->addCardButton);
        ASSERT_TRUE(pump([&] {
            driver->advance(0.1);
            return !busy() && (host->presentedViewController() == nullptr || driver->presentedAlert().has_value());
        }));
        drain();
        EXPECT_EQ(host->presentedViewController() == nullptr, c.leaves);
        EXPECT_EQ(driver->presentedAlert().has_value(), !c.leaves);
        if (c.leaves) continue;
        EXPECT_EQ(driver->presentedAlert()->title, "Error");
        EXPECT_EQ(driver->presentedAlert()->message, "The card on file has changed. Please check your payment.");
        EXPECT_EQ(presented->topViewController(), form.get());
        EXPECT_TRUE(form->addCardButton->isEnabled());

        // Another try stores the typed card again; read back, it is the one on file.
        driver->tapAlertAction("OK");
        ASSERT_TRUE(pump([&] { return !driver->presentedAlert().has_value(); }));
        backend->on("GET", "cards",
                    FakeBackend::json({{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}}));
        driver->tap(*form->addCardButton);
        ASSERT_TRUE(pump([&] {
            driver->advance(0.1);
            return host->presentedViewController() == nullptr;
        }));
        EXPECT_EQ(backend->requests("POST", "cards").size(), 2u);
    }
}

// The card stored, the read that follows may fail (a server error, a dropped
// connection): the account still holds the card from before, which says
// nothing about the card now on file. The store succeeded, so both forms go
// on as with the typed card read back, and no one is told the card changed;
// but nothing is charged on an account not read since the change: the
// panel's Confirm looks off and the client is told, with "Try Again".
TEST_F(CardStoredElsewhereTest, AFailedReadAfterTheStoreLetsTheFormGoOn) {
    struct Case {
        const char* name;
        bool passport;  // the passport form, else the card-only screen
        FakeBackend::Response read;
    };
    const Case cases[] = {
        {"passport, 500", true, FakeBackend::json({{"result", "error"}}, 500)},
        {"passport, dropped", true, FakeBackend::drop()},
        {"card-only, 500", false, FakeBackend::raw("<html>Internal Server Error</html>", "text/html", 500)},
        {"card-only, dropped", false, FakeBackend::drop()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({320, 480});
        backend->clearRequests();
        backend->on("GET", "cards", c.read);
        std::shared_ptr<CardForm> form;
        if (c.passport) {
            auto input = std::make_shared<CreditCardInput>();
            input->passport = 4;
            show(input);
            form = input;
        } else {
            user()->stripeCustomer = "";
            present(std::make_shared<PaymentOptions>());
            form = std::make_shared<AddCreditCard>();
            presented->pushViewController(form, false);
            driver->settle();
        }
        // The card held before this one.
        user()->ccBrand = "MasterCard";
        user()->ccLast4 = "4444";
        form->checkmark->setHidden(false);
        fillCard(*form);
        driver->tap(*form->addCardButton);
        ASSERT_TRUE(pump([&] {
            driver->advance(0.1);
            const bool wentOn =
                c.passport ? driver->showsText("Confirm Purchase") : host->presentedViewController() == nullptr;
            return !busy() && wentOn && user()->accountRead() == User::AccountRead::Failed;
        }));
        drain();
        EXPECT_EQ(backend->requests("POST", "cards").size(), 1u);
        EXPECT_FALSE(backend->requests("GET", "cards").empty());
        if (c.passport) {
            auto* input = static_cast<CreditCardInput*>(form.get());
            const auto& confirm = *input->alert->confirmationScreen->confirmButton;
            EXPECT_TRUE(driver->showsText("Confirm Purchase"));
            EXPECT_LT(confirm.alpha(), 1);
            auto alert = driver->presentedAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message, accountUnreadMessage);
            EXPECT_TRUE(backend->requests("POST", "passport").empty());
            // Read again, successfully this time: Confirm is on.
            backend->on("GET", "cards", FakeBackend::json({{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}}));
            driver->tapAlertAction("Try Again");
            driver->settle();
            ASSERT_TRUE(pump([&] { return user()->accountRead() == User::AccountRead::Current; }));
            driver->settle();
            EXPECT_EQ(confirm.alpha(), 1);
            EXPECT_TRUE(confirm.isEnabled());
            EXPECT_TRUE(form->view()->isUserInteractionEnabled());
        } else {
            EXPECT_FALSE(driver->presentedAlert().has_value());
            EXPECT_EQ(host->presentedViewController(), nullptr);
        }
    }
}

}  // namespace
}  // namespace paymenttest
