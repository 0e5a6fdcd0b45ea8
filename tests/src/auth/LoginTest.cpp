/*
 * Checks the log-in screen through the shared auth fixture: its slide-up on appearing at each
 * screen size, the spring that drives it, and its screen report. It covers the alert and cleared
 * fields on empty input or a refusal, and the busy state with its spinner. It also separates no
 * reply, an unreadable reply and a server fault, and covers return-key focus, the forgot-password
 * round trip and the back arrow. Each test shows a fresh Login and scripts the fake backend's
 * reply to the GET login request.
 */
#include <gmock/gmock.h>

#include "AuthFixture.h"
#include "auth/ForgotPassword.h"
#include "auth/AuthSupport.h"
#include "auth/Login.h"
#include "ui/Animation.h"
#include "ui/ColorPalette.h"

using namespace trevalyne;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace authtest {
namespace {

class LoginTest : public AuthTest {
protected:
    // Sets both fields directly, without focus or typing.
    void fill(Login& login, const std::string& mail, const std::string& secret) {
        login.email->setText(mail);
        login.password->setText(secret);
    }
};

TEST_F(LoginTest, SlidesTheFormUpOnEveryScreenSize) {
    // fields and button are the expected vertical shifts once slid up, and logoShift is the logo's
    // shift.
    struct Case {
        ui::Size screen;
        double fields, button;
        double logoAlpha, logoShift;
        double buttonBottom, logoTop;
    };
    // The two 320-wide screens hide the logo and lift the fields further, while the larger ones
    // keep it and move it up 40. The button ends 80 above the bottom on 320x480 (480 - 80 = 400)
    // and 120 above it elsewhere (667 - 120 = 547).
    const Case cases[] = {
        {{320, 480}, -170, -150, 0, 0, 400, 80},
        {{320, 568}, -100, -130, 0, 0, 448, 114},
        {{375, 667}, -30, -130, 1, -40, 547, 114},
        // Up 141 on the widest phones, whose keyboard is 253 points tall.
        {{414, 736}, -30, -141, 1, -40, 616, 114},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height));
        start(c.screen);
        auto login = show(std::make_shared<Login>());
        driver->layout();
        EXPECT_EQ(login->email->transform().ty, c.fields);
        EXPECT_EQ(login->password->transform().ty, c.fields);
        EXPECT_EQ(login->forgotPasswordButton->transform().ty, c.fields);
        EXPECT_EQ(login->loginButton->transform().ty, c.button);
        EXPECT_EQ(login->logo->alpha(), c.logoAlpha);
        EXPECT_EQ(login->logo->transform().ty, c.logoShift);
        EXPECT_EQ(login->loginButton->frame().maxY(), c.buttonBottom);
        EXPECT_EQ(login->loginButton->frame().width(), c.screen.width - 30);
        EXPECT_EQ(login->logo->frame().y(), c.logoTop);
        EXPECT_EQ(login->email->frame().width(), c.screen.width - 40);
        EXPECT_EQ(login->password->frame().y(), login->email->frame().maxY() + 20);
        EXPECT_EQ(login->forgotPasswordButton->frame().maxX(), login->password->frame().maxX());
        // By the time the screen has appeared, loginActive is set and the email field has focus.
        EXPECT_TRUE(login->loginActive);
        // Solid green once slid up.
        EXPECT_EQ(login->loginButton->alpha(), 1);
        EXPECT_EQ(login->loginButton->backgroundColor(), trevalyneGreen());
        EXPECT_TRUE(login->email->isFirstResponder());
        EXPECT_TRUE(navigation->isNavigationBarHidden());
    }
}

TEST_F(LoginTest, TheSlideIsASpringThatEndsHalfASecondLater) {
    auto login = std::make_shared<Login>();
    // Pushing without animation leaves only the slide's own spring to time.
    navigation->pushViewController(login, false);
    driver->advance(0.05);  // appeared, slide just begun
    driver->advance(0.05);
    EXPECT_TRUE(ui::isAnimating(*login->email, foundation::clock().now()));
    const double midway = ui::presentationTransform(*login->loginButton, foundation::clock().now()).ty;
    // Midway, the button is above rest but not past one and a half times its -130 end, which
    // allows for a spring's overshoot.
    EXPECT_LT(midway, 0);
    EXPECT_GT(midway, -130 * 1.5);
    // By 0.7 s in total the spring has stopped at exactly -130.
    driver->advance(0.6);
    EXPECT_FALSE(ui::isAnimating(*login->email, foundation::clock().now()));
    EXPECT_EQ(ui::presentationTransform(*login->loginButton, foundation::clock().now()).ty, -130);
}

TEST_F(LoginTest, ReportsTheScreenWhenItAppears) {
    show(std::make_shared<Login>());
    EXPECT_THAT(calls("Analytics"),
                ElementsAre("Analytics.setScreenName(Login)", "Analytics.send(screenview, screenName=Login)"));
}

TEST_F(LoginTest, EmptyFieldsShowTheAlertAndSendNothing) {
    struct Case {
        const char* mail;
        const char* secret;
    };
    // Either field empty, or both, triggers the alert.
    const Case cases[] = {{"", ""}, {"ana@example.com", ""}, {"", "pw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mail) + "/" + c.secret);
        start({375, 667});
        auto login = show(std::make_shared<Login>());
        fill(*login, c.mail, c.secret);
        driver->tap(*login->loginButton);
        driver->settle();
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "Username or Password is invalid");
        EXPECT_EQ(alert->message, "");
        EXPECT_THAT(alert->actions, ElementsAre("OK"));
        // Both fields are cleared even when one of them held text.
        EXPECT_EQ(login->email->text(), "");
        EXPECT_EQ(login->password->text(), "");
        EXPECT_TRUE(login->loginButton->isEnabled());
        drain();
        EXPECT_EQ(backend->requestCount(), 0u);
    }
}

TEST_F(LoginTest, BlanksCountAsTypedAndGoOutUnchanged) {
    backend->on("GET", "login", FakeBackend::json({{"result", "error"}}));
    auto login = show(std::make_shared<Login>());
    // Surrounding spaces and a space-only password count as filled and go out untrimmed, with case
    // kept.
    fill(*login, " Ana@Example.com ", " ");
    driver->tap(*login->loginButton);
    ASSERT_TRUE(pump([&] { return backend->requestCount() == 1; }));
    auto sent = backend->requests()[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.endpoint, "login");
    // Only email and password are sent, in that order, as a GET.
    EXPECT_THAT(sent.names(), ElementsAre("email", "password"));
    EXPECT_EQ(sent.value("email"), " Ana@Example.com ");
    EXPECT_EQ(sent.value("password"), " ");
}

TEST_F(LoginTest, BusyUntilARefusalThenTheAlert) {
    backend->on("GET", "login", FakeBackend::json({{"result", "error"}}).heldBack());
    auto login = show(std::make_shared<Login>());
    fill(*login, "ana@example.com", "wrong");
    driver->tap(*login->loginButton);
    EXPECT_FALSE(login->loginButton->isEnabled());
    ASSERT_TRUE(busy());
    driver->layout();
    // The spinner is 40 by 40 inside the login view, centred horizontally and 60 above the
    // vertical centre: midY = 333.5 - 60 = 273.5.
    auto spinner = loadingIndicator();
    EXPECT_EQ(spinner->superview(), login->view().get());
    EXPECT_EQ(spinner->frame().size, (ui::Size{40, 40}));
    EXPECT_EQ(spinner->frame().midX(), 375 / 2.0);
    EXPECT_EQ(spinner->frame().midY(), 667 / 2.0 - 60);
    // A second tap while busy sends nothing more.
    driver->tap(*login->loginButton);
    ASSERT_TRUE(backend->releaseHeld("GET", "login"));

    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    drain();
    EXPECT_EQ(backend->requestCount(), 1u);
    EXPECT_FALSE(busy());
    EXPECT_TRUE(login->loginButton->isEnabled());
    EXPECT_EQ(driver->presentedAlert()->title, "Username or Password is invalid");
    // A refusal clears both fields, unlike a failure to reach the backend.
    EXPECT_EQ(login->email->text(), "");
    EXPECT_EQ(login->password->text(), "");
}

// Without an answer the credentials were never checked: the user is told the
// backend could not be reached and keeps what was typed.
TEST_F(LoginTest, NoAnswerSaysTheBackendCouldNotBeReachedAndKeepsTheInput) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        // Cases that leave message out expect the unreachable line.
        const char* message = unreachableMessage;
    };
    const Case cases[] = {
        {"dropped connection", FakeBackend::drop()},
        // A reply that came but cannot be read is told as such.
        {"HTML page", FakeBackend::raw("<html>Bad gateway</html>", "text/html", 502), somethingWrongMessage},
        // The server failed before it judged the password, whatever its body says.
        {"server fault in JSON",
         FakeBackend::json({{"result", "error"}, {"message", "The server had a problem. Please try again."}}, 500)},
    };
    for (const auto& [name, reply, message] : cases) {
        SCOPED_TRACE(name);
        start({375, 667});
        backend->on("GET", "login", reply);
        auto login = show(std::make_shared<Login>());
        fill(*login, "ana@example.com", "pw");
        driver->tap(*login->loginButton);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        EXPECT_EQ(driver->presentedAlert()->title, "Error");
        EXPECT_EQ(driver->presentedAlert()->message, message);
        // The typed input survives every one of these cases.
        EXPECT_EQ(login->email->text(), "ana@example.com");
        EXPECT_EQ(login->password->text(), "pw");
        EXPECT_TRUE(login->loginButton->isEnabled());
        EXPECT_FALSE(busy());
        EXPECT_FALSE(foundation::SecureStore::shared().get("token").has_value());
    }
}

// A reply that came but cannot be read is the backend's answer, not a
// connection problem: the log-in's refusal.
TEST_F(LoginTest, AReplyThatCannotBeReadIsARefusalNotAConnectionProblem) {
    // Replies that lack result, or that report success without a token.
    const std::pair<const char*, nlohmann::ordered_json> cases[] = {
        {"without a result", {{"access_token", "t"}}},
        {"success without a token", {{"result", "success"}}},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        start({375, 667});
        // Clearing earlier rounds' requests keeps the profile count below to this round alone.
        backend->clearRequests();
        backend->on("GET", "login", FakeBackend::json(reply));
        auto login = show(std::make_shared<Login>());
        fill(*login, "ana@example.com", "pw");
        driver->tap(*login->loginButton);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        EXPECT_EQ(driver->presentedAlert()->title, "Username or Password is invalid");
        EXPECT_EQ(driver->presentedAlert()->message, "");
        EXPECT_TRUE(login->loginButton->isEnabled());
        EXPECT_FALSE(busy());
        // No profile is fetched after such a reply.
        EXPECT_EQ(backend->requests("GET", "profile").size(), 0u);
        EXPECT_FALSE(foundation::SecureStore::shared().get("token").has_value());
    }
}

TEST_F(LoginTest, NextMovesToThePasswordAndDoneStaysPut) {
    auto login = show(std::make_shared<Login>());
    ASSERT_TRUE(login->email->isFirstResponder());
    EXPECT_EQ(login->email->keyboardType, ui::KeyboardType::EmailAddress);
    EXPECT_EQ(login->email->returnKeyType, ui::ReturnKeyType::Next);
    EXPECT_EQ(login->password->returnKeyType, ui::ReturnKeyType::Done);
    EXPECT_TRUE(login->password->isSecureTextEntry());
    // Return on email moves focus to the password; return on the password neither submits nor
    // drops focus.
    driver->pressReturn();
    EXPECT_TRUE(login->password->isFirstResponder());
    driver->typeText("pw");
    driver->pressReturn();
    drain();
    EXPECT_TRUE(login->password->isFirstResponder());
    EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(LoginTest, ForgotPasswordOpensTheSMSLogInAndComingBackSlidesAgain) {
    auto login = show(std::make_shared<Login>());
    driver->tap(*login->forgotPasswordButton);
    driver->settle();
    ASSERT_NE(dynamic_cast<ForgotPassword*>(top()), nullptr);
    // The reset screen is pushed on top of the login, three deep.
    EXPECT_EQ(depth(), 3u);
    // Disabling the button and dropping focus here lets the checks after coming back show that
    // reappearing restores both and slides again.
    login->loginButton->setEnabled(false);
    login->email->resignFirstResponder();

    auto* sms = static_cast<ForgotPassword*>(top());
    driver->tap(*sms->backButton);
    driver->settle();
    EXPECT_EQ(top(), login.get());
    EXPECT_TRUE(login->loginButton->isEnabled());
    EXPECT_TRUE(login->email->isFirstResponder());
    // -30 and -130 match the 375x667 row of the slide test.
    EXPECT_EQ(login->email->transform().ty, -30);
    EXPECT_EQ(login->loginButton->transform().ty, -130);
}

TEST_F(LoginTest, BackArrowReturnsToTheStartScreen) {
    auto login = show(std::make_shared<Login>());
    driver->layout();
    // The back arrow sits at 10,25 in a 24 by 38 frame.
    EXPECT_EQ(login->backButton->frame(), (ui::Rect{10, 25, 24, 38}));
    driver->tap(*login->backButton);
    driver->settle();
    EXPECT_EQ(top(), host.get());
}

TEST_F(LoginTest, Snapshot) {
    auto login = show(std::make_shared<Login>());
    login->email->setText("ana@example.com");
    driver->settle();
    snapshot("Login-375x667");
    // start switches to the smallest screen, so the second snapshot shows that layout.
    start({320, 480});
    show(std::make_shared<Login>());
    snapshot("Login-320x480");
}

}  // namespace
}  // namespace authtest
