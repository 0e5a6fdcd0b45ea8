/*
 * Two loopback fakes, each wrapping a FakeBackend scripted on a single POST route: "tokens" for
 * the payment service and "hook" for the webhook receiver. Each constructor installs the standing
 * reply and then points a shared setting at its own server, so the code under test reaches the
 * fake as soon as it exists. Every other method forwards to the backend with the method and route
 * already filled in.
 */
#include "support/PaymentServiceFake.h"

#include "backend/SlackNotices.h"
#include "foundation/Settings.h"

FakePaymentService::FakePaymentService() {
    server_.on("POST", "tokens", FakeBackend::json({{"id", "tok_test"}}));
    foundation::Settings::shared().set("paymentServiceURL", server_.baseURL());
}

void FakePaymentService::reply(FakeBackend::Response response) { server_.on("POST", "tokens", std::move(response)); }

void FakePaymentService::queue(FakeBackend::Response response) {
    server_.queue("POST", "tokens", std::move(response));
}

bool FakePaymentService::releaseHeld() { return server_.releaseHeld("POST", "tokens"); }

std::vector<FakeBackend::Request> FakePaymentService::requests() const { return server_.requests(); }

std::string FakePaymentService::baseURL() const { return server_.baseURL(); }

WebhookReceiver::WebhookReceiver() {
    server_.on("POST", "hook", FakeBackend::raw("ok", "text/plain"));
    foundation::Settings::shared().set("webhookURL", url());
    // Runs after the webhook setting points here, as a constructor step of every receiver.
    trevalyne::resetSlackNotices();
}

void WebhookReceiver::queue(FakeBackend::Response response) { server_.queue("POST", "hook", std::move(response)); }

bool WebhookReceiver::releaseHeld() { return server_.releaseHeld("POST", "hook"); }

std::vector<nlohmann::ordered_json> WebhookReceiver::posts() const {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& r : server_.requests("POST", "hook"))
        out.push_back(nlohmann::ordered_json::parse(r.body, nullptr, false));
    return out;
}

std::vector<FakeBackend::Request> WebhookReceiver::requests() const { return server_.requests(); }

bool WebhookReceiver::waitForPosts(std::size_t n, double seconds) const { return server_.waitForRequests(n, seconds); }

std::string WebhookReceiver::url() const { return server_.baseURL() + "hook"; }
