/*
 * Shows the address-book people who have a name and a phone number as a multi-select table, and
 * texts the chosen ones an invitation through the SMS composer. viewWillAppear asks for access or
 * reads at once. Reading goes listed, then takeReading, then a table reload. Row taps keep
 * selection_ and numbers in step, index for index, and clearSelection empties both. sendInvites
 * sends recipients() (distinct, non-empty numbers) to the composer. The delegate callback posts
 * the invite notice and clears the selection only when a message was sent.
 */
#include "account/InviteFriends.h"

#include <algorithm>

#include "app/AppDelegate.h"
#include "auth/AuthSupport.h"
#include "backend/AppState.h"
#include "backend/NoticeOutbox.h"
#include "backend/SlackNotices.h"
#include "backend/User.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "sdk/Analytics.h"
#include "sdk/SocialEvents.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/ClassTypeCell.h"
#include "ui/CloseItem.h"
#include "ui/ColorPalette.h"
#include "ui/FlowIndicator.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

// Binds the target names used by sendButton ("sendInvites") and by anything naming "exit" to these
// methods.
InviteFriends::InviteFriends() {
    defineAction("sendInvites", [this](foundation::Object*) { sendInvites(); });
    defineAction("exit", [this](foundation::Object*) { exit(); });
}

// The tap's action name "inviteFriends" is looked up on `screen`, not on this class, so `screen`
// must define it.
void InviteFriends::placeButton(ui::ViewController& screen, const std::shared_ptr<ui::Button>& button) {
    button->setFrame({0, 0, 30, 30});
    button->setContentMode(ui::ContentMode::ScaleAspectFit);
    button->setImage(ui::Image::named("invite_icon"), ui::ControlState::Normal);
    button->accessibilityLabel = "Invite";
    screen.navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(button), false);
    button->addTarget(&screen, "inviteFriends", ui::ControlEvents::TouchUpInside);
}

void InviteFriends::viewDidLoad() {
    ui::View& root = *view();
    // On screens narrower than 375 points, the header text drops from 20 to 17 and the header
    // height from 140 to 120.
    if (screenWidth() < 375) {
        textSize = 17;
        headerHeight = 120;
    }
    setTitle("Invite Friends");
    root.setBackgroundColor(ui::Color::white());

    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, screenWidth(), headerHeight});
    header->setBackgroundColor(trevalyneGreen());
    headerLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    headerLabel->setFont(ui::Font::named("SourceSansPro-Regular", textSize));
    headerLabel->setTextColor(ui::Color::white());
    headerLabel->setNumberOfLines(0);
    headerLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
    headerLabel->setTextAlignment(ui::TextAlignment::Center);
    headerLabel->sizeToFit();
    header->addSubview(headerLabel);
    ui::setWidth(*headerLabel, screenWidth() - 60);
    ui::centerInParent(*headerLabel);

    contactsTable->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The "cell" identifier must match the one dequeued in tableViewCellForRowAtIndexPath.
    contactsTable->registerClass<ClassTypeCell>("cell");
    contactsTable->setTableHeaderView(header);
    contactsTable->setDelegate(this);
    contactsTable->setDataSource(this);
    // Each tap toggles its row and reaches the select or deselect callback below.
    contactsTable->setAllowsMultipleSelection(true);
    root.addSubview(contactsTable);
    // The table is 60 shorter than the screen, which leaves the bottom strip for the 60-high send
    // button.
    ui::setSize(*contactsTable, {screenWidth(), screenHeight() - 60});
    ui::centerHorizontallyInParent(*contactsTable);
    ui::alignToParent(*contactsTable, ui::Edge::Top, 0);

    root.addSubview(sendButton);
    sendButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    sendButton->setEnabled(true);
    sendButton->setTitle("Invite Friends", ui::ControlState::Normal);
    sendButton->addTarget(this, "sendInvites", ui::ControlEvents::TouchUpInside);
    ui::setSize(*sendButton, {screenWidth(), 60});
    ui::centerHorizontallyInParent(*sendButton);
    ui::alignToParent(*sendButton, ui::Edge::Bottom, 0);
}

// This runs on every appearance, so the book is checked and read again each time; takeReading
// keeps the selection when the list comes back unchanged.
void InviteFriends::viewWillAppear(bool) {
    installCloseItem(*this);
    accessAddressBook();
    tracker()->setScreenName("Select Friends");
    tracker()->send(sdk::AnalyticsHit::screenView());
    tracker()->send(sdk::AnalyticsHit::event("User", "Invite Friends"));
}

void InviteFriends::accessAddressBook() {
    switch (contacts::authorizationStatus()) {
        // First use: the book is read only after the client grants access.
        case contacts::AuthorizationStatus::NotDetermined: {
            createAddressBook();
            // If no book could be made, nothing is asked or read.
            if (!addressBook) return;
            std::weak_ptr<InviteFriends> weakSelf = std::static_pointer_cast<InviteFriends>(shared_from_this());
            addressBook->requestAccess([weakSelf](bool granted, const std::optional<std::string>&) {
                // The answer comes on a background queue; the screen and its
                // list live on the main thread.
                foundation::RunLoop::main().post([weakSelf, granted] {
                    // The screen may have been dismissed before the answer came.
                    auto self = weakSelf.lock();
                    if (!self) return;
                    if (!granted) {
                        foundation::print("Access not granted");
                        return;
                    }
                    foundation::print("Access granted");
                    // This reads only if a book is still held when the posted block runs.
                    if (self->addressBook) self->readFromAddressBook(*self->addressBook);
                });
            });
            // The read, if any, happens later in the posted block.
            return;
        }
        // When access is restricted or denied, the list stays as it was and nothing is read.
        case contacts::AuthorizationStatus::Restricted:
            foundation::print("Access restricted");
            return;
        case contacts::AuthorizationStatus::Denied:
            foundation::print("Denied access to address book");
            return;
        case contacts::AuthorizationStatus::Authorized:
            break;
    }
    // Only Authorized reaches here. A new book is made on each appearance and read at once.
    foundation::print("Already authorized");
    createAddressBook();
    if (addressBook) readFromAddressBook(*addressBook);
}

// Replaces any book made before; the result may be null.
void InviteFriends::createAddressBook() { addressBook = contacts::createAddressBook(); }

std::optional<std::string> InviteFriends::stringPropertyValue(const contacts::Person& person,
                                                              contacts::PersonProperty property) {
    return person.copyValue(property);
}

namespace {

// The first `bytes` bytes of a text at most, not cutting a character in two.
std::string cut(std::string_view text, std::size_t bytes) { return std::string(foundation::prefixWithinBytes(text, bytes)); }

}  // namespace

// Example: "+1 (555) 123-4567" gives "15551234567", 11 digits, and the first is dropped, leaving
// "5551234567". An entry with no digits gives "".
std::string InviteFriends::phoneDigits(std::string_view entry) {
    std::string digits;
    // No number to text is longer: what follows is not read.
    for (std::size_t i = 0; i < entry.size() && i < kPhoneEntryRead; ++i)
        if (entry[i] >= '0' && entry[i] <= '9') digits += entry[i];
    // Only one digit is dropped, so a 12-digit run stays at 11.
    if (digits.size() > 10) digits.erase(0, 1);
    return digits;
}

// Null people, people with no phone entry, and people with neither a first nor a last name are
// skipped. Order follows the input.
std::vector<std::shared_ptr<Contact>> InviteFriends::listed(const std::vector<contacts::PersonRef>& people) {
    std::vector<std::shared_ptr<Contact>> out;
    out.reserve(people.size());
    for (const auto& person : people) {
        if (!person) continue;
        // The last entry wins.
        const int phones = person->phoneCount();
        // With no phone entries the index would be -1, so the entry is nullopt and the person is
        // skipped.
        const auto entry = phones > 0 ? person->phoneViewAt(phones - 1) : std::nullopt;
        if (!entry) continue;
        const auto first = person->valueView(contacts::PersonProperty::FirstName);
        const auto last = person->valueView(contacts::PersonProperty::LastName);
        if (!first && !last) continue;
        // A row shows a name's start; only that much is read and kept, so a
        // book of very long names opens and lays out as fast as one of short ones.
        std::string name = !last ? cut(*first, kNameShown)
                           : !first ? cut(*last, kNameShown)
                                    : cut(*first, kNameShown) + " " + cut(*last, kNameShown);
        // The joined name can reach 401 bytes (two 200-byte parts and a space); the second cut
        // brings it back to kNameShown. A number without digits is still listed as "", and
        // recipients() drops it.
        out.push_back(std::make_shared<Contact>(cut(name, kNameShown), phoneDigits(*entry)));
    }
    return out;
}

void InviteFriends::readFromAddressBook(contacts::AddressBook& book) {
    // Rows come in the book's first-name order.
    takeReading(listed(book.copyArrayOfAllPeople(contacts::SortOrdering::ByFirstName)));
}

void InviteFriends::takeReading(std::vector<std::shared_ptr<Contact>> reading) {
    // The four-iterator std::equal reports false when the lengths differ. Otherwise it compares
    // each pair by name and number through Contact's operator==.
    const bool same = std::equal(reading.begin(), reading.end(), contacts.begin(), contacts.end(),
                                 [](const auto& a, const auto& b) { return *a == *b; });
    // Selected rows would name other people in a changed list.
    if (!same) clearSelection();
    contacts = std::move(reading);
    contactsTable->reloadData();
}

void InviteFriends::clearSelection() {
    // Both parallel vectors are cleared together, so later index-based erasing stays aligned.
    for (const auto& path : contactsTable->indexPathsForSelectedRows()) contactsTable->deselectRow(path, true);
    selection_.clear();
    numbers.clear();
}

// Example: numbers {"A", "", "A", "B"} gives {"A", "B"}. The first appearance keeps its place.
std::vector<std::string> InviteFriends::recipients() const {
    std::vector<std::string> out;
    for (const auto& number : numbers)
        if (!number.empty() && std::find(out.begin(), out.end(), number) == out.end()) out.push_back(number);
    return out;
}

// The section argument is ignored; every contact sits in a single list.
int InviteFriends::tableViewNumberOfRowsInSection(ui::TableView*, int) { return static_cast<int>(contacts.size()); }

ui::TableViewCellPtr InviteFriends::tableViewCellForRowAtIndexPath(ui::TableView* table,
                                                                  const ui::IndexPath& indexPath) {
    // If the dequeued cell is not a ClassTypeCell, no cell is returned.
    auto cell = std::dynamic_pointer_cast<ClassTypeCell>(table->dequeueReusableCell("cell", indexPath));
    if (!cell) return nullptr;
    cell->reload();
    // A row beyond the list keeps whatever text the cell has after reload; a contact with no name
    // shows "".
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < contacts.size())
        cell->label->setText(contacts[static_cast<std::size_t>(indexPath.row)]->name.value_or(""));
    return cell;
}

void InviteFriends::tableViewDidSelectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= contacts.size()) return;
    const std::string number = contacts[static_cast<std::size_t>(indexPath.row)]->number.value_or("");
    // An empty number is still pushed, so that numbers keeps the same index as selection_.
    selection_.emplace_back(indexPath.row, number);
    numbers.push_back(number);
}

// Example: with selection_ {(2,"A"), (5,"B"), (9,"A")}, deselecting row 9 erases index 2 from both
// vectors, leaving numbers {"A", "B"}. Erasing "A" by value would wrongly remove row 2's entry.
void InviteFriends::tableViewDidDeselectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) {
    // Only this row's entry goes: another selected row may carry the same number.
    auto it = std::find_if(selection_.begin(), selection_.end(),
                           [&](const auto& entry) { return entry.first == indexPath.row; });
    // A row not on record, as after clearSelection, changes nothing.
    if (it == selection_.end()) return;
    const auto at = static_cast<std::size_t>(it - selection_.begin());
    selection_.erase(it);
    numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(at));
}

void InviteFriends::sendInvites() {
    const std::vector<std::string> to = recipients();
    if (to.empty()) {
        // Rows were chosen but none has digits to text: say so rather than
        // ask for a choice the client already made.
        const char* message = numbers.empty()         ? "Please select at least one friend to invite"
                              : numbers.size() == 1 ? "This contact has no phone number."
                                                    : "The contacts you selected have no phone number.";
        auto alert = ui::AlertController::make("", message);
        alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default));
        // The alert is shown only when the screen sits in a navigation controller.
        if (auto* navigation = navigationController()) navigation->presentViewController(alert, true);
        return;
    }
    // This is checked before anything is made busy, so there is nothing to undo here.
    if (!messages::MessageComposeViewController::canSendText()) {
        showOKAlert(*this, "Error", "This device cannot send text messages");
        return;
    }
    // The button is off and the spinner runs until the composer's presentation completes.
    sendButton->setEnabled(false);
    FlowSpinner spinner = startFlowIndicator(*view());

    // The fields name the account's role, name and mobile, plus the count of distinct recipients.
    // invite() is called again and posted only when a message is reported sent.
    SlackAttachment& notice = invite();
    notice.text = "\n";
    notice.color = trevalyneGreen();
    const auto& account = *user();
    notice.fields = std::vector<SlackAttachmentField>{
        SlackAttachmentField(account.isTrainer() ? "Trainer" : "Client",
                             noticeLine(account.firstname + " " + account.lastname) + "\n " +
                                 noticeLine(account.mobile)),
        SlackAttachmentField("Friends Invited", std::to_string(to.size())),
    };

    messageVC->setRecipients(to);
    messageVC->messageComposeDelegate = this;
    // The completion holds the screen strongly, so it outlives a dismissal until the spinner and
    // button are restored.
    auto self = std::static_pointer_cast<InviteFriends>(shared_from_this());
    presentViewController(messageVC, true, [self, spinner] {
        stopFlowIndicator(spinner);
        self->sendButton->setEnabled(true);
        tracker()->setScreenName("Invite Friends");
        tracker()->send(sdk::AnalyticsHit::screenView());
        tracker()->send(sdk::AnalyticsHit::event("User", "Friends Selected"));
    });
    // A refused presentation runs no completion: nothing may stay busy.
    if (presentedViewController() != messageVC.get()) {
        stopFlowIndicator(spinner);
        sendButton->setEnabled(true);
    }
}

void InviteFriends::messageComposeViewControllerDidFinish(messages::MessageComposeViewController& controller,
                                                          messages::MessageComposeResult result) {
    // Cancelled and Failed leave the selection as it was, so the same friends can be tried again.
    switch (result) {
        case messages::MessageComposeResult::Cancelled:
            foundation::print("Message was cancelled");
            break;
        case messages::MessageComposeResult::Failed:
            foundation::print("Message failed");
            break;
        case messages::MessageComposeResult::Sent:
            foundation::print("Message was sent");
            // This clears before posting, so a later send starts from no selection.
            clearSelection();
            NoticeOutbox::post(invite());
            sdk::SocialAppEvents::logEvent("Friends Invited");
            tracker()->send(sdk::AnalyticsHit::event("User", "Friends Invited"));
            break;
    }
    // The composer is dismissed whatever the result.
    controller.dismissViewControllerAnimated(true);
}

void InviteFriends::exit() {
    // The selection is cleared before leaving, so the table rows and both vectors start empty if
    // the screen is shown again.
    if (!numbers.empty() || !selection_.empty()) clearSelection();
    tracker()->send(sdk::AnalyticsHit::event("User", "Invite Friends Closed"));
    dismissViewControllerAnimated(true);
}

}  // namespace trevalyne
