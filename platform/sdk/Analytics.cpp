/*
 * Stands in for an analytics SDK by recording calls rather than sending anything: every setter,
 * tracker lookup and send is logged in the shared CallLog under the "Analytics" name. A hit is a
 * type plus ordered key/value parameters, built by the AnalyticsHit factories and flattened into
 * log arguments by send. The shared Analytics object keeps one tracker per tracking id, and the
 * first one asked for becomes the default until reset. Each class's state is read and written
 * under its own mutex.
 */
#include "sdk/Analytics.h"

#include "sdk/CallLog.h"

namespace sdk {

namespace {
const char* kSDK = "Analytics";
}

AnalyticsHit AnalyticsHit::screenView() { return {"screenview", {}}; }

AnalyticsHit AnalyticsHit::event(const std::string& category, const std::string& action,
                                 const std::optional<std::string>& label, const std::optional<long long>& value) {
    // Label and value are appended only when given, after category and action; for example,
    // event("ui", "tap", nullopt, 5) gives category=ui, action=tap, value=5.
    AnalyticsHit hit{"event", {{"category", category}, {"action", action}}};
    if (label) hit.parameters.emplace_back("label", *label);
    if (value) hit.parameters.emplace_back("value", std::to_string(*value));
    return hit;
}

AnalyticsHit AnalyticsHit::transaction(const std::string& transactionId, const std::string& affiliation,
                                       double revenue, double tax, double shipping, const std::string& currencyCode) {
    return {"transaction",
            {{"transactionId", transactionId},
             {"affiliation", affiliation},
             {"revenue", describe(revenue)},
             {"tax", describe(tax)},
             {"shipping", describe(shipping)},
             {"currencyCode", currencyCode}}};
}

AnalyticsHit AnalyticsHit::item(const std::string& transactionId, const std::string& name, const std::string& sku,
                                const std::string& category, double price, long long quantity,
                                const std::string& currencyCode) {
    return {"item",
            {{"transactionId", transactionId},
             {"name", name},
             {"sku", sku},
             {"category", category},
             {"price", describe(price)},
             {"quantity", std::to_string(quantity)},
             {"currencyCode", currencyCode}}};
}

void AnalyticsTracker::setScreenName(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        screenName_ = name;
    }
    // The call is logged after the lock's scope ends, so the log is never written while the
    // tracker's mutex is held.
    CallLog::shared().record(kSDK, "setScreenName", {name});
}

std::string AnalyticsTracker::screenName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return screenName_;
}

void AnalyticsTracker::setUserId(const std::string& userId) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        userId_ = userId;
    }
    CallLog::shared().record(kSDK, "setUserId", {userId});
}

std::string AnalyticsTracker::userId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return userId_;
}

void AnalyticsTracker::send(const AnalyticsHit& hit) {
    std::vector<std::string> args{hit.type};
    // A screenview takes the tracker's screen name at send time, right after the type;
    // screenName() locks on its own, so send holds no lock here.
    if (hit.type == "screenview") args.push_back("screenName=" + screenName());
    for (const auto& [key, value] : hit.parameters) args.push_back(key + "=" + value);
    CallLog::shared().record(kSDK, "send", std::move(args));
}

Analytics& Analytics::shared() {
    static Analytics analytics;
    return analytics;
}

void Analytics::setTrackUncaughtExceptions(bool on) {
    CallLog::shared().record(kSDK, "setTrackUncaughtExceptions", {on ? "true" : "false"});
}

void Analytics::setLogLevel(int level) { CallLog::shared().record(kSDK, "setLogLevel", {std::to_string(level)}); }

std::shared_ptr<AnalyticsTracker> Analytics::trackerWithTrackingId(const std::string& trackingId) {
    std::shared_ptr<AnalyticsTracker> tracker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The loop reuses the tracker already made for this id, and a new one is added only when
        // none matches.
        for (const auto& t : trackers_)
            if (t->trackingId() == trackingId) tracker = t;
        if (!tracker) {
            tracker = std::make_shared<AnalyticsTracker>(trackingId);
            trackers_.push_back(tracker);
        }
        // Whichever tracker is asked for first stays the default, whatever ids are requested
        // later.
        if (!default_) default_ = tracker;
    }
    CallLog::shared().record(kSDK, "trackerWithTrackingId", {trackingId});
    return tracker;
}

std::shared_ptr<AnalyticsTracker> Analytics::defaultTracker() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return default_;
}

// Trackers handed out earlier live on through their shared_ptrs but are no longer found, so a
// later request for the same id makes a new tracker; nothing is logged.
void Analytics::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    default_.reset();
    trackers_.clear();
}

}  // namespace sdk
