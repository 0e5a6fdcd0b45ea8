#pragma once
// Shared set-up for the sign-in screen tests: the main run loop on this
// thread, a manual clock, a fresh data folder, fresh app state and SDK
// records, a fake backend and a window of a chosen size whose navigation
// stack has a plain host screen at its root.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backend/AppState.h"
#include "backend/User.h"
#include "foundation/Defaults.h"
#include "foundation/RunLoop.h"
#include "foundation/SecureStore.h"
#include "foundation/Settings.h"
#include "sdk/CallLog.h"
#include "support/FakeBackend.h"
#include "testing/Driver.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace authtest {

using nlohmann::ordered_json;

// 2024-03-10 12:00:00 UTC.
constexpr double fixedNow = 1710072000;

class AuthTest : public ::testing::Test {
protected:
    void SetUp() override { start({375, 667}); }

    void start(ui::Size size) {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(fixedNow);
        foundation::Console::shared().setEcho(false);
        foundation::Console::shared().clear();
        if (dataDir.empty()) {
            char tmpl[] = "/tmp/trevalyne-auth-XXXXXX";
            ASSERT_NE(::mkdtemp(tmpl), nullptr);
            dataDir = tmpl;
            foundation::setDataDirectory(dataDir);
            foundation::Defaults::standard().reloadFromDisk();
            foundation::SecureStore::shared().reloadFromDisk();
        }
        sdk::resetAll();
        if (!backend) backend = std::make_unique<FakeBackend>();
        trevalyne::resetAppState();
        driver.reset();
        driver = std::make_unique<testing::Driver>(size);
        trevalyne::resetKitGlobals();
        host = std::make_shared<ui::ViewController>();
        navigation = driver->showInNavigation(host);
        driver->settle();
    }

    void TearDown() override {
        driver.reset();
        navigation.reset();
        host.reset();
        ui::Application::shared().reset();
        trevalyne::resetAppState();
        foundation::RunLoop::main().reset();
        backend.reset();
        foundation::Settings::shared().resetOverrides();
        sdk::resetAll();
        std::error_code ignored;
        if (!dataDir.empty()) std::filesystem::remove_all(dataDir, ignored);
    }

    // Pushes `screen` above the host and lets it appear.
    template <class T>
    std::shared_ptr<T> show(std::shared_ptr<T> screen) {
        navigation->pushViewController(screen, false);
        driver->settle();
        return screen;
    }

    bool pump(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, 10); }
    // Lets replies on their way arrive and be handled, and transitions end.
    void drain() {
        foundation::RunLoop::main().runUntil([] { return false; }, 0.15);
        driver->settle();
    }

    ui::ViewController* top() const { return navigation->topViewController(); }
    std::size_t depth() const { return navigation->viewControllers().size(); }

    std::vector<std::string> endpoints() const {
        std::vector<std::string> out;
        for (const auto& r : backend->requests()) out.push_back(r.endpoint);
        return out;
    }
    static std::vector<std::string> calls(const std::string& sdkName) {
        std::vector<std::string> out;
        for (const auto& c : sdk::CallLog::shared().calls(sdkName))
            if (c.method != "trackerWithTrackingId") out.push_back(c.describe());
        return out;
    }
    // The sign-in reports in the order they were made, across the trackers:
    // analytics user id and events, and every marketing call.
    static std::vector<std::string> reports() {
        std::vector<std::string> out;
        for (const auto& c : sdk::CallLog::shared().calls()) {
            const std::string text = c.describe();
            if (c.sdk == "Marketing" || c.method == "setUserId" || text.rfind("Analytics.send(event", 0) == 0)
                out.push_back(text);
        }
        return out;
    }

    // The top screen came with the push animation: it is still appearing
    // once every waiting task has run, and has appeared when the transition
    // time has passed.
    void expectPushedWithAnimation() {
        driver->runUntilIdle();
        ASSERT_NE(top(), nullptr);
        EXPECT_EQ(top()->appearance(), ui::ViewController::Appearance::Appearing);
        driver->advance(ui::TransitionDuration);
        EXPECT_EQ(top()->appearance(), ui::ViewController::Appearance::Appeared);
    }

    static bool consoleMentions(const std::string& secret) {
        for (const auto& line : foundation::Console::shared().lines())
            if (line.find(secret) != std::string::npos) return true;
        return false;
    }

    // The shared spinner is on screen and spinning.
    static bool busy() {
        auto indicator = trevalyne::loadingIndicator();
        return indicator && indicator->superview() && indicator->isAnimating();
    }

    static std::optional<std::string> storedToken() { return foundation::SecureStore::shared().get("token"); }
    static std::optional<std::string> defaultsValue(const std::string& key) {
        return foundation::Defaults::standard().string(key);
    }

    // A profile reply for an account of `type`.
    static ordered_json profile(const std::string& type, const std::string& token = "tok-profile",
                                double passport = 4) {
        return {{"result", "success"},
                {"access_token", token},
                {"data",
                 {{"user_id", "42"},
                  {"firstname", "Ana"},
                  {"email", "ana@example.com"},
                  {"type", type},
                  {"passport", passport},
                  {"orderPlaced", 1}}}};
    }

    void snapshot(const std::string& name) {
        std::filesystem::create_directories(std::string(TREVALYNE_BUILD_DIR) + "/screens");
        driver->snapshot(std::string(TREVALYNE_BUILD_DIR) + "/screens/" + name + ".png");
    }

    std::string dataDir;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<testing::Driver> driver;
    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<ui::NavigationController> navigation;
};

}  // namespace authtest
