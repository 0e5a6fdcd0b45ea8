// The launch-time globals declared in AppDelegate.h.
#include "app/AppDelegate.h"
#include "foundation/Settings.h"

namespace trevalyne {

std::shared_ptr<sdk::AnalyticsTracker> tracker() {
    auto& analytics = sdk::Analytics::shared();
    if (auto current = analytics.defaultTracker()) return current;
    // Screens may report before a launch made the tracker (tests, previews).
    return analytics.trackerWithTrackingId(foundation::Settings::shared().string("analyticsTrackingId"));
}

std::string stripePublishableKey() { return foundation::Settings::shared().string("stripePublishableKey"); }

std::string kahunaSecretKey() { return foundation::Settings::shared().string("kahunaSecretKey"); }

}  // namespace trevalyne
