#pragma once
// Shared set-up for the sign-in screen tests: the main run loop on this
// thread, a manual clock, a fresh data folder, fresh app state and SDK
// records, a fake backend and a window of a chosen size whose navigation
// stack has a plain host screen at its root.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/User.h"
#include "foundation/Defaults.h"
#include "foundation/SecureStore.h"
#include "sdk/CallLog.h"
#include "support/ScreenFixture.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace authtest {

using nlohmann::ordered_json;
using screentest::fixedNow;

class AuthTest : public screentest::ScreenTest {
protected:
    AuthTest() : ScreenTest("/tmp/trevalyne-auth-XXXXXX") {}

    void windowShown() override {
        host = std::make_shared<ui::ViewController>();
        navigation = driver->showInNavigation(host);
        driver->settle();
    }
    void windowClosed() override {
        navigation.reset();
        host.reset();
    }

    // Pushes `screen` above the host and lets it appear.
    template <class T>
    std::shared_ptr<T> show(std::shared_ptr<T> screen) {
        navigation->pushViewController(screen, false);
        driver->settle();
        return screen;
    }

    ui::ViewController* top() const { return navigation->topViewController(); }
    std::size_t depth() const { return navigation->viewControllers().size(); }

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

    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<ui::NavigationController> navigation;
};

}  // namespace authtest
