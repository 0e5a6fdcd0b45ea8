#pragma once
// Shared set-up for the interface kit's view tests: a plain screen of a
// chosen size with fresh kit metrics, and frames in window coordinates.
#include <gtest/gtest.h>

#include <memory>

#include "backend/AppState.h"
#include "foundation/Date.h"
#include "foundation/RunLoop.h"
#include "testing/Driver.h"
#include "ui/TrevalyneAssets.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace kittest {

inline const ui::Size phoneSizes[] = {{320, 480}, {320, 568}, {375, 667}, {414, 736}};

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1500000000);
        foundation::TimeZone::setCurrent("UTC");
        trevalyne::resetAppState();
    }
    void TearDown() override {
        driver.reset();
        root.reset();
        trevalyne::resetAppState();
        foundation::RunLoop::main().reset();
    }

    // A new plain screen of `size`; the kit's metrics follow it.
    ui::View& screen(ui::Size size) {
        driver.reset();
        root.reset();
        driver = std::make_unique<testing::Driver>(size);
        trevalyne::resetKitGlobals();
        root = std::make_shared<ui::ViewController>();
        driver->setRoot(root);
        return *root->view();
    }
    void layout() { driver->layout(); }

    static ui::Rect frameOf(const ui::View& view) { return view.convertRect(view.bounds(), nullptr); }

    std::unique_ptr<testing::Driver> driver;
    std::shared_ptr<ui::ViewController> root;
};

inline void expectRect(const ui::Rect& actual, const ui::Rect& expected, double tolerance = 0.01) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

}  // namespace kittest
