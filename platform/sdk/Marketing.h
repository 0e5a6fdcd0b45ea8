#pragma once
// Marketing and engagement tracker stand-in.
#include <map>
#include <optional>
#include <string>

#include "sdk/CallLog.h"

namespace sdk {

class MarketingTracker {
public:
    // The key is recorded but never printed.
    static void launchWithKey(const std::string& secretKey, const std::string& username, const std::string& email);
    // Recorded as "key=value" entries in key order.
    static void setUserAttributes(const std::map<std::string, std::string>& attributes);
    static void trackEvent(const std::string& name);
    // The push token's raw bytes, recorded as lower-case hex.
    static void setDeviceToken(const std::string& token);
    static void handleNotificationRegistrationFailure(const std::string& errorDescription);
    // applicationState: the platform's raw value (0 active, 1 inactive, 2 background).
    static void handleNotification(const std::optional<Dictionary>& userInfo, int applicationState);
    static void handleNotification(const std::optional<Dictionary>& userInfo, const std::string& actionIdentifier,
                                   int applicationState);
};

}  // namespace sdk
