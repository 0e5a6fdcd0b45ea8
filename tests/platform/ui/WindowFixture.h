#pragma once
// A fixture for views tested in a bare window: the main run loop on this
// thread, a manual clock, a fresh application and touches sent to the window.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/Window.h"

namespace uitest {

class WindowTest : public ::testing::Test {
protected:
    // Call first in SetUp: everything fresh and a window of `size` at the
    // origin. `keyboard`, for views that edit text: no observers and no
    // keyboard left from before either.
    void openWindow(ui::Size size, bool keyboard = false) {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1'700'000'000);
        if (keyboard) {
            foundation::NotificationCenter::defaultCenter().reset();
            ui::Keyboard::shared().reset();
        }
        ui::Application::shared().reset();
        window = std::make_shared<ui::Window>(ui::Rect{0, 0, size.width, size.height});
    }

    // A touch that starts at `p` and lifts at `end`.
    void tap(ui::Point p, ui::Point end) {
        window->sendTouch(ui::TouchPhase::Began, p);
        window->sendTouch(ui::TouchPhase::Ended, end);
    }
    void tap(ui::Point p) { tap(p, p); }

    std::shared_ptr<ui::Window> window;
};

}  // namespace uitest
