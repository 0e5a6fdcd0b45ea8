/*
 * Tests the view controller lifecycle through the ControllerTest fixture, which supplies
 * screen(name), a driver that owns a window, and a log of hook names such as "A.load". take()
 * returns the logged names, and the tests call it between steps so that each expectation sees only
 * the calls made since the previous one. The tests cover lazy view loading, how the root is set
 * and replaced, layout hooks, and naming.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ControllerLog.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace uitest {
namespace {

using ::testing::ElementsAre;

class ViewControllerTest : public ControllerTest {};

TEST_F(ViewControllerTest, ViewLoadsOnceOnFirstAccessWithScreenBoundsAndNoBackground) {
    auto a = screen("A");
    EXPECT_FALSE(a->isViewLoaded());
    // Making the controller must not load its view, so nothing is logged yet.
    EXPECT_TRUE(take().empty());
    ui::ViewPtr v = a->view();
    EXPECT_TRUE(a->isViewLoaded());
    EXPECT_EQ(a->view(), v);
    EXPECT_THAT(take(), ElementsAre("A.load"));
    // The loaded view takes the screen's bounds, here 320 by 568 at the origin.
    EXPECT_EQ(v->frame(), ui::Rect(0, 0, 320, 568));
    EXPECT_FALSE(v->backgroundColor().has_value());
}

TEST_F(ViewControllerTest, LoadViewOverrideSuppliesTheView) {
    struct Custom : ui::ViewController {
        void loadView() override { setView(std::make_shared<ui::View>(ui::Rect(1, 2, 3, 4))); }
        int loads = 0;
        void viewDidLoad() override { ++loads; }
    };
    auto c = std::make_shared<Custom>();
    EXPECT_EQ(c->view()->frame(), ui::Rect(1, 2, 3, 4));
    // A second access does not call loadView or viewDidLoad again, so loads stays 1.
    c->view();
    EXPECT_EQ(c->loads, 1);
}

TEST_F(ViewControllerTest, RootAppearsWhenSetAndLayoutHooksSurroundTheLayoutPass) {
    auto a = screen("A");
    driver->setRoot(a);
    EXPECT_EQ(ui::ViewController::rootOf(driver->window()), a);
    EXPECT_EQ(a->view()->window(), &driver->window());
    EXPECT_THAT(take(), ElementsAre("A.load", "A.willAppear", "A.didAppear"));

    log->clear();
    a->view()->setNeedsLayout();
    driver->layout();
    EXPECT_THAT(*log, ElementsAre("A.willLayout", "A.didLayout"));
}

TEST_F(ViewControllerTest, ReplacingTheRootMakesTheOldOneDisappear) {
    auto a = screen("A"), b = screen("B");
    driver->setRoot(a);
    take();
    driver->setRoot(b);
    // The new root loads first, then both will-hooks fire (old one first), then both did-hooks in
    // the same order.
    EXPECT_THAT(take(), ElementsAre("B.load", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"));
    EXPECT_EQ(a->view()->window(), nullptr);
}

TEST_F(ViewControllerTest, TitleNamesTheNavigationItemAndDescriptionTheClass) {
    auto a = screen("A");
    a->setTitle("Profile");
    EXPECT_EQ(a->navigationItem().title(), "Profile");
    EXPECT_EQ(a->controllerClassName(), "Screen");
    // rfind with position 0 returns 0 only when the description starts with the prefix.
    EXPECT_EQ(a->description().rfind("<Screen: 0x", 0), 0u) << a->description();
}

}  // namespace
}  // namespace uitest
