#pragma once
// Screen tests whose screens live on a navigation stack: a plain host screen
// at the root, helpers to push a screen and look at the stack, the busy
// spinner and SDK reports.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/ReadBack.h"
#include "backend/User.h"
#include "foundation/RunLoop.h"
#include "sdk/CallLog.h"
#include "support/ScreenFixture.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace screentest {

class NavigationTest : public ScreenTest {
protected:
    explicit NavigationTest(std::string dataTemplate) : ScreenTest(std::move(dataTemplate)) {}

    void windowShown() override {
        host = std::make_shared<ui::ViewController>();
        navigation = driver->showInNavigation(host);
        driver->settle();
    }
    void windowClosed() override {
        presented.reset();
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
    // Presents `screen` inside a new navigation controller from the host.
    template <class T>
    std::shared_ptr<T> present(std::shared_ptr<T> screen) {
        presented = ui::NavigationController::make(screen);
        host->presentViewController(presented, false);
        driver->settle();
        return screen;
    }

    ui::ViewController* top() const { return navigation->topViewController(); }
    std::size_t depth() const { return navigation->viewControllers().size(); }

    // Every recorded call of one SDK, as text.
    static std::vector<std::string> calls(const std::string& sdkName) {
        std::vector<std::string> out;
        for (const auto& c : sdk::CallLog::shared().calls(sdkName))
            if (c.method != "trackerWithTrackingId") out.push_back(c.describe());
        return out;
    }
    static bool consoleMentions(const std::string& text) {
        for (const auto& line : foundation::Console::shared().lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // An action just told it could not be confirmed, its second read still
    // to come: in front is what its screen told meanwhile ("Not Confirmed",
    // and the account-read alert once the account read failed too, when
    // `accountUnread`). `answer` sets what the second read finds; the clock
    // moves to it, replies held back (a second read scripted to come only
    // after this look) go, and the alert shown in their place is given (none
    // when none comes).
    ::testing::PresentedAlert toldInPlaceOfWaiting(bool accountUnread, const std::function<void()>& answer = {}) {
        const std::set<std::string> waiting = {"Not Confirmed", "Error"};
        if (accountUnread) {
            EXPECT_TRUE(pump([] { return trevalyne::user()->accountRead() == trevalyne::User::AccountRead::Failed; }));
        }
        // One transition's time: the clock stays short of the second read, so
        // what is in front is what was told while the action waited.
        driver->advance(ui::TransitionDuration + 0.15);
        auto shown = driver->presentedAlert();
        EXPECT_TRUE(shown && waiting.count(shown->title)) << (shown ? shown->title : "no alert");
        if (answer) answer();
        foundation::clock().advance(trevalyne::ReadBack::secondReadDelay + 0.5);
        const bool told = pump([&] {
            backend->releaseHeld();
            driver->advance(0.1);
            shown = driver->presentedAlert();
            return shown && !waiting.count(shown->title);
        });
        return told ? shown : ::testing::PresentedAlert();
    }

    // The shared spinner is on screen and spinning.
    static bool busy() {
        auto indicator = trevalyne::loadingIndicator();
        return indicator && indicator->superview() && indicator->isAnimating();
    }

    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::NavigationController> presented;
};

}  // namespace screentest
