// The account screen with its billing views, the change screens and the log-out.
#include "../workouts/WorkoutsFixture.h"
#include "account/ChangeEmail.h"
#include "account/ChangeNumber.h"
#include "account/ChangePassword.h"
#include "account/ChangeScreen.h"
#include "account/MyAccount.h"
#include "account/NumberOfSessions.h"
#include "account/Plan.h"
#include "account/Sessions.h"
#include "backend/ReadBack.h"
#include "backend/Trainer.h"
#include "foundation/SecureStore.h"
#include "support/RefusalReasons.h"
#include "ui/ColorPalette.h"
#include "ui/Keyboard.h"
#include "ui/TrevalyneAssets.h"

using namespace workoutstest;
using namespace trevalyne;
using ::testing::ElementsAre;

namespace {

// Fixture for the account screens. Fixed prices are set before the window is built, showAccount
// puts My Account on screen already laid out, and pushed reads the top of the navigation stack as
// a given screen type.
class AccountTest : public WorkoutsTest {
protected:
    void beforeWindow() override {
        WorkoutsTest::beforeWindow();
        // These prices feed the plan texts the tests expect. For example, passport4 at 129.5 shows
        // as "$129.5/month", and with no plan the single-session price shows as "$49.99/session".
        singleSession() = 49.99;
        passport1() = 35;
        passport2() = 69;
        passport4() = 129.5;
        passport8() = 169;
    }
    std::shared_ptr<MyAccount> showAccount() {
        // Laid out once right after showing, so frames and texts can be read without waiting.
        auto account = show(std::make_shared<MyAccount>());
        driver->layout();
        return account;
    }
    template <class Screen>
    std::shared_ptr<Screen> pushed() {
        // dynamic_pointer_cast yields null when the top screen is of another type, which the tests
        // catch with ASSERT_NE or EXPECT_TRUE.
        return std::dynamic_pointer_cast<Screen>(navigation->viewControllers().back());
    }
};

// The cases pin the plan text for each passport value. 0 means no plan, at the single-session
// price. 1 and 2 are free sessions at their own prices, and 4 and 8 show their sizes. Every other
// value is shown rounded with the 8-session price: 2.5 becomes 3 and -2.5 becomes -3, infinity and
// NaN become 0, and 1e20 is written out in full digits.
TEST_F(AccountTest, PlanTextFollowsThePlanSizeAndPrices) {
    struct Case {
        double passport;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0, "None\n$49.99/session"},
        {1, "Passport - FREE Session\n$35/month"},
        {2, "Passport - FREE Sessions\n$69/month"},
        {4, "Passport - 4 sessions\n$129.5/month"},
        {8, "Passport - 8 sessions\n$169/month"},
        {3, "Passport - 3 sessions\n$169/month"},
        {2.5, "Passport - 3 sessions\n$169/month"},
        {-2.5, "Passport - -3 sessions\n$169/month"},
        {inf, "Passport - 0 sessions\n$169/month"},
        {std::nan(""), "Passport - 0 sessions\n$169/month"},
        {1e20, "Passport - 100000000000000000000 sessions\n$169/month"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Set before Plan is built, since each case reads the text straight after construction.
        user()->passport = c.passport;
        Plan plan;
        EXPECT_EQ(plan.passportPlan->text(), c.text);
    }
}

// Only the exact brand "Visa" shares a line with its last four digits. "visa", other brands and an
// empty brand all put "ending in" on a second line.
TEST_F(AccountTest, CardTextAndNoCardOnFile) {
    struct Case {
        const char* brand;
        const char* last4;
        const char* text;
    };
    const Case cases[] = {
        {"Visa", "4242", "Visa ending in 4242"},
        {"visa", "4242", "visa\nending in 4242"},
        {"MasterCard", "4444", "MasterCard\nending in 4444"},
        {"", "", "\nending in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.brand);
        user()->ccBrand = c.brand;
        user()->ccLast4 = c.last4;
        Plan plan;
        EXPECT_EQ(plan.paymentMethod->text(), c.text);
    }
    // Without a card the screen says so, once the backend said so, on every appearance.
    user()->ccBrand = "";
    // With an empty brand the screen asks the backend for cards, and an empty data list is what
    // turns the text into "No Card on File".
    backend->on("GET", "cards", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
    auto account = showAccount();
    ASSERT_TRUE(pump([&] { return account->planView->paymentMethod->text() == "No Card on File"; }));
    // Overwritten so that the later check proves the text is set again when My Account reappears
    // after the pushed password screen is popped, rather than left over from before.
    account->planView->paymentMethod->setText("changed");
    account->changePassword();
    driver->settle();
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_EQ(account->planView->paymentMethod->text(), "No Card on File");
}

// There are eight circles. The green count equals the remainder only for whole numbers from 0 to
// 8, so -1, 2.5 and 9 all show none. Every circle is either green with white text or white at 0.9.
TEST_F(AccountTest, CirclesFillOnlyForAWholeRemainderUpToEight) {
    struct Case {
        double remaining;
        int green;
    };
    const Case cases[] = {{0, 0}, {3, 3}, {8, 8}, {-1, 0}, {2.5, 0}, {9, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remaining);
        user()->remainingWorkouts = c.remaining;
        NumberOfSessions row;
        int green = 0;
        for (ui::Label* circle : row.circles()) {
            if (circle->backgroundColor() == trevalyneGreen()) {
                ++green;
                EXPECT_EQ(circle->textColor(), ui::Color::white());
            } else {
                EXPECT_EQ(circle->backgroundColor(), ui::Color::white(0.9));
            }
        }
        EXPECT_EQ(green, c.green);
        // The circles are numbered 1 to 8 whatever the remainder.
        EXPECT_EQ(row.circles()[0]->text(), "1");
        EXPECT_EQ(row.circles()[7]->text(), "8");
    }
}

// A profile reload while My Account shows (a session booked on the other
// phone) redraws the circles and the plan: never more sessions than remain.
TEST_F(AccountTest, CirclesAndPlanFollowAProfileReload) {
    // Starts from 3 sessions remaining on a 4-session plan. Each step answers one profile reload
    // and checks the redraw without the screen being shown again.
    user()->accessToken = "tok";
    user()->passport = 4;
    user()->orderPlaced = 1;
    user()->remainingWorkouts = 3;
    user()->billingMonthEndDate = "2024-04-01";
    auto account = showAccount();
    auto greens = [&] {
        int green = 0;
        for (ui::Label* circle : account->sessionsView->numberOfSessionsView->circles())
            green += circle->backgroundColor() == trevalyneGreen();
        return green;
    };
    ASSERT_EQ(greens(), 3);
    struct Step {
        double passport, ordered;
        int green;
        const char* plan;
        const char* renewal;
    };
    // In these steps the green count is the plan size less orderPlaced, e.g. 8 − 2 = 6. With no
    // plan, the renewal line is empty.
    const Step steps[] = {{4, 2, 2, "Passport - 4 sessions\n$129.5/month", "Renewal: 2024-04-01"},
                          {8, 2, 6, "Passport - 8 sessions\n$169/month", "Renewal: 2024-04-01"},
                          {0, 0, 0, "None\n$49.99/session", ""}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.plan);
        // queue answers a single request, so each step's reply is used by that step's own reload
        // only.
        backend->queue("GET", "profile",
                       FakeBackend::json({{"result", "success"},
                                          {"access_token", "tok"},
                                          {"data",
                                           {{"passport", step.passport},
                                            {"orderPlaced", step.ordered},
                                            {"billingMonthEndDate", "2024-04-01"}}}}));
        bool answered = false;
        // Called directly, as another screen would call it. The callback only marks that the reply
        // was handled; layout follows so the circles and texts are redrawn before they are read.
        user()->getUserProfile("tok", [&](const auto&, const auto&) { answered = true; });
        ASSERT_TRUE(pump([&] { return answered; }));
        driver->layout();
        EXPECT_EQ(greens(), step.green);
        EXPECT_EQ(account->planView->passportPlan->text(), step.plan);
        EXPECT_EQ(account->sessionsView->renewalDate->text(), step.renewal);
    }
}

// The block's height depends on the screen width and on whether there is a plan: 110 or 95 at 375
// wide, 100 or 80 at 320 wide, and 110 at 414 with a plan. Circles are 35, 28 and 40 points.
TEST_F(AccountTest, RenewalLineHeightsAndCircleSizes) {
    struct Case {
        ui::Size screen;
        double passport;
        double height;
        const char* renewal;
        double circle;
    };
    const Case cases[] = {
        {{375, 667}, 8, 110, "Renewal: 2024-03-31", 35}, {{375, 667}, 0, 95, "", 35},
        {{320, 568}, 4, 100, "Renewal: 2024-03-31", 28}, {{320, 568}, 0, 80, "", 28},
        {{414, 736}, 4, 110, "Renewal: 2024-03-31", 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // Restarted at each size before the Sessions block is built, so the block is made for that
        // screen.
        start(c.screen);
        user()->passport = c.passport;
        user()->billingMonthEndDate = "2024-03-31";
        Sessions block;
        EXPECT_EQ(block.intrinsicContentSize(), ui::Size(c.screen.width, c.height));
        EXPECT_EQ(block.renewalDate->text(), c.renewal);
        EXPECT_EQ(block.numberOfSessionsView->size, c.circle);
    }
    user()->passport = 4;
    user()->billingMonthEndDate = "";
    // With a plan but no end date, the prefix still shows with nothing after it.
    EXPECT_EQ(Sessions().renewalDate->text(), "Renewal: ");
}

// Only screens shorter than 568 points scroll. The scroll area stops 80 points above the bottom,
// leaving room for Log Out, and its content is the screen less the 64-point bar.
TEST_F(AccountTest, ScreenLayoutScrollsOnlyBelow568) {
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(size.height);
        start(size);
        user()->email = "dana@example.com";
        user()->mobile = "4155550100";
        auto account = showAccount();
        EXPECT_EQ(account->title(), "My Account");
        EXPECT_EQ(account->scrollView->isScrollEnabled(), size.height < 568);
        EXPECT_EQ(account->scrollView->frame(), ui::Rect(0, 0, size.width, size.height - 80));
        EXPECT_EQ(account->scrollView->contentSize(), ui::Size(size.width, size.height - 64));
        // The content starts below the translucent bar.
        EXPECT_EQ(account->scrollView->contentInset().top, 64);
        EXPECT_EQ(frameOf(*account->billingHeader).y(), 64);
        EXPECT_EQ(account->emailView->info->text(), "dana@example.com");
        EXPECT_EQ(account->phoneNumberView->info->text(), "4155550100");
        // A fixed row of eight bullets, not taken from any stored password.
        EXPECT_EQ(account->passwordView->info->text(), " \u2022 \u2022 \u2022 \u2022 \u2022 \u2022 \u2022 \u2022");
        // Rows are 55 points tall on phones narrower than 375, and 70 otherwise.
        EXPECT_EQ(account->emailView->intrinsicContentSize().height, size.width < 375 ? 55 : 70);
        // Log Out sits 15 points in from each side and 70 from the bottom, and is 50 tall.
        EXPECT_EQ(account->logoutButton->frame(), ui::Rect(15, size.height - 70, size.width - 30, 50));
    }
}

// The account's scroll area ends above "Log Out" and reaches the last row:
// on the shortest phone it says so as it appears, and scrolled to its end
// the whole Password row shows above the button and opens its screen.
TEST_F(AccountTest, TheLastRowScrollsIntoViewAboveLogOut) {
    // An empty contentUnder means no scrolled content is drawn beneath the Log Out button, checked
    // both before and after scrolling. Only short screens flash their scroll indicators, once, as
    // My Account appears. They are then scrolled to the end, so the Password row must lie wholly
    // inside the scroll area and above the button.
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(size.height);
        start(size);
        auto account = showAccount();
        driver->settle();
        // Rects are converted to window coordinates (nullptr), so the scroll area, the row and the
        // button compare on one axis.
        const ui::Rect logout = account->logoutButton->convertRect(account->logoutButton->bounds(), nullptr);
        EXPECT_TRUE(screentest::contentUnder(*driver, *account->scrollView, logout).empty());
        const bool tall = size.height >= 568;
        EXPECT_EQ(account->scrollView->flashScrollIndicatorsCount(), tall ? 0 : 1);
        if (!tall) account->scrollView->userScroll(account->scrollView->maximumContentOffset());
        driver->layout();
        const ui::Rect area = account->scrollView->convertRect(account->scrollView->bounds(), nullptr);
        const ui::Rect row = account->passwordView->convertRect(account->passwordView->bounds(), nullptr);
        EXPECT_GE(row.minY(), area.minY());
        EXPECT_LE(row.maxY(), area.maxY());
        EXPECT_LE(row.maxY(), logout.minY());
        EXPECT_TRUE(screentest::contentUnder(*driver, *account->scrollView, logout).empty());
        // Once scrolled, the tap lands on the row and must push the password screen.
        driver->tap(*account->passwordView->button);
        driver->settle();
        EXPECT_TRUE(pushed<ChangePassword>());
    }
}

// The e-mail typed on the change screen, once saved and reloaded, replaces the old one in the
// account row.
TEST_F(AccountTest, ChangedEmailShowsOnReturn) {
    user()->email = "old@example.com";
    auto account = showAccount();
    // Tapping the row pushes ChangeEmail with its field focused, which is why typeText fills that
    // field.
    driver->tap(*account->emailView->button);
    driver->settle();
    auto change = pushed<ChangeEmail>();
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->email->isFirstResponder());
    driver->typeText("new@example.com");
    // Both replies are queued before Save: first the accepted POST, then the profile reload, whose
    // e-mail is what the row shows on return.
    backend->queue("POST", "account", FakeBackend::json({{"result", "success"}}));
    backend->queue("GET", "profile", FakeBackend::json({{"result", "success"}, {"access_token", "tok2"},
                                                        {"data", {{"email", "new@example.com"}, {"orderPlaced", 0}}}}));
    driver->tap(*change->saveButton);
    ASSERT_TRUE(pump([&] { return navigation->topViewController() == account.get(); }));
    driver->settle();
    EXPECT_EQ(account->emailView->info->text(), "new@example.com");
    auto posts = backend->requests("POST", "account");
    ASSERT_EQ(posts.size(), 1u);
    // The sent e-mail, found by its parameter name, is the typed one.
    EXPECT_EQ(posts[0].value("email"), std::optional<std::string>("new@example.com"));
}

// An e-mail change whose reply is lost or says neither yes nor no is told
// as the profile read back shows it; one accepted whose reload is lost still
// shows the new address; where nothing could be read, the client is told it
// could not be confirmed. A password change, which no read shows, is told
// so at once.
TEST_F(AccountTest, AChangeWithoutAYesOrNoIsToldAsTheProfileReadBackShows) {
    // Shown means the screen goes back and the row shows the new address with no alert.
    // NotConfirmed means an alert appears and the screen stays with Save on.
    enum class Then { Shown, NotConfirmed };
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        std::vector<FakeBackend::Response> reads;  // of the profile, in order
        Then then;
    };
    const auto profile = [](const char* email) {
        return FakeBackend::json(
            {{"result", "success"}, {"access_token", "tok2"}, {"data", {{"email", email}, {"orderPlaced", 0}}}});
    };
    // "Success" with a capital S is taken as neither yes nor no, like a lost reply, so the profile
    // is read back. An accepted change whose reload is dropped still shows the new address. A 204
    // with no body whose read is dropped cannot be confirmed.
    const Case cases[] = {
        {"lost, changed", FakeBackend::drop(), {profile("new@example.com"), profile("new@example.com")}, Then::Shown},
        {"Success, changed", FakeBackend::json({{"result", "Success"}}),
         {profile("new@example.com"), profile("new@example.com")}, Then::Shown},
        {"accepted, its reload lost", FakeBackend::json({{"result", "success"}}), {FakeBackend::drop()}, Then::Shown},
        {"204, read lost", FakeBackend::raw("", "application/json", 204), {FakeBackend::drop()}, Then::NotConfirmed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        user()->email = "old@example.com";
        auto account = showAccount();
        driver->tap(*account->emailView->button);
        driver->settle();
        auto change = pushed<ChangeEmail>();
        ASSERT_NE(change, nullptr);
        driver->typeText("new@example.com");
        // Cleared so that the one-POST check at the end counts this case's request only.
        backend->clearRequests();
        backend->queue("POST", "account", c.reply);
        // Reads are queued in order, one answer per read the screen makes.
        for (const auto& read : c.reads) backend->queue("GET", "profile", read);
        driver->tap(*change->saveButton);
        if (c.then == Then::Shown) {
            ASSERT_TRUE(pump([&] { return navigation->topViewController() == account.get(); }));
            driver->settle();
            EXPECT_EQ(account->emailView->info->text(), "new@example.com");
            EXPECT_FALSE(driver->presentedAlert().has_value());
        } else {
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            EXPECT_EQ(driver->presentedAlert()->title, "Not Confirmed");
            EXPECT_EQ(driver->presentedAlert()->message,
                      "We could not confirm your email change. Please check My Account before trying again.");
            EXPECT_TRUE(change->saveButton->isEnabled());
            driver->tapAlertAction("OK");
            driver->settle();
            EXPECT_EQ(navigation->topViewController(), change.get());
        }
        // Exactly one POST is made whatever the outcome: an unclear reply is resolved by reading,
        // never by sending again.
        EXPECT_EQ(backend->requests("POST", "account").size(), 1u);
    }

    // No read tells a password: the client is told how to check it, and the
    // back arrow takes them back to the account.
    for (const auto& reply : {FakeBackend::raw("", "application/json", 204), FakeBackend::json("Success")}) {
        // For a password, both an empty 204 and a bare JSON string count as no answer. Since no
        // profile read would show a password, none is made, and the alert says how to check.
        start({375, 667});
        auto account = showAccount();
        driver->tap(*account->passwordView->button);
        driver->settle();
        auto screen = pushed<ChangePassword>();
        ASSERT_NE(screen, nullptr);
        screen->password->setText("Secret1");
        screen->confirmPassword->setText("Secret1");
        backend->clearRequests();
        backend->queue("POST", "changepassword", reply);
        driver->tap(*screen->saveButton);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        EXPECT_EQ(driver->presentedAlert()->title, "Not Confirmed");
        EXPECT_EQ(driver->presentedAlert()->message,
                  "We could not confirm your password change. To check it, log in with your new password next time.");
        EXPECT_TRUE(backend->requests("GET", "profile").empty());
        driver->tapAlertAction("OK");
        driver->settle();
        // The alert left the password screen on top; its Back label must return to the account.
        driver->tapLabel("Back");
        driver->settle();
        EXPECT_EQ(navigation->topViewController(), account.get());
    }
}

// A number another account holds is refused by the backend with its
// reason; the screen shows its alert and the account keeps its number.
TEST_F(AccountTest, ARefusedNumberChangeShowsItsAlertAndKeepsTheOldNumber) {
    user()->mobile = "555-0100";
    auto account = showAccount();
    EXPECT_EQ(account->phoneNumberView->info->text(), "555-0100");
    driver->tap(*account->phoneNumberView->button);
    driver->settle();
    auto change = pushed<ChangeNumber>();
    ASSERT_NE(change, nullptr);
    driver->typeText("555-0120");
    const std::string reason = "That phone number belongs to another account.";
    // The error reply carries the reason twice, as message and in errors, and the alert shows it
    // word for word.
    backend->queue("POST", "account",
                   FakeBackend::json({{"result", "error"}, {"message", reason}, {"errors", {reason}}}));
    driver->tap(*change->saveButton);
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    EXPECT_EQ(driver->presentedAlert()->title, "Error");
    // The backend's reason says what is wrong with the number.
    EXPECT_EQ(driver->presentedAlert()->message, reason);
    driver->tapAlertAction("OK");
    driver->settle();
    // After OK the change screen stays with the typed number and Save on. The account keeps its
    // old number, and no profile is read, since the refusal settles the outcome.
    EXPECT_EQ(navigation->topViewController(), change.get());
    EXPECT_EQ(change->phoneNumber->text(), "555-0120");
    EXPECT_TRUE(change->saveButton->isEnabled());
    EXPECT_EQ(user()->mobile, "555-0100");
    auto posts = backend->requests("POST", "account");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].value("mobile"), std::optional<std::string>("555-0120"));
    EXPECT_TRUE(backend->requests("GET", "profile").empty());
    // Leaves through goBack; after a fresh layout the row must still show the old number.
    change->goBack();
    driver->settle();
    ASSERT_EQ(navigation->topViewController(), account.get());
    driver->layout();
    EXPECT_EQ(account->phoneNumberView->info->text(), "555-0100");
}

TEST_F(AccountTest, ChangeScreensRefuseEmptyAndFailedChanges) {
    // Each entry holds the screen to build, a way to reach its field, the endpoint, and three
    // messages: for an empty field, for a refusal, and for a change not sent.
    struct Screen {
        const char* name;
        std::function<std::shared_ptr<ChangeField>()> make;
        std::function<InfoTextField&(ChangeField&)> field;
        const char* endpoint;
        const char* empty;
        const char* failed;
        const char* notSent;
    };
    const Screen screens[] = {
        {"email", [] { return std::make_shared<ChangeEmail>(); },
         [](ChangeField& s) -> InfoTextField& { return *static_cast<ChangeEmail&>(s).email; }, "account",
         "Please enter a new email address", "Please check the email you entered and try again",
         "Your email change could not be sent; please check your connection and try again."},
        {"number", [] { return std::make_shared<ChangeNumber>(); },
         [](ChangeField& s) -> InfoTextField& { return *static_cast<ChangeNumber&>(s).phoneNumber; }, "account",
         "Please enter a new phone number", "Please check the phone number you entered and try again",
         "Your phone number change could not be sent; please check your connection and try again."},
    };
    // A refusal says what to check; a page or a lost reply whose read back
    // shows the old value says the change was not sent, never that the
    // value is wrong.
    const std::pair<FakeBackend::Response, bool> failures[] = {{FakeBackend::json({{"result", "error"}}), true},
                                                               {FakeBackend::raw("<html>no</html>"), false},
                                                               {FakeBackend::drop(), false}};
    for (const auto& s : screens) {
        SCOPED_TRACE(s.name);
        start({375, 667});
        backend->clearRequests();
        auto screen = show(s.make());
        // Saving with the field empty gives an Error alert, turns Save back on, and posts nothing.
        driver->tap(*screen->saveButton);
        driver->settle();
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "Error");
        EXPECT_EQ(alert->message, s.empty);
        driver->tapAlertAction("OK");
        driver->settle();
        EXPECT_TRUE(screen->saveButton->isEnabled());
        EXPECT_TRUE(backend->requests("POST", s.endpoint).empty());
        for (const auto& [failure, refused] : failures) {
            // The padded text checks that a failed save neither trims nor clears the field.
            s.field(*screen).setText("  x y ");
            // heldBack keeps the reply until releaseHeld, so Save can be seen turned off while the
            // request is out.
            backend->queue("POST", s.endpoint, failure.heldBack());
            driver->tap(*screen->saveButton);
            EXPECT_FALSE(screen->saveButton->isEnabled());
            ASSERT_TRUE(backend->releaseHeld("POST", s.endpoint));
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            EXPECT_EQ(driver->presentedAlert()->title, refused ? "Error" : "Not Sent");
            EXPECT_EQ(driver->presentedAlert()->message, refused ? s.failed : s.notSent);
            EXPECT_EQ(s.field(*screen).text(), "  x y ");
            EXPECT_TRUE(screen->saveButton->isEnabled());
            driver->tapAlertAction("OK");
            driver->settle();
            EXPECT_EQ(navigation->topViewController(), screen.get());
        }
        // A page or a lost reply says neither yes nor no: the profile read
        // back (which holds the old value) tells; a refusal reads nothing.
        EXPECT_EQ(backend->requests("GET", "profile").size(), 2u);
    }
}

// An account change that could not be sent (no connection; or its reply
// lost and the profile read back still holding the old address or number)
// says so, keeps what was typed and sends it as it stands when tapped again;
// it never tells the client their address is wrong.
TEST_F(AccountTest, AChangeThatCouldNotBeSentSaysSoAndKeepsWhatWasTyped) {
    // Each case gives the screen, how to fill it, where and under which parameter the value is
    // sent, and the not-sent message.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ChangeScreen>()> make;
        std::function<void(ChangeScreen&)> type;
        const char* endpoint;
        const char* parameter;
        const char* message;
        bool connects;  // its reply lost, the profile read back; else no connection
    };
    const auto email = [] { return std::make_shared<ChangeEmail>(); };
    const auto typeEmail = [](ChangeScreen& s) { static_cast<ChangeEmail&>(s).email->setText("new@example.com"); };
    const auto number = [] { return std::make_shared<ChangeNumber>(); };
    const auto typeNumber = [](ChangeScreen& s) { static_cast<ChangeNumber&>(s).phoneNumber->setText("4155550199"); };
    const auto password = [] { return std::make_shared<ChangePassword>(); };
    const auto typePassword = [](ChangeScreen& s) {
        static_cast<ChangePassword&>(s).password->setText("Secret1");
        static_cast<ChangePassword&>(s).confirmPassword->setText("Secret1");
    };
    const char* emailText = "Your email change could not be sent; please check your connection and try again.";
    const char* numberText = "Your phone number change could not be sent; please check your connection and try again.";
    const Case cases[] = {
        {"email lost", email, typeEmail, "account", "email", emailText, true},
        {"email offline", email, typeEmail, "account", "email", emailText, false},
        {"number lost", number, typeNumber, "account", "mobile", numberText, true},
        {"number offline", number, typeNumber, "account", "mobile", numberText, false},
        {"password offline", password, typePassword, "changepassword", "password",
         "Your password change could not be sent; please check your connection and try again.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        user()->email = "old@example.com";
        user()->mobile = "4155550100";
        backend->clearRequests();
        auto screen = show(c.make());
        c.type(*screen);
        // The read back still holds the old e-mail and number, so the change is known not to have
        // been made.
        if (c.connects) {
            backend->queue("POST", c.endpoint, FakeBackend::drop());
            backend->queue("GET", "profile",
                           FakeBackend::json({{"result", "success"},
                                              {"access_token", "tok"},
                                              {"data", {{"email", "old@example.com"}, {"mobile", "4155550100"}}}}));
        }
        // The fake backend's address is kept so it can be put back after the alert.
        const std::string backendURL = url();
        // Pointing at port 1 on the loopback address makes the request fail to connect.
        if (!c.connects) url() = "http://127.0.0.1:1/";
        driver->tap(*screen->saveButton);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        // Restored before the retry, so the second tap reaches the fake backend.
        url() = backendURL;
        EXPECT_EQ(driver->presentedAlert()->title, "Not Sent");
        EXPECT_EQ(driver->presentedAlert()->message, c.message);
        driver->tapAlertAction("OK");
        driver->settle();
        EXPECT_EQ(navigation->topViewController(), screen.get());
        EXPECT_TRUE(screen->saveButton->isEnabled());
        EXPECT_EQ(user()->email, "old@example.com");
        EXPECT_EQ(user()->mobile, "4155550100");

        // Tapped again, what was typed goes as it stands.
        backend->queue("POST", c.endpoint, FakeBackend::json({{"result", "success"}}));
        // The second save is accepted and the screen leaves; the last POST must carry what the
        // field holds now.
        driver->tap(*screen->saveButton);
        ASSERT_TRUE(pump([&] { return navigation->topViewController() != screen.get(); }));
        auto posts = backend->requests("POST", c.endpoint);
        ASSERT_FALSE(posts.empty());
        std::string typed;
        // The typed value is read back from the screen's own field; for the password screen, that
        // is the password field.
        if (auto* e = dynamic_cast<ChangeEmail*>(screen.get())) typed = e->email->text();
        if (auto* n = dynamic_cast<ChangeNumber*>(screen.get())) typed = n->phoneNumber->text();
        if (auto* p = dynamic_cast<ChangePassword*>(screen.get())) typed = p->password->text();
        EXPECT_EQ(posts.back().value(c.parameter), std::optional<std::string>(typed));
    }
}

// Every change screen shows the backend's reason for a refusal only as the
// one rule lets it through; otherwise its own line.
TEST_F(AccountTest, AChangeRefusalShowsItsReasonOnlyWhenItIsAPlainSentence) {
    // For each screen: a builder, a field accessor, and the screen's own refusal line.
    struct Screen {
        const char* name;
        std::function<std::shared_ptr<ChangeField>()> make;
        std::function<InfoTextField&(ChangeField&)> field;
        const char* failed;
    };
    const Screen screens[] = {
        {"email", [] { return std::make_shared<ChangeEmail>(); },
         [](ChangeField& s) -> InfoTextField& { return *static_cast<ChangeEmail&>(s).email; },
         "Please check the email you entered and try again"},
        {"number", [] { return std::make_shared<ChangeNumber>(); },
         [](ChangeField& s) -> InfoTextField& { return *static_cast<ChangeNumber&>(s).phoneNumber; },
         "Please check the phone number you entered and try again"},
    };
    for (const auto& s : screens)
        for (const auto& c : screentest::refusalCases("That value belongs to another account.")) {
            SCOPED_TRACE(std::string(s.name) + " " + c.name);
            // The smallest screen is used, so the check that the alert's first button lies on
            // screen is meaningful.
            start({320, 480});
            auto screen = show(s.make());
            s.field(*screen).setText("  x y ");
            backend->queue("POST", "account", c.reply);
            driver->tap(*screen->saveButton);
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            EXPECT_EQ(driver->presentedAlert()->title, "Error");
            EXPECT_EQ(driver->presentedAlert()->message, c.shown ? c.reason : s.failed);
            screentest::expectFirstAlertButtonOnScreen(*driver, {320, 480});
            driver->tapAlertAction("OK");
            driver->settle();
            EXPECT_TRUE(screen->saveButton->isEnabled());
        }
}

// Both fields are checked locally before anything is sent. A refusal keeps the screen, and an
// acceptance pops back to the root after posting only the new password.
TEST_F(AccountTest, PasswordChecksBothFieldsAndSendsOnlyTheNewPassword) {
    struct Case {
        const char* password;
        const char* confirm;
        const char* message;
    };
    // Either field empty gives one message. Any difference between the fields, down to letter case
    // or a trailing space, is a mismatch. None of these cases posts.
    const Case refusals[] = {
        {"", "", "Please enter and confirm a new password"},
        {"abc", "", "Please enter and confirm a new password"},
        {"", "abc", "Please enter and confirm a new password"},
        {"Secret1", "secret1", "Your passwords do not match.\nTry Again"},
        {"Secret1", "Secret1 ", "Your passwords do not match.\nTry Again"},
    };
    auto screen = show(std::make_shared<ChangePassword>());
    EXPECT_TRUE(screen->password->isFirstResponder());
    EXPECT_TRUE(screen->password->isSecureTextEntry());
    // Return moves on, then does nothing more.
    driver->pressReturn();
    EXPECT_TRUE(screen->confirmPassword->isFirstResponder());
    driver->pressReturn();
    EXPECT_TRUE(screen->confirmPassword->isFirstResponder());
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.message);
        screen->password->setText(c.password);
        screen->confirmPassword->setText(c.confirm);
        driver->tap(*screen->saveButton);
        driver->settle();
        ASSERT_TRUE(driver->presentedAlert());
        EXPECT_EQ(driver->presentedAlert()->message, c.message);
        driver->tapAlertAction("OK");
        driver->settle();
    }
    EXPECT_TRUE(backend->requests("POST", "changepassword").empty());

    screen->password->setText("x");
    screen->confirmPassword->setText("x");
    // A result other than "success" counts as a refusal and shows the screen's own message.
    backend->queue("POST", "changepassword", FakeBackend::json({{"result", "nope"}}));
    driver->tap(*screen->saveButton);
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    EXPECT_EQ(driver->presentedAlert()->message, "Please check the password you entered and try again");
    driver->tapAlertAction("OK");
    driver->settle();

    backend->queue("POST", "changepassword", FakeBackend::json({{"result", "success"}}));
    driver->tap(*screen->saveButton);
    // On acceptance, the stack drops back to its single root screen.
    ASSERT_TRUE(pump([&] { return navigation->viewControllers().size() == 1; }));
    auto posts = backend->requests("POST", "changepassword");
    // Two posts in all, the refused one and this one. The second sends the password once, with no
    // confirmPassword parameter.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].value("password"), std::optional<std::string>("x"));
    EXPECT_EQ(posts[1].value("confirmPassword"), std::nullopt);
    // An accepted password change still reloads the profile once.
    EXPECT_EQ(backend->requests("GET", "profile").size(), 1u);
    // No console line logs the password as a query value.
    for (const auto& line : foundation::Console::shared().lines()) EXPECT_EQ(line.find("password=x"), std::string::npos);
}

// Both password fields and their captions lie above Save, which lies above
// the keyboard, on every phone; where they fit as laid out (568 points and
// taller) nothing moves.
TEST_F(AccountTest, ChangePasswordFieldsAndCaptionsLieAboveSaveOnEveryPhone) {
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(screentest::sizeName(size));
        start(size);
        auto screen = show(std::make_shared<ChangePassword>());
        driver->settle();
        driver->layout();
        // The keyboard is up as the screen appears, with the first field focused.
        ASSERT_TRUE(ui::Keyboard::shared().isVisible());
        const ui::Rect keys = ui::Keyboard::shared().frame();
        const ui::Rect save = frameOf(*screen->saveButton);
        const ui::Rect bar = frameOf(*navigation->navigationBar());
        EXPECT_LE(save.maxY(), keys.minY());
        // Starts below the navigation bar. Each view must begin at or after the previous one's
        // bottom and end above Save.
        double above = bar.maxY();
        for (ui::View* v : {static_cast<ui::View*>(screen->headerPW.get()), static_cast<ui::View*>(screen->password.get()),
                            static_cast<ui::View*>(screen->headerConfirm.get()),
                            static_cast<ui::View*>(screen->confirmPassword.get())}) {
            const ui::Rect r = frameOf(*v);
            EXPECT_GE(r.minY(), above);  // in order, none over another, none under the bar
            EXPECT_LE(r.maxY(), save.minY());
            above = r.maxY();
        }
        // The captions and fields at full size, a caption as tall as its line.
        EXPECT_EQ(frameOf(*screen->headerConfirm).height(),
                  std::max(20.0, std::ceil(screen->headerConfirm->font()->lineHeight())));
        // Fields are 30 points tall on narrow phones and 40 otherwise.
        EXPECT_EQ(frameOf(*screen->confirmPassword).height(), size.width < 375 ? 30 : 40);
        // From 568 points up, the fixed positions hold: fields at 130 and 220 on narrow phones,
        // 150 and 250 otherwise, and Save's bottom sits aboveKeyboard() above the bottom of the
        // screen.
        if (size.height >= 568) {
            const bool small = size.width < 375;
            EXPECT_EQ(frameOf(*screen->password).minY(), small ? 130 : 150);
            EXPECT_EQ(frameOf(*screen->confirmPassword).minY(), small ? 220 : 250);
            EXPECT_EQ(save.maxY(), size.height - aboveKeyboard());
        }
        // Typing in the second field, it and its caption can be seen.
        driver->tap(*screen->confirmPassword);
        EXPECT_TRUE(screen->confirmPassword->isFirstResponder());
    }
}

TEST_F(AccountTest, BackDuringTheRequestLeavesAtOnceAndStillReloadsTheProfile) {
    auto screen = show(std::make_shared<ChangeNumber>());
    screen->phoneNumber->setText("4155550199");
    // The POST is held so that Back is tapped while the request is out.
    backend->queue("POST", "account", FakeBackend::json({{"result", "success"}}).heldBack());
    driver->tap(*screen->saveButton);
    // The back control is the navigation bar's left view.
    driver->tap(*navigation->navigationBar()->leftView());
    driver->settle();
    // The screen leaves at once, without waiting for the reply.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    ASSERT_TRUE(backend->releaseHeld("POST", "account"));
    // Once the reply lands, the profile is reloaded even though the screen is gone. drain then
    // lets the rest finish, with no alert, no extra screen, and the spinner off.
    ASSERT_TRUE(pump([&] { return !backend->requests("GET", "profile").empty(); }));
    drain();
    EXPECT_FALSE(driver->presentedAlert());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // The spinner either no longer exists or is detached from any view.
    EXPECT_FALSE(loadingIndicator() && loadingIndicator()->superview());
}

TEST_F(AccountTest, EmailSaveTurnsSaveOffAndShowsTheScreensSpinnerWhileItRuns) {
    auto account = showAccount();
    driver->tap(*account->emailView->button);
    driver->settle();
    auto change = pushed<ChangeEmail>();
    ASSERT_NE(change, nullptr);
    driver->typeText("new@example.com");
    // Held so that the in-flight state can be inspected.
    backend->queue("POST", "account", FakeBackend::json({{"result", "success"}}).heldBack());
    driver->tap(*change->saveButton);
    ASSERT_TRUE(pump([&] { return !backend->requests("POST", "account").empty(); }));
    driver->settle();
    EXPECT_FALSE(change->saveButton->isEnabled());
    EXPECT_TRUE(busy());
    ASSERT_TRUE(loadingIndicator());
    // The spinner sits in the change screen's own view.
    EXPECT_EQ(loadingIndicator()->superview(), change->view().get());
    // A second tap meanwhile sends nothing more.
    driver->tap(*change->saveButton);
    // Both a tap and a direct save() are made while busy; the final count of one POST shows that
    // neither sent anything.
    change->save();
    // Made: while the account is reloaded the screen stays busy, Save off,
    // and then goes back.
    backend->queue("GET", "profile", FakeBackend::json({{"result", "success"}, {"access_token", "tok2"},
                                                        {"data", {{"email", "new@example.com"}, {"orderPlaced", 0}}}})
                                         .heldBack());
    // Releasing the POST starts the profile reload, which is itself held; during it the screen
    // stays busy with Save off.
    ASSERT_TRUE(backend->releaseHeld("POST", "account"));
    ASSERT_TRUE(pump([&] { return !backend->requests("GET", "profile").empty(); }));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), change.get());
    EXPECT_FALSE(change->saveButton->isEnabled());
    EXPECT_TRUE(busy());
    // A tap during the reload sends nothing either.
    driver->tap(*change->saveButton);
    ASSERT_TRUE(backend->releaseHeld("GET", "profile"));
    ASSERT_TRUE(pump([&] { return navigation->topViewController() == account.get(); }));
    driver->settle();
    EXPECT_FALSE(busy());
    // After going back, the screen is idle with Save on again.
    EXPECT_TRUE(change->saveButton->isEnabled());
    EXPECT_EQ(backend->requests("POST", "account").size(), 1u);
}

// After Back, a held change's reply is still handled. When accepted, the account and its row take
// the typed value; when refused, the error shows over My Account. Either way, nothing stays busy.
TEST_F(AccountTest, AChangeThatLandsAfterTheClientWentBackShowsWhereTheClientIs) {
    struct Case {
        const char* name;
        bool email;
        bool accepted;
        bool reloadLost = false;  // the profile reload after it
    };
    const Case cases[] = {{"e-mail saved", true, true},
                          {"number saved", false, true},
                          {"e-mail saved, its reload lost", true, true, true},
                          {"number saved, its reload lost", false, true, true},
                          {"e-mail refused", true, false},
                          {"number refused", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        auto account = showAccount();
        driver->tap(c.email ? *account->emailView->button : *account->phoneNumberView->button);
        driver->settle();
        const std::string typed = c.email ? "new@example.com" : "4155550199";
        driver->typeText(typed);
        // The POST is held so that Back can be tapped before its reply.
        backend->queue("POST", "account", FakeBackend::json({{"result", c.accepted ? "success" : "error"}}).heldBack());
        // on() sets a standing reply for every profile read: the typed value when accepted, the
        // old one otherwise, or a drop.
        backend->on("GET", "profile",
                    c.reloadLost ? FakeBackend::drop()
                                 : FakeBackend::json({{"result", "success"},
                                                      {"access_token", "tok"},
                                                      {"data",
                                                       {{"type", "User"},
                                                        {"orderPlaced", 0},
                                                        {"email", c.email && c.accepted ? typed : "dana@example.com"},
                                                        {"mobile", !c.email && c.accepted ? typed : "4155550100"}}}}));
        auto* change = dynamic_cast<ChangeScreen*>(navigation->topViewController());
        ASSERT_NE(change, nullptr);
        driver->tap(*change->saveButton);
        ASSERT_TRUE(pump([&] { return !backend->requests("POST", "account").empty(); }));
        // Back before the reply.
        driver->tap(*navigation->navigationBar()->leftView());
        driver->settle();
        ASSERT_EQ(navigation->topViewController(), account.get());
        // With no arguments, every held reply is released.
        backend->releaseHeld();
        auto& row = c.email ? *account->emailView->info : *account->phoneNumberView->info;
        if (c.accepted) {
            // When accepted, the row shows the typed value even if the reload is dropped, and the
            // account holds it too.
            EXPECT_TRUE(pump([&] { return row.text() == typed; })) << row.text();
            EXPECT_EQ(c.email ? user()->email : user()->mobile, typed);
            EXPECT_FALSE(driver->presentedAlert());
        } else {
            // When refused, the error alert appears over My Account, where the client now is, and
            // the row keeps the old value.
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            EXPECT_EQ(driver->presentedAlert()->title, "Error");
            EXPECT_EQ(driver->presentedAlert()->message,
                      c.email ? "Please check the email you entered and try again"
                              : "Please check the phone number you entered and try again");
            driver->tapAlertAction("OK");
            driver->settle();
            EXPECT_EQ(row.text(), c.email ? "dana@example.com" : "4155550100");
        }
        EXPECT_EQ(navigation->topViewController(), account.get());
        EXPECT_FALSE(busy());
    }
}

// An e-mail change that lands while a full-screen screen covers My Account
// (the place picker, the invitations): the account takes it, and My Account
// shows it once it is seen again.
TEST_F(AccountTest, AChangeLandingUnderAFullScreenScreenShowsWhenMyAccountIsSeenAgain) {
    auto account = showAccount();
    driver->tap(*account->emailView->button);
    driver->settle();
    driver->typeText("new@example.com");
    backend->queue("POST", "account", FakeBackend::json({{"result", "success"}}).heldBack());
    backend->on("GET", "profile",
                FakeBackend::json({{"result", "success"},
                                   {"access_token", "tok"},
                                   {"data", {{"type", "User"}, {"orderPlaced", 0}, {"email", "new@example.com"}}}}));
    auto* change = dynamic_cast<ChangeScreen*>(navigation->topViewController());
    ASSERT_NE(change, nullptr);
    driver->tap(*change->saveButton);
    ASSERT_TRUE(pump([&] { return !backend->requests("POST", "account").empty(); }));
    driver->tap(*navigation->navigationBar()->leftView());
    driver->settle();
    ASSERT_EQ(navigation->topViewController(), account.get());
    auto cover = std::make_shared<ui::ViewController>();
    // A screen presented over My Account takes its view out of the window, so the reply lands
    // while the account cannot be seen.
    account->presentViewController(cover, false);
    driver->settle();
    ASSERT_EQ(account->view()->window(), nullptr);

    backend->releaseHeld();
    // The account takes the new address while it is covered.
    ASSERT_TRUE(pump([&] { return user()->email == "new@example.com"; }));
    drain();
    cover->dismissViewControllerAnimated(false);
    driver->settle();
    // The new address is shown once the cover is dismissed and My Account appears again.
    EXPECT_EQ(account->emailView->info->text(), "new@example.com");
    EXPECT_FALSE(driver->presentedAlert());
    EXPECT_FALSE(busy());
}

// A change saved, then the client goes back and logs out before the reply:
// what the backend made or refused is told wherever the client is by then,
// so that they log in with what is now in force.
TEST_F(AccountTest, AChangeAnsweredAfterLogOutIsTold) {
    struct Case {
        const char* name;
        // Indexes the rows array built below.
        int row;  // 0 e-mail, 1 number, 2 password
        const char* endpoint;
        bool accepted;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {"password made", 2, "changepassword", true, "Password Changed",
         "Your password was changed. Log in with your new password."},
        {"e-mail made", 0, "account", true, "Email Changed",
         "Your email address was changed. Log in with your new email address."},
        {"number made", 1, "account", true, "Phone Number Changed", "Your phone number was changed."},
        {"password refused", 2, "changepassword", false, "Password Not Changed",
         "Your password was not changed. Log in with your current password."},
        {"e-mail refused", 0, "account", false, "Email Not Changed",
         "Your email address was not changed. Log in with your current email address."},
        {"number refused", 1, "account", false, "Phone Number Not Changed", "Your phone number was not changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        auto account = showAccount();
        // The rows are in the order used by Case::row.
        AccountDetails* rows[] = {account->emailView.get(), account->phoneNumberView.get(), account->passwordView.get()};
        driver->tap(*rows[c.row]->button);
        driver->settle();
        auto* change = dynamic_cast<ChangeScreen*>(navigation->topViewController());
        ASSERT_NE(change, nullptr);
        // The password screen needs both of its fields set; the other two screens take typed text
        // in their focused field.
        if (auto* password = dynamic_cast<ChangePassword*>(change)) {
            password->password->setText("N3w-secret");
            password->confirmPassword->setText("N3w-secret");
        } else {
            driver->typeText(c.row == 0 ? "new@example.com" : "4155550199");
        }
        backend->queue("POST", c.endpoint, FakeBackend::json({{"result", c.accepted ? "success" : "error"}}).heldBack());
        driver->tap(*change->saveButton);
        ASSERT_TRUE(pump([&] { return !backend->requests("POST", c.endpoint).empty(); }));
        driver->tap(*navigation->navigationBar()->leftView());
        driver->settle();
        ASSERT_EQ(navigation->topViewController(), account.get());
        // Log Out is tapped while the change's reply is held, so the session ends, with its token
        // cleared, before the reply lands.
        driver->tapText("Log Out");
        driver->settle();
        ASSERT_EQ(user()->accessToken, "");
        backend->releaseHeld();
        // Every case here has a title, so each expects an alert wherever the client is after
        // log-out.
        if (c.title) {
            EXPECT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            if (auto alert = driver->presentedAlert()) {
                EXPECT_EQ(alert->title, c.title);
                EXPECT_EQ(alert->message, c.message);
                driver->tapAlertAction("OK");
                driver->settle();
            }
        } else {
            drain();
            EXPECT_FALSE(driver->presentedAlert());
        }
        // Nothing of the ended session is loaded.
        EXPECT_TRUE(backend->requests("GET", "profile").empty());
        EXPECT_EQ(user()->accessToken, "");
        EXPECT_FALSE(busy());
    }
}

TEST_F(AccountTest, OfflineLogOutSignsOutKeepsTheTypeAndLeavesTheMenuClosed) {
    // The logout request is dropped, so no reply ever comes.
    backend->on("GET", "logout", FakeBackend::drop());
    foundation::SecureStore::shared().set("token", "tok");
    user()->ccBrand = "Visa";
    user()->ccLast4 = "4242";
    user()->passport = 8;
    trainers() = {std::make_shared<Trainer>()};
    upcomingWorkouts() = {std::make_shared<Workouts>()};
    auto account = showAccount();
    // Log Out clears everything locally before any reply: the menu is closed and removed, trainers
    // and upcoming workouts are emptied, the card and plan are reset, and the token is cleared
    // both in memory and in the secure store, while the type stays "User".
    driver->tapText("Log Out");
    EXPECT_FALSE(account->sideMenu.isOpen);
    EXPECT_EQ(account->sideMenu.menu->superview(), nullptr);
    EXPECT_TRUE(trainers().empty());
    EXPECT_TRUE(upcomingWorkouts().empty());
    EXPECT_EQ(user()->ccBrand, "");
    EXPECT_EQ(user()->passport, 0);
    EXPECT_EQ(user()->accessToken, "");
    EXPECT_EQ(user()->type, "User");
    EXPECT_FALSE(foundation::SecureStore::shared().get("token").has_value());
    driver->settle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // The logout request still goes out, carrying the token as it was before clearing.
    ASSERT_TRUE(pump([&] { return !backend->requests("GET", "logout").empty(); }));
    EXPECT_EQ(backend->requests("GET", "logout")[0].value("access_token"), std::optional<std::string>("tok"));
    // The next account screen shows no card of the previous account.
    auto next = std::make_shared<MyAccount>();
    navigation->pushViewController(next, false);
    driver->settle();
    EXPECT_EQ(next->planView->paymentMethod->text(), "");
    EXPECT_FALSE(driver->showsText("Visa ending in 4242"));
}

// Logging out from an open side menu closes it; the menu view is removed only after time passes.
TEST_F(AccountTest, AnOpenMenuClosesOnLogOut) {
    auto account = showAccount();
    // Opened first, so that log-out has a menu to close.
    account->sideMenu.openOrClosed(true);
    account->sideMenu.logout();
    EXPECT_FALSE(account->sideMenu.isOpen);
    // The menu leaves its superview only after a second has passed, while isOpen is false straight
    // away.
    driver->advance(1);
    EXPECT_EQ(account->sideMenu.menu->superview(), nullptr);
}

// A 100-character address and name, and the longest card brand: every text
// of the account reads whole or visibly shortened (the pictures' check).
TEST_F(AccountTest, TheLongestTextsAtEverySize) {
    // Repeats the 31-character fragment until the string has at least 90 characters (93), cuts it
    // to 88 and adds the 12-character domain, giving 100 characters.
    std::string longest;
    while (longest.size() < 90) longest += "maximiliana.wolfeschlegelstein.";
    longest = longest.substr(0, 88) + "@example.com";
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(screentest::sizeName(size));
        start(size);
        user()->firstname = longest;
        user()->lastname = longest;
        user()->email = longest;
        user()->mobile = "+44 20 7946 0958 0000";
        // A 12-session plan with 12 remaining, beyond the eight circles.
        user()->passport = 12;
        user()->remainingWorkouts = 12;
        user()->billingMonthEndDate = "2024-09-25";
        user()->ccBrand = "American Express";
        user()->ccLast4 = "0005";
        showAccount();
        // gallery records the screen as a picture under this name for each size.
        gallery("account-longest");
    }
}

// For each phone: My Account with a plan and a card, then without them, then each change screen
// pushed and popped in turn.
TEST_F(AccountTest, Pictures) {
    for (ui::Size size : phoneSizes) {
        start(size);
        user()->email = "dana.reyes@example.com";
        user()->mobile = "4155550100";
        user()->passport = 8;
        user()->remainingWorkouts = 3;
        user()->billingMonthEndDate = "2024-03-31";
        user()->ccBrand = "Visa";
        user()->ccLast4 = "4242";
        showAccount();
        gallery("account-with-plan");
        user()->passport = 0;
        user()->remainingWorkouts = 0;
        user()->ccBrand = "";
        // The empty card list makes the plain account show "No Card on File", which is waited for
        // before its picture is taken.
        backend->on("GET", "cards", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
        auto plain = std::make_shared<MyAccount>();
        navigation->pushViewController(plain, false);
        driver->settle();
        ASSERT_TRUE(pump([&] { return plain->planView->paymentMethod->text() == "No Card on File"; }));
        gallery("account-without-plan");
        for (int which = 0; which < 3; ++which) {
            std::shared_ptr<ui::ViewController> change;
            if (which == 0) change = std::make_shared<ChangeEmail>();
            if (which == 1) change = std::make_shared<ChangeNumber>();
            if (which == 2) change = std::make_shared<ChangePassword>();
            navigation->pushViewController(change, false);
            driver->settle();
            gallery(which == 0 ? "change-email" : which == 1 ? "change-number" : "change-password");
            navigation->popViewControllerAnimated(false);
            driver->settle();
        }
    }
}

}  // namespace
