/*
 * A test base for the payment screens that signs in a client user, sets plan prices and marks them
 * loaded, and registers canned backend replies for profile, cards, workouts and card posting.
 * beforeWindow also creates the fake payment service and webhook receiver, and afterBackend
 * releases them. Helpers build a profile reply for a chosen customer and plan, type into a field
 * through the driver, or fill a card form directly.
 */
#pragma once
// Payment screen tests: a navigation stack, the fake backend, a loopback
// payment service and a webhook receiver, and a signed-in client.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/AppState.h"
#include "backend/User.h"
#include "payment/CardForm.h"
#include "support/NavigationFixture.h"
#include "support/PaymentServiceFake.h"
#include "ui/TextField.h"

namespace paymenttest {

using nlohmann::ordered_json;

class PaymentTest : public screentest::NavigationTest {
protected:
    PaymentTest() : NavigationTest("/tmp/trevalyne-payment-XXXXXX") {}

    void beforeWindow() override {
        payments = std::make_unique<FakePaymentService>();
        hook = std::make_unique<WebhookReceiver>();
        auto& u = *trevalyne::user();
        u.accessToken = "tok-client";
        u.firstname = "Ana";
        u.lastname = "Lee";
        u.email = "ana@example.com";
        u.mobile = "5551234";
        // The plan screen tests expect these figures verbatim in titles and texts: singleSession
        // 50 gives "$50/session", passport4Session 42.25 gives "$42.25/session" and passport4 169
        // gives "$169/month", so changing one breaks those expectations.
        trevalyne::passport4() = 169;
        trevalyne::passport8() = 299;
        trevalyne::singleSession() = 50;
        trevalyne::passport4Session() = 42.25;
        trevalyne::passport8Session() = 37.5;
        trevalyne::pricesLoaded() = true;
        // The profile reply defaults to stripeCustomer "c1" and passport 4.
        backend->on("GET", "profile", FakeBackend::json(profileReply()));
        backend->on("GET", "cards", FakeBackend::json({{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}}));
        backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
        backend->on("POST", "cards", FakeBackend::json({{"result", "success"}}));
    }
    void afterBackend() override {
        payments.reset();
        hook.reset();
    }

    // The defaults describe a client who has a card on file and the four-session plan; tests pass
    // other values to cover users without a card or on another plan.
    static ordered_json profileReply(const std::string& stripeCustomer = "c1", double passport = 4) {
        return {{"result", "success"},
                {"access_token", "tok-client"},
                {"data",
                 {{"firstname", "Ana"},
                  {"lastname", "Lee"},
                  {"email", "ana@example.com"},
                  {"stripeCustomer", stripeCustomer},
                  {"passport", passport},
                  {"orderPlaced", 0}}}};
    }

    // Types into `field` as the number pad would.
    void typeInto(trevalyne::InfoTextField& field, const std::string& text) {
        // typeText goes to the current first responder, as the promo editor test relies on, so the
        // field must take focus before typing.
        field.becomeFirstResponder();
        driver->typeText(text);
    }
    // Unlike typeInto, this sets each field's text directly and bypasses keyboard input; the
    // defaults give a full card number, a future expiry and a three-digit code.
    void fillCard(trevalyne::CardForm& form, const std::string& number = "4242424242424242",
                  const std::string& month = "12", const std::string& year = "2030", const std::string& cvc = "123") {
        form.cardNumber->setText(number);
        form.expirationMonth->setText(month);
        form.expirationYear->setText(year);
        form.cvv->setText(cvc);
    }

    // Both are recreated in beforeWindow and reset in afterBackend, so no state carries from one
    // test to the next.
    std::unique_ptr<FakePaymentService> payments;
    std::unique_ptr<WebhookReceiver> hook;
};

}  // namespace paymenttest
