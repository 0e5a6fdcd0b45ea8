/*
 * Gives controller tests a Screen that logs each lifecycle callback as its name, a dot and the
 * event, and a ControllerTest fixture whose screens all write to one log. Tests build screens with
 * screen(), act through the driver, then read take() for the callbacks in order without layout
 * entries and warnings() for console warnings. SetUp clears the run loop, sets the clock and
 * silences and clears the console before creating the driver, so each test starts from the same
 * state.
 */
#pragma once
// Screens that write their callbacks into a shared log, and a fixture that
// owns the run loop, a manual clock and a driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"
#include "testing/Driver.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

namespace uitest {

using Log = std::vector<std::string>;

class Screen : public ui::ViewController {
public:
    Screen(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {
        setTitle(name_);
    }
    // The hook runs after the entry is logged, so anything it triggers is logged after "load".
    void viewDidLoad() override { add("load"); if (onDidLoad) onDidLoad(); }
    void viewWillAppear(bool) override { add("willAppear"); if (onWillAppear) onWillAppear(); }
    void viewDidAppear(bool) override { add("didAppear"); }
    void viewWillDisappear(bool) override {
        add("willDisappear");
        // Stored so a test can check which navigation controller the screen still had when it
        // began to leave.
        navigationControllerAtWillDisappear = navigationController();
    }
    void viewDidDisappear(bool) override { add("didDisappear"); }
    void viewWillLayoutSubviews() override { add("willLayout"); }
    void viewDidLayoutSubviews() override { add("didLayout"); }

    std::function<void()> onWillAppear;
    std::function<void()> onDidLoad;
    ui::NavigationController* navigationControllerAtWillDisappear = nullptr;

private:
    void add(const std::string& what) { log_->push_back(name_ + "." + what); }
    std::string name_;
    std::shared_ptr<Log> log_;
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Binds the main run loop to the test thread, then drops whatever an earlier test left in
        // it.
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1'700'000'000);
        foundation::Console::shared().setEcho(false);
        // Cleared so warnings() reads only lines printed during this test.
        foundation::Console::shared().clear();
        driver = std::make_unique<testing::Driver>(ui::Size{320, 568});
    }
    void TearDown() override {
        // The driver is destroyed before the run loop is reset, reversing SetUp's order.
        driver.reset();
        foundation::RunLoop::main().reset();
    }

    // Every screen made here shares the fixture's log.
    std::shared_ptr<Screen> screen(const std::string& name) { return std::make_shared<Screen>(name, log); }
    // The log without layout callbacks, emptied.
    Log take() {
        Log out;
        // Entries containing "Layout" are dropped, which removes both willLayout and didLayout.
        for (auto& e : *log)
            if (e.find("Layout") == std::string::npos) out.push_back(e);
        log->clear();
        return out;
    }
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (auto& line : foundation::Console::shared().lines())
            if (line.rfind("Warning:", 0) == 0) out.push_back(line);
        return out;
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::unique_ptr<testing::Driver> driver;
};

}  // namespace uitest
