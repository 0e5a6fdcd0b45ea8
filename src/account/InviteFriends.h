#pragma once
// "Invite Friends": the people of the address book that have a name and a
// phone number; the chosen ones' numbers go to the SMS composer, prefilled by
// the presenter (home screen or trainer dashboard), which also sets the
// header text.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/Contact.h"
#include "contacts/AddressBook.h"
#include "messages/MessageComposeViewController.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NextButton.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

namespace trevalyne {

class InviteFriends : public ui::ViewController,
                      public ui::TableViewDataSource,
                      public ui::TableViewDelegate,
                      public messages::MessageComposeViewControllerDelegate {
public:
    InviteFriends();

    contacts::AddressBookRef addressBook;
    std::vector<std::shared_ptr<Contact>> contacts;
    std::shared_ptr<ui::TableView> contactsTable = std::make_shared<ui::TableView>();
    std::shared_ptr<NextButton> sendButton = std::make_shared<NextButton>();
    // The selected rows' numbers, in the order of selection.
    std::vector<std::string> numbers;
    std::shared_ptr<ui::Label> headerLabel = std::make_shared<ui::Label>();
    std::shared_ptr<messages::MessageComposeViewController> messageVC =
        std::make_shared<messages::MessageComposeViewController>();
    double headerHeight = 140;
    double textSize = 20;

    // The invite icon, `button`, at the right of `screen`'s bar: a tap calls
    // the screen's inviteFriends.
    static void placeButton(ui::ViewController& screen, const std::shared_ptr<ui::Button>& button);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void sendInvites();
    void exit();
    void accessAddressBook();
    void createAddressBook();
    void readFromAddressBook(contacts::AddressBook& book);

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* table, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) override;
    void tableViewDidDeselectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) override;
    void messageComposeViewControllerDidFinish(messages::MessageComposeViewController& controller,
                                               messages::MessageComposeResult result) override;

    std::optional<std::string> stringPropertyValue(const contacts::Person& person, contacts::PersonProperty property);

    // The people of a reading that get a row, with their names (at most
    // kNameShown bytes: more than any row shows) and numbers.
    static std::vector<std::shared_ptr<Contact>> listed(const std::vector<contacts::PersonRef>& people);
    static constexpr std::size_t kNameShown = 200;
    // Digits only, of the entry's first kPhoneEntryRead characters; one
    // leading digit dropped from more than ten.
    static std::string phoneDigits(std::string_view entry);
    static constexpr std::size_t kPhoneEntryRead = 64;
    // Each distinct non-empty number once, in selection order.
    std::vector<std::string> recipients() const;

private:
    void clearSelection();
    void takeReading(std::vector<std::shared_ptr<Contact>> reading);
    // Row and number of every selected row, in the order of selection.
    std::vector<std::pair<int, std::string>> selection_;
};

}  // namespace trevalyne
