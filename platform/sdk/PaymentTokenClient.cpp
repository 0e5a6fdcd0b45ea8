/*
 * Posts the card to the payment service's "tokens" endpoint, with the publishable key as bearer
 * credential, and turns the reply into a token or a PaymentError. createToken records the call
 * with the key masked, builds the JSON request and hands it to the shared transport. errorForReply
 * classifies any reply without a usable token, and withoutCardData first strips the card's number
 * and code out of any service or transport text. Every result goes through finish, which posts the
 * completion to the main run loop.
 */
#include "sdk/PaymentTokenClient.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "net/Transport.h"
#include "sdk/CallLog.h"

namespace sdk {

namespace {

PaymentError tokenError(int code, std::string description, const std::string& serviceMessage = {}) {
    PaymentError error;
    error.code = code;
    error.description = std::move(description);
    error.userInfo["NSLocalizedDescription"] = error.description;
    if (!serviceMessage.empty()) error.userInfo[PaymentErrorMessageKey] = serviceMessage;
    return error;
}

// Takes every run of the card's own digits out of a text the service wrote.
std::string withoutCardData(std::string text, const PaymentCard& card) {
    // The number is searched both as typed and normalized, so both the spaced and the unspaced
    // forms are removed.
    for (const std::string& secret : {card.number, PaymentCard::normalizedNumber(card.number), card.cvc}) {
        // An empty value would match at every position, so values under three characters are
        // skipped entirely.
        if (secret.size() < 3) continue;
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
            text.replace(at, secret.size(), "<redacted>");
    }
    return text;
}

PaymentError errorForReply(const net::TransferResult& result, const PaymentCard& card) {
    // With no response at all, this is a connection error. Its text comes from the transport error
    // when there is one, and the transport code is kept under underlyingErrorCode (0 when there is
    // none).
    if (!result.response) {
        const std::string why = result.error ? result.error->description : "no answer";
        const int transportCode = result.error ? result.error->code : 0;
        auto error = tokenError(PaymentError::ConnectionError,
                                "Could not connect to the payment service: " + withoutCardData(why, card));
        error.userInfo["underlyingErrorCode"] = std::to_string(transportCode);
        return error;
    }
    const int status = result.response->statusCode;
    std::string message;
    auto body = nlohmann::json::parse(result.body, nullptr, false);
    if (body.is_object() && body.contains("message") && body["message"].is_string())
        message = withoutCardData(body["message"].get<std::string>(), card);
    // A 200 only reaches here when the reply had no usable id, so it is treated as an API error.
    if (status == 200) return tokenError(PaymentError::APIError, "The payment service's reply holds no token", message);
    // A 402, or any other 4xx with a message, counts as a card error, so a 400 with message "Bad
    // expiry" gives CardError "Bad expiry". A 500 gives APIError "The payment service answered
    // with status 500".
    if (status == 402 || (status >= 400 && status < 500 && !message.empty()))
        return tokenError(PaymentError::CardError, message.empty() ? "Your card was declined" : message, message);
    return tokenError(PaymentError::APIError, "The payment service answered with status " + std::to_string(status),
                      message);
}

}  // namespace

PaymentTokenClient::PaymentTokenClient(std::string publishableKey) : key_(std::move(publishableKey)) {}

void PaymentTokenClient::createToken(const PaymentCard& card, Completion completion) {
    CallLog::shared().record("Payment", "createToken", {key_}, {0});
    // Posting to the main run loop makes the completion run there, even for the missing-key case,
    // and never inside createToken itself.
    auto finish = [completion = std::move(completion)](std::optional<PaymentToken> token,
                                                       std::optional<PaymentError> error) {
        foundation::RunLoop::main().post([completion, token, error] { completion(token, error); });
    };
    if (key_.empty())
        return finish(std::nullopt, tokenError(PaymentError::InvalidRequestError, "No publishable key was given"));

    net::URLRequest request;
    request.method = net::Method::POST;
    // The setting is used as given, with "tokens" appended directly.
    request.url = foundation::Settings::shared().string("paymentServiceURL") + "tokens";
    request.headers["Authorization"] = "Bearer " + key_;
    request.headers["Content-Type"] = "application/json";
    request.body = nlohmann::json{{"number", card.number},
                                  {"cvc", card.cvc},
                                  {"expMonth", card.expMonth},
                                  {"expYear", card.expYear}}
                       .dump();
    // The timeout is read when the request is built, so changing it later only affects later
    // calls.
    request.timeout = timeout;
    // The card is captured by value so that errorForReply can strip its data after createToken has
    // returned.
    net::Transport::shared().perform(std::move(request), [finish, card](net::TransferResult result) {
        if (result.response && result.response->statusCode == 200) {
            auto body = nlohmann::json::parse(result.body, nullptr, false);
            if (body.is_object() && body.contains("id") && body["id"].is_string() &&
                !body["id"].get<std::string>().empty())
                return finish(PaymentToken{body["id"].get<std::string>()}, std::nullopt);
        }
        finish(std::nullopt, errorForReply(result, card));
    });
}

}  // namespace sdk
