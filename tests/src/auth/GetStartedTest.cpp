/*
 * Exercises the sign-up form end to end through the shared auth fixture. Each test shows a fresh
 * GetStarted and drives it with taps, typed text and return presses. It then checks layout, focus
 * movement, the name limits, and what reaches the fake backend, the secure store, the trackers and
 * the alerts. Held-back backend replies let a test leave the screen, or log another account in,
 * before the sign-up's answer lands. That checks that a late success revokes its own token without
 * disturbing whichever session is signed in by then. A parameterized suite repeats this for four
 * landing orders.
 */
#include <cairo.h>
#include <gmock/gmock.h>

#include "AuthFixture.h"
#include "auth/GetStarted.h"
#include "auth/Login.h"
#include "render/Renderer.h"
#include "search/TrainerFilter.h"
#include "foundation/Text.h"
#include "support/CharacterSamples.h"
#include "support/RefusalReasons.h"
#include "ui/Animation.h"

using namespace trevalyne;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace authtest {
namespace {

class GetStartedTest : public AuthTest {
protected:
    // Sets the five fields in the order firstName, lastName, phoneNumber, email, password from
    // values[0] to values[4]; values must hold at least five entries, since the loop indexes it
    // directly.
    void fill(GetStarted& form, const std::vector<std::string>& values) {
        InfoTextField* fields[] = {form.firstName.get(), form.lastName.get(), form.phoneNumber.get(),
                                   form.email.get(), form.password.get()};
        for (std::size_t i = 0; i < 5; ++i) fields[i]->setText(values[i]);
    }
    // A full set of answers for fill; the single blank last name counts as filled, as the success
    // test shows by sending it unchanged.
    const std::vector<std::string> complete{"Ana", " ", "5550100", "ana@example.com", "pw"};
};

TEST_F(GetStartedTest, LayoutFollowsTheScreenSize) {
    // One row per screen size: margin is the gap between consecutive fields, and move is the slide
    // distance the form is expected to store in movePosition.
    struct Case {
        ui::Size screen;
        double margin, fieldHeight, logoW, logoH, logoTop, move;
    };
    const Case cases[] = {
        {{320, 480}, 15, 25, 104, 80, 90, 130},
        {{320, 568}, 20, 30, 104, 80, 100, 130},
        {{375, 667}, 30, 40, 130, 100, 100, 144},
        {{414, 736}, 30, 40, 130, 100, 100, 144},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height));
        start(c.screen);
        auto form = show(std::make_shared<GetStarted>());
        driver->layout();
        // The form view's top offset in window coordinates; adding it to the button's maxY checks
        // that the button ends flush with the screen's bottom edge.
        const double top = form->view()->convertRect(form->view()->bounds(), nullptr).y();
        // The logo is centred horizontally: on 375x667, x = (375 - 130) / 2 = 122.5, at y 100, 130
        // wide and 100 tall.
        EXPECT_EQ(form->logo->frame(), (ui::Rect{(c.screen.width - c.logoW) / 2, c.logoTop, c.logoW, c.logoH}));
        // The first field starts 30 below the logo with a 20 inset on each side; on 375x667 that
        // is y = 100 + 100 + 30 = 230, width 375 - 40 = 335 and height 40.
        EXPECT_EQ(form->firstName->frame(),
                  (ui::Rect{20, c.logoTop + c.logoH + 30, c.screen.width - 40, c.fieldHeight}));
        EXPECT_EQ(form->lastName->frame().y(), form->firstName->frame().maxY() + c.margin);
        EXPECT_EQ(form->phoneNumber->frame().y(), form->lastName->frame().maxY() + c.margin);
        EXPECT_EQ(form->email->frame().y(), form->phoneNumber->frame().maxY() + c.margin);
        EXPECT_EQ(form->password->frame().y(), form->email->frame().maxY() + c.margin);
        EXPECT_EQ(form->nextButton->frame().width(), c.screen.width);
        EXPECT_EQ(form->nextButton->frame().height(), 60);
        EXPECT_EQ(top + form->nextButton->frame().maxY(), c.screen.height);
        EXPECT_EQ(form->movePosition, c.move);
        EXPECT_EQ(form->title(), "Add Your Info");
        EXPECT_FALSE(navigation->isNavigationBarHidden());
    }
}

TEST_F(GetStartedTest, FieldsAndScreenReport) {
    auto form = show(std::make_shared<GetStarted>());
    EXPECT_EQ(form->firstName->placeholder(), "First Name");
    EXPECT_EQ(form->lastName->placeholder(), "Last Name");
    EXPECT_EQ(form->phoneNumber->placeholder(), "Phone #");
    EXPECT_EQ(form->email->placeholder(), "Email");
    EXPECT_EQ(form->password->placeholder(), "Create Password");
    EXPECT_EQ(form->phoneNumber->keyboardType, ui::KeyboardType::PhonePad);
    EXPECT_EQ(form->email->keyboardType, ui::KeyboardType::EmailAddress);
    EXPECT_TRUE(form->password->isSecureTextEntry());
    EXPECT_EQ(form->password->returnKeyType, ui::ReturnKeyType::Done);
    EXPECT_EQ(form->nextButton->currentTitle(), "Next");
    // Showing the screen reports it exactly twice to Analytics, the screen name first and then the
    // screenview send, and nothing else to that tracker.
    EXPECT_THAT(calls("Analytics"), ElementsAre("Analytics.setScreenName(Create Account)",
                                                "Analytics.send(screenview, screenName=Create Account)"));
    snapshot("GetStarted-375x667");
}

TEST_F(GetStartedTest, FocusSlidesTheFormUpAndDoneBringsItBack) {
    auto form = show(std::make_shared<GetStarted>());
    // Tapping a field hides the logo and moves every field up at once; -144 is the move of the
    // 375x667 row in the layout test.
    driver->tap(*form->firstName);
    EXPECT_TRUE(form->firstName->isFirstResponder());
    EXPECT_EQ(form->logo->alpha(), 0);
    for (auto* f : {form->firstName.get(), form->password.get()}) EXPECT_EQ(f->transform().ty, -144);
    // The transforms already hold their end values while the animation still plays, so 0.1 s in
    // the field still counts as animating; the later advance and settle let it finish before the
    // snapshot.
    driver->advance(0.1);
    EXPECT_TRUE(ui::isAnimating(*form->firstName, foundation::clock().now()));
    driver->advance(0.5);
    driver->settle();
    snapshot("GetStarted-editing-375x667");

    // Return walks focus down the five fields in order, and the form stays raised while focus
    // moves, as the email check shows.
    driver->pressReturn();
    EXPECT_TRUE(form->lastName->isFirstResponder());
    driver->pressReturn();
    EXPECT_TRUE(form->phoneNumber->isFirstResponder());
    driver->pressReturn();
    EXPECT_TRUE(form->email->isFirstResponder());
    driver->pressReturn();
    EXPECT_TRUE(form->password->isFirstResponder());
    EXPECT_EQ(form->email->transform().ty, -144);
    // Return on the last field drops focus and restores the logo and every transform.
    driver->pressReturn();
    EXPECT_FALSE(form->password->isFirstResponder());
    EXPECT_EQ(form->logo->alpha(), 1);
    EXPECT_EQ(form->email->transform().ty, 0);
    EXPECT_EQ(form->nextButton->transform().ty, 0);
}

// A long e-mail typed on the smallest phone: the field shows its end (the
// domain, where a typo would be) with the caret after it, inside the field.
TEST_F(GetStartedTest, ALongEmailShowsItsEndAndTheCaretWhileTyped) {
    // The smallest screen gives the narrowest email field, so the long address cannot fit and has
    // to scroll.
    start({320, 480});
    auto form = show(std::make_shared<GetStarted>());
    driver->layout();
    ASSERT_TRUE(form->email->becomeFirstResponder());
    driver->settle();
    const std::string typed = "maximiliana.alexandrina.theodora.evangeline@a-long-domain-example.co";
    // Typing m and then replacing it with w gives two renders whose text differs only in its last
    // character.
    driver->typeText(typed + "m");
    const render::Surface endsInM = render::renderView(*form->email, 1);
    ASSERT_TRUE(form->email->deleteBackward());
    driver->typeText("w");
    EXPECT_EQ(form->email->text(), typed + "w");
    const render::Surface endsInW = render::renderView(*form->email, 1);
    // Where the two pictures differ is the last character, seen inside the
    // field right before the caret.
    const int width = cairo_image_surface_get_width(endsInW.get()), height = cairo_image_surface_get_height(endsInW.get());
    // These are the bounding columns of every pixel that differs by more than the tolerance of 8
    // between the two renders; right stays -1 if none differ.
    int left = width, right = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!render::near(render::pixelAt(endsInM, x, y), render::pixelAt(endsInW, x, y), 8)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "the end of the e-mail is not shown";
    const ui::Rect caret = form->email->caretRect();
    // The caret must lie within the field's own bounds.
    EXPECT_GE(caret.minX(), 0);
    EXPECT_LE(caret.maxX(), form->email->bounds().width());
    // The changed glyph must end at the caret, with one unit allowed past it and up to 15 before
    // it for the glyph's width.
    EXPECT_LE(right, caret.minX() + 1);
    EXPECT_GE(right, caret.minX() - 15);
}

// A name holds 100 characters as people count them, what the backend takes:
// an emoji family, a flag, a letter with its accent each count one; typing or
// pasting past that keeps whole ones only, and the sign-up sends them all.
TEST_F(GetStartedTest, NamesHoldAHundredCharactersAsPeopleCountThem) {
    // Each sample is one user-perceived character whose encoding may span several code points, so
    // repeating it gives an exact character count.
    const std::size_t most = GetStarted::maxNameLength;
    // Every sign-up is refused, so the form stays on screen; only the outgoing request matters
    // here.
    backend->on("POST", "signup", FakeBackend::json({{"result", "error"}, {"errors", {"No."}}}));
    for (const auto& sample : screentest::characterSamples()) {
        SCOPED_TRACE(sample.name);
        start({375, 667});
        auto form = show(std::make_shared<GetStarted>());
        const std::string& one = sample.character;
        const std::string full = screentest::repeated(one, most);

        // Pasted past the bound: what fits goes in, the caret after it.
        driver->tap(*form->firstName);
        ASSERT_TRUE(form->firstName->isFirstResponder());
        // Inserting most + 1 copies in one go checks that the overflow is cut at a whole
        // character; on failure the streamed count shows how many characters landed.
        form->firstName->insertText(screentest::repeated(one, most + 1));
        EXPECT_TRUE(form->firstName->text() == full) << foundation::graphemeCount(form->firstName->text());
        // The caret offset counts UTF-16 code units, so it is compared with the UTF-16 length of
        // the full text rather than its character count.
        EXPECT_EQ(form->firstName->caretOffset(), foundation::utf16Length(full));
        // Typed past it: nothing more.
        driver->typeText(one);
        EXPECT_TRUE(form->firstName->text() == full);

        // Typed up to it one at a time, then one more.
        driver->tap(*form->lastName);
        ASSERT_TRUE(form->lastName->isFirstResponder());
        // With most - 2 already in, three typed copies leave two that fit and one that is refused.
        form->lastName->insertText(screentest::repeated(one, most - 2));
        driver->typeText(one + one + one);
        EXPECT_TRUE(form->lastName->text() == full) << foundation::graphemeCount(form->lastName->text());

        form->phoneNumber->setText("5550100");
        form->email->setText("ana@example.com");
        form->password->setText("secret-1");
        // Clearing earlier rounds' requests makes sent[0] this round's sign-up.
        backend->clearRequests();
        driver->tap(*form->nextButton);
        ASSERT_TRUE(pump([&] { return !backend->requests("POST", "signup").empty(); }));
        drain();
        const auto sent = backend->requests("POST", "signup");
        EXPECT_TRUE(sent[0].value("firstname") == full);
        EXPECT_TRUE(sent[0].value("lastname") == full);
        // Dismissing the refusal alert, when one came, lets the next round start with nothing
        // presented.
        if (driver->presentedAlert()) driver->tapAlertAction("OK");
        driver->settle();
    }
}

TEST_F(GetStartedTest, AnEmptyFieldStopsTheSignUp) {
    // Blanks each of the five fields in turn and keeps the other four filled from complete.
    for (std::size_t empty = 0; empty < 5; ++empty) {
        SCOPED_TRACE(empty);
        start({375, 667});
        auto form = show(std::make_shared<GetStarted>());
        auto values = complete;
        values[empty] = "";
        fill(*form, values);
        driver->tap(*form->nextButton);
        driver->settle();
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "All Fields are Required");
        EXPECT_EQ(alert->message, "Please fill out all of the fields to create your account");
        EXPECT_THAT(alert->actions, ElementsAre("OK"));
        // The button stays usable and nothing is sent, so the check runs before any request.
        EXPECT_TRUE(form->nextButton->isEnabled());
        drain();
        EXPECT_EQ(backend->requestCount(), 0u);
    }
}

TEST_F(GetStartedTest, SuccessStoresTheTokenReportsAndOpensTheHomeScreen) {
    // heldBack keeps the reply until releaseHeld, so the busy state can be checked in between.
    backend->on("POST", "signup",
                FakeBackend::json({{"result", "success"}, {"access_token", "tok-new"}}).heldBack());
    backend->on("GET", "profile", FakeBackend::json(profile("User", "tok-new")));
    auto form = show(std::make_shared<GetStarted>());
    fill(*form, complete);
    driver->tap(*form->nextButton);
    // The button disables and busy shows as soon as the tap lands, before any reply.
    EXPECT_FALSE(form->nextButton->isEnabled());
    EXPECT_TRUE(busy());
    driver->tap(*form->nextButton);  // ignored while busy
    ASSERT_TRUE(backend->releaseHeld("POST", "signup"));
    ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerFilter*>(top()) != nullptr; }));
    expectPushedWithAnimation();
    drain();

    auto sent = backend->requests("POST", "signup");
    // Exactly one request proves the second tap was dropped.
    ASSERT_EQ(sent.size(), 1u);
    // The fields go out in this order, with a fixed account type inserted between mobile and
    // email.
    EXPECT_THAT(sent[0].names(), ElementsAre("firstname", "lastname", "mobile", "type", "email", "password"));
    EXPECT_EQ(sent[0].value("firstname"), "Ana");
    EXPECT_EQ(sent[0].value("lastname"), " ");
    EXPECT_EQ(sent[0].value("mobile"), "5550100");
    EXPECT_EQ(sent[0].value("type"), "User");
    EXPECT_EQ(sent[0].value("email"), "ana@example.com");
    EXPECT_EQ(sent[0].value("password"), "pw");

    // The token lands only in the secure store, and the plain defaults keys stay unset.
    EXPECT_EQ(storedToken(), "tok-new");
    EXPECT_EQ(defaultsValue("token"), std::nullopt);
    EXPECT_EQ(defaultsValue("trainerURL"), std::nullopt);
    EXPECT_EQ(storedLink(), std::nullopt);
    EXPECT_FALSE(busy());
    // After success the button is not re-enabled, unlike on every failure path below.
    EXPECT_FALSE(form->nextButton->isEnabled());
    // Three screens deep: the host, this form and the pushed home screen.
    EXPECT_EQ(depth(), 3u);
    // The reports, in order across the trackers (screen reports aside).
    std::vector<std::string> reported;
    // Tracker setup and screen reports are dropped so only the account reports remain; rfind at
    // position 0 acts as a starts-with test.
    for (const auto& c : sdk::CallLog::shared().calls())
        if (c.method != "trackerWithTrackingId" && c.method != "setScreenName" &&
            c.describe().rfind("Analytics.send(screenview", 0) != 0)
            reported.push_back(c.describe());
    // The user id is sent empty, and so is UserID among the marketing attributes.
    EXPECT_THAT(reported, ElementsAre("Analytics.setUserId()",
                                      "Analytics.send(event, category=User, action=Profile Created)",
                                      "Social.logEvent(Profile Created)",
                                      "Marketing.setUserAttributes(Email=ana@example.com, UserID=, Username=Ana)",
                                      "Marketing.trackEvent(account_created)"));
    // The new token must never be printed to the console.
    EXPECT_FALSE(consoleMentions("tok-new"));
}

// A sign-up left before its reply is an abandoned sign-in, as a log-in is:
// the account the backend made stays, but it is signed out (its token
// revoked), nothing is kept for the next launch and nothing opens.
TEST_F(GetStartedTest, LeftBeforeTheReplyKeepsNoSignInOpensNothingAndSaysTheAccountExists) {
    backend->on("POST", "signup",
                FakeBackend::json({{"result", "success"}, {"access_token", "tok-new"}}).heldBack());
    backend->on("GET", "profile", FakeBackend::json(profile("User", "tok-new")));
    auto form = show(std::make_shared<GetStarted>());
    fill(*form, complete);
    driver->tap(*form->nextButton);
    // Leaves the form while the sign-up reply is still held.
    navigation->popViewControllerAnimated(true);
    driver->settle();
    ASSERT_EQ(top(), host.get());
    ASSERT_TRUE(backend->releaseHeld("POST", "signup"));
    // On the late success the client logs the new token out instead of keeping it.
    ASSERT_TRUE(pump([&] { return !backend->requests("GET", "logout").empty(); }));
    drain();
    EXPECT_EQ(backend->requests("GET", "logout").front().value("access_token"), "tok-new");
    EXPECT_EQ(storedToken(), std::nullopt);
    // The in-memory user keeps no token either.
    EXPECT_EQ(user()->accessToken, "");
    EXPECT_EQ(top(), host.get());
    EXPECT_EQ(depth(), 1u);
    EXPECT_FALSE(busy());
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    EXPECT_EQ(driver->presentedAlert()->title, "Account Created");
    EXPECT_EQ(driver->presentedAlert()->message,
              "Your account was created. Log in with your email and password to use it.");
    // The form, though left, is usable again.
    EXPECT_TRUE(form->nextButton->isEnabled());
}

// A sign-up left, then another account logged in before its reply: the new
// account exists, so the client hears "Account Created"; its token is
// revoked and the account signed in now stays signed in.
TEST_F(GetStartedTest, ASignUpAnsweredAfterAnotherAccountLoggedInStillSaysTheAccountExists) {
    backend->on("POST", "signup",
                FakeBackend::json({{"result", "success"}, {"access_token", "tok-new"}}).heldBack());
    auto form = show(std::make_shared<GetStarted>());
    fill(*form, complete);
    driver->tap(*form->nextButton);
    navigation->popViewControllerAnimated(true);
    driver->settle();
    ASSERT_EQ(top(), host.get());
    // Another account's log-in.
    beginSession();
    // tok-other must survive the sign-up's late success untouched.
    user()->accessToken = "tok-other";
    ASSERT_TRUE(backend->releaseHeld("POST", "signup"));
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    drain();
    EXPECT_EQ(driver->presentedAlert()->title, "Account Created");
    EXPECT_EQ(driver->presentedAlert()->message,
              "Your account was created. Log in with your email and password to use it.");
    const auto logouts = backend->requests("GET", "logout");
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].value("access_token"), "tok-new");
    EXPECT_EQ(user()->accessToken, "tok-other");
    // No profile is fetched for the revoked sign-up token.
    EXPECT_TRUE(backend->requests("GET", "profile").empty());
    EXPECT_EQ(top(), host.get());
    EXPECT_FALSE(busy());
}

// A sign-up left, then another account's log-in on the log-in screen: in
// whatever order the sign-up's, the log-in's and the profile's replies land,
// the log-in completes, the sign-up's token alone is revoked and "Account
// Created" is said once.
enum class Lands { BeforeLogIn, BeforeLogInReply, BeforeProfileReply, AfterProfileReply };

// Runs the left-sign-up scenario once for each landing order in Lands.
class LeftSignUpThenLogInTest : public GetStartedTest, public ::testing::WithParamInterface<Lands> {};

TEST_P(LeftSignUpThenLogInTest, TheLogInCompletesAndOnlyTheSignUpTokenIsRevoked) {
    const Lands lands = GetParam();
    {
        backend->on("POST", "signup",
                    FakeBackend::json({{"result", "success"}, {"access_token", "tok-new"}}).heldBack());
        backend->on("GET", "login",
                    FakeBackend::json({{"result", "success"}, {"access_token", "tok-client"}}).heldBack());
        backend->on("GET", "profile", FakeBackend::json(profile("User", "tok-client")).heldBack());
        auto form = show(std::make_shared<GetStarted>());
        fill(*form, complete);
        driver->tap(*form->nextButton);
        navigation->popViewControllerAnimated(true);
        driver->settle();
        // Drops the test's own handle on the popped form, so later steps run with only what the
        // screen code still holds.
        form.reset();
        // Releases only the sign-up, waits for its logout and its alert, then dismisses the alert;
        // an ASSERT failure inside returns from this lambda, not from the test.
        auto releaseSignUp = [&] {
            ASSERT_TRUE(backend->releaseHeldOnly("POST", "signup"));
            ASSERT_TRUE(pump([&] { return !backend->requests("GET", "logout").empty(); }));
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            EXPECT_EQ(driver->presentedAlert()->title, "Account Created");
            driver->tapAlertAction("OK");
            driver->settle();
        };
        if (lands == Lands::BeforeLogIn) {
            releaseSignUp();
            // The sign-up's own profile load, if any, answers an ended session.
            backend->releaseHeld();
            drain();
        }
        auto login = show(std::make_shared<Login>());
        login->email->becomeFirstResponder();
        driver->typeText("client@sandbox.test");
        login->password->becomeFirstResponder();
        driver->typeText("sandbox-client");
        driver->tap(*login->loginButton);
        // The log-in is sent and held, and BeforeLogInReply releases the sign-up in this gap.
        ASSERT_TRUE(pump([&] { return !backend->requests("GET", "login").empty(); }));
        if (lands == Lands::BeforeLogInReply) releaseSignUp();
        ASSERT_TRUE(backend->releaseHeldOnly("GET", "login"));
        // Waits for the profile request that carries the log-in's token, not the sign-up's.
        ASSERT_TRUE(pump([&] {
            for (const auto& r : backend->requests("GET", "profile"))
                if (r.value("access_token") == "tok-client") return true;
            return false;
        }));
        if (lands == Lands::BeforeProfileReply) releaseSignUp();
        ASSERT_TRUE(backend->releaseHeldOnly("GET", "profile"));
        ASSERT_TRUE(pump([&] { return dynamic_cast<TrainerFilter*>(top()) != nullptr; }));
        if (lands == Lands::AfterProfileReply) releaseSignUp();
        drain();

        EXPECT_EQ(storedToken(), "tok-client");
        EXPECT_EQ(user()->accessToken, "tok-client");
        EXPECT_NE(dynamic_cast<TrainerFilter*>(top()), nullptr);
        const auto logouts = backend->requests("GET", "logout");
        // In every order there is one logout only, with the sign-up's token; the client's session
        // is never logged out.
        ASSERT_EQ(logouts.size(), 1u);
        EXPECT_EQ(logouts[0].value("access_token"), "tok-new");
        // Said once: nothing more in front once it was answered.
        EXPECT_FALSE(driver->presentedAlert().has_value());
        EXPECT_FALSE(busy());
    }
}

// When the sign-up's reply lands: before the log-in is sent, before its
// reply, between it and the profile's reply, or once home shows.
INSTANTIATE_TEST_SUITE_P(EveryOrder, LeftSignUpThenLogInTest,
                         ::testing::Values(Lands::BeforeLogIn, Lands::BeforeLogInReply, Lands::BeforeProfileReply,
                                           Lands::AfterProfileReply));

TEST_F(GetStartedTest, ARefusalLandingAfterTheClientLeftSaysNothing) {
    backend->on("POST", "signup",
                FakeBackend::json({{"result", "error"}, {"errors", {"Email is taken"}}}).heldBack());
    auto form = show(std::make_shared<GetStarted>());
    fill(*form, complete);
    driver->tap(*form->nextButton);
    navigation->popViewControllerAnimated(true);
    driver->settle();
    ASSERT_TRUE(backend->releaseHeld("POST", "signup"));
    // The form re-enables its button even after being left, and waiting on that marks the refusal
    // as handled.
    ASSERT_TRUE(pump([&] { return form->nextButton->isEnabled(); }));
    drain();
    // A refusal for a screen no longer shown presents no alert and stores nothing.
    EXPECT_FALSE(driver->presentedAlert());
    EXPECT_EQ(top(), host.get());
    EXPECT_EQ(storedToken(), std::nullopt);
}

TEST_F(GetStartedTest, RefusalShowsTheFirstErrorAndAllowsAnotherTry) {
    // queue serves replies in order, one per request: first a refusal with two errors, then a
    // dropped connection.
    backend->queue("POST", "signup",
                   FakeBackend::json({{"result", "error"}, {"errors", {"Email is taken", "Phone is taken"}}}));
    backend->queue("POST", "signup", FakeBackend::drop());
    auto form = show(std::make_shared<GetStarted>());
    fill(*form, complete);
    driver->tap(*form->nextButton);
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    EXPECT_EQ(driver->presentedAlert()->title, "Error");
    // Only the first of the errors is shown.
    EXPECT_EQ(driver->presentedAlert()->message, "Email is taken");
    EXPECT_TRUE(form->nextButton->isEnabled());
    EXPECT_FALSE(busy());
    EXPECT_EQ(storedToken(), std::nullopt);

    driver->tapAlertAction("OK");
    driver->settle();
    form->email->setText("ana2@example.com");
    driver->tap(*form->nextButton);
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    // The retry sends the edited email as the second sign-up request.
    EXPECT_EQ(backend->requests("POST", "signup").at(1).value("email"), "ana2@example.com");
    EXPECT_EQ(driver->presentedAlert()->message,
              "We could not reach Trevalyne. Please check your connection and try again");
    EXPECT_TRUE(form->nextButton->isEnabled());
}

// The backend's words are shown only as the one rule lets them through:
// anything else (too long, markup, a trace, a server's fault, a code) gives
// the screen's own line.
TEST_F(GetStartedTest, ARefusalShowsItsReasonOnlyWhenItIsAPlainSentence) {
    // Each case pairs a backend reply with whether its reason may be shown, and c.shown picks
    // between that reason and the generic line.
    for (const auto& c : screentest::refusalCases("That email address already has an account.")) {
        SCOPED_TRACE(c.name);
        start({320, 480});
        backend->on("POST", "signup", c.reply);
        auto form = show(std::make_shared<GetStarted>());
        fill(*form, complete);
        driver->tap(*form->nextButton);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        EXPECT_EQ(driver->presentedAlert()->title, "Error");
        EXPECT_EQ(driver->presentedAlert()->message, c.shown ? c.reason : "Something went wrong. Please try again");
        // Even on the smallest screen, the alert's first button must be on screen.
        screentest::expectFirstAlertButtonOnScreen(*driver, {320, 480});
        EXPECT_TRUE(form->nextButton->isEnabled());
        EXPECT_EQ(storedToken(), std::nullopt);
    }
}

// A reply that came but cannot be read is no connection problem.
TEST_F(GetStartedTest, AReplyThatCannotBeReadSaysSomethingWentWrong) {
    // Each reply is valid JSON that lacks a field the sign-up needs.
    const std::pair<const char*, nlohmann::ordered_json> cases[] = {
        {"without a result", {{"errors", {"x"}}}},
        {"success without a token", {{"result", "success"}}},
        {"refusal without errors", {{"result", "error"}}},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        start({375, 667});
        backend->on("POST", "signup", FakeBackend::json(reply));
        auto form = show(std::make_shared<GetStarted>());
        fill(*form, complete);
        driver->tap(*form->nextButton);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        EXPECT_EQ(driver->presentedAlert()->title, "Error");
        EXPECT_EQ(driver->presentedAlert()->message, "Something went wrong. Please try again");
        EXPECT_TRUE(form->nextButton->isEnabled());
        EXPECT_FALSE(busy());
        EXPECT_EQ(storedToken(), std::nullopt);
    }
}

}  // namespace
}  // namespace authtest
