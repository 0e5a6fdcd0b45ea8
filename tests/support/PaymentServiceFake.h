#pragma once
// Loopback stand-ins for the two outside services the payment screens talk
// to, for tests:
//
//   FakePaymentService payments;   // points "paymentServiceURL" at itself
//   payments.reply(FakeBackend::json({{"id", "tok_1"}}));
//   payments.reply(FakeBackend::json({{"message", "Your card was declined."}}, 402));
//   payments.reply(FakeBackend::drop());
//   payments.reply(FakeBackend::json({{"id", "tok_1"}}).heldBack()); ... payments.releaseHeld();
//   payments.requests()[0].headers["authorization"], .body
//
//   WebhookReceiver hook;          // points "webhookURL" at itself
//   hook.posts()                   // each posted JSON body, in order
//   hook.queue(FakeBackend::raw("no", "text/plain", 500));  // the next post's answer
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/FakeBackend.h"

class FakePaymentService {
public:
    FakePaymentService();
    // The standing answer to POST "tokens" (a token "tok_test" at first).
    void reply(FakeBackend::Response response);
    // A one-time answer, used before the standing one.
    void queue(FakeBackend::Response response);
    // Lets a held answer (FakeBackend::Response::heldBack) go once the
    // request waits for it (at most 10 s of real time); false when none came.
    bool releaseHeld();
    std::vector<FakeBackend::Request> requests() const;
    std::string baseURL() const;

private:
    FakeBackend server_{false};
};

class WebhookReceiver {
public:
    // Also makes the app's webhook client post here.
    WebhookReceiver();
    // A one-time answer to the next post, before the standing "ok".
    void queue(FakeBackend::Response response);
    // Lets a held answer go once a post waits for it; false when none came.
    bool releaseHeld();
    std::vector<nlohmann::ordered_json> posts() const;
    std::vector<FakeBackend::Request> requests() const;
    bool waitForPosts(std::size_t n, double seconds = quiet::kWait) const;
    std::string url() const;

private:
    FakeBackend server_{false};
};
