#pragma once
// The device's address book: people with first and last names and phone
// entries, behind the user's permission. Reading needs an opened handle and
// granted access; the host (simulator, tests) fills the store and may preset
// the permission.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace contacts {

enum class AuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };

enum class PersonProperty { FirstName, LastName, Phone };

enum class SortOrdering { ByFirstName, ByLastName };

inline constexpr std::size_t kSortedLength = 256;

// One entry of the store as the host gives it.
struct PersonData {
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::vector<std::string> phones;
};

// A person read from an open address book.
class Person {
public:
    explicit Person(PersonData data) : data_(std::make_shared<const PersonData>(std::move(data))) {}
    // Reads the store's entry itself: the store's people are never changed, only replaced.
    explicit Person(std::shared_ptr<const PersonData> data) : data_(std::move(data)) {}
    // The text of a name property; none when absent (or for Phone).
    std::optional<std::string> copyValue(PersonProperty property) const;
    // The phone entries, in the order stored.
    int phoneCount() const { return static_cast<int>(data_->phones.size()); }
    // The entry at `index`; none outside the range.
    std::optional<std::string> phoneAt(int index) const;
    // The same texts without copying them, valid while this person lives:
    // a list that shows a text's start need not copy all of a long one.
    std::optional<std::string_view> valueView(PersonProperty property) const;
    std::optional<std::string_view> phoneViewAt(int index) const;

private:
    std::shared_ptr<const PersonData> data_;
};

using PersonRef = std::shared_ptr<Person>;

class AddressBook;
using AddressBookRef = std::shared_ptr<AddressBook>;

// The permission as it stands.
AuthorizationStatus authorizationStatus();

// Opens the address book; none when the store cannot be opened.
AddressBookRef createAddressBook();

class AddressBook {
public:
    // Asks for access. While the status is not determined the platform asks
    // the user (an alert with "Don't Allow" and "OK" over the key window's
    // front screen) and the answer becomes the status; otherwise it answers
    // from the status. The callback runs on a background queue.
    void requestAccess(std::function<void(bool granted, const std::optional<std::string>& error)> completion);
    // Everyone in the store, sorted; empty without access. Names sort by
    // their first kSortedLength bytes (people whose names agree that far
    // keep the store's order), so that a store of very long names sorts as
    // fast as one of the names a list can show.
    std::vector<PersonRef> copyArrayOfAllPeople(SortOrdering ordering = SortOrdering::ByFirstName) const;
};

// The host's side: the store's people and the permission.
namespace store {
void setPeople(std::vector<PersonData> people);
std::vector<PersonData> people();
void setAuthorizationStatus(AuthorizationStatus status);
// Opening the address book fails while set.
void setOpenFails(bool fails);
// Reads people from JSON: [{"first": "Ann", "last": "Lee", "phones": ["+1 (555) 010-2000"]}, ...];
// false (store unchanged) when the file cannot be read or is not such a list.
bool loadFile(const std::string& path);
// A few made-up people.
std::vector<PersonData> samplePeople();
// Empty store, status not determined, opening works.
void reset();
}  // namespace store

}  // namespace contacts
