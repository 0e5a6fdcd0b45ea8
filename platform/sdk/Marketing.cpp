/*
 * Records marketing-tracker calls under "Marketing" in the shared call log. Maps, push tokens and
 * notification payloads are turned into text arguments. The tracker holds no state of its own.
 */
#include "sdk/Marketing.h"

namespace sdk {

namespace {

const char* kMarketingSDK = "Marketing";

// std::map iterates in key order, so the entries come out sorted by key, each as "key=value".
std::vector<std::string> entries(const std::map<std::string, std::string>& values) {
    std::vector<std::string> args;
    for (const auto& [key, value] : values) args.push_back(key + "=" + value);
    return args;
}

}  // namespace

void MarketingTracker::launchWithKey(const std::string& secretKey, const std::string& username,
                                     const std::string& email) {
    // Index 0, the secret key, is masked when printed; the username and email are not.
    CallLog::shared().record(kMarketingSDK, "launchWithKey", {secretKey, username, email}, {0});
}

void MarketingTracker::setUserAttributes(const std::map<std::string, std::string>& attributes) {
    CallLog::shared().record(kMarketingSDK, "setUserAttributes", entries(attributes));
}

void MarketingTracker::trackEvent(const std::string& name) { CallLog::shared().record(kMarketingSDK, "trackEvent", {name}); }

// Each byte becomes two lower-case hex digits, high nibble first, so the bytes 0x0A and 0xFF give
// "0aff". An empty token records an empty string.
void MarketingTracker::setDeviceToken(const std::string& token) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : token) {
        hex += digits[c >> 4];
        hex += digits[c & 0xf];
    }
    CallLog::shared().record(kMarketingSDK, "setDeviceToken", {hex});
}

void MarketingTracker::handleNotificationRegistrationFailure(const std::string& errorDescription) {
    CallLog::shared().record(kMarketingSDK, "handleNotificationRegistrationFailure", {errorDescription});
}

void MarketingTracker::handleNotification(const std::optional<Dictionary>& userInfo, int applicationState) {
    // A missing payload records as "nil", and the application state as its number.
    CallLog::shared().record(kMarketingSDK, "handleNotification", {describe(userInfo), std::to_string(applicationState)});
}

void MarketingTracker::handleNotification(const std::optional<Dictionary>& userInfo,
                                          const std::string& actionIdentifier, int applicationState) {
    CallLog::shared().record(kMarketingSDK, "handleNotification",
                             {describe(userInfo), actionIdentifier, std::to_string(applicationState)});
}

}  // namespace sdk
