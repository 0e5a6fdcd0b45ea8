/*
 * Drives the side menu that each main screen carries, through a fake window driver at a 375×667
 * phone size unless a test starts another. showHost puts a host screen over the start screen, and
 * toggle taps its menu button. Rows are found by title and tapped at their centre in window
 * coordinates, so a row hidden by the backdrop would not be reached. Tests cover the bar setup,
 * the panel's slide below the bar, row geometry and the count labels. They also check that one tap
 * pushes exactly one screen, which shared lists Home and Log Out clear, and that reopening
 * mid-slide keeps panel and backdrop.
 */
#include "BuildPaths.h"
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "AppFixture.h"
#include "account/MyAccount.h"
#include "app/FAQ.h"
#include "app/Menu.h"
#include "app/StartScreen.h"
#include "backend/Trainer.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "payment/PassportMenu.h"
#include "search/TrainerFilter.h"
#include "search/Trainers.h"
#include "ui/ColorPalette.h"
#include "workouts/MyWorkouts.h"

namespace apptest {
namespace {

class SideMenuTest : public AppTest {
protected:
    // A stack of start screen (root) and `host`, as after a sign-in.
    template <class Host>
    std::shared_ptr<Host> showHost() {
        auto root = std::make_shared<trevalyne::StartScreen>();
        navigation = driver->showInNavigation(root);
        auto host = std::make_shared<Host>();
        navigation->pushViewController(host, false);
        driver->settle();
        drain();
        // The start screen's loading requests are dropped so backend checks see only what the menu
        // caused; the stack is root plus host, which is why one push from a row makes three
        // screens.
        backend->clearRequests();
        return host;
    }
    void toggle(trevalyne::SideMenuHost& menu) {
        // Settling lets the slide finish, so after a toggle the panel's transform and isOpen show
        // the end state.
        driver->tap(*menu.menuButton);
        driver->settle();
    }
    // Where a row of the slid panel shows in the window.
    static ui::Point onScreen(const ui::View& row, const trevalyne::Menu&) {
        // Converting with a null view gives window coordinates, the space hitTest and tap use; the
        // centre of the result is where a finger is put.
        const ui::Rect r = row.convertRect(row.bounds(), nullptr);
        return {r.midX(), r.midY()};
    }
    trevalyne::MenuButton* rowTitled(const trevalyne::Menu& menu, const std::string& title) {
        // Only the four text rows are searched; passportButton is left out and is reached through
        // its control event instead.
        for (auto* row : {menu.homeButton.get(), menu.myWorkoutsButton.get(), menu.myAccountButton.get(),
                          menu.faqButton.get()})
            if (row->currentTitle() == title) return row;
        return nullptr;
    }
    // A finger on the row of the open panel titled `title`.
    void tapEntry(trevalyne::SideMenuHost& host, const std::string& title) {
        auto* row = rowTitled(*host.menu, title);
        ASSERT_NE(row, nullptr) << title;
        driver->tap(onScreen(*row, *host.menu));
    }
    // Reached by a finger where the row shows.
    bool reachable(trevalyne::SideMenuHost& host, const ui::View& row) {
        ui::View* hit = driver->window().hitTest(onScreen(row, *host.menu));
        // A hit on the row or any view inside it counts, since a label in the row may take the
        // touch; a hit on the backdrop or another view means the row is covered.
        return hit && (hit == &row || hit->isDescendantOf(&row));
    }
    static void fillLists() {
        // Two trainers with the featured list holding the second, three upcoming workouts and one
        // past; three upcoming gives the "( 3 )" count, and the unequal sizes show which lists
        // Home and Log Out empty.
        trevalyne::trainers() = {std::make_shared<trevalyne::Trainer>(), std::make_shared<trevalyne::Trainer>()};
        trevalyne::trevalyneTrainer() = {trevalyne::trainers().back()};
        trevalyne::upcomingWorkouts() = {std::make_shared<trevalyne::Workouts>(),
                                         std::make_shared<trevalyne::Workouts>(),
                                         std::make_shared<trevalyne::Workouts>()};
        trevalyne::pastWorkouts() = {std::make_shared<trevalyne::Workouts>()};
    }

    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(SideMenuTest, OpeningSlidesThePanelBelowTheBarOverADimmedScreen) {
    auto host = showHost<trevalyne::FAQ>();
    auto& menu = host->sideMenu;
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_TRUE(host->navigationItem().hidesBackButton());
    EXPECT_EQ(navigation->navigationBar()->barTintColor(), trevalyne::navigationColor());
    EXPECT_EQ(navigation->navigationBar()->leftView(), menu.menuButton.get());
    EXPECT_EQ(menu.menuButton->frame().size, ui::Size(30, 15));

    toggle(menu);
    EXPECT_TRUE(menu.isOpen);
    EXPECT_EQ(menu.menu->superview(), host->view().get());
    EXPECT_EQ(menu.backgroundFade->superview(), host->view().get());
    EXPECT_EQ(menu.backgroundFade->alpha(), 1);
    EXPECT_EQ(menu.backgroundFade->backgroundColor(), ui::Color::white(0, 0.5));
    driver->layout();
    // The panel is half the view's height, 667 / 2 = 333.5, parked just above the top at y −333.5;
    // the transform moves it down 333.5 + 64, so its top rests at 64, below the bar.
    EXPECT_EQ(menu.menu->frame(), ui::Rect(0, -667.0 / 2, 375, 667.0 / 2));
    EXPECT_EQ(menu.menu->transform(), ui::AffineTransform::translation(0, 667.0 / 2 + 64));
    for (const char* entry : {"Home", "My Workouts", "My Account", "FAQ"}) {
        auto* row = rowTitled(*menu.menu, entry);
        ASSERT_NE(row, nullptr) << entry;
        EXPECT_TRUE(reachable(menu, *row)) << entry;
        EXPECT_TRUE(driver->showsText(entry)) << entry;
    }
    // The panel's top comes to rest 64 points below the view's top.
    EXPECT_EQ(onScreen(*menu.menu->homeButton, *menu.menu).y, 64 + 30);
    // Rows are 60 points high from the panel's top, so the fourth row, FAQ, starts at 3 × 60 =
    // 180.
    EXPECT_EQ(menu.menu->homeButton->frame(), ui::Rect(0, 0, 375, 60));
    EXPECT_EQ(menu.menu->faqButton->frame(), ui::Rect(0, 180, 375, 60));
    // On this host the passport row is not in the panel at all.
    EXPECT_EQ(menu.menu->passportButton->superview(), nullptr);
    std::filesystem::create_directories(TREVALYNE_BUILD_DIR "/screens");
    driver->snapshot(TREVALYNE_BUILD_DIR "/screens/side-menu-open.png");

    // The backdrop's tap closes; both leave once the slide has ended.
    driver->tap(ui::Point{187, 600});
    // The point (187, 600) lies below the panel's bottom at 64 + 333.5 = 397.5, so it hits the
    // backdrop; isOpen, alpha and transform flip at once, while removal waits for the slide.
    EXPECT_FALSE(menu.isOpen);
    EXPECT_EQ(menu.backgroundFade->alpha(), 0);
    EXPECT_EQ(menu.menu->transform(), ui::AffineTransform::identity());
    // After 0.6 seconds of simulated time the closing slide has ended and both views must be out
    // of the hierarchy.
    driver->advance(0.6);
    EXPECT_EQ(menu.menu->superview(), nullptr);
    EXPECT_EQ(menu.backgroundFade->superview(), nullptr);
}

// A profile of "passport" 1.8e308 and "orderPlaced" -1.8e308 leaves an
// infinite count: shown at the nearest whole number that fits.
TEST_F(SideMenuTest, ExtremeSessionCountsShowTheirNearestWholeNumber) {
    // Each count goes through remainingSessionsText: both infinities and 1e300 clamp to the 64-bit
    // signed limits, NaN becomes 0 and 4.4 becomes 4.
    const std::pair<double, const char*> cases[] = {
        {std::numeric_limits<double>::infinity(), "9223372036854775807 session(s) remaining"},
        {-std::numeric_limits<double>::infinity(), "-9223372036854775808 session(s) remaining"},
        {1e300, "9223372036854775807 session(s) remaining"},
        {std::nan(""), "0 session(s) remaining"},
        {4.4, "4 session(s) remaining"},
    };
    for (const auto& [count, text] : cases) {
        trevalyne::user()->remainingWorkouts = count;
        EXPECT_EQ(trevalyne::Menu::remainingSessionsText(), text) << count;
    }
}

TEST_F(SideMenuTest, CountAndSessionLabels) {
    auto& account = *trevalyne::user();
    account.passport = 8;
    account.remainingWorkouts = 2.5;
    auto host = showHost<trevalyne::MyWorkouts>();
    auto& menu = *host->sideMenu.menu;
    // Empty while no workouts are listed; after fillLists, the toggle brings "( 3 )", one per
    // upcoming workout.
    EXPECT_EQ(menu.numberOfWorkouts->text(), "");
    EXPECT_EQ(menu.numberOfWorkouts->superview(), menu.myWorkoutsButton.get());
    EXPECT_EQ(menu.remainingSessions->superview(), &menu);
    // A count of 2.5 shows as 3.
    EXPECT_EQ(menu.remainingSessions->text(), "3 session(s) remaining");

    fillLists();
    account.remainingWorkouts = -1;
    toggle(host->sideMenu);
    EXPECT_EQ(menu.numberOfWorkouts->text(), "( 3 )");
    // A negative count is shown as is.
    EXPECT_EQ(menu.remainingSessions->text(), "-1 session(s) remaining");
    driver->layout();
    // The count sits inside the My Workouts row at x 140; the sessions line starts at y 250, 10
    // points below the four 60-point rows.
    EXPECT_EQ(menu.numberOfWorkouts->frame(), ui::Rect(140, 15, 60, 30));
    EXPECT_EQ(menu.remainingSessions->frame(), ui::Rect(20, 250, 375, 40));
    EXPECT_TRUE(driver->showsText("( 3 )"));

    // A host made without sessions never shows the line.
    account.passport = 0;
    // passport is 0 only while the Trainers screen is built, then set back to 4; the line staying
    // detached shows the choice is made at construction and not revisited.
    auto other = std::make_shared<trevalyne::Trainers>();
    account.passport = 4;
    account.remainingWorkouts = 4;
    EXPECT_EQ(other->sideMenu.menu->remainingSessions->superview(), nullptr);
}

// Every host shows the bar, hides the back button, puts the menu icon on the
// left, slides its panel below the bar and pushes from its rows.
TEST_F(SideMenuTest, EveryHostSetsUpItsBarAndPanel) {
    using Shown = std::pair<std::shared_ptr<ui::ViewController>, trevalyne::SideMenuHost*>;
    struct Case {
        const char* name;
        std::function<Shown()> show;
        double slide;
    };
    // Takes a null pointer only to name the host type, and returns a case that shows that host and
    // hands back its menu.
    auto host = [this]<class Host>(Host*) {
        return [this]() -> Shown {
            auto screen = showHost<Host>();
            return {screen, &screen->sideMenu};
        };
    };
    // Each host slides its panel 64 points below the top except PassportMenu, whose panel rests
    // 104 points down.
    const std::vector<Case> cases = {
        {"TrainerFilter", host(static_cast<trevalyne::TrainerFilter*>(nullptr)), 64},
        {"Trainers", host(static_cast<trevalyne::Trainers*>(nullptr)), 64},
        {"MyWorkouts", host(static_cast<trevalyne::MyWorkouts*>(nullptr)), 64},
        {"MyAccount", host(static_cast<trevalyne::MyAccount*>(nullptr)), 64},
        {"FAQ", host(static_cast<trevalyne::FAQ*>(nullptr)), 64},
        {"PassportMenu", host(static_cast<trevalyne::PassportMenu*>(nullptr)), 104},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        auto [screen, menu] = c.show();
        EXPECT_FALSE(navigation->isNavigationBarHidden());
        EXPECT_EQ(navigation->navigationBar()->barTintColor(), trevalyne::navigationColor());
        EXPECT_TRUE(screen->navigationItem().hidesBackButton());
        EXPECT_EQ(navigation->navigationBar()->backButton(), nullptr);
        EXPECT_EQ(navigation->navigationBar()->leftView(), menu->menuButton.get());
        // Compared against the button's own origin, so only the 30 × 15 size is checked.
        EXPECT_EQ(menu->menuButton->frame(), ui::Rect(menu->menuButton->frame().origin, {30, 15}));
        EXPECT_EQ(menu->menuButton->contentMode(), ui::ContentMode::ScaleAspectFit);
        ASSERT_NE(menu->menuButton->currentImage(), nullptr);
        EXPECT_EQ(menu->menuButton->currentImage()->assetName(), "menu_icon");

        toggle(*menu);
        EXPECT_TRUE(menu->isOpen);
        EXPECT_EQ(menu->menu->transform(), ui::AffineTransform::translation(0, 667.0 / 2 + c.slide));
        tapEntry(*menu, "My Account");
        driver->settle();
        EXPECT_NE(dynamic_cast<trevalyne::MyAccount*>(navigation->topViewController()), nullptr);
        EXPECT_NE(navigation->topViewController(), screen.get());
        // Root, host and the pushed My Account: exactly one screen was added.
        EXPECT_EQ(navigation->viewControllers().size(), 3u);
        // Lets the pushed screen's own work finish before the next case restarts the app.
        drain();
    }
}

TEST_F(SideMenuTest, OneTouchPushesOneScreenHoweverOftenThePanelWasToggled) {
    struct Case {
        const char* entry;
        std::function<bool(ui::ViewController*)> isExpected;
    };
    const std::vector<Case> cases = {
        {"Home", [](ui::ViewController* c) { return dynamic_cast<trevalyne::TrainerFilter*>(c) != nullptr; }},
        {"My Workouts", [](ui::ViewController* c) { return dynamic_cast<trevalyne::MyWorkouts*>(c) != nullptr; }},
        {"My Account", [](ui::ViewController* c) { return dynamic_cast<trevalyne::MyAccount*>(c) != nullptr; }},
        {"FAQ", [](ui::ViewController* c) { return dynamic_cast<trevalyne::FAQ*>(c) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        auto host = showHost<trevalyne::FAQ>();
        // Six toggles open and close three times, leaving the panel closed; the seventh opens it,
        // so handlers piling up per toggle would show as extra pushes.
        for (int i = 0; i < 6; ++i) toggle(host->sideMenu);
        toggle(host->sideMenu);
        ASSERT_TRUE(host->sideMenu.isOpen);
        tapEntry(host->sideMenu, c.entry);
        driver->settle();
        EXPECT_FALSE(host->sideMenu.isOpen);
        // Still three screens however often the panel was toggled.
        ASSERT_EQ(navigation->viewControllers().size(), 3u);
        EXPECT_TRUE(c.isExpected(navigation->topViewController()));
        EXPECT_NE(navigation->topViewController(), host.get());
        EXPECT_EQ(host->sideMenu.menu->superview(), nullptr);
        drain();
        // Restarted after the checks, so the next case's showHost begins on a fresh window.
        start({375, 667});
    }
}

// Another phone of the account changed the e-mail, the number, the plan or
// the card since this one signed in: My Account, opened from the menu, shows what
// the backend holds now, not what the sign-in read.
TEST_F(SideMenuTest, MyAccountShowsTheAccountAsStoredNow) {
    struct Case {
        const char* name;
        nlohmann::ordered_json data;
        std::string email, mobile, plan;
        std::string last4 = "4242";
    };
    // Each case changes one thing at the backend against the local account set below, so a screen
    // showing the sign-in values fails exactly on that field.
    const Case cases[] = {
        {"e-mail changed", {{"email", "new@example.com"}, {"passport", 0}, {"orderPlaced", 0}}, "new@example.com",
         "4155550100", "None"},
        {"number changed", {{"mobile", "4155550199"}, {"passport", 0}, {"orderPlaced", 0}}, "old@example.com",
         "4155550199", "None"},
        {"plan bought", {{"passport", 4}, {"orderPlaced", 1}}, "old@example.com", "4155550100", "Passport - 4 sessions"},
        {"card stored", {{"passport", 0}, {"orderPlaced", 0}}, "old@example.com", "4155550100", "None", "1881"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        auto& account = *trevalyne::user();
        account.accessToken = "tok";
        account.type = "User";
        account.email = "old@example.com";
        account.mobile = "4155550100";
        account.ccBrand = "Visa";
        account.ccLast4 = "4242";
        account.passport = 0;
        account.orderPlaced = 0;
        auto host = showHost<trevalyne::FAQ>();
        backend->on("GET", "profile",
                    FakeBackend::json({{"result", "success"}, {"access_token", "tok"}, {"data", c.data}}));
        backend->on("GET", "cards",
                    FakeBackend::json({{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", c.last4}}}}));
        toggle(host->sideMenu);
        tapEntry(host->sideMenu, "My Account");
        driver->settle();
        auto* screen = dynamic_cast<trevalyne::MyAccount*>(navigation->topViewController());
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(pump([&] { return !backend->requests("GET", "profile").empty(); }));
        // The profile read carries the account's own token.
        EXPECT_EQ(backend->requests("GET", "profile")[0].value("access_token"), std::optional<std::string>("tok"));
        drain();
        driver->layout();
        EXPECT_EQ(screen->emailView->info->text(), c.email);
        EXPECT_EQ(screen->phoneNumberView->info->text(), c.mobile);
        // Only the start of the plan text is compared, so anything after the plan name does not
        // matter.
        EXPECT_EQ(screen->planView->passportPlan->text().substr(0, c.plan.size()), c.plan);
        EXPECT_EQ(screen->planView->paymentMethod->text(), "Visa ending in " + c.last4);
        // A review opened next charges on what this read said.
        EXPECT_EQ(trevalyne::user()->accountRead(), trevalyne::User::AccountRead::Current);
    }
}

TEST_F(SideMenuTest, TappingAnEntryByItsTextClosesThePanelAlsoWhereTheTitleReadsTheSame) {
    // On the FAQ page the bar's title reads "FAQ" too; the finger goes to the row.
    const struct {
        const char* entry;
        std::function<bool(ui::ViewController*)> isExpected;
    } cases[] = {
        {"FAQ", [](ui::ViewController* c) { return dynamic_cast<trevalyne::FAQ*>(c) != nullptr; }},
        {"Home", [](ui::ViewController* c) { return dynamic_cast<trevalyne::TrainerFilter*>(c) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        auto host = showHost<trevalyne::FAQ>();
        toggle(host->sideMenu);
        ASSERT_TRUE(host->sideMenu.isOpen);
        // tapText finds a view by its text; with the bar's title also reading "FAQ", the checks
        // below pass only if the row took the touch.
        driver->tapText(c.entry);
        driver->settle();
        EXPECT_FALSE(host->sideMenu.isOpen);
        EXPECT_EQ(host->sideMenu.menu->superview(), nullptr);
        ASSERT_EQ(navigation->viewControllers().size(), 3u);
        EXPECT_NE(navigation->topViewController(), host.get());
        EXPECT_TRUE(c.isExpected(navigation->topViewController()));
        drain();
        start({375, 667});
    }
}

TEST_F(SideMenuTest, ReopeningWithinTheSlideKeepsPanelAndBackdrop) {
    auto host = showHost<trevalyne::FAQ>();
    auto& menu = host->sideMenu;
    toggle(menu);
    driver->tap(*menu.menuButton);  // closing starts
    // Two tenths of a second in, the closing slide has not ended, so panel and backdrop are still
    // attached when the second tap reopens.
    driver->advance(0.2);
    driver->tap(*menu.menuButton);  // open again before the slide ends
    EXPECT_EQ(menu.backgroundFade->alpha(), 1);
    driver->advance(1);
    EXPECT_TRUE(menu.isOpen);
    EXPECT_EQ(menu.menu->superview(), host->view().get());
    EXPECT_EQ(menu.backgroundFade->superview(), host->view().get());
    // Exactly one recognizer on the backdrop: reopening did not add a second tap handler.
    EXPECT_EQ(menu.backgroundFade->gestureRecognizers().size(), 1u);
}

TEST_F(SideMenuTest, HomeEmptiesSearchResultsExceptOnTheHomeScreen) {
    auto faq = showHost<trevalyne::FAQ>();
    fillLists();
    toggle(faq->sideMenu);
    tapEntry(faq->sideMenu, "Home");
    driver->settle();
    // Home from another host clears both trainer lists but keeps the three upcoming workouts.
    EXPECT_TRUE(trevalyne::trainers().empty());
    EXPECT_TRUE(trevalyne::trevalyneTrainer().empty());
    EXPECT_EQ(trevalyne::upcomingWorkouts().size(), 3u);

    auto home = std::dynamic_pointer_cast<trevalyne::TrainerFilter>(navigation->viewControllers().back());
    ASSERT_NE(home, nullptr);
    fillLists();
    toggle(home->sideMenu);
    tapEntry(home->sideMenu, "Home");
    driver->settle();
    // From the home screen itself the trainers keep their 2 entries, yet a new home screen is
    // still pushed, making four screens.
    EXPECT_EQ(trevalyne::trainers().size(), 2u);
    EXPECT_EQ(navigation->viewControllers().size(), 4u);
    EXPECT_NE(navigation->topViewController(), home.get());
}

TEST_F(SideMenuTest, PassportScreenSlidesFurtherAndWiresItsRow) {
    auto host = showHost<trevalyne::PassportMenu>();
    toggle(host->sideMenu);
    // 667 / 2 = 333.5 plus 104 places the panel's top 104 points down on this host.
    EXPECT_EQ(host->sideMenu.menu->transform(), ui::AffineTransform::translation(0, 667.0 / 2 + 104));
    // The row is fired through its control event rather than by a tap at its position.
    host->sideMenu.menu->passportButton->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    driver->settle();
    EXPECT_NE(dynamic_cast<trevalyne::PassportMenu*>(navigation->topViewController()), nullptr);
    EXPECT_NE(navigation->topViewController(), host.get());
    EXPECT_FALSE(host->sideMenu.isOpen);
}

TEST_F(SideMenuTest, LogOutOfflineSignsOutAndReturnsToTheRoot) {
    // The backend drops the logout request, so signing out has to go ahead with no reply.
    backend->on("GET", "logout", FakeBackend::drop());
    foundation::SecureStore::shared().set("token", "account-token");
    foundation::SecureStore::shared().set("trainerURL", "https://dash.example/t/1");
    trevalyne::user()->accessToken = "account-token";
    auto host = showHost<trevalyne::MyAccount>();
    fillLists();
    driver->tapText("Log Out");
    // Checked before settling: the lists and the stored token are cleared by the tap itself, while
    // the stored trainer URL stays.
    EXPECT_TRUE(trevalyne::trainers().empty());
    EXPECT_TRUE(trevalyne::trevalyneTrainer().empty());
    EXPECT_TRUE(trevalyne::upcomingWorkouts().empty());
    EXPECT_TRUE(trevalyne::pastWorkouts().empty());
    EXPECT_FALSE(foundation::SecureStore::shared().get("token").has_value());
    EXPECT_EQ(foundation::SecureStore::shared().get("trainerURL"), std::optional<std::string>("https://dash.example/t/1"));
    driver->settle();
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_NE(dynamic_cast<trevalyne::StartScreen*>(navigation->topViewController()), nullptr);
    // The logout request still goes out carrying the account's token, though the store no longer
    // holds it.
    ASSERT_TRUE(backend->waitForRequests(1));
    auto logout = backend->requests("GET", "logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].value("access_token"), std::optional<std::string>("account-token"));
    drain();
    // The start screen came back: it loads again and resumes nothing.
    EXPECT_TRUE(backend->requests("GET", "profile").empty());
}

TEST_F(SideMenuTest, SmallScreenRowsAreFiftyPointsHigh) {
    start({320, 480});
    auto& account = *trevalyne::user();
    account.passport = 4;
    account.remainingWorkouts = 1;
    auto host = showHost<trevalyne::FAQ>();
    fillLists();
    toggle(host->sideMenu);
    driver->layout();
    auto& menu = *host->sideMenu.menu;
    // At 320×480 the panel is half of 480, so 240 high; rows shrink to 50, FAQ starts at 3 × 50 =
    // 150 and the sessions line ends at 250.
    EXPECT_EQ(menu.frame().size, ui::Size(320, 240));
    EXPECT_EQ(menu.faqButton->frame(), ui::Rect(0, 150, 320, 50));
    EXPECT_EQ(menu.remainingSessions->frame().maxY(), 250);
    // 240 + 64 brings the panel's top to 64 again.
    EXPECT_EQ(menu.transform(), ui::AffineTransform::translation(0, 240 + 64));
    EXPECT_TRUE(driver->showsText("1 session(s) remaining"));
    std::filesystem::create_directories(TREVALYNE_BUILD_DIR "/screens");
    driver->snapshot(TREVALYNE_BUILD_DIR "/screens/side-menu-open-320x480.png");
}

}  // namespace
}  // namespace apptest
