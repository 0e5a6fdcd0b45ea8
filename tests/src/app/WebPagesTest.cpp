/*
 * Tests the web-page screens: FAQ, Terms and Conditions and the trainer dashboard. These cover
 * loading, screen reports, the side menu and the page processes behind the web views. stackWith()
 * puts a start screen under the screen being tested, then settles, drains and clears the requests,
 * so later checks see only what the tested screen does. livePageProcesses() reads /proc to count
 * the page processes still running for this test program. Tests that wait on real page loads use
 * pumpWhileProgress with kPageSeconds as the limit.
 */
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AppFixture.h"
#include "app/FAQ.h"
#include "app/StartScreen.h"
#include "app/TermsAndConditions.h"
#include "app/TrainerDashboard.h"
#include "backend/Trainer.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "contacts/AddressBook.h"
#include "ui/BarButtonItem.h"

namespace apptest {
namespace {

using ::testing::ElementsAre;

class WebPagesTest : public AppTest {
protected:
    // The pushed screen ends up second on the stack, above a start screen. Its start-up requests
    // are cleared before the caller's checks.
    std::shared_ptr<ui::NavigationController> stackWith(std::shared_ptr<ui::ViewController> screen) {
        navigation = driver->showInNavigation(std::make_shared<trevalyne::StartScreen>());
        navigation->pushViewController(std::move(screen), true);
        driver->settle();
        drain();
        backend->clearRequests();
        return navigation;
    }
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(WebPagesTest, FAQLoadsItsPageOnceAndReportsEveryAppearance) {
    auto faq = std::make_shared<trevalyne::FAQ>();
    stackWith(faq);
    EXPECT_EQ(faq->title(), "FAQ");
    ASSERT_TRUE(faq->faq->request().has_value());
    EXPECT_EQ(faq->faq->request()->url, foundation::Settings::shared().string("faqURL"));
    EXPECT_EQ(faq->faq->frame(), ui::Rect(0, 0, 375, 667));
    // The FAQ shows no back button even though a screen lies below it.
    EXPECT_EQ(navigation->navigationBar()->backButton(), nullptr);

    // Covering and uncovering the FAQ makes it appear again. It reports a screen each time but
    // keeps its single load.
    navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver->settle();
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_EQ(faq->faq->loadCount(), 1);
    EXPECT_THAT(screenNames(), ElementsAre("Start Screen", "FAQ", "FAQ"));
}

TEST_F(WebPagesTest, FAQChosenOnTheFAQPagePushesASecondPage) {
    auto first = std::make_shared<trevalyne::FAQ>();
    stackWith(first);
    // The row is tapped at its centre in window coordinates, so the tap goes through hit testing
    // like a real touch.
    driver->tap(*first->sideMenu.menuButton);
    driver->settle();
    const ui::View& faqRow = *first->sideMenu.menu->faqButton;
    const ui::Rect row = faqRow.convertRect(faqRow.bounds(), nullptr);
    driver->tap(ui::Point{row.midX(), row.midY()});
    driver->settle();
    auto* second = dynamic_cast<trevalyne::FAQ*>(navigation->topViewController());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.get());
    // Three screens: the start screen and the two FAQ screens.
    EXPECT_EQ(navigation->viewControllers().size(), 3u);
    EXPECT_EQ(first->faq->loadCount(), 1);
    EXPECT_EQ(second->faq->loadCount(), 1);
    EXPECT_TRUE(second->navigationItem().hidesBackButton());
    EXPECT_EQ(navigation->navigationBar()->backButton(), nullptr);
    EXPECT_THAT(screenNames(), ElementsAre("Start Screen", "FAQ", "FAQ"));
}

// How long a page may go without progress: its page process starts first,
// which on a loaded machine (and sanitized) takes seconds.
constexpr double kPageSeconds = 120;

// Page processes of this test program that are still running.
int livePageProcesses() {
    // Each stat line reads "pid (name) state ppid ...". For example, in "1234 (trevalyne-web) S
    // 999", the state is at close + 2 ('S') and the parent id starts at close + 4 (999). A process
    // is counted when its name matches, its parent is this process and it is not a zombie ('Z').
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries without a readable stat file, such as non-process entries or processes that have
        // exited, are skipped.
        if (!std::getline(stat, line)) continue;
        // The last ')' is used because a process name may contain ')' itself. Lines too short to
        // hold a parent id are skipped.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size()) continue;
        const long parent = std::strtol(line.c_str() + close + 4, nullptr, 10);
        if (line.substr(open + 1, close - open - 1) == "trevalyne-web" && parent == ::getpid() && line[close + 2] != 'Z')
            ++found;
    }
    return found;
}

TEST_F(WebPagesTest, FAQScreensLeftBehindGiveTheirPageProcessesBack) {
    // The FAQ page is served by the fake backend, so a real page process loads it.
    backend->servePhoto("/faq", "<h1>Questions</h1><p>How do I book a trainer?</p>", "text/html");
    foundation::Settings::shared().set("faqURL", backend->origin() + "/faq");
    // Processes already running are counted first, so the checks below only count the ones this
    // test adds.
    const int before = livePageProcesses();
    auto first = std::make_shared<trevalyne::FAQ>();
    stackWith(first);
    ASSERT_TRUE(pumpWhileProgress([&] { return !first->faq->isBusy() && first->faq->accessibilityText() == "Questions How do I book a trainer?"; }, kPageSeconds));
    // The side menu pushes a new FAQ screen each time.
    constexpr int kVisits = 5;
    // Every FAQ web view is kept so its process can be checked after the screens have been left.
    std::vector<ui::WebView*> views{first->faq.get()};
    for (int i = 0; i < kVisits; ++i) {
        auto* top = dynamic_cast<trevalyne::FAQ*>(navigation->topViewController());
        ASSERT_NE(top, nullptr);
        driver->tap(*top->sideMenu.menuButton);
        driver->settle();
        const ui::View& faqRow = *top->sideMenu.menu->faqButton;
        const ui::Rect row = faqRow.convertRect(faqRow.bounds(), nullptr);
        driver->tap(ui::Point{row.midX(), row.midY()});
        driver->settle();
        auto* next = dynamic_cast<trevalyne::FAQ*>(navigation->topViewController());
        ASSERT_NE(next, top);
        // Each new FAQ screen must finish loading the same address before the next visit.
        ASSERT_TRUE(pumpWhileProgress([&] { return !next->faq->isLoading() && next->faq->url() == backend->origin() + "/faq"; },
                         kPageSeconds));
        views.push_back(next->faq.get());
    }
    // The start screen, the first FAQ and the five pushed FAQ screens.
    EXPECT_EQ(navigation->viewControllers().size(), 2u + kVisits);
    // Once the screens left behind have been out of the window a few seconds,
    // only the one shown keeps a page process.
    foundation::clock().advance(ui::WebView::kReleaseDelay + 1);
    // At most one process more than the baseline: the one for the FAQ still shown.
    EXPECT_TRUE(pump([&] { return livePageProcesses() - before <= 1; }, kPageSeconds)) << livePageProcesses() - before;
    // Every view except the last has given its process back, which shows as -1.
    for (std::size_t i = 0; i + 1 < views.size(); ++i) EXPECT_EQ(views[i]->processId(), -1) << i;
    EXPECT_GT(views.back()->processId(), 0);
    // Back to the first: its page is loaded again in a new process.
    navigation->popToViewController(first.get(), false);
    driver->settle();
    EXPECT_TRUE(pumpWhileProgress([&] { return first->faq->processId() > 0 && driver->showsText("How do I book a trainer?"); },
                     kPageSeconds));
    // The reload in a new process does not count as another load.
    EXPECT_EQ(first->faq->loadCount(), 1);
}

TEST_F(WebPagesTest, AnFAQPageInALoopOfAlertsLeavesTheSideMenuInReach) {
    // The page opens 300 alerts in a row, each as soon as the last one closes.
    backend->servePhoto("/faq",
                        "<p>Looping</p><script>setTimeout(() => { for (let i = 1; i <= 300; ++i) alert('Alert ' + i) }, 0)"
                        "</script>",
                        "text/html");
    foundation::Settings::shared().set("faqURL", backend->origin() + "/faq");
    auto faq = std::make_shared<trevalyne::FAQ>();
    stackWith(faq);
    ASSERT_TRUE(pumpWhileProgress([&] {
        // Laid out on every pump, so the page's first alert can be presented and then found.
        driver->layout();
        auto alert = driver->presentedAlert();
        return alert.has_value() && alert->message == "Alert 1";
    }, kPageSeconds));
    // The page's alert covers the page alone: the menu opens, and Home leaves it.
    driver->tap(*faq->sideMenu.menuButton);
    driver->settle();
    ASSERT_TRUE(faq->sideMenu.isOpen);
    const ui::View& home = *faq->sideMenu.menu->homeButton;
    const ui::Rect row = home.convertRect(home.bounds(), nullptr);
    driver->tap(ui::Point{row.midX(), row.midY()});
    driver->settle();
    EXPECT_NE(navigation->topViewController(), faq.get());
    EXPECT_FALSE(driver->presentedAlert().has_value());
    // Leaving through Home also dismisses the page's pending dialog.
    EXPECT_EQ(faq->faq->pageDialog(), nullptr);
}

TEST_F(WebPagesTest, TermsOpenModallyAndCloseWithTheStopItem) {
    auto host = std::make_shared<ui::ViewController>();
    driver->showInNavigation(host);
    // Opened twice, each time with a new screen, to check that closing leaves nothing presented.
    for (int opening = 1; opening <= 2; ++opening) {
        auto terms = std::make_shared<trevalyne::TermsAndConditions>();
        host->presentViewController(ui::NavigationController::make(terms), true);
        driver->settle();
        EXPECT_EQ(terms->title(), "Terms and Conditions");
        EXPECT_EQ(terms->terms->loadCount(), 1);
        EXPECT_EQ(terms->terms->request()->url, foundation::Settings::shared().string("termsURL"));
        auto close = terms->navigationItem().rightBarButtonItem();
        ASSERT_NE(close, nullptr);
        // The only close control is a Stop item on the right. There is no left item.
        EXPECT_EQ(close->systemItem(), std::optional<ui::BarButtonSystemItem>(ui::BarButtonSystemItem::Stop));
        EXPECT_EQ(terms->navigationItem().leftBarButtonItem(), nullptr);
        driver->tapBarButton(*close);
        driver->settle();
        EXPECT_EQ(host->presentedViewController(), nullptr);
    }
    // The screen reports under a name that differs from its title.
    EXPECT_THAT(screenNames(), ElementsAre("Terms & Conditions", "Terms & Conditions"));
}

TEST_F(WebPagesTest, DashboardLoadsOnlyWebAddresses) {
    struct Case {
        std::string address;
        bool loads;
    };
    // Only http and https addresses with a host load, and the scheme is matched without regard to
    // case. Empty addresses, other schemes, a missing host and a missing scheme load nothing.
    const std::vector<Case> cases = {
        {"https://dash.trevalyne.example/trainer/7", true}, {"http://dash.trevalyne.example/t", true},
        {"HTTPS://dash.trevalyne.example/t", true},         {"", false},
        {"javascript:alert(1)", false},                     {"file:///etc/passwd", false},
        {"trevalyne://dashboard", false},                   {"ftp://dash.trevalyne.example/", false},
        {"https:///nohost", false},                         {"dash.trevalyne.example/t", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto dashboard = std::make_shared<trevalyne::TrainerDashboard>();
        dashboard->trainerURL = c.address;
        // Loading the view is what starts the request for trainerURL.
        dashboard->view();
        EXPECT_EQ(dashboard->terms->request().has_value(), c.loads);
        if (c.loads) {
            EXPECT_EQ(dashboard->terms->request()->url, c.address);
        }
        EXPECT_EQ(dashboard->title(), "Trainer Dashboard");
    }
}

TEST_F(WebPagesTest, DashboardLogOutOfflineForgetsTheStoredSignIn) {
    // The logout request gets no reply, as if the device were offline.
    backend->on("GET", "logout", FakeBackend::drop());
    foundation::SecureStore::shared().set("token", "trainer-token");
    foundation::SecureStore::shared().set("trainerURL", "https://dash.trevalyne.example/t/7?key=k");
    trevalyne::user()->accessToken = "trainer-token";
    auto dashboard = std::make_shared<trevalyne::TrainerDashboard>();
    dashboard->trainerURL = "https://dash.trevalyne.example/t/7";
    stackWith(dashboard);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_TRUE(dashboard->navigationItem().hidesBackButton());
    // The workout and trainer lists are filled so the test can see which ones the log-out clears.
    trevalyne::upcomingWorkouts() = {std::make_shared<trevalyne::Workouts>()};
    trevalyne::pastWorkouts() = {std::make_shared<trevalyne::Workouts>()};
    trevalyne::trainers() = {std::make_shared<trevalyne::Trainer>()};

    driver->tapText("Logout");
    driver->settle();
    EXPECT_TRUE(trevalyne::upcomingWorkouts().empty());
    EXPECT_TRUE(trevalyne::pastWorkouts().empty());
    // The trainer list survives the log-out. The workout lists, the stored token and the stored
    // link do not.
    EXPECT_EQ(trevalyne::trainers().size(), 1u);
    EXPECT_FALSE(foundation::SecureStore::shared().get("token").has_value());
    EXPECT_FALSE(foundation::SecureStore::shared().get("trainerURL").has_value());
    EXPECT_FALSE(trevalyne::defaults().contains("trainerURL"));
    // The stack falls back to the start screen alone.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // The log-out itself, whatever else reached the backend first.
    ASSERT_TRUE(pump([&] { return !backend->requests("GET", "logout").empty(); }));
    // The log-out still sends the token the user had.
    EXPECT_EQ(backend->requests("GET", "logout").at(0).value("access_token"),
              std::optional<std::string>("trainer-token"));
    drain();
}

TEST_F(WebPagesTest, InvitingTwicePresentsTheSameScreenWithTheTrainerTexts) {
    trevalyne::trainerSharePage() = "Invite your clients";
    trevalyne::trainerShareSMS() = "Book me on Trevalyne";
    contacts::store::setAuthorizationStatus(contacts::AuthorizationStatus::Denied);
    auto dashboard = std::make_shared<trevalyne::TrainerDashboard>();
    dashboard->trainerURL = "https://dash.trevalyne.example/t/7";
    stackWith(dashboard);
    for (int i = 0; i < 2; ++i) {
        driver->tap(*dashboard->inviteButton);
        driver->settle();
        auto* presented = dynamic_cast<ui::NavigationController*>(dashboard->presentedViewController());
        ASSERT_NE(presented, nullptr);
        // Both taps present the same invite screen, not a new one.
        EXPECT_EQ(presented->viewControllers().at(0).get(), dashboard->invite.get());
        EXPECT_EQ(dashboard->invite->headerLabel->text(), "Invite your clients");
        EXPECT_EQ(dashboard->invite->messageVC->body(), "Book me on Trevalyne");
        // The bar is hidden while the invite screen is up and comes back, with Logout on the left,
        // after it closes.
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        driver->tapBarButton(*dashboard->invite->navigationItem().rightBarButtonItem());
        driver->settle();
        EXPECT_EQ(dashboard->presentedViewController(), nullptr);
        EXPECT_FALSE(navigation->isNavigationBarHidden());
        EXPECT_EQ(navigation->navigationBar()->leftView()->accessibilityText(), "Logout");
    }
    EXPECT_THAT(screenNames(), ElementsAre("Start Screen", "Trainer Dashboard", "Select Friends", "Trainer Dashboard",
                                           "Select Friends", "Trainer Dashboard"));
}

}  // namespace
}  // namespace apptest
