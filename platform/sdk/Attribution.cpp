/*
 * Keeps the attribution tracker's developer key and app id behind a mutex and records each call in
 * the shared call log under "Attribution". The getters and reset read and clear the same two
 * fields under that mutex.
 */
#include "sdk/Attribution.h"

#include "sdk/CallLog.h"

namespace sdk {

namespace {
const char* kAttributionSDK = "Attribution";
}

AttributionTracker& AttributionTracker::shared() {
    static AttributionTracker tracker;
    return tracker;
}

// The key is argument 0 and is marked secret, so printed calls mask it. The tracker's lock is
// released before recording, so here the log's lock is never taken while this one is held.
void AttributionTracker::setDeveloperKey(const std::string& key) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        developerKey_ = key;
    }
    CallLog::shared().record(kAttributionSDK, "setDeveloperKey", {key}, {0});
}

void AttributionTracker::setAppId(const std::string& appId) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        appId_ = appId;
    }
    CallLog::shared().record(kAttributionSDK, "setAppId", {appId});
}

void AttributionTracker::trackAppLaunch() { CallLog::shared().record(kAttributionSDK, "trackAppLaunch"); }

// The map iterates in key order, so {"revenue":"9.99","currency":"USD"} records as the name, then
// "currency=USD", then "revenue=9.99".
void AttributionTracker::trackEvent(const std::string& name, const std::map<std::string, std::string>& values) {
    std::vector<std::string> args{name};
    for (const auto& [key, value] : values) args.push_back(key + "=" + value);
    CallLog::shared().record(kAttributionSDK, "trackEvent", std::move(args));
}

std::string AttributionTracker::developerKey() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return developerKey_;
}

std::string AttributionTracker::appId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return appId_;
}

void AttributionTracker::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    developerKey_.clear();
    appId_.clear();
}

}  // namespace sdk
