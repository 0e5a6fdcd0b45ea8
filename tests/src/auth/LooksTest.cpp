// Texts, fonts, colours and field settings of the sign-in screens as a user
// sees them.
#include <gmock/gmock.h>

#include "AuthFixture.h"
#include "auth/ForgotPassword.h"
#include "auth/GetStarted.h"
#include "auth/Login.h"
#include "auth/ResetPassword.h"
#include "auth/TrainerHome.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"

using namespace trevalyne;
using ::testing::ElementsAre;

namespace authtest {
namespace {

// Adds helpers that turn fonts and images into plain strings, so a wrong look fails with a
// readable value and not a pointer.
class LooksTest : public AuthTest {
protected:
    static std::string fontOf(const std::shared_ptr<ui::Font>& font) {
        // Joins the font name and its point size cast to int, so a 20-point "SourceSansPro-Light"
        // reads "SourceSansPro-Light 20" and a 14.5-point font would read 14. A null font gives
        // "<default>", which matches none of the expected names.
        return font ? font->name() + " " + std::to_string(static_cast<int>(font->pointSize())) : "<default>";
    }
    // A null image gives the empty string, so a missing image fails against every asset name the
    // tests expect.
    static std::string imageOf(const std::shared_ptr<ui::Image>& image) { return image ? image->assetName() : ""; }

    // A white field on the dark background: white text, placeholder and line.
    static void expectWhiteField(const InfoTextField& field, const std::string& placeholder) {
        // Tags any failure with the placeholder, because the same checks run for several fields in
        // one test.
        SCOPED_TRACE(placeholder);
        EXPECT_EQ(field.placeholder(), placeholder);
        EXPECT_EQ(field.placeholderColor(), ui::Color::white());
        EXPECT_EQ(field.textColor(), ui::Color::white());
        // Assumes the field has its line view; the underline must be white like the text.
        EXPECT_EQ(field.line->backgroundColor(), ui::Color::white());
        EXPECT_EQ(field.autocorrectionType, ui::TextAutocorrectionType::No);
        EXPECT_EQ(field.autocapitalizationType, ui::TextAutocapitalizationType::None);
        EXPECT_EQ(fontOf(field.font()), "SourceSansPro-Light 20");
    }
};

TEST_F(LooksTest, LogIn) {
    auto login = std::make_shared<Login>();
    // Calling view() loads the screen without showing it. The outlined look (alpha 0.7, white
    // 1-point border) is only checked in this state.
    login->view();  // loaded, not yet shown: the button is still outlined
    EXPECT_EQ(login->loginButton->alpha(), 0.7);
    EXPECT_EQ(login->loginButton->layer().borderWidth, 1);
    EXPECT_EQ(login->loginButton->layer().borderColor, ui::Color::white());

    show(login);
    EXPECT_EQ(login->view()->backgroundColor(), mediumGray());
    // The background must be the first subview so that every other subview is drawn above it.
    EXPECT_EQ(login->view()->subviews().front(), login->background);
    EXPECT_EQ(imageOf(login->background->image()), "startScreen_Background");
    // The background fills the whole 375 by 667 screen from the origin.
    EXPECT_EQ(login->background->frame(), (ui::Rect{0, 0, 375, 667}));
    EXPECT_EQ(imageOf(login->logo->image()), "logoWithText");
    EXPECT_EQ(imageOf(login->backButton->currentImage()), "left_arrow_white");
    EXPECT_EQ(login->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);

    expectWhiteField(*login->email, "Email");
    expectWhiteField(*login->password, "Password");
    EXPECT_EQ(login->loginButton->currentTitle(), "Log In");
    // Once shown, the border that was white on load is cleared, so these checks rely on the
    // load-then-show order above.
    EXPECT_EQ(login->loginButton->layer().borderColor, ui::Color::clear());
    EXPECT_EQ(login->forgotPasswordButton->currentTitle(), "Forgot password?");
    EXPECT_EQ(login->forgotPasswordButton->currentTitleColor(), ui::Color::white());
    EXPECT_EQ(fontOf(login->forgotPasswordButton->titleLabel()->font()), "SourceSansPro-Light 14");
    EXPECT_EQ(login->forgotPasswordButton->frame().size, (ui::Size{100, 25}));
    // Made but never shown.
    EXPECT_EQ(login->getStartedButton->superview(), nullptr);
}

// The texted-code screen shares the log-in screen's background, logo, back arrow and light status
// bar.
TEST_F(LooksTest, LogInBySMSCode) {
    auto sms = show(std::make_shared<ForgotPassword>());
    EXPECT_EQ(sms->view()->subviews().front(), sms->background);
    EXPECT_EQ(imageOf(sms->background->image()), "startScreen_Background");
    EXPECT_EQ(imageOf(sms->logo->image()), "logoWithText");
    EXPECT_EQ(imageOf(sms->backButton->currentImage()), "left_arrow_white");
    EXPECT_EQ(sms->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);

    EXPECT_EQ(sms->header->text(), "Forgot Password");
    EXPECT_EQ(fontOf(sms->header->font()), "SourceSansPro-Regular 18");
    EXPECT_EQ(sms->header->textColor(), ui::Color::white());
    EXPECT_EQ(sms->header->textAlignment(), ui::TextAlignment::Center);
    EXPECT_EQ(fontOf(sms->sendCodeLabel->font()), "SourceSansPro-Regular 14");
    EXPECT_EQ(sms->sendCodeLabel->textColor(), ui::Color::white());
    EXPECT_EQ(sms->sendCodeLabel->textAlignment(), ui::TextAlignment::Center);

    expectWhiteField(*sms->phoneNumber, "Enter Phone Number");
    expectWhiteField(*sms->code, "Enter Code Here");
    EXPECT_EQ(sms->sendCodeButton->currentTitle(), "Send Code");
    EXPECT_EQ(sms->enterButton->currentTitle(), "Let Me In");
    EXPECT_EQ(sms->sendCodeButton->backgroundColor(), trevalyneGreen());
    EXPECT_EQ(sms->enterButton->backgroundColor(), trevalyneGreen());
    // Both pages and the scroll view are clear so the background image shows through them.
    EXPECT_EQ(sms->screenOne->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(sms->screenTwo->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(sms->scrollView->backgroundColor(), ui::Color::clear());
}

// Unlike the dark screens, the sign-up form is white with grey text.
TEST_F(LooksTest, SignUpForm) {
    auto form = show(std::make_shared<GetStarted>());
    EXPECT_EQ(form->view()->backgroundColor(), ui::Color::white());
    EXPECT_EQ(imageOf(form->logo->image()), "logoWithText");
    // The photo menu's backdrop is not in the view tree once the form is shown.
    EXPECT_EQ(form->photoMenuBackground->superview(), nullptr);
    // Names and number keep the platform's capitalisation.
    for (auto* field : {form->firstName.get(), form->lastName.get(), form->phoneNumber.get()}) {
        EXPECT_EQ(field->autocapitalizationType, ui::TextAutocapitalizationType::Sentences);
        EXPECT_EQ(field->returnKeyType, ui::ReturnKeyType::Next);
    }
    EXPECT_EQ(form->email->autocapitalizationType, ui::TextAutocapitalizationType::None);
    EXPECT_EQ(form->email->returnKeyType, ui::ReturnKeyType::Next);
    EXPECT_EQ(form->password->autocapitalizationType, ui::TextAutocapitalizationType::None);
    EXPECT_EQ(form->firstName->textColor(), mediumGray());
    EXPECT_EQ(fontOf(form->firstName->font()), "SourceSansPro-Light 20");
}

TEST_F(LooksTest, NewPassword) {
    // The label is expected to read the user's email once shown, so the email is set before
    // show().
    user()->email = "ana@example.com";
    auto reset = show(std::make_shared<ResetPassword>());
    EXPECT_EQ(reset->view()->backgroundColor(), ui::Color::white());
    EXPECT_EQ(reset->email->text(), "Email: ana@example.com");
    EXPECT_EQ(fontOf(reset->email->font()), "SourceSansPro-Light 20");
    EXPECT_EQ(reset->email->textColor(), mediumGray());
    // Compares with a new Label's alignment so the test follows the platform default without
    // naming it.
    EXPECT_EQ(reset->email->textAlignment(), ui::Label().textAlignment());  // the default
    EXPECT_EQ(reset->email->numberOfLines(), 1);
    EXPECT_EQ(reset->password->autocapitalizationType, ui::TextAutocapitalizationType::None);
    EXPECT_EQ(reset->password->returnKeyType, ui::ReturnKeyType::Done);
    EXPECT_EQ(reset->saveButton->currentTitle(), "Save");
    EXPECT_EQ(reset->saveButton->currentTitleColor(), ui::Color::white());
    EXPECT_EQ(reset->saveButton->backgroundColor(), trevalyneGreen());
    EXPECT_TRUE(reset->saveButton->isEnabled());
}

// Nothing opens it; on its own it titles itself, reports and shows the bar
// only while it is on top.
TEST_F(LooksTest, TrainerHomeShowsTheBarWhileOnTop) {
    // Hides the bar first, so that seeing it visible afterwards proves TrainerHome showed it.
    navigation->setNavigationBarHidden(true);
    auto home = show(std::make_shared<TrainerHome>());
    EXPECT_EQ(home->title(), "Add Your Info");
    EXPECT_EQ(home->view()->backgroundColor(), ui::Color::white());
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    // Exactly these two analytics calls, in this order, and no others.
    EXPECT_THAT(calls("Analytics"), ElementsAre("Analytics.setScreenName(Create Account)",
                                                "Analytics.send(screenview, screenName=Create Account)"));
    // Popping TrainerHome and settling must hide the bar again, so the bar stays visible only
    // while the screen is on top.
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_TRUE(navigation->isNavigationBarHidden());
}

}  // namespace
}  // namespace authtest
