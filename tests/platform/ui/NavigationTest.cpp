/*
 * Tests a navigation controller through a test driver: the order of appearance callbacks on push
 * and pop, which screen knows its navigation controller and when, how the bar lays out its back
 * button, title and items, and how the appearance proxy seeds new bars. NavigationTest makes
 * logging screens A, B and C and shows A as the root. Each take() returns the calls logged since
 * the previous one, so a test calls it to drop earlier entries. Target records the sender of each
 * action it gets.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "ControllerLog.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/Window.h"

namespace uitest {
namespace {

using ::testing::ElementsAre;

class NavigationTest : public ControllerTest {
protected:
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<Screen> a, b, c;
    // New screens are made on every call, so a test that loops gets a fresh stack each round; the
    // final take() drops the log of showing A.
    void show() {
        a = screen("A");
        b = screen("B");
        c = screen("C");
        nav = driver->showInNavigation(a);
        take();
    }
};

struct Target : foundation::Object {
    std::vector<foundation::Object*> senders;
    // Registers an action named "act" that appends its sender, so tests can tell an item apart
    // from the custom view that sent the action.
    Target() { defineAction("act", [this](foundation::Object* sender) { senders.push_back(sender); }); }
};

TEST_F(NavigationTest, PushCallsLeavingWillDisappearBeforeArrivingWillAppearAndDidOnesAfterTheTransition) {
    show();
    nav->pushViewController(b, true);
    EXPECT_THAT(take(), ElementsAre("B.load", "A.willDisappear", "B.willAppear"));
    EXPECT_EQ(nav->topViewController(), b.get());
    EXPECT_EQ(b->navigationController(), nav.get());
    // Two steps of 0.2 show that the did-callbacks wait for the transition to end: none after 0.2,
    // both by 0.4.
    driver->advance(0.2);
    EXPECT_TRUE(take().empty());
    driver->advance(0.2);
    EXPECT_THAT(take(), ElementsAre("A.didDisappear", "B.didAppear"));
}

TEST_F(NavigationTest, UnanimatedPushEndsAtTheNextTurn) {
    show();
    nav->pushViewController(b, false);
    EXPECT_THAT(take(), ElementsAre("B.load", "A.willDisappear", "B.willAppear"));
    // Without animation, the did-callbacks still wait for one turn of the main run loop instead of
    // arriving inside the push.
    foundation::RunLoop::main().runOnce();
    EXPECT_THAT(take(), ElementsAre("A.didDisappear", "B.didAppear"));
}

TEST_F(NavigationTest, PopLeavesTheStackAndTheScreenKnowsItsNavigationUntilItsWillDisappear) {
    show();
    nav->pushViewController(b, false);
    driver->settle();
    take();
    auto popped = nav->popViewControllerAnimated(true);
    EXPECT_EQ(popped, b);
    EXPECT_THAT(take(), ElementsAre("B.willDisappear", "A.willAppear"));
    // This is what B saw during its willDisappear, which is still nav, although afterwards B has
    // no navigation controller and its view has left the window.
    EXPECT_EQ(b->navigationControllerAtWillDisappear, nav.get());
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(b->view()->window(), nullptr);
    driver->settle();
    EXPECT_THAT(take(), ElementsAre("B.didDisappear", "A.didAppear"));
    // With only the root left, a pop returns null and logs no callbacks.
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);  // the root stays
    EXPECT_TRUE(take().empty());
}

TEST_F(NavigationTest, PopToRootTellsOnlyTheTopAndTheRoot) {
    show();
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    driver->settle();
    take();
    // B and C come back from bottom to top, but only C, the visible top, and A get appearance
    // calls; B gets none.
    auto removed = nav->popToRootViewControllerAnimated(true);
    EXPECT_THAT(removed, ElementsAre(b, c));
    driver->settle();
    EXPECT_THAT(take(), ElementsAre("C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(b->navigationController(), nullptr);
}

TEST_F(NavigationTest, PushFromTheRootsOwnWillAppearShowsThePushedScreen) {
    auto intro = screen("Intro"), start = screen("Start");
    // The check on the top screen limits the push to the appearance in which Intro is still on
    // top. The expected log shows Intro never gets didAppear, because Start replaces it first.
    intro->onWillAppear = [&] {
        if (intro->navigationController()->topViewController() == intro.get())
            intro->navigationController()->pushViewController(start, false);
    };
    nav = driver->showInNavigation(intro);
    driver->settle();
    EXPECT_THAT(take(), ElementsAre("Intro.load", "Intro.willAppear", "Start.load", "Intro.willDisappear",
                                    "Start.willAppear", "Intro.didDisappear", "Start.didAppear"));
    EXPECT_EQ(driver->topViewController(), start.get());
}

TEST_F(NavigationTest, PushingAScreenThatIsAlreadyOnAStackIsRefused) {
    show();
    // A is already this stack's root, so the push is refused: one controller remains and one
    // warning is logged.
    nav->pushViewController(a, true);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(NavigationTest, ContentFillsTheScreenUnderATranslucentBarAndStartsBelowAnOpaqueOne) {
    show();
    driver->layout();
    // The bar sits below a 20-point status bar and is 44 high. Under a translucent bar, A fills
    // the 320 x 568 screen; an opaque bar moves it down to 20 + 44 = 64 and shortens it to 568 -
    // 64 = 504; a hidden bar gives the whole screen back.
    EXPECT_EQ(nav->navigationBar()->frame(), ui::Rect(0, 20, 320, 44));
    EXPECT_EQ(a->view()->frame(), ui::Rect(0, 0, 320, 568));
    nav->navigationBar()->setTranslucent(false);
    driver->layout();
    EXPECT_EQ(a->view()->frame(), ui::Rect(0, 64, 320, 504));
    nav->setNavigationBarHidden(true, false);
    driver->layout();
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    EXPECT_EQ(a->view()->frame(), ui::Rect(0, 0, 320, 568));
}

TEST_F(NavigationTest, BackButtonShowsThePreviousTitleAndPopsWhenTapped) {
    struct Case { std::string belowTitle; std::string expected; };
    // Each case calls show() again for fresh screens; an empty title on the screen below gives
    // "Back".
    for (const Case& k : {Case{"A", "A"}, Case{"", "Back"}}) {
        show();
        a->setTitle(k.belowTitle);
        nav->pushViewController(b, false);
        driver->settle();
        ui::Button* back = nav->navigationBar()->backButton();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->currentTitle(), k.expected);
        driver->tap(*back);
        driver->settle();
        EXPECT_EQ(nav->topViewController(), a.get()) << k.expected;
    }
}

// A back title that would run into the centred title gives way to "Back",
// then to the chevron alone (still named "Back" for a screen reader); the
// title itself is never shortened for it.
TEST_F(NavigationTest, BackTitleFallsBackToBackThenToTheChevronWhenItDoesNotFit) {
    // Each case holds the screen width, the title below, the pushed title and the expected back
    // title, where an empty one means the chevron alone. At 320, "Payment" beside "Review Session
    // Details" leaves no room for either word.
    struct Case { double width; std::string below, top, expected; };
    for (const Case& k : {Case{375, "Payment", "Payment Options", "Payment"},
                          Case{320, "Payment", "Payment Options", "Back"},
                          Case{375, "Payment Options", "Review Session Details", "Back"},
                          Case{320, "Payment", "Review Session Details", ""},
                          Case{320, "A very long previous title", "Card", "Back"}}) {
        // A new driver per case sets the width; the 20-point title font is set before show() so
        // the new bar uses it, and it is reset at the end of the round.
        driver = std::make_unique<testing::Driver>(ui::Size{k.width, 568});
        ui::NavigationBar::appearance().titleTextAttributes =
            ui::TitleTextAttributes{ui::Font::named("SourceSansPro-Light", 20), ui::Color::black()};
        show();
        a->setTitle(k.below);
        b->setTitle(k.top);
        nav->pushViewController(b, false);
        driver->settle();
        driver->layout();
        ui::NavigationBar* bar = nav->navigationBar();
        ui::Button* back = bar->backButton();
        ASSERT_NE(back, nullptr);
        ASSERT_NE(bar->titleLabel(), nullptr);
        const std::string where = std::to_string(static_cast<int>(k.width)) + " " + k.top;
        EXPECT_EQ(back->currentTitle(), k.expected) << where;
        // A screen reader says where it leads, the chevron alone included.
        EXPECT_EQ(back->spokenLabel(), k.expected.empty() ? "Back" : k.expected) << where;
        // The back button ends at or before the title's left edge, while the title keeps its full
        // intrinsic width, so the back title is what gives way.
        EXPECT_LE(back->frame().maxX(), bar->titleLabel()->frame().minX()) << where;
        EXPECT_DOUBLE_EQ(bar->titleLabel()->frame().width(), bar->titleLabel()->intrinsicContentSize().width) << where;
        driver->tap(*back);
        driver->settle();
        EXPECT_EQ(nav->topViewController(), a.get()) << where;
        nav.reset();
        ui::NavigationBar::resetAppearance();
    }
}

TEST_F(NavigationTest, HiddenBackButtonAndLeftItemReplaceTheBackButton) {
    show();
    nav->pushViewController(b, false);
    // Hiding takes the back button away at once and unhiding brings it back; a left item also
    // replaces it, showing as the bar's leftView.
    b->navigationItem().setHidesBackButton(true, false);
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
    b->navigationItem().setHidesBackButton(false, false);
    EXPECT_NE(nav->navigationBar()->backButton(), nullptr);
    Target target;
    b->navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle("Logout", ui::BarButtonItemStyle::Plain, &target, "act"));
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
    ASSERT_NE(nav->navigationBar()->leftView(), nullptr);
}

TEST_F(NavigationTest, BarButtonItemsAreTappableByTheDriverAndCallTheirTargetWithTheItem) {
    show();
    Target target;
    auto done = ui::BarButtonItem::withTitle("Logout", ui::BarButtonItemStyle::Plain, &target, "act");
    auto stop = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Stop, &target, "act");
    stop->setStyle(ui::BarButtonItemStyle::Done);
    a->navigationItem().setLeftBarButtonItem(done);
    a->navigationItem().setRightBarButtonItem(stop);
    // Done and stop are tapped through their items, then done again by its text, so the target
    // sees done, stop, done; the Done style on stop leaves its action unchanged.
    driver->tapBarButton(*done);
    driver->tapBarButton(*stop);
    driver->tapText("Logout");
    EXPECT_THAT(target.senders, ElementsAre(done.get(), stop.get(), done.get()));
    ui::View* right = nav->navigationBar()->rightView();
    ASSERT_NE(right, nullptr);
    EXPECT_GT(right->frame().minX(), 250);
}

TEST_F(NavigationTest, CustomViewItemSitsInTheBarAndHandlesItsOwnTouches) {
    show();
    Target target;
    auto menu = std::make_shared<ui::Button>();
    menu->setFrame({0, 0, 30, 15});
    menu->addTarget(&target, "act", ui::ControlEvents::TouchUpInside);
    auto item = ui::BarButtonItem::withCustomView(menu);
    a->navigationItem().setLeftBarButtonItem(item);
    driver->layout();
    // The custom view goes straight into the bar at its own 30 x 15 size. Tapping its item reaches
    // the button's TouchUpInside, so the sender is the button, not the item as with titled items.
    EXPECT_EQ(menu->superview(), nav->navigationBar());
    EXPECT_EQ(menu->frame().size, (ui::Size{30, 15}));
    driver->tapBarButton(*item);
    EXPECT_EQ(target.senders.size(), 1u);
    EXPECT_EQ(target.senders[0], menu.get());
}

TEST_F(NavigationTest, AppearanceProxyAppliesToBarsMadeAfterwards) {
    // This controller is made before the proxy changes, so its bar keeps no bar tint and a tint
    // other than gray; the bars that show() makes afterwards take all three settings.
    auto before = std::make_shared<ui::NavigationController>(screen("X"));
    const ui::Color gray = ui::Color::fromRGB(0x646464);
    auto& look = ui::NavigationBar::appearance();
    look.tintColor = gray;
    look.barTintColor = ui::Color::white();
    look.titleTextAttributes = ui::TitleTextAttributes{ui::Font::systemFont(20), gray};
    show();
    ui::NavigationBar* bar = nav->navigationBar();
    EXPECT_EQ(bar->tintColor(), gray);
    EXPECT_EQ(bar->barTintColor(), ui::Color::white());
    ASSERT_NE(bar->titleLabel(), nullptr);
    EXPECT_EQ(bar->titleLabel()->text(), "A");
    EXPECT_EQ(bar->titleLabel()->textColor(), gray);
    EXPECT_EQ(bar->titleLabel()->font()->pointSize(), 20);
    EXPECT_FALSE(before->navigationBar()->barTintColor().has_value());
    EXPECT_NE(before->navigationBar()->tintColor(), gray);
}

TEST_F(NavigationTest, TitleViewReplacesTheTitleAndTitleChangesShowAtOnce) {
    show();
    // Setting a title after showing updates the bar's label without a layout pass.
    a->setTitle("Home");
    ASSERT_NE(nav->navigationBar()->titleLabel(), nullptr);
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "Home");
    auto logo = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 30));
    a->navigationItem().setTitleView(logo);
    driver->layout();
    EXPECT_EQ(nav->navigationBar()->titleView(), logo.get());
    // The 100 x 30 logo is centred in the 320 x 44 bar: (320 - 100) / 2 = 110 across and (44 - 30)
    // / 2 = 7 down.
    EXPECT_EQ(logo->frame(), ui::Rect(110, 7, 100, 30));
}

}  // namespace
}  // namespace uitest
