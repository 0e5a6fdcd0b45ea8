#pragma once
// Install-attribution stand-in.
#include <map>
#include <mutex>
#include <string>

namespace sdk {

class AttributionTracker {
public:
    // The tracker's own value keys for a purchase.
    static constexpr const char* revenueKey = "revenue";
    static constexpr const char* currencyKey = "currency";

    static AttributionTracker& shared();

    void setDeveloperKey(const std::string& key);
    void setAppId(const std::string& appId);
    void trackAppLaunch();
    // Recorded as the name then "key=value" entries in key order.
    void trackEvent(const std::string& name, const std::map<std::string, std::string>& values);

    std::string developerKey() const;
    std::string appId() const;
    void reset();

private:
    mutable std::mutex mutex_;
    std::string developerKey_;
    std::string appId_;
};

}  // namespace sdk
