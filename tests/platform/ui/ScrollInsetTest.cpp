// The automatic top inset of a root scroll view under a translucent bar.
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "testing/Driver.h"
#include "ui/CollectionViewController.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"

using namespace ui;

namespace {

// Makes the given view the first subview and a 100-point ScrollView the second, to show that only
// the first subview can get the automatic inset.
class FirstSubviewScreen : public ViewController {
public:
    explicit FirstSubviewScreen(std::shared_ptr<View> first) : first_(std::move(first)) {}
    void viewDidLoad() override {
        view()->addSubview(first_);
        view()->addSubview(std::make_shared<ScrollView>(Rect{0, 300, 100, 100}));
    }

private:
    std::shared_ptr<View> first_;
};

class ScrollInsetTest : public ::testing::Test {
protected:
    // Fixes the main run loop and the clock, then creates a fresh 320×568 driver. TearDown
    // destroys it before resetting the run loop again.
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1'700'000'000);
        driver = std::make_unique<testing::Driver>(Size{320, 568});
    }
    void TearDown() override {
        driver.reset();
        foundation::RunLoop::main().reset();
    }
    std::unique_ptr<testing::Driver> driver;
};

TEST_F(ScrollInsetTest, RootOrFirstSubviewScrollViewStartsBelowAShownTranslucentBar) {
    struct Case {
        const char* name;
        bool translucent, barHidden, adjusts, firstIsScroll;
        double inset;
    };
    // Only the first case meets all three conditions: a translucent bar, a shown bar and
    // automaticallyAdjustsScrollViewInsets on. Dropping any one of them gives no inset.
    const Case cases[] = {
        {"collection root", true, false, true, true, 64},
        {"translucent off", false, false, true, true, 0},
        {"bar hidden", true, true, true, true, 0},
        {"switch off", true, false, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_shared<CollectionViewController>();
        screen->automaticallyAdjustsScrollViewInsets = c.adjusts;
        auto nav = driver->showInNavigation(screen);
        nav->navigationBar()->setTranslucent(c.translucent);
        nav->setNavigationBarHidden(c.barHidden);
        driver->layout();
        // The inset goes into both the content and the indicator insets, and the offset moves to
        // minus the inset, so content starts just below the bar.
        EXPECT_EQ(screen->collectionView()->contentInset().top, c.inset);
        EXPECT_EQ(screen->collectionView()->contentOffset().y, -c.inset);
        EXPECT_EQ(screen->collectionView()->scrollIndicatorInsets().top, c.inset);
    }

    // A table that is the first subview of a plain root view gets the same inset as a root
    // collection view.
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 568}, TableViewStyle::Plain);
    auto screen = std::make_shared<FirstSubviewScreen>(table);
    auto nav = driver->showInNavigation(screen);
    driver->layout();
    EXPECT_EQ(table->contentInset().top, 64);
    EXPECT_EQ(table->contentOffset().y, -64);
    // Only the first subview counts.
    EXPECT_EQ(static_cast<ScrollView*>(screen->view()->subviews()[1].get())->contentInset().top, 0);
    // Hiding the bar later takes the inset back; showing it again restores it.
    nav->setNavigationBarHidden(true);
    driver->layout();
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(table->contentOffset().y, 0);
    nav->setNavigationBarHidden(false);
    driver->layout();
    EXPECT_EQ(table->contentInset().top, 64);
    // Laid out again, it is not added twice.
    driver->layout();
    EXPECT_EQ(table->contentInset().top, 64);

    // A plain first subview gets nothing.
    auto plain = std::make_shared<FirstSubviewScreen>(std::make_shared<View>(Rect{0, 0, 10, 10}));
    driver->showInNavigation(plain);
    driver->layout();
    // The ScrollView in second place still gets no inset when the first subview is not a scroll
    // view.
    EXPECT_EQ(static_cast<ScrollView*>(plain->view()->subviews()[1].get())->contentInset().top, 0);
}

}  // namespace
