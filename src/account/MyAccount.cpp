/*
 * Builds the account screen: a scroll view holding the billing header, the sessions and plan rows,
 * the account header and the e-mail, phone and password rows, with "Log Out" pinned to the root
 * view below the scroll area. viewDidLoad lays everything out once and subscribes to the
 * account-reload notification, which redraws contact details, card and plan. viewWillAppear
 * redraws the card and contact rows and may ask the backend for the card. viewDidLayoutSubviews
 * re-frames the scroll view and stretches its content past the last row. The destructor
 * unsubscribes, since the notification block captures this.
 */
#include "account/MyAccount.h"

#include <algorithm>

#include "account/ChangeEmail.h"
#include "account/ChangeNumber.h"
#include "account/ChangePassword.h"
#include "app/AppDelegate.h"
#include "backend/AppState.h"
#include "backend/Reply.h"
#include "backend/Request.h"
#include "backend/User.h"
#include "foundation/NotificationCenter.h"
#include "sdk/Analytics.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

// The content height floor is the screen height less 64 points, and layout only ever grows past
// it. The three action names are the strings the detail rows' buttons target in viewDidLoad, so a
// name changed on one side must change on the other.
MyAccount::MyAccount() : detailScreenHeight(screenHeight() - 64) {
    defineAction("changeEmail", [this](foundation::Object*) { changeEmail(); });
    defineAction("changeNumber", [this](foundation::Object*) { changeNumber(); });
    defineAction("changePassword", [this](foundation::Object*) { changePassword(); });
}

// The caller places the header vertically. Here it is half the screen wide, 30 high and 20 points
// from the left, inside the scroll view. The rule is a 0.5-point hairline pinned to the header's
// bottom.
void MyAccount::makeHeader(ui::Label& header, ui::View& rule, const std::string& text) {
    header.setTranslatesAutoresizingMaskIntoConstraints(false);
    header.setText(text);
    header.setFont(ui::Font::named("SourceSansPro-Regular", headerSize));
    header.setTextColor(trevalyneGreen());
    scrollView->addSubview(header.sharedSelf());
    ui::setSize(header, {screenWidth() / 2, 30});
    ui::alignToParent(header, ui::Edge::Left, 20);

    rule.setTranslatesAutoresizingMaskIntoConstraints(false);
    rule.setBackgroundColor(lightGrayLine());
    header.addSubview(rule.sharedSelf());
    ui::setSize(rule, {screenWidth(), 0.5});
    // Aligned to the root view, not the header, so the rule starts at the screen's left edge
    // instead of the header's 20-point inset, and spans the full width.
    ui::alignEdge(rule, ui::Edge::Left, *view());
    ui::alignToParent(rule, ui::Edge::Bottom, 0);
}

void MyAccount::viewDidLoad() {
    ui::View& root = *view();
    // On screens narrower than 375 points the header font drops from 16 to 14, and the gap above
    // "Account Details" drops from 30 to 10. This has to come before makeHeader and placeBelow,
    // which read these values.
    if (screenWidth() < 375) {
        headerSize = 14;
        accountHeaderOffset = 10;
    }
    // Only screens shorter than 568 points scroll; taller ones show the whole content at once.
    scrollView->setScrollEnabled(screenHeight() < 568);
    setTitle("My Account");
    root.setBackgroundColor(ui::Color::white());

    // Framed again after every layout pass; framed now so the first pass places its content.
    scrollView->setFrame({0, 0, screenWidth(), screenHeight() - 80});
    // A first guess only: viewDidLayoutSubviews replaces it once the rows have real frames.
    scrollView->setContentSize({screenWidth(), detailScreenHeight});
    scrollView->setDelegate(this);
    root.addSubview(scrollView);

    // The billing header is pinned to the top of the scroll content. The sessions and plan rows
    // stack under it with no gap, and each one is centred.
    makeHeader(*billingHeader, *billingLine, "Billing Information");
    ui::alignToParent(*billingHeader, ui::Edge::Top, 0);
    scrollView->addSubview(sessionsView);
    ui::centerHorizontallyInParent(*sessionsView);
    ui::placeBelow(*sessionsView, *billingHeader, 0);
    scrollView->addSubview(planView);
    ui::centerHorizontallyInParent(*planView);
    ui::placeBelow(*planView, *sessionsView, 0);

    makeHeader(*accountHeader, *headerLine, "Account Details");
    ui::placeBelow(*accountHeader, *planView, accountHeaderOffset);

    // `above` chains the rows: e-mail under the account header, phone under e-mail, password under
    // phone. `action` must be one of the names defined in the constructor.
    struct Row {
        AccountDetails& row;
        const char* title;
        const char* action;
        ui::View& above;
        // Three "Change" buttons: a screen reader says which.
        const char* spoken;
    };
    for (const Row& r : {Row{*emailView, "Email:", "changeEmail", *accountHeader, "Change Email"},
                         Row{*phoneNumberView, "Phone Number:", "changeNumber", *emailView, "Change Phone Number"},
                         Row{*passwordView, "Password:", "changePassword", *phoneNumberView, "Change Password"}}) {
        r.row.title->setText(r.title);
        r.row.button->accessibilityLabel = r.spoken;
        r.row.button->addTarget(this, r.action, ui::ControlEvents::TouchUpInside);
        scrollView->addSubview(r.row.sharedSelf());
        ui::centerHorizontallyInParent(r.row);
        ui::placeBelow(r.row, r.above, 0);
    }
    // A change saved after the client came back here lands later: the rows
    // follow the account whenever its profile is reloaded.
    foundation::NotificationCenter::defaultCenter().addObserver(this, AccountReloadedNotification,
                                                                [this](const foundation::Notification&) {
                                                                    // All three redraws read the current user, so a
                                                                    // reload shows new contact details, card, plan,
                                                                    // renewal and circles together.
                                                                    showContactDetails();
                                                                    showCard();
                                                                    showPlan();
                                                                });
    // Eight bullets stand in the password row; the actual password text is never read here.
    passwordView->info->setText(" \u2022 \u2022 \u2022 \u2022 \u2022 \u2022 \u2022 \u2022");

    // On the root view, not the scroll view, so it never scrolls. It is 50 high and 20 above the
    // bottom, so its top is 70 above the bottom. The scroll frame ends 80 above the bottom,
    // leaving a 10-point gap.
    root.addSubview(logoutButton);
    logoutButton->setTitle("Log Out", ui::ControlState::Normal);
    logoutButton->setTitleColor(trevalyneLightGray(), ui::ControlState::Normal);
    logoutButton->layer().borderWidth = 1;
    logoutButton->layer().borderColor = trevalyneLightGray();
    logoutButton->addTarget(this, "logout", ui::ControlEvents::TouchUpInside);
    ui::setSize(*logoutButton, {screenWidth() - 30, 50});
    ui::centerHorizontallyInParent(*logoutButton);
    ui::alignToParent(*logoutButton, ui::Edge::Bottom, 20);
}

void MyAccount::viewDidLayoutSubviews() {
    // The scroll area ends above "Log Out", and its content reaches below
    // the last row, whatever the rows above came to.
    scrollView->setFrame({0, 0, screenWidth(), screenHeight() - 80});
    // Example: on a 568-point screen the floor is 504. If the password row ends at 520, end is
    // 530, and the content becomes 530 high.
    const double end = passwordView->frame().maxY() + 10;
    scrollView->setContentSize({screenWidth(), std::max(detailScreenHeight, end)});
}

// The card row is drawn first from what is already known. A request goes out only when no brand is
// known, no answer has come yet and there is an access token. cardAnswered_ stays true once set,
// so later appearances never ask again.
void MyAccount::viewWillAppear(bool) {
    sideMenu.setUpBar();
    showCard();
    // Without a card known, the sign-in's card request may not have
    // answered yet: the row waits for an answer rather than guess.
    if (user()->ccBrand.empty() && !cardAnswered_ && !user()->accessToken.empty())
        user()->getCreditCard(user()->accessToken,
                              Request(*this).then([](MyAccount& self, const std::optional<std::string>& result,
                                                     const std::optional<net::Error>& error) {
                                  // On an error or a failed reply, cardAnswered_ stays false and
                                  // the row stays blank. The next appearance asks again.
                                  if (error || !Reply::isSuccess(result)) return;
                                  self.cardAnswered_ = true;
                                  self.showCard();
                              }));
    showContactDetails();
    tracker()->setScreenName("My Account");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

// Removing the observer keeps the reload block, which holds this, from running after the screen is
// gone.
MyAccount::~MyAccount() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

void MyAccount::showContactDetails() {
    emailView->info->setText(user()->email);
    phoneNumberView->info->setText(user()->mobile);
}

// With a brand, the card text comes from Plan. Without one, the row reads "No Card on File" only
// after the backend has answered, and is empty before that.
void MyAccount::showCard() {
    const auto& account = *user();
    if (!account.ccBrand.empty()) planView->paymentMethod->setText(Plan::cardText(account.ccBrand, account.ccLast4));
    else planView->paymentMethod->setText(cardAnswered_ ? "No Card on File" : "");
}

// sessionsView re-reads the account for its height, renewal line and circles. The plan label is
// rebuilt from the current passport value.
void MyAccount::showPlan() {
    sessionsView->showAccount();
    planView->passportPlan->setText(Plan::planText(user()->passport));
}

// Pushed with animation. If the screen is not inside a navigation controller, the tap does
// nothing.
void MyAccount::push(std::shared_ptr<ui::ViewController> screen) {
    if (auto* navigation = navigationController()) navigation->pushViewController(std::move(screen), true);
}

// Each tap makes a fresh change screen; none is kept or reused.
void MyAccount::changeEmail() { push(std::make_shared<ChangeEmail>()); }
void MyAccount::changeNumber() { push(std::make_shared<ChangeNumber>()); }
void MyAccount::changePassword() { push(std::make_shared<ChangePassword>()); }

}  // namespace trevalyne
