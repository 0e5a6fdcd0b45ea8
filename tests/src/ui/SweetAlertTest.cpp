/*
 * Exercises `SweetAlert`. `showAlert` fills a card (`contentView`) with an optional icon, title,
 * subtitle and buttons, puts a dimmed backdrop over the key window, and springs up a
 * `confirmationScreen` panel with Confirm and Cancel buttons. Tests move the shared clock with
 * `driver->advance` and compare animated presentation values with model values, which already hold
 * the end state. Each close is expected to fade the backdrop and detach it once the fade ends.
 * Other cases pin the card's layout arithmetic, how the overloads set `userAction`, showing again
 * during a fade or from inside the action, and hosting with a bare window or no window.
 */
#include "KitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "backend/AppState.h"
#include "foundation/RunLoop.h"
#include "testing/Driver.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Screen.h"
#include "ui/SweetAlert.h"
#include "ui/TrevalyneAssets.h"

using namespace trevalyne;

namespace {

// Every test starts on a 320 × 568 screen with a new alert. `TearDown` releases the alert before
// the base teardown runs.
class SweetAlertTest : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        screen({320, 568});
        alert = std::make_shared<SweetAlert>();
    }
    void TearDown() override {
        alert.reset();
        KitTest::TearDown();
    }

    // Reads the same clock that `driver->advance` moves; the presentation helpers sample in-flight
    // animations at this time.
    static double now() { return foundation::clock().now(); }
    // Counts as on screen only while the alert's view is attached to the root controller's view;
    // `viewIfLoaded` avoids loading the view just to check.
    bool onScreen() const { return alert->viewIfLoaded() && alert->viewIfLoaded()->superview() == root->view().get(); }
    // Measures a button's normal-state title in its own font, wrapped at 280 points. Expected
    // frames are derived from this rather than fixed, so they hold for any font metrics.
    static ui::Size measured(const ui::Button& button) {
        auto font = button.titleLabel()->font();
        return ui::boundingRect(button.titleForState(ui::ControlState::Normal).value_or(""), *font, 280);
    }

    std::shared_ptr<SweetAlert> alert;
};

// Records taps on the panel's Confirm button the way the card screen does.
class PaymentTarget : public foundation::Object {
public:
    PaymentTarget() {
        // Registers the action under the name "confirmPayment", so `addTarget` with that string
        // reaches the counter.
        defineAction("confirmPayment", [this](foundation::Object*) { ++calls; });
    }
    int calls = 0;
};

}  // namespace

TEST_F(SweetAlertTest, ShowsTheBackdropAndSpringsThePanelUp) {
    SweetAlert& returned = alert->showAlert("Here's a message!", "It's pretty, isn't it?", AlertStyle::None());
    // `showAlert` returns the alert itself.
    EXPECT_EQ(&returned, alert.get());
    ASSERT_TRUE(onScreen());
    EXPECT_EQ(alert->view()->frame(), ui::Rect(0, 0, 320, 568));
    // White level 0 with alpha 0.4 is black at 40 % opacity.
    EXPECT_EQ(alert->view()->backgroundColor(), ui::Color::white(0, 0.4));
    EXPECT_FALSE(alert->userAction);
    EXPECT_FALSE(alert->animatedView);
    ASSERT_EQ(alert->buttons.size(), 1u);
    EXPECT_EQ(alert->buttons[0]->currentTitle(), "OK");
    EXPECT_EQ(alert->buttons[0]->backgroundColor(), UIColorFromRGB(0xAEDEF4));
    EXPECT_EQ(alert->buttons[0]->tag(), 0);
    EXPECT_EQ(alert->titleLabel->text(), "Here's a message!");
    EXPECT_EQ(alert->titleLabel->textColor(), UIColorFromRGB(0x575757));
    EXPECT_EQ(alert->subTitleTextView->text(), "It's pretty, isn't it?");
    EXPECT_FALSE(alert->subTitleTextView->isEditable());
    // The card is laid out but, as nothing brings the view "will appear", not attached.
    EXPECT_EQ(alert->contentView->superview(), nullptr);
    EXPECT_FALSE(alert->strongSelf);

    auto& panel = *alert->confirmationScreen;
    EXPECT_EQ(panel.superview(), alert->view().get());
    // At the moment of showing, the panel presents at alpha 0 and scale 0.1; after 0.5 s its
    // presentation reaches alpha 1 and the identity transform.
    EXPECT_EQ(ui::presentationAlpha(panel, now()), 0);
    EXPECT_NEAR(ui::presentationTransform(panel, now()).a, 0.1, 1e-9);
    EXPECT_EQ(panel.alpha(), 1);  // model values are the end state
    EXPECT_TRUE(panel.transform().isIdentity());
    driver->advance(0.5);
    driver->layout();
    EXPECT_EQ(ui::presentationAlpha(panel, now()), 1);
    EXPECT_TRUE(ui::presentationTransform(panel, now()).isIdentity());
    // As tall as its rows and buttons need on this narrow phone.
    EXPECT_EQ(panel.frame(), ui::Rect(20, 78, 280, 412));
    EXPECT_TRUE(driver->showsText("Confirm Purchase"));
}

TEST_F(SweetAlertTest, PanelButtonsCloseTheAlertAndTheCallersTargetRuns) {
    PaymentTarget payment;
    // Showing the same alert twice proves that neither `userAction` nor the Confirm target piles
    // up across shows: each tap counts once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        alert->showAlert("Here's a message!", "It's pretty, isn't it?", AlertStyle::None());
        alert->confirmationScreen->confirmButton->addTarget(&payment, "confirmPayment",
                                                            ui::ControlEvents::TouchUpInside);
        int actions = 0;
        // The panel's buttons report `isOtherButton` as true, the same value as card button 0 in
        // the two-button test below.
        alert->userAction = [&](bool isOtherButton) {
            ++actions;
            EXPECT_TRUE(isOtherButton);  // the panel's buttons carry tag 0
        };
        driver->advance(0.5);
        EXPECT_NEAR(ui::presentationTransform(*alert->confirmationScreen, now()).a, 1, 1e-9);
        driver->tap(*alert->confirmationScreen->confirmButton);
        EXPECT_EQ(actions, 1);  // once, however often the alert was shown
        EXPECT_EQ(payment.calls, round + 1);
        EXPECT_TRUE(onScreen());  // fading
        // Right after the tap the model alpha is already 0 while the view is still attached; it is
        // detached only once the 0.6 s advance has passed.
        EXPECT_EQ(alert->view()->alpha(), 0);
        driver->advance(0.6);
        EXPECT_FALSE(onScreen());
        EXPECT_FALSE(driver->showsText("Confirm Purchase"));
    }
    // Cancel closes it too.
    alert->showAlert("Title");
    driver->advance(0.5);
    driver->tap(*alert->confirmationScreen->cancelButton);
    driver->advance(0.6);
    EXPECT_FALSE(onScreen());
}

TEST_F(SweetAlertTest, OneButtonLayoutMatchesTheWorkedExample) {
    // Worked example of the one-button card. The button row starts at 20 + 30 + 20 = 70, and the
    // button is its title plus 20 wide and 10 tall, centred in the 300-wide card. With "OK"
    // measuring 23 × 18, the button is 43 × 28 at x 128.5, and the card is 70 + 10 + 18 + 10 = 108
    // tall at y (568 - 108) / 2 = 230.
    alert->showAlert("Title");
    EXPECT_EQ(alert->titleLabel->frame(), ui::Rect(10, 20, 280, 30));
    const ui::Size ok = measured(*alert->buttons[0]);
    const double rowWidth = ok.width + 20;
    EXPECT_EQ(alert->buttons[0]->frame(), ui::Rect((300 - rowWidth) / 2, 70, ok.width + 20, ok.height + 10));
    EXPECT_EQ(alert->buttons[0]->layer().cornerRadius, 5);
    const double height = 70 + 10 + ok.height + 10;
    EXPECT_EQ(alert->contentView->frame(), ui::Rect(10, (568 - height) / 2, 300, height));
    if (ok == ui::Size{23, 18}) {
        EXPECT_EQ(alert->contentView->frame(), ui::Rect(10, 230, 300, 108));
    }
    EXPECT_TRUE(alert->contentView->clipsToBounds());
    EXPECT_EQ(alert->textViewHeight, 90);  // no subtitle: left as it was
    // Without a subtitle the subtitle view is not added to the card at all.
    EXPECT_EQ(alert->subTitleTextView->superview(), nullptr);
}

TEST_F(SweetAlertTest, SubtitleIconAndTwoButtonLayout) {
    int other = 0, main = 0;
    // A Success icon, an "OK" button with its own colour, and a second "Undo" button. The lambda
    // counts `isOtherButton == true` as `main` and false as `other`.
    alert->showAlert("Done", "Your booking went through and your trainer will meet you there.", AlertStyle::Success(),
                     "OK", UIColorFromRGB(0x8CD4F5), "Undo", [&](bool isOtherButton) {
                         (isOtherButton ? main : other)++;
                     });
    ASSERT_TRUE(alert->animatedView);
    EXPECT_EQ(alert->animatedView->className(), "SuccessAnimatedView");
    // The 70-point icon is centred in the 300 card at (300 - 70) / 2 = 115, so the title moves
    // down to 20 + 70 + 10 = 100.
    EXPECT_EQ(alert->animatedView->frame(), ui::Rect(115, 20, 70, 70));
    EXPECT_EQ(alert->animatedView->superview(), alert->contentView.get());
    EXPECT_EQ(alert->titleLabel->frame().y(), 100);
    auto font = alert->subTitleTextView->font();
    // The subtitle height is the text's wrapped height at 280 points, rounded up, plus 10. The
    // subtitle starts at 140 = 100 + 30 + 10.
    const double textHeight =
        std::ceil(ui::boundingRect(alert->subTitleTextView->text(), *font, 280).height) + 10;
    EXPECT_EQ(alert->textViewHeight, textHeight);
    EXPECT_EQ(alert->subTitleTextView->frame(), ui::Rect(10, 140, 280, textHeight));

    ASSERT_EQ(alert->buttons.size(), 2u);
    EXPECT_EQ(alert->buttons[1]->backgroundColor(), ui::Color::red());
    EXPECT_EQ(alert->buttons[1]->tag(), 1);
    const ui::Size a = measured(*alert->buttons[0]), b = measured(*alert->buttons[1]);
    // The button row starts 20 below the subtitle. The two buttons (title + 20 each, with 10
    // between them) span a + b + 50 and are centred. The second starts at x0 + (a + 20) + 10.
    const double y = 140 + textHeight + 10 + 10;
    const double x0 = (300 - (a.width + b.width + 50)) / 2;
    EXPECT_EQ(alert->buttons[0]->frame(), ui::Rect(x0, y, a.width + 20, a.height + 10));
    EXPECT_EQ(alert->buttons[1]->frame(), ui::Rect(x0 + a.width + 30, y, b.width + 20, b.height + 10));
    EXPECT_EQ(alert->contentView->frame().height(), y + 10 + a.height + 10);

    // Layout passes re-add the same target: one registration, one call per tap.
    alert->view()->setNeedsLayout();
    driver->layout();
    EXPECT_EQ(alert->buttons[0]->actionsForTarget(alert.get(), ui::ControlEvents::TouchUpInside).size(), 1u);
    // Button 1 carries tag 1 and reports `isOtherButton` false, so only `other` increments.
    alert->buttons[1]->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(main, 0);
    driver->advance(0.6);
    EXPECT_FALSE(onScreen());
    EXPECT_FALSE(alert->animatedView);  // cleaned up with a fresh card
    // Once closed, the card has no subviews left.
    EXPECT_TRUE(alert->contentView->subviews().empty());

    // A single button has tag 0, so its tap reports true and counts as `main`.
    alert->showAlert("Again", std::nullopt, AlertStyle::Warning(), "OK", [&](bool isOtherButton) {
        (isOtherButton ? main : other)++;
    });
    alert->buttons[0]->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    EXPECT_EQ(main, 1);
}

TEST_F(SweetAlertTest, OverloadsLeaveTheCallersActionOrNone) {
    bool called = false;
    // Overloads that take an action store it in `userAction`; Error style gives a
    // `CancelAnimatedView` icon.
    alert->showAlert("a", "b", AlertStyle::Error(), "Go", [&](bool) { called = true; });
    ASSERT_TRUE(alert->userAction);
    EXPECT_EQ(alert->animatedView->className(), "CancelAnimatedView");
    // Overloads without an action leave `userAction` empty, discarding the one set by the previous
    // show. Passing `{}` as the action does the same.
    alert->showAlert("a", "b", AlertStyle::None(), "Go", ui::Color::blue());
    EXPECT_FALSE(alert->userAction);
    EXPECT_EQ(alert->buttons[0]->backgroundColor(), ui::Color::blue());
    alert->showAlert("a", "b", AlertStyle::None(), "Go", ui::Color::blue(), "Other", [&](bool) { called = true; });
    EXPECT_TRUE(alert->userAction);
    alert->showAlert("a", "b", AlertStyle::None(), "Go", ui::Color::blue(), std::string("Other"), ui::Color::green(),
                     {});
    EXPECT_FALSE(alert->userAction);
    EXPECT_EQ(alert->buttons[1]->backgroundColor(), ui::Color::green());
    EXPECT_FALSE(called);
}

TEST_F(SweetAlertTest, CustomImageStaysForLaterShows) {
    // An asset name that loads no image leaves `imageView` unset; a real asset gives a 70-wide
    // view at x 115, and the title goes 10 below it.
    alert->showAlert("Pic", std::nullopt, AlertStyle::CustomImag("no_such_image_asset"));
    EXPECT_FALSE(alert->imageView);
    alert->showAlert("Pic", std::nullopt, AlertStyle::CustomImag("check_green"));
    ASSERT_TRUE(alert->imageView);
    EXPECT_EQ(alert->imageView->frame(), ui::Rect(115, 20, 70, alert->imageView->frame().height()));
    EXPECT_EQ(alert->titleLabel->frame().y(), 20 + alert->imageView->frame().height() + 10);
    alert->closeAlert(0);
    driver->advance(0.6);
    // The image view set by an earlier show remains after a later show without an image.
    alert->showAlert("Plain");
    EXPECT_TRUE(alert->imageView);
}

// Re-showing 0.2 s into the 0.6 s fade must not let the old fade's completion remove the new show;
// one second later the view is attached at alpha 1 in both model and presentation.
TEST_F(SweetAlertTest, ShowingAgainDuringTheFadeKeepsTheNewShow) {
    alert->showAlert("First");
    driver->advance(0.5);
    driver->tap(*alert->confirmationScreen->cancelButton);
    driver->advance(0.2);  // half-way through the fade-out
    alert->showAlert("Second");
    driver->advance(1);
    ASSERT_TRUE(onScreen());
    EXPECT_EQ(alert->view()->alpha(), 1);
    EXPECT_EQ(ui::presentationAlpha(*alert->view(), now()), 1);
    EXPECT_EQ(alert->titleLabel->text(), "Second");
    EXPECT_EQ(alert->contentView->frame().width(), 300);
    // And it still closes normally.
    driver->tap(*alert->confirmationScreen->confirmButton);
    driver->advance(0.6);
    EXPECT_FALSE(onScreen());
}

// Shown again from its own action: no appear animation, yet visible at once
// and its buttons work, so no backdrop is left that nothing can close.
TEST_F(SweetAlertTest, ShowingFromInsideTheActionIsVisibleAtOnceAndCanBeClosed) {
    int seconds = 0;
    alert->showAlert("First", std::nullopt, AlertStyle::None(), "OK", [this, &seconds](bool) {
        // While the action runs, `shouldNotAnimate` is true; once the tap handling returns, it is
        // false again.
        EXPECT_TRUE(SweetAlert::shouldNotAnimate());
        alert->showAlert("Second", "From the action", AlertStyle::Success(), "OK", [&seconds](bool) { ++seconds; });
    });
    driver->advance(0.5);
    driver->tap(*alert->confirmationScreen->confirmButton);
    EXPECT_FALSE(SweetAlert::shouldNotAnimate());
    ASSERT_TRUE(alert->animatedView);
    auto* icon = dynamic_cast<SuccessAnimatedView*>(alert->animatedView.get());
    ASSERT_TRUE(icon);
    // The panel and backdrop are placed directly at their final alpha and scale; only the success
    // icon's circle layer carries animations.
    EXPECT_EQ(icon->circleLayer->animationKeys().size(), 2u);  // only the icon animates
    EXPECT_EQ(alert->confirmationScreen->alpha(), 1);
    EXPECT_EQ(alert->confirmationScreen->transform().a, 1);
    EXPECT_EQ(alert->confirmationScreen->transform().d, 1);
    EXPECT_EQ(alert->view()->alpha(), 1);
    EXPECT_TRUE(onScreen());

    // The second show's own button runs its action once and closes the alert normally.
    driver->tap(*alert->confirmationScreen->confirmButton);
    EXPECT_EQ(seconds, 1);
    driver->advance(1);
    EXPECT_FALSE(onScreen());
}

TEST_F(SweetAlertTest, NoButtonsOrNoHostDoNotCrash) {
    // An empty button title produces no buttons. The card then ends 10 below the title (20 + 30 +
    // 10 = 60) and is centred at y 254.
    alert->showAlert("Only a title", std::nullopt, AlertStyle::None(), "", ui::Color::blue());
    EXPECT_TRUE(alert->buttons.empty());
    EXPECT_EQ(alert->contentView->frame(), ui::Rect(10, (568 - 60) / 2.0, 300, 60));
    EXPECT_TRUE(onScreen());

    // A key window without subviews hosts the alert itself.
    auto bare = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    bare->makeKeyAndVisible();
    auto second = std::make_shared<SweetAlert>();
    second->showAlert("Bare window");
    EXPECT_EQ(second->view()->superview(), bare.get());

    // No key window at all: nothing to show in, nothing breaks.
    ui::Application::shared().reset();
    auto third = std::make_shared<SweetAlert>();
    third->showAlert("Nowhere", "at all", AlertStyle::Warning());
    EXPECT_FALSE(third->viewIfLoaded() && third->viewIfLoaded()->superview());
    third->closeAlert(0);
    driver->advance(1);
}

TEST_F(SweetAlertTest, LayoutPassFollowsTheScreenSize) {
    alert->showAlert("Title");
    // A layout pass rereads the screen size: the backdrop becomes 375 × 667 and the 300-wide card
    // moves to x (375 - 300) / 2 = 37.5.
    ui::Screen::setMainSize({375, 667});
    alert->view()->setNeedsLayout();
    alert->view()->layoutIfNeeded();
    EXPECT_EQ(alert->view()->frame().size, (ui::Size{375, 667}));
    EXPECT_EQ(alert->contentView->frame().x(), 37.5);
    EXPECT_DOUBLE_EQ(alert->contentView->frame().midY(), 667 / 2.0);
}

TEST_F(SweetAlertTest, OwnerLettingGoDuringTheFadeStillTakesTheBackdropAway) {
    alert->showAlert("Here's a message!", "It's pretty, isn't it?", AlertStyle::None());
    driver->advance(0.5);
    // Weak references let the test watch the backdrop and the alert without keeping either alive.
    std::weak_ptr<ui::View> backdrop = alert->view();
    std::weak_ptr<SweetAlert> watched = alert;
    driver->tap(*alert->confirmationScreen->confirmButton);
    alert.reset();  // the screen that held it went away in its own action
    driver->advance(0.6);
    auto view = backdrop.lock();
    // Dropping the test's only reference during the fade must still detach the backdrop and free
    // the alert.
    EXPECT_TRUE(!view || view->superview() == nullptr);
    EXPECT_FALSE(watched.lock());  // and nothing keeps the alert alive afterwards
    // The screen below takes taps again.
    EXPECT_EQ(root->view()->hitTest({160, 284}), root->view().get());
}

TEST_F(SweetAlertTest, BackdropCardAndPanelAtEachPhoneSize) {
    struct Case { ui::Size screen; ui::Size panel; };
    // The panel is the screen width minus 40. Its height depends on how its rows wrap at that
    // width, so the two 320-wide screens share 412 while wider ones differ. The card stays 300
    // wide and centred.
    for (const Case& c : {Case{{320, 480}, {280, 412}}, Case{{320, 568}, {280, 412}}, Case{{375, 667}, {335, 413.5}},
                          Case{{414, 736}, {374, 448}}}) {
        SCOPED_TRACE(c.screen.width * 1000 + c.screen.height);
        alert.reset();
        screen(c.screen);
        alert = std::make_shared<SweetAlert>();
        alert->showAlert("Here's a message!", "It's pretty, isn't it?", AlertStyle::None());
        driver->advance(0.5);
        driver->layout();
        EXPECT_EQ(alert->view()->frame(), ui::Rect(0, 0, c.screen.width, c.screen.height));
        const ui::Rect card = alert->contentView->frame();
        EXPECT_EQ(card.width(), 300);
        EXPECT_DOUBLE_EQ(card.midX(), c.screen.width / 2);
        EXPECT_DOUBLE_EQ(card.midY(), c.screen.height / 2);
        const ui::Rect panel = alert->confirmationScreen->frame();
        EXPECT_EQ(panel.size, c.panel);
        EXPECT_DOUBLE_EQ(panel.midX(), c.screen.width / 2);
        EXPECT_DOUBLE_EQ(panel.midY(), c.screen.height / 2);
        // The backdrop takes every tap outside the panel.
        EXPECT_EQ(driver->window().hitTest({5, 5}), alert->view().get());
    }
}

TEST_F(SweetAlertTest, ASecondTapDuringTheFadeConfirmsNothingMore) {
    PaymentTarget payment;
    int actions = 0;
    alert->showAlert("Here's a message!", "It's pretty, isn't it?", AlertStyle::None());
    alert->confirmationScreen->confirmButton->addTarget(&payment, "confirmPayment", ui::ControlEvents::TouchUpInside);
    alert->userAction = [&](bool) { ++actions; };
    driver->advance(0.5);
    // Converting to `nullptr` gives window coordinates, so both taps can be sent to the same point
    // even after the button's presentation changes.
    const ui::Rect confirm = alert->confirmationScreen->confirmButton->convertRect(
        alert->confirmationScreen->confirmButton->bounds(), nullptr);
    const ui::Point middle{confirm.midX(), confirm.midY()};
    driver->tap(middle);
    driver->advance(0.1);  // still fading
    driver->tap(middle);
    driver->advance(0.6);
    // The second tap, 0.1 s into the fade, adds neither a payment nor an action call.
    EXPECT_EQ(payment.calls, 1);
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(onScreen());
}
