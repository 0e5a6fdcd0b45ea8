/*
 * Tests scroll view behaviour and two controls that sit on scroll views, using a shared window
 * fixture. SetUp adds a full-window pager of six 320-point pages with paging on, and routes its
 * delegate callbacks to ScrollLog, which logs them with the integer x offset. User paths
 * (userScroll, sendTouch, tap, userPull, userTap) are checked to snap, clamp and send actions.
 * Code paths (setContentOffset, setCurrentPage, beginRefreshing) move silently. The last tests
 * render the view to check the indicator's frame and fade on the manual clock, and drive a
 * screen's appearance through the run loop.
 */
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/PageControl.h"
#include "ui/RefreshControl.h"
#include "render/Renderer.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "WindowFixture.h"

using namespace ui;

namespace {

class ScrollLog : public foundation::Object, public ScrollViewDelegate {
public:
    void scrollViewWillBeginDragging(ScrollView*) override { log.push_back("willBeginDragging"); }
    void scrollViewDidScroll(ScrollView* s) override { log.push_back("didScroll " + std::to_string(int(s->contentOffset().x))); }
    void scrollViewDidEndDecelerating(ScrollView* s) override {
        log.push_back("didEndDecelerating " + std::to_string(int(s->contentOffset().x)));
    }
    std::vector<std::string> log;
};

// Counts refresh and page-change actions through the two selectors the tests target.
class Actions : public foundation::Object {
public:
    Actions() {
        defineAction("refresh:", [this](Object*) { ++refreshes; });
        defineAction("changePage:", [this](Object*) { ++pageChanges; });
    }
    int refreshes = 0, pageChanges = 0;
};

class ScrollViewTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        openWindow({320, 480});
        pager = std::make_shared<ScrollView>(Rect{0, 0, 320, 480});
        // Six pages of 320 allow offsets from 0 to 1600.
        pager->setContentSize({6 * 320, 480});
        pager->setPagingEnabled(true);
        pager->setShowsHorizontalScrollIndicator(false);
        pager->setDelegate(&scrollLog);
        window->addSubview(pager);
    }
    // Resets the shared application so the window does not outlive the test.
    void TearDown() override { Application::shared().reset(); }
    ScrollLog scrollLog;
    std::shared_ptr<ScrollView> pager;
};

TEST_F(ScrollViewTest, UserScrollSnapsToPagesAndReportsRest) {
    struct Case {
        double to, page;
    };
    // Each case starts at offset 320 and rests on the nearest page. 500 is about 1.56 pages, so it
    // gives 640; 170 is about 0.53 pages, so 320; 100 gives 0. 5000 is past the last page and
    // clamps to 1600, and −90 clamps to 0.
    for (const Case& c : std::vector<Case>{{500, 640}, {100, 0}, {170, 320}, {5000, 1600}, {-90, 0}}) {
        pager->setContentOffset({320, 0});
        scrollLog.log.clear();
        pager->userScroll({c.to, 0});
        EXPECT_EQ(pager->contentOffset(), (Point{c.page, 0})) << c.to;
        EXPECT_EQ(scrollLog.log.front(), "willBeginDragging");
        EXPECT_EQ(scrollLog.log.back(), "didEndDecelerating " + std::to_string(int(c.page)));
    }
    scrollLog.log.clear();
    // Starting from 0, where the last case ended, 1000 is 3.125 pages and snaps to 960. Only one
    // didScroll is logged, at the resting offset.
    pager->userScroll({1000, 0});
    EXPECT_EQ(scrollLog.log,
              (std::vector<std::string>{"willBeginDragging", "didScroll 960", "didEndDecelerating 960"}));
}

TEST_F(ScrollViewTest, BoundsOriginIsTheContentOffset) {
    auto page2 = std::make_shared<View>(Rect{320, 0, 320, 480});
    pager->addSubview(page2);
    pager->setContentOffset({320, 0}, true);
    EXPECT_EQ(pager->bounds().origin, (Point{320, 0}));
    // Once the offset is 320, page2, which sits at content x 320, shows its point (10, 10) at
    // window (10, 10).
    EXPECT_EQ(page2->convertPoint({10, 10}, nullptr), (Point{10, 10}));
    EXPECT_EQ(scrollLog.log, (std::vector<std::string>{"didScroll 320"}));  // no deceleration for code
}

TEST_F(ScrollViewTest, UserScrollingOffIgnoresTheUserButNotTheCode) {
    pager->setScrollEnabled(false);
    pager->userScroll({320, 0});
    EXPECT_EQ(pager->contentOffset(), (Point{0, 0}));
    EXPECT_TRUE(scrollLog.log.empty());
    pager->setContentOffset({320, 0});
    EXPECT_EQ(pager->contentOffset(), (Point{320, 0}));
}

// The touch moves 190 points left (from 250 to 60). That is past half a page, so the release snaps
// to 320. A label under the touch does not stop the scroll view taking the swipe.
TEST_F(ScrollViewTest, ASwipeOverALabelDragsAndSnaps) {
    auto label = std::make_shared<Label>(Rect{20, 200, 280, 40});
    label->setText("WHEREVER");
    pager->addSubview(label);
    window->sendTouch(TouchPhase::Began, {250, 220});
    window->sendTouch(TouchPhase::Moved, {150, 220});
    window->sendTouch(TouchPhase::Moved, {60, 222});
    window->sendTouch(TouchPhase::Ended, {60, 222});
    EXPECT_EQ(pager->contentOffset(), (Point{320, 0}));
    EXPECT_EQ(scrollLog.log.back(), "didEndDecelerating 320");
}

TEST_F(ScrollViewTest, PullToRefreshSendsValueChangedOnceUntilEnded) {
    auto list = std::make_shared<ScrollView>(Rect{0, 0, 320, 480});
    list->setContentSize({320, 1000});
    window->addSubview(list);
    auto refresh = std::make_shared<RefreshControl>();
    Actions actions;
    refresh->addTarget(&actions, "refresh:", ControlEvents::ValueChanged);
    list->addSubview(refresh);
    // Adding the control as a subview makes it the list's refreshControl, placed in a 60-point
    // band above the content origin.
    EXPECT_EQ(list->refreshControl(), refresh.get());
    EXPECT_EQ(refresh->frame(), (Rect{0, -60, 320, 60}));

    // Beginning and ending from code sends no action.
    refresh->beginRefreshing();
    refresh->endRefreshing();
    EXPECT_EQ(actions.refreshes, 0);
    list->userScroll({0, -40});  // not far enough
    EXPECT_EQ(actions.refreshes, 0);
    // Pulling to −120 sends one action, leaves the control refreshing and brings the offset back
    // to 0.
    list->userScroll({0, -120});
    EXPECT_EQ(actions.refreshes, 1);
    EXPECT_TRUE(refresh->isRefreshing());
    EXPECT_EQ(list->contentOffset(), (Point{0, 0}));
    // While refreshing, another pull sends nothing.
    list->userScroll({0, -120});
    EXPECT_EQ(actions.refreshes, 1);
    refresh->endRefreshing();
    // After endRefreshing, a pull sends again.
    refresh->userPull();
    EXPECT_EQ(actions.refreshes, 2);
}

TEST_F(ScrollViewTest, PageControlTapsMoveOnePageAndCodeMovesSilently) {
    auto dots = std::make_shared<PageControl>(Rect{0, 440, 320, 20});
    dots->setNumberOfPages(6);
    Actions actions;
    dots->addTarget(&actions, "changePage:", ControlEvents::ValueChanged);
    window->addSubview(dots);
    // x 300 is right of the middle of the 320-wide control, so the tap moves from page 0 to page 1
    // and sends one action.
    tap({300, 450});
    EXPECT_EQ(dots->currentPage(), 1);
    EXPECT_EQ(actions.pageChanges, 1);
    // A page past the end clamps to the last, 5, and code sends no action.
    dots->setCurrentPage(9);
    EXPECT_EQ(dots->currentPage(), 5);
    dots->userTap(true);
    EXPECT_EQ(actions.pageChanges, 1);  // already on the last page
    dots->userTap(false);
    EXPECT_EQ(dots->currentPage(), 4);
    EXPECT_EQ(actions.pageChanges, 2);
}

TEST_F(ScrollViewTest, FlashingTheIndicatorsIsRecorded) {
    pager->flashScrollIndicators();
    pager->flashScrollIndicators();
    EXPECT_EQ(pager->flashScrollIndicatorsCount(), 2);
}

// A flash draws the vertical indicator over the content, in proportion to
// what shows, then fades it on the clock.
TEST_F(ScrollViewTest, AFlashDrawsTheIndicatorAndFadesItOnTheClock) {
    auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 100, 200});
    scroll->setBackgroundColor(Color::white());
    scroll->setContentSize({100, 800});
    auto cover = std::make_shared<View>(Rect{0, 0, 100, 800});
    cover->setBackgroundColor(Color::white());
    scroll->addSubview(cover);
    window->addSubview(scroll);
    const Rect bar = scroll->verticalScrollIndicatorFrame();
    // The track is 200 minus 3 at each end, 194 points. Showing 200 of 800 gives a quarter of
    // that, 48.5. x is 100 − 3 − 2.5 = 94.5.
    EXPECT_EQ(bar, (Rect{94.5, 3, 2.5, 48.5}));
    const Point middle{bar.midX(), bar.midY()};
    // Reads the red channel at the bar's middle in a fresh render. The background and cover are
    // white, so 255 means no indicator is drawn.
    const auto shade = [&] { return int(render::pixelAtPoint(render::renderView(*scroll), middle).r); };
    EXPECT_EQ(shade(), 255);
    scroll->flashScrollIndicators();
    const int shown = shade();
    EXPECT_LT(shown, 200);
    // The bar stays fully shown for IndicatorShownDuration, then fades over IndicatorFadeDuration.
    foundation::clock().advance(ScrollView::IndicatorShownDuration);
    EXPECT_EQ(shade(), shown);
    foundation::clock().advance(ScrollView::IndicatorFadeDuration / 2);
    const int fading = shade();
    EXPECT_GT(fading, shown);
    EXPECT_LT(fading, 255);
    foundation::clock().advance(ScrollView::IndicatorFadeDuration);
    EXPECT_EQ(shade(), 255);
    EXPECT_EQ(scroll->scrollIndicatorAlpha(foundation::clock().now()), 0);

    // At the end of the content the indicator is at the end of its track,
    // which ends above a band the indicator insets keep clear.
    scroll->setScrollIndicatorInsets({0, 0, 60, 0});
    scroll->setContentInset({0, 0, 60, 0});
    scroll->setContentOffset(scroll->maximumContentOffset());
    // At the maximum offset the bar ends 60 points of indicator inset and 3 points of margin above
    // the visible bottom.
    EXPECT_DOUBLE_EQ(scroll->verticalScrollIndicatorFrame().maxY(), scroll->contentOffset().y + 200 - 60 - 3);
    // Content that fits shows none.
    scroll->setContentInset({});
    scroll->setContentSize({100, 200});
    EXPECT_TRUE(scroll->verticalScrollIndicatorFrame().isEmpty());
}

// A screen coming on whose scroll view holds more than it shows flashes its
// indicator once; one whose content fits, or whose scroll view is hidden,
// does not.
TEST_F(ScrollViewTest, AScreenFlashesItsIndicatorWhenItAppearsAndItsContentIsTaller) {
    struct Case { double content; bool hidden; int flashes; };
    // The three cases are: taller content, which flashes once; content that fits; and a hidden
    // scroll view.
    for (const Case& c : {Case{900, false, 1}, Case{480, false, 0}, Case{900, true, 0}}) {
        SCOPED_TRACE(c.content);
        auto screen = std::make_shared<ViewController>();
        auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 480});
        scroll->setContentSize({320, c.content});
        scroll->setHidden(c.hidden);
        screen->view()->addSubview(scroll);
        screen->setAsRootOf(*window);
        // Running the loop lets the screen's appearance, and any flash, take place.
        foundation::RunLoop::main().runUntilIdle(5);
        EXPECT_EQ(screen->viewIfLoaded()->window(), window.get());
        EXPECT_EQ(scroll->flashScrollIndicatorsCount(), c.flashes);
        if (c.flashes) {
            // A flash leaves the indicator fully opaque at the same clock time.
            EXPECT_EQ(scroll->scrollIndicatorAlpha(foundation::clock().now()), 1);
        }
    }
}

}  // namespace
