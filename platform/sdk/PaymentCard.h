#pragma once
// The payment SDK's card record and its validation. Checks run in a fixed
// order (number, expiry year, expiry month, security code) and the first
// failure is reported with a user-facing description and, under
// PaymentErrorMessageKey of its user information, a developer message.
// Card data is never printed or recorded.
#include <map>
#include <optional>
#include <string>

namespace sdk {

inline constexpr const char* PaymentErrorDomain = "com.payments.sdk";
// User-information key of an error's developer message.
inline constexpr const char* PaymentErrorMessageKey = "com.payments.sdk:ErrorMessageKey";

struct PaymentError {
    std::string domain = PaymentErrorDomain;
    int code = 0;
    std::string description;
    std::map<std::string, std::string> userInfo;

    enum Code { ConnectionError = 40, InvalidRequestError = 50, APIError = 60, CardError = 70 };
    // As the platform describes an error object: domain, code, description
    // and user information.
    std::string fullDescription() const;
};

enum class CardBrand { Visa, Amex, MasterCard, Discover, JCB, DinersClub, Unknown };

class PaymentCard {
public:
    std::string number;
    std::string cvc;
    unsigned expMonth = 0;
    unsigned expYear = 0;

    // Blanks, "+", "|" and "-" taken out.
    static std::string normalizedNumber(const std::string& number);
    static CardBrand brandOf(const std::string& number);
    static bool luhnValid(const std::string& digits);

    // The first failing check, or none when the card may be tokenized.
    // Years and months are compared with the clock's present moment in the
    // device's calendar.
    std::optional<PaymentError> validate() const;
};

}  // namespace sdk
