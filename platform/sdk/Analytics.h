#pragma once
// Web-analytics stand-in: a shared instance that makes trackers, and trackers
// that take a screen name, a user id and built hits.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sdk {

// One built hit: its type and its parameters in order.
struct AnalyticsHit {
    std::string type;
    std::vector<std::pair<std::string, std::string>> parameters;

    // The screen name is the tracker's at the moment the hit is sent.
    static AnalyticsHit screenView();
    static AnalyticsHit event(const std::string& category, const std::string& action,
                              const std::optional<std::string>& label = std::nullopt,
                              const std::optional<long long>& value = std::nullopt);
    static AnalyticsHit transaction(const std::string& transactionId, const std::string& affiliation, double revenue,
                                    double tax, double shipping, const std::string& currencyCode);
    static AnalyticsHit item(const std::string& transactionId, const std::string& name, const std::string& sku,
                             const std::string& category, double price, long long quantity,
                             const std::string& currencyCode);
};

class AnalyticsTracker {
public:
    explicit AnalyticsTracker(std::string trackingId) : trackingId_(std::move(trackingId)) {}
    const std::string& trackingId() const { return trackingId_; }

    void setScreenName(const std::string& name);
    std::string screenName() const;
    void setUserId(const std::string& userId);
    std::string userId() const;
    // Recorded as "send" with the hit type then "key=value" parameters;
    // a screen view carries "screenName=<current name>".
    void send(const AnalyticsHit& hit);

private:
    std::string trackingId_;
    mutable std::mutex mutex_;
    std::string screenName_;
    std::string userId_;
};

class Analytics {
public:
    static Analytics& shared();

    void setTrackUncaughtExceptions(bool on);
    void setLogLevel(int level);
    // The first tracker made becomes the default one.
    std::shared_ptr<AnalyticsTracker> trackerWithTrackingId(const std::string& trackingId);
    // None until a tracker has been made.
    std::shared_ptr<AnalyticsTracker> defaultTracker() const;

    void reset();

private:
    mutable std::mutex mutex_;
    std::shared_ptr<AnalyticsTracker> default_;
    std::vector<std::shared_ptr<AnalyticsTracker>> trackers_;
};

}  // namespace sdk
