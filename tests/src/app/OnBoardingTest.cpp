#include <gmock/gmock.h>

#include "AppFixture.h"
#include "app/OnBoarding.h"
#include "app/StartScreen.h"
#include "ui/ColorPalette.h"
#include "ui/Label.h"
#include "ui/RoundedRectangleButton.h"

namespace apptest {
namespace {

ui::Label* labelIn(ui::View& page, const std::string& text) {
    for (const auto& v : page.subviews())
        if (auto* label = dynamic_cast<ui::Label*>(v.get()); label && label->text() == text) return label;
    return nullptr;
}

class OnBoardingTest : public AppTest {
protected:
    void show() {
        screen = std::make_shared<trevalyne::OnBoarding>();
        navigation = driver->showInNavigation(screen);
        driver->settle();
    }
    void snapshot(const std::string& name) {
        std::filesystem::create_directories(TREVALYNE_BUILD_DIR "/screens");
        driver->snapshot(std::string(TREVALYNE_BUILD_DIR "/screens/") + name);
    }

    std::shared_ptr<trevalyne::OnBoarding> screen;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(OnBoardingTest, FirstPageShowsLogoTextsSkipAndSixDots) {
    show();
    EXPECT_TRUE(driver->showsText("YOUR WORKOUTS ON DEMAND"));
    EXPECT_TRUE(driver->showsText("Learn how to use Trevalyne"));
    EXPECT_TRUE(driver->showsText("SKIP"));
    EXPECT_FALSE(driver->showsText("WHEREVER"));
    EXPECT_EQ(screen->pageControl->numberOfPages(), 6);
    EXPECT_EQ(screen->pageControl->currentPage(), 0);
    EXPECT_EQ(screen->pageControl->frame(), ui::Rect(0, 667 - 40, 375, 20));
    EXPECT_EQ(screen->skipButton->frame(), ui::Rect(375 - 15 - 40, 30, 40, 25));
    EXPECT_EQ(screen->scrollView->contentSize(), ui::Size(6 * 375, 667));
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(screen->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);
    // The introduction reports nothing and sends nothing.
    EXPECT_TRUE(screenNames().empty());
    EXPECT_EQ(backend->requestCount(), 0u);
    snapshot("introduction-page-1.png");
}

TEST_F(OnBoardingTest, SwipingAndTappingTheDotsMoveBetweenPages) {
    show();
    screen->scrollView->userScroll({3 * 375 + 100, 0});  // comes to rest on page 4
    EXPECT_EQ(screen->scrollView->contentOffset().x, 3 * 375);
    EXPECT_EQ(screen->pageControl->currentPage(), 3);
    EXPECT_TRUE(driver->showsText("GO FOR IT"));

    screen->pageControl->userTap(true);
    driver->settle();
    EXPECT_EQ(screen->pageControl->currentPage(), 4);
    EXPECT_EQ(screen->scrollView->contentOffset().x, 4 * 375);
    EXPECT_TRUE(driver->showsText("SAFE, EASY PAYMENT"));

    screen->scrollView->userScroll({5 * 375, 0});
    EXPECT_EQ(screen->pageControl->currentPage(), 5);
    EXPECT_TRUE(driver->showsText("Got It"));
    EXPECT_TRUE(driver->showsText("SKIP"));
    snapshot("introduction-page-6.png");
}

TEST_F(OnBoardingTest, NarrowScreensMoveHeadingsUpAndShrinkTexts) {
    struct Case {
        ui::Size size;
        double top;
        double textSize;
    };
    const Case cases[] = {{{320, 480}, 60, 14}, {{320, 568}, 60, 14}, {{375, 667}, 120, 18}, {{414, 736}, 120, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        start(c.size);
        show();
        driver->layout();
        ui::Label* heading = labelIn(*screen->screenTwo, "WHEREVER");
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->frame().origin.y, c.top);
        EXPECT_EQ(heading->frame().width(), 160);
        EXPECT_EQ(heading->frame().midX(), c.size.width / 2);
        EXPECT_EQ(heading->textColor(), trevalyne::trevalyneGreen());
        ui::Label* text = labelIn(*screen->screenTwo,
                                  "Enter your location and time.\nA trainer will come to you with\ngear.");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->font()->pointSize(), c.textSize);
        EXPECT_EQ(text->frame().origin.y, heading->frame().maxY());
        // Page 1 and the button keep their places on every size.
        EXPECT_EQ(labelIn(*screen->screenOne, "YOUR WORKOUTS ON DEMAND")->frame().origin.y, 114 + 100 + 15);
        EXPECT_EQ(screen->gotItButton->frame(),
                  ui::Rect(15, c.size.height - 60 - 50, c.size.width - 30, 50));
        EXPECT_EQ(screen->screenSix->frame().origin.x, 5 * c.size.width);
        EXPECT_EQ(screen->pageControl->numberOfPages(), 6);
    }
}

TEST_F(OnBoardingTest, SkipAndGotItSetTheFlagAndPushTheStartScreen) {
    for (const std::string control : {"SKIP", "Got It"}) {
        SCOPED_TRACE(control);
        trevalyne::defaults().remove("onboarding");
        show();
        if (control == "Got It") screen->scrollView->userScroll({5 * 375, 0});
        driver->tapText(control);
        EXPECT_EQ(trevalyne::defaults().string("onboarding"), std::optional<std::string>("seen"));
        driver->settle();
        ASSERT_EQ(navigation->viewControllers().size(), 2u);
        EXPECT_EQ(navigation->viewControllers()[0].get(), screen.get());
        EXPECT_NE(dynamic_cast<trevalyne::StartScreen*>(navigation->topViewController()), nullptr);
        drain();
        start({375, 667});
    }
}

TEST_F(OnBoardingTest, ComingBackWithTheFlagSetPushesAFreshStartScreenAtOnce) {
    show();
    driver->tapText("SKIP");
    driver->settle();
    auto* first = navigation->topViewController();
    navigation->popToRootViewControllerAnimated(true);
    driver->settle();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_NE(dynamic_cast<trevalyne::StartScreen*>(navigation->topViewController()), nullptr);
    EXPECT_NE(navigation->topViewController(), first);
    drain();
}

TEST_F(OnBoardingTest, AnotherFlagValueKeepsTheIntroductionOnScreen) {
    trevalyne::defaults().setString("onboarding", "Seen");
    show();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_TRUE(driver->showsText("YOUR WORKOUTS ON DEMAND"));
}

}  // namespace
}  // namespace apptest
