#pragma once
// The payment SDK's token client: trades a card record for a one-time token
// at the payment service ("paymentServiceURL" setting + "tokens"), with the
// publishable key as bearer credential. The completion runs once, on the
// main thread, with a token or an error. Nothing is printed; the call log
// gets the key masked and no card data; no error text quotes card data.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sdk/PaymentCard.h"

namespace sdk {

struct PaymentToken {
    std::string tokenId;
};

class PaymentTokenClient : public std::enable_shared_from_this<PaymentTokenClient> {
public:
    using Completion = std::function<void(const std::optional<PaymentToken>& token,
                                          const std::optional<PaymentError>& error)>;

    explicit PaymentTokenClient(std::string publishableKey);
    const std::string& publishableKey() const { return key_; }

    void createToken(const PaymentCard& card, Completion completion);

    // Seconds before a request gives up (the platform's default: 60).
    double timeout = 60;

private:
    std::string key_;
};

}  // namespace sdk
