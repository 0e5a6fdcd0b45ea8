// The buttons that act while the keyboard is up sit wholly above it on every
// phone, the widest one's taller keyboard included.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/ChangeEmail.h"
#include "auth/ForgotPassword.h"
#include "auth/Login.h"
#include "auth/ResetPassword.h"
#include "booking/AdditionalComments.h"
#include "payment/AddPromoCode.h"
#include "support/NavigationFixture.h"
#include "ui/Keyboard.h"
#include "workouts/TrainerRatingComments.h"

using namespace trevalyne;

namespace {

// This is a navigation fixture rather than KitTest, so screens can be pushed or presented inside a
// navigation controller.
class KeyboardButtonsTest : public screentest::NavigationTest {
protected:
    KeyboardButtonsTest() : NavigationTest("/tmp/trevalyne-keyboard-XXXXXX") {}
};

// The button and input pointers point into views held by `screen`. They stay valid only while that
// shared pointer lives.
struct Shown {
    std::shared_ptr<ui::ViewController> screen;
    std::vector<std::pair<std::string, ui::View*>> buttons;
    ui::View* input;  // what the client types into
};

TEST_F(KeyboardButtonsTest, ButtonsUsedWithTheKeyboardUpSitAboveItOnEveryPhone) {
    struct Case {
        const char* name;
        bool presented;  // modal in its own navigation controller, else pushed
        // The factory builds a new screen each time it is called, so every phone size gets its own
        // instance.
        std::function<Shown()> make;
    };
    // The titles are used only in trace messages. Each input is the field whose focus raises the
    // keyboard.
    const Case cases[] = {
        {"promo code", true,
         [] {
             auto s = std::make_shared<AddPromoCode>();
             return Shown{s, {{"Apply", s->doneButton.get()}}, s->promoCode.get()};
         }},
        {"log-in", false,
         [] {
             auto s = std::make_shared<Login>();
             return Shown{s, {{"Log In", s->loginButton.get()}, {"Forgot password?", s->forgotPasswordButton.get()}},
                          s->password.get()};
         }},
        {"log-in by SMS code", false,
         [] {
             auto s = std::make_shared<ForgotPassword>();
             return Shown{s, {{"Send Code", s->sendCodeButton.get()}, {"Let Me In", s->enterButton.get()}},
                          s->phoneNumber.get()};
         }},
        {"new password", false,
         [] {
             auto s = std::make_shared<ResetPassword>();
             return Shown{s, {{"Save", s->saveButton.get()}}, s->password.get()};
         }},
        {"change e-mail", false,
         [] {
             auto s = std::make_shared<ChangeEmail>();
             return Shown{s, {{"Save", s->saveButton.get()}}, s->email.get()};
         }},
        {"booking comment", true,
         [] {
             auto s = std::make_shared<AdditionalComments>();
             return Shown{s, {{"Done", s->doneButton.get()}}, s->comments.get()};
         }},
        {"rating comment", true,
         [] {
             auto s = std::make_shared<TrainerRatingComments>();
             return Shown{s, {{"Done", s->doneButton.get()}}, s->comments.get()};
         }},
    };
    // Phone sizes form the outer loop, so every screen is checked on one size before the next size
    // is started.
    for (ui::Size size : phoneSizes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(screentest::sizeName(size) + " " + c.name);
            // start runs before make, so each screen is built only after its size has been set.
            start(size);
            Shown shown = c.make();
            // Presented cases open modally; the others are shown in the navigation stack.
            if (c.presented) present(shown.screen);
            else show(shown.screen);
            driver->tap(*shown.input);
            // settle lets the focus change and the keyboard's appearance finish before anything is
            // measured.
            driver->settle();
            // These are ASSERTs because, without a focused input and a visible keyboard, the frame
            // checks below would mean nothing.
            ASSERT_TRUE(shown.input->isFirstResponder());
            ASSERT_TRUE(ui::Keyboard::shared().isVisible());
            const ui::Rect keyboard = ui::Keyboard::shared().frame();
            // The keyboard must rest on the screen's bottom edge, so its minY is the line every
            // button must clear.
            EXPECT_EQ(keyboard.maxY(), size.height);
            for (const auto& [title, button] : shown.buttons) {
                SCOPED_TRACE(title);
                // Converting to nullptr gives window coordinates, the same space the keyboard
                // frame is in.
                const ui::Rect frame = button->convertRect(button->bounds(), nullptr);
                // A collapsed button would pass the position checks trivially, so zero height
                // fails here.
                EXPECT_GT(frame.height(), 0);
                // A button may touch the keyboard's top edge but must not overlap it.
                EXPECT_LE(frame.maxY(), keyboard.minY());
                EXPECT_GE(frame.minY(), 64);  // under the navigation bar
            }
            // Only presented screens are dismissed, so the next case does not start under a
            // leftover modal.
            if (c.presented) {
                host->dismissViewControllerAnimated(false);
                driver->settle();
            }
        }
    }
}

}  // namespace
