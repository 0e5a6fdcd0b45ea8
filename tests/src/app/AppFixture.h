#pragma once
// Shared set-up for the app shell's screen tests: the main run loop on this
// thread, a manual clock, a fresh data folder, fresh app state and SDK
// records, a fake backend, an online network and a window of a chosen size.
#include <string>
#include <vector>

#include "net/Reachability.h"
#include "sdk/CallLog.h"
#include "support/ScreenFixture.h"
#include "ui/NavigationController.h"

namespace apptest {

using screentest::fixedNow;
constexpr net::ReachabilityFlags onlineWiFi = net::kReachabilityFlagsReachable;
constexpr net::ReachabilityFlags onlineWWAN = net::kReachabilityFlagsReachable | net::kReachabilityFlagsIsWWAN;
constexpr net::ReachabilityFlags offline = 0;

class AppTest : public screentest::ScreenTest {
protected:
    AppTest() : ScreenTest("/tmp/trevalyne-app-XXXXXX") {}

    // Every screen starts online.
    void beforeWindow() override { net::Reachability::injectFlags(onlineWiFi); }
    void afterBackend() override { net::Reachability::clearInjection(); }

    static std::vector<std::string> calls(const std::string& sdkName) {
        std::vector<std::string> out;
        for (const auto& c : sdk::CallLog::shared().calls(sdkName)) out.push_back(c.describe());
        return out;
    }
    static std::vector<std::string> screenNames() {
        std::vector<std::string> out;
        for (const auto& c : sdk::CallLog::shared().calls())
            if (c.method == "setScreenName") out.push_back(c.args.at(0));
        return out;
    }
};

}  // namespace apptest
