#pragma once
// Shared set-up for the app's screen tests: the main run loop on this
// thread, a manual clock, a fresh data folder, fresh app state and SDK
// records, a fake backend and a window of a chosen size. A fixture adds what
// its screens need through the hooks.
#include "BuildPaths.h"
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/AppState.h"
#include "contacts/AddressBook.h"
#include "messages/MessageComposeViewController.h"
#include "foundation/Defaults.h"
#include "foundation/RunLoop.h"
#include "foundation/SecureStore.h"
#include "foundation/Settings.h"
#include "net/Transport.h"
#include "sdk/CallLog.h"
#include "support/CutLabels.h"
#include "support/FakeBackend.h"
#include "support/Quiet.h"
#include "testing/Driver.h"
#include "ui/Application.h"
#include "ui/TrevalyneAssets.h"
#include "ui/WebView.h"

namespace testsupport {
// Pages that screens load in tests reach loopback servers only, however the
// test program is run (the page process blocks every other request).
inline const bool kWebLoopbackOnly = ::setenv("TREVALYNE_WEB_LOOPBACK_ONLY", "1", 1) == 0;
}  // namespace testsupport

namespace screentest {

// 2024-03-10 12:00:00 UTC.
constexpr double fixedNow = 1710072000;

// "375x667": a screen size as pictures and traces name it.
inline std::string sizeName(ui::Size size) {
    return std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
}

// What of `scroll`'s content a person sees under `cover` (a rectangle in
// window coordinates, a button pinned over the scroll view): the visible
// views inside it whose shown part (clipped to the scroll view) meets it.
inline std::vector<std::string> contentUnder(const testing::Driver& driver, const ui::View& scroll,
                                             const ui::Rect& cover) {
    const ui::Rect area = scroll.convertRect(scroll.bounds(), nullptr);
    std::vector<std::string> under;
    for (ui::View* v : driver.visibleViews()) {
        if (!v->isDescendantOf(&scroll) || v == &scroll) continue;
        const ui::Rect r = v->convertRect(v->bounds(), nullptr);
        const double x0 = std::max({r.minX(), area.minX(), cover.minX()});
        const double x1 = std::min({r.maxX(), area.maxX(), cover.maxX()});
        const double y0 = std::max({r.minY(), area.minY(), cover.minY()});
        const double y1 = std::min({r.maxY(), area.maxY(), cover.maxY()});
        if (x1 - x0 > 0.5 && y1 - y0 > 0.5)
            under.push_back(v->className() + " \"" + v->accessibilityText() + "\"");
    }
    return under;
}

class ScreenTest : public ::testing::Test {
protected:
    // `dataTemplate` is a mkdtemp template for the test's data folder.
    explicit ScreenTest(std::string dataTemplate) : dataTemplate_(std::move(dataTemplate)) {}

    void SetUp() override { start({375, 667}); }

    // Starts (or restarts) everything for a screen of `size`. On a restart,
    // what the previous run left on its way ends first, held replies let go,
    // so none of its requests takes a reply queued for the next run and
    // none of its replies reaches the next run.
    void start(ui::Size size) {
        if (driver) endRun();
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(fixedNow);
        foundation::Console::shared().setEcho(false);
        foundation::Console::shared().clear();
        if (dataDir.empty()) {
            std::vector<char> tmpl(dataTemplate_.begin(), dataTemplate_.end());
            tmpl.push_back('\0');
            ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
            dataDir = tmpl.data();
            foundation::setDataDirectory(dataDir);
            foundation::Defaults::standard().reloadFromDisk();
            foundation::SecureStore::shared().reloadFromDisk();
        }
        sdk::resetAll();
        contacts::store::reset();
        messages::MessageComposeViewController::resetHost();
        if (!backend) backend = std::make_unique<FakeBackend>();
        trevalyne::resetAppState();
        beforeWindow();
        driver.reset();
        driver = std::make_unique<testing::Driver>(size);
        trevalyne::resetKitGlobals();
        windowShown();
    }

    void TearDown() override {
        endRun();
        driver.reset();
        windowClosed();
        ui::Application::shared().reset();
        trevalyne::resetAppState();
        foundation::RunLoop::main().reset();
        backend.reset();
        afterBackend();
        foundation::Settings::shared().resetOverrides();
        sdk::resetAll();
        contacts::store::reset();
        messages::MessageComposeViewController::resetHost();
        std::error_code ignored;
        if (!dataDir.empty()) std::filesystem::remove_all(dataDir, ignored);
    }

    // Lets every held reply go and waits until every request has its answer
    // handled, while this run's screens still stand.
    void endRun() { EXPECT_TRUE(quiet::untilAllAnswered()) << "requests still on their way at the end of a run"; }

    // Hooks, in the order they run: app state is fresh and no window exists
    // yet; the window is up; the window is gone; the backend is gone.
    virtual void beforeWindow() {}
    virtual void windowShown() {}
    virtual void windowClosed() {}
    virtual void afterBackend() {}

    // Pumps the main loop until `done` holds (quiet::kWait of real time at most).
    bool pump(const std::function<bool()>& done, double seconds = quiet::kWait) {
        return foundation::RunLoop::main().runUntil(done, seconds);
    }
    // Pumps the main loop until `done` holds, for as long as the app makes
    // progress (a busy machine only makes the wait longer); nothing moving
    // for `seconds` fails.
    static constexpr double kProgressRounds = 5;
    bool pumpWhileProgress(const std::function<bool()>& done, double seconds = quiet::kWait) {
        return driver->runWhileProgress(done, seconds, kProgressRounds);
    }
    // Lets replies on their way arrive and be handled, and transitions end.
    // Replies held back stay held.
    void drain() {
        EXPECT_TRUE(quiet::untilQuiet()) << "replies still on their way after " << quiet::kWait << " s";
        driver->settle();
    }

    // Writes the window to <build>/gallery/<name>-<w>x<h>.png.
    void gallery(const std::string& name) {
        const std::string folder = std::string(TREVALYNE_BUILD_DIR) + "/gallery/";
        std::filesystem::create_directories(folder);
        driver->layout();
        const std::string file = folder + name + "-" + sizeName(driver->window().bounds().size) + ".png";
        driver->snapshot(file);
        EXPECT_TRUE(std::filesystem::exists(file)) << name;
        expectNothingCut(name);
    }
    // Every text of the window as laid out now reads whole or visibly
    // shortened: none runs past its label or an edge without an ellipsis.
    void expectNothingCut(const std::string& name) {
        driver->layout();
        for (const auto& cut : testsupport::cutLabels(driver->window()))
            ADD_FAILURE() << name << " at " << sizeName(driver->window().bounds().size) << ": " << cut;
    }

    static constexpr ui::Size phoneSizes[] = {{320, 480}, {320, 568}, {375, 667}, {414, 736}};

    std::vector<std::string> endpoints() const {
        std::vector<std::string> out;
        for (const auto& r : backend->requests()) out.push_back(r.endpoint);
        return out;
    }

    std::string dataDir;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<testing::Driver> driver;

private:
    std::string dataTemplate_;
};

}  // namespace screentest
