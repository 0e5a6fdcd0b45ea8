#pragma once
// Shared set-up for the backend client tests: the main run loop on this
// thread, a manual clock, fresh app state and a fake backend.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "backend/AppState.h"
#include "backend/Reviews.h"
#include "backend/Search.h"
#include "backend/Trainer.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "foundation/Defaults.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "net/HTTPClient.h"
#include "support/FakeBackend.h"
#include "support/Quiet.h"
#include "support/TempFolder.h"

namespace backendtest {

using nlohmann::ordered_json;

// 2024-03-10 12:00:00 UTC.
constexpr double fixedNow = 1710072000;

// What a completion was called with, and how.
struct Outcome {
    int calls = 0;
    bool offMain = false;
    std::optional<std::string> result;   // the result or message text handed on
    std::optional<std::string> message;  // a second text, when the completion has one
    bool value = false;                  // some other reply-derived value was handed on
    std::optional<net::Error> error;

    void record(const std::optional<std::string>& r, const std::optional<net::Error>& e) {
        ++calls;
        if (!foundation::RunLoop::main().isMainThread()) offMain = true;
        result = r;
        error = e;
    }
};

class BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(fixedNow);
        foundation::Console::shared().setEcho(false);
        foundation::Console::shared().clear();
        // What the app keeps in its data folder (waiting actions) is this test's.
        foundation::setDataDirectory(data.path);
        foundation::Defaults::standard().reloadFromDisk();
        backend = std::make_unique<FakeBackend>(false);
        foundation::Settings::shared().set("backendURL", backend->baseURL());
        foundation::Settings::shared().set("placeholderPhotoURL",
                                           backend->origin() + "/images/Profile-Picture.jpg?timestamp=");
        trevalyne::resetAppState();
    }

    void TearDown() override {
        // None of this test's replies may reach the next one.
        EXPECT_TRUE(quiet::untilAllAnswered()) << "requests still on their way at the end of the test";
        trevalyne::resetAppState();
        backend.reset();
        foundation::RunLoop::main().reset();
        foundation::Settings::shared().resetOverrides();
    }

    // The app ends and starts again on the same data folder: its state and
    // the work left on the main loop are gone; what it kept is read again.
    void restartApp() {
        trevalyne::resetAppState();
        foundation::RunLoop::main().reset();
        foundation::Defaults::standard().reloadFromDisk();
    }

    testsupport::TempFolder data{"backend-test"};

    // Pumps the main loop until the condition holds (10 s of real time at most).
    bool pump(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, quiet::kWait); }
    // Pumps until the outcome has its first call, then until every reply on
    // its way has been handled, so a second call would show.
    void settle(const std::shared_ptr<Outcome>& outcome) {
        ASSERT_TRUE(pump([&] { return outcome->calls > 0; }));
        ASSERT_TRUE(quiet::untilQuiet());
    }

    trevalyne::User& account() { return *trevalyne::user(); }

    std::unique_ptr<FakeBackend> backend;
};

}  // namespace backendtest
