/*
 * Validates a card record and works out its brand locally. normalizedNumber strips separators,
 * brandOf matches the result against prefix rules, and luhnValid checks the check digit. validate
 * runs those checks together with the expiry and security-code checks and returns the first
 * failure, built by cardError as a card error.
 */
#include "sdk/PaymentCard.h"

#include <algorithm>
#include <cctype>

#include "foundation/Date.h"

namespace sdk {

namespace {

// Every card failure carries code CardError, the user-facing text under NSLocalizedDescription and
// the developer text under PaymentErrorMessageKey.
PaymentError cardError(const std::string& description, const std::string& developerMessage) {
    PaymentError error;
    error.code = PaymentError::CardError;
    error.description = description;
    error.userInfo["NSLocalizedDescription"] = description;
    error.userInfo[PaymentErrorMessageKey] = developerMessage;
    return error;
}

// rfind starting at 0 can only match at position 0, so this is a prefix test.
bool startsWithAny(const std::string& digits, std::initializer_list<const char*> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const char* p) { return digits.rfind(p, 0) == 0; });
}

// Reads the first length characters as a number, so "2221..." with length 4 gives 2221. It returns
// -1 when the text is shorter or a character isn't a digit, which makes the caller's range checks
// fail.
int prefixNumber(const std::string& digits, std::size_t length) {
    if (digits.size() < length) return -1;
    int value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(digits[i]))) return -1;
        value = value * 10 + (digits[i] - '0');
    }
    return value;
}

}  // namespace

// userInfo is a std::map, so its entries print in key order.
std::string PaymentError::fullDescription() const {
    std::string out = "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + description + "\"";
    out += " UserInfo={";
    bool first = true;
    for (const auto& [key, value] : userInfo) {
        out += (first ? "" : ", ") + key + "=" + value;
        first = false;
    }
    return out + "}";
}

std::string PaymentCard::normalizedNumber(const std::string& number) {
    std::string out;
    for (char c : number)
        if (c != ' ' && c != '+' && c != '|' && c != '-') out += c;
    return out;
}

// Order matters: "34"/"37" claim Amex and "4" claims Visa before any numeric range is tried, and
// "35" reaches JCB only after the MasterCard and Discover checks. Example: "5500 0000 ..."
// normalizes to digits whose first two read 55, so it is MasterCard.
CardBrand PaymentCard::brandOf(const std::string& number) {
    const std::string digits = normalizedNumber(number);
    if (startsWithAny(digits, {"34", "37"})) return CardBrand::Amex;
    if (startsWithAny(digits, {"4"})) return CardBrand::Visa;
    const int two = prefixNumber(digits, 2), three = prefixNumber(digits, 3), four = prefixNumber(digits, 4);
    if ((two >= 51 && two <= 55) || (four >= 2221 && four <= 2720)) return CardBrand::MasterCard;
    if (startsWithAny(digits, {"6011", "65"}) || (three >= 644 && three <= 649)) return CardBrand::Discover;
    if (startsWithAny(digits, {"35"})) return CardBrand::JCB;
    if (startsWithAny(digits, {"36", "38"}) || (three >= 300 && three <= 305)) return CardBrand::DinersClub;
    return CardBrand::Unknown;
}

// Walks from the rightmost digit, doubling every second one and subtracting 9 from doubles above
// 9. For "18": 8 counts 8, 1 doubled counts 2, the sum is 10, so it is valid. A non-digit fails at
// once, and empty input fails at the final check.
bool PaymentCard::luhnValid(const std::string& digits) {
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (!std::isdigit(static_cast<unsigned char>(*it))) return false;
        int d = *it - '0';
        if (doubled) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
        doubled = !doubled;
    }
    return !digits.empty() && sum % 10 == 0;
}

std::optional<PaymentError> PaymentCard::validate() const {
    const std::string digits = normalizedNumber(number);
    const bool allDigits = std::all_of(digits.begin(), digits.end(),
                                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    // Length is counted after normalizing, so "4242 4242 4242 4242" counts as 16 digits.
    if (digits.size() < 10 || digits.size() > 19 || !allDigits || !luhnValid(digits))
        return cardError("Your card's number is invalid",
                         "Card number must be between 10 and 19 digits long and Luhn valid.");

    const foundation::Date now = foundation::Date::now();
    const foundation::Calendar calendar;
    // A missing year falls back to 0, which no unsigned expYear is below.
    const int currentYear = calendar.components(now).year.value_or(0);
    const PaymentError monthError =
        cardError("Your card's expiration month is invalid", "expMonth must be less than 13");
    // The cast keeps the comparison signed.
    if (static_cast<long long>(expYear) < currentYear)
        return cardError("Your card's expiration year is invalid", "expYear must be this year or a year in the future");
    // The first day of the month after expMonth is the first moment past expiry; if that lies
    // before now, the card has expired. The year is capped at 9999 before it is narrowed to int.
    if (expMonth >= 1 && expMonth <= 12) {
        // Valid through the last moment of the expiry month.
        foundation::DateComponents end;
        end.year = static_cast<int>(std::min<unsigned>(expYear, 9999));
        end.month = static_cast<int>(expMonth) + 1;
        end.day = 1;
        if (calendar.date(end) < now) return monthError;
    }
    // Months outside 1..12 skip the expiry check above and fail here with the same month error.
    if (expMonth < 1 || expMonth > 12) return monthError;

    // Leading and trailing white space is trimmed before the digit and length checks.
    std::string code = cvc;
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!code.empty() && blank(code.front())) code.erase(code.begin());
    while (!code.empty() && blank(code.back())) code.pop_back();
    const bool numeric = std::all_of(code.begin(), code.end(),
                                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    const CardBrand brand = brandOf(digits);
    // An Amex or unrecognised number accepts "123" or "1234"; a Visa accepts only "123". An empty
    // code passes the numeric test but fails the length test.
    const bool lengthOK = (brand == CardBrand::Amex || brand == CardBrand::Unknown)
                              ? (code.size() == 3 || code.size() == 4)
                              : code.size() == 3;
    if (!numeric || !lengthOK)
        return cardError("Your card's security code is invalid",
                         "Card CVC must be numeric, 3 digits for Visa, Discover, MasterCard, JCB, and Discover "
                         "cards, and 3 or 4 digits for American Express cards.");
    return std::nullopt;
}

}  // namespace sdk
