// Friend invitations: the address-book reading, the access answers, the
// selection and the SMS composer.
#include "../workouts/WorkoutsFixture.h"
#include "account/InviteFriends.h"
#include "contacts/AddressBook.h"
#include "ui/ClassTypeCell.h"
#include "ui/TrevalyneAssets.h"

using namespace workoutstest;
using namespace trevalyne;
using ::testing::ElementsAre;
using contacts::AuthorizationStatus;
using contacts::PersonData;

namespace {

// The fixture keeps one InviteFriends in `invite` and builds the home screen only on the first
// present(). Tests that swap `invite` or restart must reset `home` themselves to get a fresh
// navigation.
class InviteFriendsTest : public WorkoutsTest {
protected:
    // Presented as the home screen does.
    std::shared_ptr<InviteFriends> present() {
        // Later calls reuse the same home, so a second present() presents the same `invite` again
        // rather than a new one.
        if (!home) {
            home = std::make_shared<ui::ViewController>();
            navigation = driver->showInNavigation(home);
        }
        // The header text and message body are set before presenting. The composer test expects
        // the body to arrive in the message unchanged.
        invite->headerLabel->setText("Give a friend their first session free");
        invite->messageVC->setBody("Join me on Trevalyne: https://trevalyne.example/i/dana");
        home->presentViewController(ui::NavigationController::make(invite), true);
        driver->settle();
        driver->layout();
        return invite;
    }
    void tapRow(int row) { invite->contactsTable->userTapRow(ui::IndexPath::forRow(row, 0)); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // A missing name or number prints as "?". An empty number prints nothing, so "Gus Hale:"
        // means a number that was read but had no digits.
        for (const auto& c : invite->contacts) out.push_back(c->name.value_or("?") + ":" + c->number.value_or("?"));
        return out;
    }
    // Keeps only the console lines found in `wanted`, in console order and with repeats.
    // ElementsAre on the result therefore checks that exactly one expected line appeared.
    std::vector<std::string> consoleHas(const std::vector<std::string>& wanted) const {
        std::vector<std::string> out;
        for (const auto& line : foundation::Console::shared().lines())
            if (std::find(wanted.begin(), wanted.end(), line) != wanted.end()) out.push_back(line);
        return out;
    }
    // Four people despite the name. After digit reading, Ann's "+1 (415) 555-0101" and Di's
    // "415-555-0101" both become 4155550101, and sorting gives rows Ann, Bo, Cy, Di.
    void threePeople() {
        contacts::store::setPeople({{"Ann", "Lee", {"+1 (415) 555-0101"}},
                                    {"Bo", std::nullopt, {"415.555.0102"}},
                                    {"Cy", "Ma", {"(415) 555-0103"}},
                                    {"Di", "Nu", {"415-555-0101"}}});
        contacts::store::setAuthorizationStatus(AuthorizationStatus::Authorized);
    }
    std::shared_ptr<ui::ViewController> home;
    std::shared_ptr<InviteFriends> invite = std::make_shared<InviteFriends>();
};

// Contacts are expected sorted by shown name, and each number comes from the person's last phone
// entry, keeping only its digits. Eleven or twelve digits lose the first one: "+1 (212) 555-0107"
// gives 12125550107, which becomes 2125550107. A person with no name or no phone is dropped. A
// last entry with no digits still lists the person, with an empty number.
TEST_F(InviteFriendsTest, ReadingListsNamedPeopleWithTheirLastNumber) {
    contacts::store::setPeople({
        {"Zed", "Alpha", {"+1 (212) 555-0107"}},                 // 11 digits: the leading 1 goes
        {"Amy", std::nullopt, {"555-0123"}},                       // first name only
        {std::nullopt, "Baker", {"1 2 3 4 5 6 7 8 9 0 1 2"}},      // 12 digits: one goes
        {std::nullopt, std::nullopt, {"800 555 0100"}},            // no name: not listed
        {"Cleo", "Dunn", {}},                                      // no phone: not listed
        {"Eve", "Fox", {"(415) 555-0100", "646.555.0150"}},       // the last entry wins
        {"Gus", "Hale", {"(415) 555-0100", "n/a"}},               // a last entry without digits
    });
    contacts::store::setAuthorizationStatus(AuthorizationStatus::Authorized);
    present();
    EXPECT_THAT(names(), ElementsAre("Amy:5550123", "Baker:23456789012", "Eve Fox:6465550150", "Gus Hale:",
                                     "Zed Alpha:2125550107"));
    // Row 2 of the table is the third sorted contact, which shows the rows follow `contacts`
    // order.
    EXPECT_EQ(invite->contactsTable->numberOfRowsInSection(0), 5);
    auto cell = std::dynamic_pointer_cast<ClassTypeCell>(invite->contactsTable->cellForRowAtIndexPath(
        ui::IndexPath::forRow(2, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->label->text(), "Eve Fox");
}

// A huge address book opens with what rows show: each name cut to its
// start, each number read from its entry's start, in the book's order.
TEST_F(InviteFriendsTest, HugeNamesAndNumbersAreCutToWhatARowShows) {
    // The sizes are far past any row, so the test shows the reading stops at kNameShown and
    // kPhoneEntryRead instead of copying whole entries.
    const std::string longName(70000, 'n');
    const std::string longEntry(1 << 20, '7');
    std::vector<PersonData> people;
    for (int i = 0; i < 300; ++i) {
        // 7 and 300 share no factor, so (i * 7) % 300 hits each of 0..299 once. The ids are
        // 1000..1299 in shuffled order, and after sorting contacts[i] carries id 1000 + i.
        const std::string id = std::to_string(1000 + (i * 7) % 300);  // shuffled, all four digits
        people.push_back({id + longName, id + longName, {"(415) 555-0100", "+1 (212) 555-" + id + longEntry}});
    }
    // Cyrillic across the cut: no letter cut in two.
    std::string cyrillic = "a";
    for (std::size_t i = 0; i < InviteFriends::kNameShown / 2; ++i) cyrillic += "\xD0\x94";
    people.push_back({cyrillic, std::nullopt, {"555-0199"}});
    // The only digits sit after a megabyte of letters, beyond the read bound, so the expected
    // number is empty.
    people.push_back({"Zoe", std::nullopt, {std::string(1 << 20, 'x') + "5550111"}});  // digits only past the entry's start
    contacts::store::setPeople(std::move(people));
    contacts::store::setAuthorizationStatus(AuthorizationStatus::Authorized);
    present();
    // 300 generated people plus the two-byte name and Zoe.
    ASSERT_EQ(invite->contacts.size(), 302u);
    for (std::size_t i = 0; i < 300; ++i) {
        const auto& c = *invite->contacts[i];
        const std::string id = std::to_string(1000 + i);
        ASSERT_EQ(c.name->size(), InviteFriends::kNameShown) << i;
        EXPECT_EQ(c.name->substr(0, 5), id + "n") << i;
        // The entry's first characters: 1 212 555 and the id, then sevens up to the read bound.
        ASSERT_LE(c.number->size(), InviteFriends::kPhoneEntryRead) << i;
        // The leading 1 of "+1" is dropped as an 11-digit prefix would be, so id 1005 gives
        // "2125551005".
        EXPECT_EQ(c.number->substr(0, 10), "212555" + id) << i;
    }
    // In the order people sort names: "a..." before "Zoe".
    EXPECT_EQ(*invite->contacts[300]->name, cyrillic.substr(0, InviteFriends::kNameShown - 1));
    EXPECT_EQ(*invite->contacts[300]->number, "5550199");
    EXPECT_EQ(*invite->contacts[301]->name, "Zoe");
    EXPECT_EQ(*invite->contacts[301]->number, "");
    auto cell = std::dynamic_pointer_cast<ClassTypeCell>(invite->contactsTable->cellForRowAtIndexPath(
        ui::IndexPath::forRow(0, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->label->text(), *invite->contacts[0]->name);
}

// Each status must print exactly one of five console lines. Rows fill only when access is already
// authorized or the prompt is answered with OK.
TEST_F(InviteFriendsTest, EachAccessStatus) {
    struct Case {
        AuthorizationStatus status;
        const char* answer;  // the prompt's button, if one shows
        const char* line;
        std::size_t rows;
    };
    const Case cases[] = {
        {AuthorizationStatus::Authorized, nullptr, "Already authorized", 4},
        {AuthorizationStatus::Restricted, nullptr, "Access restricted", 0},
        {AuthorizationStatus::Denied, nullptr, "Denied access to address book", 0},
        {AuthorizationStatus::NotDetermined, "OK", "Access granted", 4},
        {AuthorizationStatus::NotDetermined, "Don't Allow", "Access not granted", 0},
    };
    // All five outcomes are listed, so consoleHas also catches a wrong or extra line, not just a
    // missing one.
    const std::vector<std::string> lines = {"Already authorized", "Access restricted", "Denied access to address book",
                                            "Access granted", "Access not granted"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        start({375, 667});
        // start() begins a fresh screen, so the old home and invite are dropped and present()
        // builds new ones.
        home.reset();
        invite = std::make_shared<InviteFriends>();
        threePeople();
        // Overrides the Authorized status that threePeople() just set.
        contacts::store::setAuthorizationStatus(c.status);
        present();
        if (c.answer) {
            // Only NotDetermined shows the prompt. The answer is handled later, so the test pumps
            // for the alert and then for the console line.
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            EXPECT_THAT(driver->presentedAlert()->actions, ElementsAre("Don't Allow", "OK"));
            driver->tapAlertAction(c.answer);
            driver->settle();
            ASSERT_TRUE(pump([&] { return !consoleHas(lines).empty(); }));
            // A layout pass after the answer lets the table report the rows that were read.
            driver->layout();
        }
        EXPECT_THAT(consoleHas(lines), ElementsAre(c.line));
        EXPECT_EQ(invite->contacts.size(), c.rows);
        EXPECT_EQ(static_cast<std::size_t>(invite->contactsTable->numberOfRowsInSection(0)), c.rows);
    }
}

// Nothing chosen asks for a friend; chosen rows without digits say that
// they have no number instead.
TEST_F(InviteFriendsTest, SendingWithoutANumberToTextSaysWhy) {
    // "call me" and "-" contain no digits, so both contacts are listed with empty numbers. No rows
    // selected gives the first message, one row the singular, and two rows the plural.
    struct Case { std::vector<int> rows; std::string message; };
    for (const Case& c : {Case{{}, "Please select at least one friend to invite"},
                          Case{{0}, "This contact has no phone number."},
                          Case{{0, 1}, "The contacts you selected have no phone number."}}) {
        contacts::store::setPeople({{"Ed", "Ox", {"call me"}}, {"Fay", std::nullopt, {"-"}}});
        contacts::store::setAuthorizationStatus(AuthorizationStatus::Authorized);
        invite = std::make_shared<InviteFriends>();
        present();
        ASSERT_EQ(invite->contacts.size(), 2u);
        for (int row : c.rows) tapRow(row);
        driver->tap(*invite->sendButton);
        driver->settle();
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert) << c.message;
        EXPECT_EQ(alert->title, "");
        EXPECT_EQ(alert->message, c.message);
        // No composer is shown, and the send button stays enabled for another try.
        EXPECT_NE(invite->presentedViewController(), invite->messageVC.get());
        EXPECT_TRUE(invite->sendButton->isEnabled());
        driver->tapAlertAction("OK");
        // Dismissing through home clears the presented stack, so the next loop can present a fresh
        // invite.
        home->dismissViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(InviteFriendsTest, ThreeSelectedGoToTheComposerAndASentMessageIsPosted) {
    threePeople();
    present();
    tapRow(2);
    tapRow(0);
    tapRow(3);
    // `numbers` keeps one entry per selected row, duplicates included, in tap order.
    EXPECT_EQ(invite->numbers, (std::vector<std::string>{"4155550103", "4155550101", "4155550101"}));
    tapRow(1);
    driver->tap(*invite->sendButton);
    driver->settle();
    ASSERT_EQ(invite->presentedViewController(), invite->messageVC.get());
    // Each number once, in the order chosen.
    EXPECT_EQ(invite->messageVC->recipients(), (std::vector<std::string>{"4155550103", "4155550101", "4155550102"}));
    EXPECT_EQ(invite->messageVC->body(), "Join me on Trevalyne: https://trevalyne.example/i/dana");
    EXPECT_TRUE(invite->sendButton->isEnabled());
    EXPECT_TRUE(driver->showsText("Send"));
    gallery("invite-composer");

    // A sent message dismisses the composer, empties `numbers` and the table selection, and posts
    // a notice.
    driver->tapText("Send");
    driver->settle();
    EXPECT_EQ(invite->presentedViewController(), nullptr);
    EXPECT_TRUE(invite->numbers.empty());
    EXPECT_TRUE(invite->contactsTable->indexPathsForSelectedRows().empty());
    ASSERT_TRUE(pump([&] { return !notices().empty(); }));
    auto notice = notices()[0];
    EXPECT_EQ(notice["title"], "Invite Friends");
    EXPECT_EQ(notice["text"], "\n");
    EXPECT_EQ(notice["fields"][0]["title"], "Client");
    EXPECT_EQ(notice["fields"][0]["value"], "Dana Reyes\n 4155550100");
    EXPECT_EQ(notice["fields"][1]["title"], "Friends Invited");
    // The count is 3, the distinct recipients, although four rows were selected.
    EXPECT_EQ(notice["fields"][1]["value"], "3");
    EXPECT_THAT(calls("Social"), ElementsAre("Social.logEvent(Friends Invited)"));
    EXPECT_THAT(events(), ElementsAre("Analytics.send(event, category=User, action=Invite Friends)",
                                      "Analytics.send(event, category=User, action=Friends Selected)",
                                      "Analytics.send(event, category=User, action=Friends Invited)",
                                      "Analytics.send(event, category=User, action=Invite Friends)"));
}

TEST_F(InviteFriendsTest, DeselectingOneOfTwoSameNumbersKeepsTheOther) {
    threePeople();
    // With type "Trainer" the notice's first field is titled "Trainer" instead of "Client".
    user()->type = "Trainer";
    present();
    tapRow(0);
    tapRow(3);
    // Deselecting removes only one copy of the shared number, so Di's copy remains.
    tapRow(0);  // deselects Ann; Di keeps the same number
    EXPECT_EQ(invite->numbers, (std::vector<std::string>{"4155550101"}));
    driver->tap(*invite->sendButton);
    driver->settle();
    EXPECT_EQ(invite->messageVC->recipients(), (std::vector<std::string>{"4155550101"}));
    driver->tapText("Send");
    ASSERT_TRUE(pump([&] { return !notices().empty(); }));
    EXPECT_EQ(notices()[0]["fields"][0]["title"], "Trainer");
    EXPECT_EQ(notices()[0]["fields"][1]["value"], "1");
}

TEST_F(InviteFriendsTest, CancelledOrFailedMessagesKeepTheSelection) {
    threePeople();
    present();
    // Bo's "415.555.0102" gives the single number 4155550102.
    tapRow(1);
    for (bool fail : {false, true}) {
        driver->tap(*invite->sendButton);
        driver->settle();
        if (fail) {
            // failNextSend() must come before tapping Send so that this send reports failure.
            messages::MessageComposeViewController::failNextSend();
            driver->tapText("Send");
        } else {
            driver->tapText("Cancel");
        }
        driver->settle();
        EXPECT_EQ(invite->presentedViewController(), nullptr);
        EXPECT_EQ(invite->numbers, (std::vector<std::string>{"4155550102"}));
    }
    auto lines = foundation::Console::shared().lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Message was cancelled"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Message failed"), lines.end());
    // drain() lets any pending work finish, so the empty notices and Social calls cannot be
    // explained by timing.
    drain();
    EXPECT_TRUE(notices().empty());
    EXPECT_TRUE(calls("Social").empty());
}

TEST_F(InviteFriendsTest, ADeviceThatCannotTextSaysSo) {
    threePeople();
    // With sending disabled, a selected row still gives an error alert instead of the composer.
    messages::MessageComposeViewController::setCanSendText(false);
    present();
    tapRow(0);
    driver->tap(*invite->sendButton);
    driver->settle();
    auto alert = driver->presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Error");
    EXPECT_EQ(alert->message, "This device cannot send text messages");
    EXPECT_TRUE(invite->sendButton->isEnabled());
    // No loading indicator may remain attached after the error.
    EXPECT_FALSE(loadingIndicator() && loadingIndicator()->superview());
}

TEST_F(InviteFriendsTest, ClosingClearsTheSelectionAndAChangedListDoesToo) {
    threePeople();
    present();
    tapRow(0);
    // The right bar button closes the screen, and closing also empties `numbers`.
    driver->tapBarButton(*invite->navigationItem().rightBarButtonItem());
    driver->settle();
    EXPECT_EQ(home->presentedViewController(), nullptr);
    EXPECT_TRUE(invite->numbers.empty());
    EXPECT_THAT(events(), ::testing::Contains("Analytics.send(event, category=User, action=Invite Friends Closed)"));
    // The same invite is presented again, and its table keeps no selection from before.
    present();
    EXPECT_TRUE(invite->contactsTable->indexPathsForSelectedRows().empty());

    // A reading of a changed book clears the selection with the numbers.
    tapRow(1);
    contacts::store::setPeople({{"Al", "Bo", {"4155550199"}}});
    // Calling accessAddressBook() directly re-reads the changed book and clears both the numbers
    // and the selected rows.
    invite->accessAddressBook();
    driver->layout();
    EXPECT_THAT(names(), ElementsAre("Al Bo:4155550199"));
    EXPECT_TRUE(invite->numbers.empty());
    EXPECT_TRUE(invite->contactsTable->indexPathsForSelectedRows().empty());
}

TEST_F(InviteFriendsTest, LayoutAtEachWidth) {
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(size.width);
        start(size);
        home.reset();
        invite = std::make_shared<InviteFriends>();
        threePeople();
        present();
        // Widths under 375 get a 120-point header and a 17-point font, and other widths get 140
        // and 20.
        const bool narrow = size.width < 375;
        EXPECT_EQ(invite->contactsTable->tableHeaderView()->frame().height(), narrow ? 120 : 140);
        EXPECT_EQ(invite->headerLabel->font()->pointSize(), narrow ? 17 : 20);
        EXPECT_EQ(invite->headerLabel->frame().width(), size.width - 60);
        // The send button takes the bottom 60 points and the table the rest. For example, 320 by
        // 568 gives a 320 by 508 table and a button at y 508.
        EXPECT_EQ(invite->contactsTable->frame(), ui::Rect(0, 0, size.width, size.height - 60));
        EXPECT_EQ(invite->sendButton->frame(), ui::Rect(0, size.height - 60, size.width, 60));
        EXPECT_EQ(invite->contactsTable->contentInset().top, 64);
        tapRow(0);
        tapRow(2);
        driver->layout();
        gallery("invite-friends");
    }
}

}  // namespace
