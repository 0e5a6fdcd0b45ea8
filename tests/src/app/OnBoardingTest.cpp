/*
 * Tests for the introduction shown on a first start: six pages side by side in a horizontal scroll
 * view, with a page control, a skip button and a Got It button on the last page. show() pushes a
 * fresh OnBoarding into a navigation controller on the fixture's window and settles it. Tests that
 * loop over sizes or controls call start() and then show() again on each round. Layout
 * expectations are written as arithmetic on the window's width and height, so each formula pins
 * one margin. The onboarding default decides whether the start screen is pushed.
 */
#include "BuildPaths.h"
#include <gmock/gmock.h>

#include "AppFixture.h"
#include "app/OnBoarding.h"
#include "app/StartScreen.h"
#include "ui/ColorPalette.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/RoundedRectangleButton.h"

namespace apptest {
namespace {

// Searches only the page's direct subviews and returns the first label whose text matches exactly,
// or null.
ui::Label* labelIn(ui::View& page, const std::string& text) {
    for (const auto& v : page.subviews())
        if (auto* label = dynamic_cast<ui::Label*>(v.get()); label && label->text() == text) return label;
    return nullptr;
}

// Does the same shallow search by image asset name, skipping image views that have no image.
ui::ImageView* pictureIn(ui::View& page, const std::string& name) {
    for (const auto& v : page.subviews())
        if (auto* picture = dynamic_cast<ui::ImageView*>(v.get());
            picture && picture->image() && picture->image()->assetName() == name)
            return picture;
    return nullptr;
}

class OnBoardingTest : public AppTest {
protected:
    // Each call makes a new screen and navigation controller, replacing those held here. settle()
    // lets layout and transitions finish before any checks.
    void show() {
        screen = std::make_shared<trevalyne::OnBoarding>();
        navigation = driver->showInNavigation(screen);
        driver->settle();
    }
    // Creates the screens folder under the build directory first, so the write works on a clean
    // build.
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
    // The dots sit 40 above the bottom across the full width, so on 375 by 667 their y is 627.
    EXPECT_EQ(screen->pageControl->frame(), ui::Rect(0, 667 - 40, 375, 20));
    // Skip sits 15 in from the right edge: 375 - 15 - 40 = 320.
    EXPECT_EQ(screen->skipButton->frame(), ui::Rect(375 - 15 - 40, 30, 40, 25));
    // The content is six page widths, 2250 points wide.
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
    // An offset 100 past page 4's start comes to rest at 3 * 375 = 1125. Paging snaps to whole
    // pages, and the dot follows.
    screen->scrollView->userScroll({3 * 375 + 100, 0});  // comes to rest on page 4
    EXPECT_EQ(screen->scrollView->contentOffset().x, 3 * 375);
    EXPECT_EQ(screen->pageControl->currentPage(), 3);
    EXPECT_TRUE(driver->showsText("GO FOR IT"));

    screen->pageControl->userTap(true);
    driver->settle();
    // After settle, the scroll offset has followed the tapped page control to 4 * 375 = 1500.
    EXPECT_EQ(screen->pageControl->currentPage(), 4);
    EXPECT_EQ(screen->scrollView->contentOffset().x, 4 * 375);
    EXPECT_TRUE(driver->showsText("SAFE, EASY PAYMENT"));

    screen->scrollView->userScroll({5 * 375, 0});
    EXPECT_EQ(screen->pageControl->currentPage(), 5);
    // On the last page both Got It and SKIP show.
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
    // Widths under 375 get a heading top of 60 and a text size of 14, while 375 and up get 120 and
    // 18. The 320 by 568 case shows that width, not height, picks the values.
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
        // The heading is 160 wide and centred, so on a 320-wide screen its x is 80.
        EXPECT_EQ(heading->frame().midX(), c.size.width / 2);
        EXPECT_EQ(heading->textColor(), trevalyne::trevalyneGreen());
        ui::Label* text = labelIn(*screen->screenTwo,
                                  "Enter your location and time.\nA trainer will come to you with\ngear.");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->font()->pointSize(), c.textSize);
        // The body text starts where the heading ends, with no gap.
        EXPECT_EQ(text->frame().origin.y, heading->frame().maxY());
        // Page 1 and the button keep their places on every size.
        EXPECT_EQ(labelIn(*screen->screenOne, "YOUR WORKOUTS ON DEMAND")->frame().origin.y, 114 + 100 + 15);
        // Got It spans the width less 15 on each side and ends 60 above the bottom. On 320 by 480
        // that is the rect (15, 370, 290, 50).
        EXPECT_EQ(screen->gotItButton->frame(),
                  ui::Rect(15, c.size.height - 60 - 50, c.size.width - 30, 50));
        // Page six starts five widths in, which is 1600 on a 320-wide screen.
        EXPECT_EQ(screen->screenSix->frame().origin.x, 5 * c.size.width);
        EXPECT_EQ(screen->pageControl->numberOfPages(), 6);
    }
}

// Every page's heading, text and pictures where the introduction puts them;
// a short screen keeps the pictures' sizes and distances from the bottom.
TEST_F(OnBoardingTest, PagesLayTheirTextsAndPicturesOut) {
    struct Text {
        int page;
        const char* text;
        const char* font;
        // A zero in size or width is resolved by the checks in the loop below.
        double size;  // 0: the page's text size
        double width;  // 0: the screen's width
    };
    const Text texts[] = {
        {1, "YOUR WORKOUTS ON DEMAND", "SourceSansPro-Bold", 20, 160},
        {1, "Learn how to use Trevalyne", "SourceSansPro-Regular", 14, 200},
        {2, "WHEREVER", "SourceSansPro-Black", 25, 160},
        {2, "Enter your location and time.\nA trainer will come to you with\ngear.", "SourceSansPro-Regular", 0, 250},
        {3, "ONLY THE BEST", "SourceSansPro-Black", 25, 200},
        {3,
         "All trainers screened and background\nchecked for quality assurance to help you\nreach your specific "
         "goals!",
         "SourceSansPro-Regular", 0, 0},
        {4, "GO FOR IT", "SourceSansPro-Black", 25, 200},
        {4, "With more than 20 types of workouts,\nyou can always find what is right for you.\nPeople of all abilities "
            "welcome.",
         "SourceSansPro-Regular", 0, 0},
        {5, "SAFE, EASY PAYMENT", "SourceSansPro-Black", 25, 250},
        {5, "Add a credit card.\nNo awkward cash, tipping or package sales.\nYour information is safe with us.",
         "SourceSansPro-Regular", 0, 0},
        {6, "FRIENDS WELCOME", "SourceSansPro-Black", 25, 250},
        {6, "Workout one-on-one or with\na small group of your choosing!", "SourceSansPro-Regular", 0, 0},
    };
    // Runs at the usual size and at the smallest one, where the texts shrink.
    for (const ui::Size size : {ui::Size{375, 667}, ui::Size{320, 480}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        start(size);
        show();
        driver->layout();
        const double w = size.width, h = size.height;
        ui::View* pages[] = {screen->screenOne.get(),  screen->screenTwo.get(),  screen->screenThree.get(),
                             screen->screenFour.get(), screen->screenFive.get(), screen->screenSix.get()};
        for (int k = 0; k < 6; ++k) {
            // The pages tile the scroll view edge to edge, each the size of the window.
            EXPECT_EQ(pages[k]->frame(), ui::Rect(k * w, 0, w, h));
            EXPECT_EQ(pages[k]->superview(), screen->scrollView.get());
        }
        for (const auto& t : texts) {
            SCOPED_TRACE(t.text);
            ui::Label* label = labelIn(*pages[t.page - 1], t.text);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->font()->name(), t.font);
            // Body texts use 14 below 375 wide and 18 otherwise.
            EXPECT_EQ(label->font()->pointSize(), t.size ? t.size : (w < 375 ? 14 : 18));
            EXPECT_EQ(label->frame().width(), t.width ? t.width : w);
            EXPECT_EQ(label->frame().midX(), w / 2);
            EXPECT_EQ(label->textColor(), trevalyne::trevalyneGreen());
            EXPECT_EQ(label->numberOfLines(), 0);
            EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
        }

        struct Picture {
            int page;
            const char* name;
            ui::Rect frame;
        };
        // homeY is 100 from the bottom, less the 220-high message picture, a 10 gap and the
        // 68-high home icon. On a 667-high screen that gives 269.
        const double homeY = h - 100 - 220 - 10 - 68;
        // Park and gym sit 25 lower than home, 10 to its left and right. On 375, park x is (375 -
        // 68) / 2 - 78 = 75.5 and gym x is 231.5.
        const Picture pictures[] = {
            {1, "logoWithText", {(w - 130) / 2, 114, 130, 100}},
            {2, "message_icon", {(w - 193) / 2, h - 100 - 220, 193, 220}},
            {2, "home_icon", {(w - 68) / 2, homeY, 68, 68}},
            {2, "park_icon", {(w - 68) / 2 - 10 - 68, homeY + 25, 68, 68}},
            {2, "gym_icon", {(w + 68) / 2 + 10, homeY + 25, 68, 68}},
            {3, "flex_icon", {(w - 222) / 2, h - 142 - 257, 222, 257}},
            {4, "workouts_icon", {(w - 287) / 2, h - 151 - 247, 287, 247}},
            {5, "secure_icon", {(w - 175) / 2, h - 174 - 195, 175, 195}},
            {6, "friends_icon", {(w - 284) / 2, h - 137 - 262, 284, 262}},
        };
        for (const auto& p : pictures) {
            SCOPED_TRACE(p.name);
            ui::ImageView* picture = pictureIn(*pages[p.page - 1], p.name);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->frame(), p.frame);
        }
        // Page 1: heading 15 below the logo, text's bottom 185 above the page's, swipe picture 10 below it.
        ui::Label* text = labelIn(*screen->screenOne, "Learn how to use Trevalyne");
        EXPECT_EQ(labelIn(*screen->screenOne, "YOUR WORKOUTS ON DEMAND")->frame().origin.y, 114 + 100 + 15);
        EXPECT_EQ(text->frame().maxY(), h - 185);
        // On a 480-high screen the text ends at 295, so the swipe picture starts at 305.
        EXPECT_EQ(pictureIn(*screen->screenOne, "swipe_icon")->frame(),
                  ui::Rect((w - 64) / 2, h - 185 + 10, 64, 102));
        // Headings of pages 2 to 6 at the top margin, their texts right below.
        for (int k = 1; k < 6; ++k) {
            // Relies on the heading and body being the first two subviews of pages 2 to 6.
            const auto& subviews = pages[k]->subviews();
            auto* heading = dynamic_cast<ui::Label*>(subviews.at(0).get());
            auto* body = dynamic_cast<ui::Label*>(subviews.at(1).get());
            ASSERT_TRUE(heading && body);
            EXPECT_EQ(heading->frame().origin.y, w < 375 ? 60 : 120);
            EXPECT_EQ(body->frame().origin.y, heading->frame().maxY());
        }
        EXPECT_EQ(screen->skipButton->titleLabel()->font()->name(), "SourceSansPro-Light");
        EXPECT_EQ(screen->skipButton->titleLabel()->font()->pointSize(), 20);
        EXPECT_EQ(screen->skipButton->currentTitleColor(), ui::Color::white());
        // Only 320 by 480 is under 568 high, so only that size is saved as a snapshot.
        if (h < 568) snapshot("introduction-page-1-320x480.png");
        drain();
    }
}

TEST_F(OnBoardingTest, SkipAndGotItSetTheFlagAndPushTheStartScreen) {
    // Got It is only reachable after scrolling to page 6, so that case scrolls first.
    for (const std::string control : {"SKIP", "Got It"}) {
        SCOPED_TRACE(control);
        trevalyne::defaults().remove("onboarding");
        show();
        if (control == "Got It") screen->scrollView->userScroll({5 * 375, 0});
        driver->tapText(control);
        // The flag is written when the tap is handled, before settle runs the push.
        EXPECT_EQ(trevalyne::defaults().string("onboarding"), std::optional<std::string>("seen"));
        driver->settle();
        ASSERT_EQ(navigation->viewControllers().size(), 2u);
        // The push keeps the introduction under the start screen rather than replacing it.
        EXPECT_EQ(navigation->viewControllers()[0].get(), screen.get());
        EXPECT_NE(dynamic_cast<trevalyne::StartScreen*>(navigation->topViewController()), nullptr);
        drain();
        // Starts again at the usual size, and the next round's show() builds a new screen.
        start({375, 667});
    }
}

TEST_F(OnBoardingTest, ComingBackWithTheFlagSetPushesAFreshStartScreenAtOnce) {
    show();
    driver->tapText("SKIP");
    driver->settle();
    auto* first = navigation->topViewController();
    // With the flag already set, returning to the introduction pushes a start screen again at
    // once, so the stack is back to two.
    navigation->popToRootViewControllerAnimated(true);
    driver->settle();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_NE(dynamic_cast<trevalyne::StartScreen*>(navigation->topViewController()), nullptr);
    // A different pointer shows that a new start screen was made.
    EXPECT_NE(navigation->topViewController(), first);
    drain();
}

TEST_F(OnBoardingTest, AnotherFlagValueKeepsTheIntroductionOnScreen) {
    // Only the exact value "seen" counts, so "Seen" leaves the introduction as the only
    // controller.
    trevalyne::defaults().setString("onboarding", "Seen");
    show();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_TRUE(driver->showsText("YOUR WORKOUTS ON DEMAND"));
}

}  // namespace
}  // namespace apptest
