#pragma once
// Shared set-up for the app shell's screen tests: the main run loop on this
// thread, a manual clock, a fresh data folder, fresh app state and SDK
// records, a fake backend, an online network and a window of a chosen size.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backend/AppState.h"
#include "foundation/Defaults.h"
#include "foundation/RunLoop.h"
#include "foundation/SecureStore.h"
#include "foundation/Settings.h"
#include "net/Reachability.h"
#include "sdk/CallLog.h"
#include "support/FakeBackend.h"
#include "testing/Driver.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace apptest {

// 2024-03-10 12:00:00 UTC.
constexpr double fixedNow = 1710072000;
constexpr net::ReachabilityFlags onlineWiFi = net::kReachabilityFlagsReachable;
constexpr net::ReachabilityFlags onlineWWAN = net::kReachabilityFlagsReachable | net::kReachabilityFlagsIsWWAN;
constexpr net::ReachabilityFlags offline = 0;

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { start({375, 667}); }

    // Starts (or restarts) everything for a screen of `size`.
    void start(ui::Size size) {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(fixedNow);
        foundation::Console::shared().setEcho(false);
        foundation::Console::shared().clear();
        if (dataDir.empty()) {
            char tmpl[] = "/tmp/trevalyne-app-XXXXXX";
            ASSERT_NE(::mkdtemp(tmpl), nullptr);
            dataDir = tmpl;
            foundation::setDataDirectory(dataDir);
            foundation::Defaults::standard().reloadFromDisk();
            foundation::SecureStore::shared().reloadFromDisk();
        }
        sdk::resetAll();
        if (!backend) backend = std::make_unique<FakeBackend>();
        trevalyne::resetAppState();
        net::Reachability::injectFlags(onlineWiFi);
        driver.reset();
        driver = std::make_unique<testing::Driver>(size);
        trevalyne::resetKitGlobals();
    }

    void TearDown() override {
        driver.reset();
        ui::Application::shared().reset();
        trevalyne::resetAppState();
        foundation::RunLoop::main().reset();
        backend.reset();
        net::Reachability::clearInjection();
        foundation::Settings::shared().resetOverrides();
        sdk::resetAll();
        std::error_code ignored;
        if (!dataDir.empty()) std::filesystem::remove_all(dataDir, ignored);
    }

    // Pumps the main loop until `done` holds (10 s of real time at most).
    bool pump(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, 10); }
    // Lets replies that are on their way arrive and be handled.
    void drain() {
        foundation::RunLoop::main().runUntil([] { return false; }, 0.15);
        driver->settle();
    }

    std::vector<std::string> endpoints() const {
        std::vector<std::string> out;
        for (const auto& r : backend->requests()) out.push_back(r.endpoint);
        return out;
    }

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

    std::string dataDir;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<testing::Driver> driver;
};

}  // namespace apptest
