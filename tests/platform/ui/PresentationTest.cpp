/*
 * Checks modal presentation and dismissal of controllers inside a navigation stack, using the
 * ControllerTest harness's screens, driver and event log. take() returns the load and appearance
 * events logged since its previous call, so each assertion sees only what the last step caused.
 * SetUp shows Home in a navigation controller and wraps Editor in its own, modal. present() brings
 * modal up and settles, leaving an empty log and a zero completion count. Tests check callback
 * order, when completions run, which controller records a presentation, and the warnings for
 * refused ones.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "ControllerLog.h"
#include "ui/Window.h"

namespace uitest {
namespace {

using ::testing::ElementsAre;

class PresentationTest : public ControllerTest {
protected:
    std::shared_ptr<ui::NavigationController> nav, modal;
    std::shared_ptr<Screen> home, editor;
    // Counts calls of the completion blocks passed to present and dismiss.
    int completions = 0;
    void SetUp() override {
        ControllerTest::SetUp();
        home = screen("Home");
        editor = screen("Editor");
        nav = driver->showInNavigation(home);
        modal = ui::NavigationController::make(editor);
        // Discards the events from showing Home, so each test starts with an empty log.
        take();
    }
    void present() {
        home->presentViewController(modal, true, [this] { ++completions; });
        driver->settle();
        take();
        // Zeroed here so that the presentation's own completion does not count toward what a test
        // checks next.
        completions = 0;
    }
};

TEST_F(PresentationTest, FullScreenModalHidesThePresenterAndCompletesAfterTheTransition) {
    // The will-callbacks come at once, in this order: load, presenter out, presented in. The
    // did-callbacks and the completion wait for the transition.
    home->presentViewController(modal, true, [this] { ++completions; });
    EXPECT_THAT(take(), ElementsAre("Editor.load", "Home.willDisappear", "Editor.willAppear"));
    EXPECT_EQ(completions, 0);
    // The presentation is recorded on Home's container as well as on Home, and Editor's presenting
    // controller is that container, nav.
    EXPECT_EQ(nav->presentedViewController(), modal.get());
    EXPECT_EQ(home->presentedViewController(), modal.get());
    EXPECT_EQ(editor->presentingViewController(), nav.get());
    EXPECT_EQ(modal->view()->window(), &driver->window());
    EXPECT_EQ(modal->view()->frame(), ui::Rect(0, 0, 320, 568));
    EXPECT_EQ(home->view()->window(), nullptr);  // covered screens leave the window
    // The transition lasts more than 0.3 s and ends by 0.4 s. Nothing completes at 0.3 s; both
    // did-callbacks and the completion arrive after another 0.1 s.
    driver->advance(0.3);
    EXPECT_EQ(completions, 0);
    driver->advance(0.1);
    EXPECT_THAT(take(), ElementsAre("Home.didDisappear", "Editor.didAppear"));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(driver->topViewController(), editor.get());
}

TEST_F(PresentationTest, DismissalBringsThePresenterBackWithItsAppearanceCallbacks) {
    present();
    editor->dismissViewControllerAnimated(true, [this] { ++completions; });
    // On dismissal Home rejoins the window and modal leaves it at once. Only the did-callbacks and
    // the completion wait for settle.
    EXPECT_THAT(take(), ElementsAre("Editor.willDisappear", "Home.willAppear"));
    EXPECT_EQ(home->view()->window(), &driver->window());
    EXPECT_EQ(modal->view()->window(), nullptr);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(completions, 0);
    driver->settle();
    EXPECT_THAT(take(), ElementsAre("Editor.didDisappear", "Home.didAppear"));
    EXPECT_EQ(completions, 1);
}

TEST_F(PresentationTest, SecondPresentationIsRefusedWithOneWarningAndNoCompletion) {
    present();
    auto other = screen("Other");
    home->presentViewController(other, true, [this] { ++completions; });
    driver->settle();
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find("Warning: Attempt to present <Screen: "), std::string::npos) << warnings()[0];
    EXPECT_NE(warnings()[0].find("which is already presenting <NavigationController: "), std::string::npos);
    EXPECT_EQ(completions, 0);
    // A refused controller is never loaded.
    EXPECT_FALSE(other->isViewLoaded());
    EXPECT_EQ(nav->presentedViewController(), modal.get());
}

// The cases share fixture state. Each leaves nothing presented, so the next present() starts over.
// In "neither", nothing is presented: the call dismisses nothing, runs no completion and logs no
// events.
TEST_F(PresentationTest, DismissResolvesToWhatTheControllerPresentsElseItsOwnPresentationElseNothing) {
    struct Case { const char* who; bool presented; bool dismissed; };
    for (const Case& k : {Case{"presenter", true, true}, Case{"presented", true, true},
                          Case{"neither", false, false}}) {
        if (k.presented) present();
        // The "presented" case calls dismiss on Editor; the other cases call it on Home.
        ui::ViewController* caller = std::string(k.who) == "presented" ? static_cast<ui::ViewController*>(editor.get())
                                                                         : home.get();
        caller->dismissViewControllerAnimated(false, [this] { ++completions; });
        driver->settle();
        EXPECT_EQ(nav->presentedViewController(), nullptr) << k.who;
        EXPECT_EQ(completions, k.dismissed ? 1 : 0) << k.who;
        EXPECT_EQ(take().empty(), !k.dismissed) << k.who;
        EXPECT_EQ(driver->topViewController(), home.get()) << k.who;
        completions = 0;
    }
}

TEST_F(PresentationTest, NestedPresentationIsMadeByThePresentedContainerAndDismissingTheMiddleClosesBoth) {
    present();
    auto comments = screen("Comments");
    auto commentsNav = ui::NavigationController::make(comments);
    // Editor presents from inside modal, and the recorded presenting controller is modal, Editor's
    // container.
    editor->presentViewController(commentsNav, true);
    driver->settle();
    EXPECT_THAT(take(), ElementsAre("Comments.load", "Editor.willDisappear", "Comments.willAppear",
                                    "Editor.didDisappear", "Comments.didAppear"));
    EXPECT_EQ(comments->presentingViewController(), modal.get());
    EXPECT_EQ(driver->topViewController(), comments.get());

    // Dismissing from the bottom of the chain closes both presentations. Only the topmost screen
    // and Home get callbacks; Editor, between them, gets none.
    home->dismissViewControllerAnimated(true);
    driver->settle();
    EXPECT_THAT(take(), ElementsAre("Comments.willDisappear", "Home.willAppear", "Comments.didDisappear",
                                    "Home.didAppear"));
    EXPECT_EQ(commentsNav->view()->window(), nullptr);
    EXPECT_EQ(comments->presentingViewController(), nullptr);
    EXPECT_EQ(driver->topViewController(), home.get());
}

// A screen never shown in the window can't present. The attempt gives one warning and no
// completion.
TEST_F(PresentationTest, AScreenOutsideAnyWindowCannotPresent) {
    auto loose = screen("Loose");
    loose->presentViewController(screen("Other"), false, [this] { ++completions; });
    driver->settle();
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find("whose view is not in the window hierarchy"), std::string::npos);
    EXPECT_EQ(completions, 0);
}

// With OverFullScreen, Home stays in the window and gets no callbacks on presentation or
// dismissal.
TEST_F(PresentationTest, OverFullScreenLeavesThePresenterInView) {
    auto overlay = screen("Overlay");
    overlay->modalPresentationStyle = ui::ModalPresentationStyle::OverFullScreen;
    home->presentViewController(overlay, false);
    driver->settle();
    EXPECT_THAT(take(), ElementsAre("Overlay.load", "Overlay.willAppear", "Overlay.didAppear"));
    EXPECT_EQ(home->view()->window(), &driver->window());
    overlay->dismissViewControllerAnimated(false);
    driver->settle();
    EXPECT_THAT(take(), ElementsAre("Overlay.willDisappear", "Overlay.didDisappear"));
}

// A screen pushed under a modal only loads. On dismissal it is the top of nav, so it appears in
// place of Home.
TEST_F(PresentationTest, ScreenPushedWhileCoveredAppearsWhenTheModalCloses) {
    present();
    auto next = screen("Next");
    nav->pushViewController(next, false);
    driver->settle();
    EXPECT_THAT(take(), ElementsAre("Next.load"));
    editor->dismissViewControllerAnimated(false);
    driver->settle();
    EXPECT_THAT(take(), ElementsAre("Editor.willDisappear", "Next.willAppear", "Editor.didDisappear", "Next.didAppear"));
}

// Review presents while its own push is still running. It gets willAppear and then willDisappear
// before any did-callback, and after settling gets didDisappear without ever having had didAppear.
// On dismissal Review appears normally.
TEST_F(PresentationTest, ScreenPresentingFromViewDidLoadWhilePushedFirstAppearsThenIsCovered) {
    auto review = screen("Review");
    review->onDidLoad = [&] { review->presentViewController(modal, true); };
    nav->pushViewController(review, true);
    EXPECT_THAT(take(), ElementsAre("Review.load", "Home.willDisappear", "Review.willAppear", "Editor.load",
                                    "Review.willDisappear", "Editor.willAppear"));
    driver->settle();
    EXPECT_THAT(take(), ElementsAre("Home.didDisappear", "Review.didDisappear", "Editor.didAppear"));
    editor->dismissViewControllerAnimated(true);
    driver->settle();
    EXPECT_THAT(take(), ElementsAre("Editor.willDisappear", "Review.willAppear", "Editor.didDisappear",
                                    "Review.didAppear"));
}

}  // namespace
}  // namespace uitest
