#pragma once
// Shared set-up for the sign-in screen tests: the navigation fixture (a
// plain host screen at the root of the stack) with the sign-in's reports,
// its stored token and defaults, and profile replies.
#include "BuildPaths.h"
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
#include "support/NavigationFixture.h"
#include "ui/NavigationController.h"

namespace authtest {

using nlohmann::ordered_json;
using screentest::fixedNow;

class AuthTest : public screentest::NavigationTest {
protected:
    AuthTest() : NavigationTest("/tmp/trevalyne-auth-XXXXXX") {}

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

    static std::optional<std::string> storedToken() { return foundation::SecureStore::shared().get("token"); }
    static std::optional<std::string> storedLink() { return foundation::SecureStore::shared().get("trainerURL"); }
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
};

}  // namespace authtest
