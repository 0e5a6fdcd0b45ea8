/*
 * Keeps one address book per process: a mutex-guarded store holds the people, the permission and a
 * flag that makes opening fail. People are held as shared pointers to const entries, so each
 * Person and each sorted list reads the store's own entry, and the store replaces its whole list
 * rather than editing one. requestAccess answers at once when the permission is already set;
 * otherwise it posts to the main run loop and shows an alert over the front screen, whose buttons
 * write the permission before answering. Every answer goes through the global queue. The store
 * namespace is how the host fills people, presets permission and clears everything.
 */
#include "contacts/AddressBook.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace contacts {

namespace {

// Every read or write of these fields takes `mutex`, including the status reads that requestAccess
// makes from the main thread.
struct Store {
    std::mutex mutex;
    // Shared with the people read from it, never changed in place.
    std::vector<std::shared_ptr<const PersonData>> people;
    // Only store::setAuthorizationStatus (which the alert's buttons call) and store::reset change
    // this.
    AuthorizationStatus status = AuthorizationStatus::NotDetermined;
    // While true, createAddressBook returns null.
    bool openFails = false;
};

// A function-local static is built on first use, and C++ makes that first construction happen once
// even when threads race.
Store& theStore() {
    static Store s;
    return s;
}

// The screen in front: the key window's root and what it presents, last first.
ui::ViewController* frontController() {
    ui::Window* window = ui::Application::shared().keyWindow();
    if (!window) return nullptr;
    ui::ViewController* front = ui::ViewController::rootOf(*window).get();
    // A screen being dismissed is skipped, so the alert goes on the screen that stays rather than
    // one on its way out.
    while (front && front->presentedViewController() && !front->presentedViewController()->isBeingDismissed())
        front = front->presentedViewController();
    return front;
}

// The completion runs on the global queue even when the answer is known at once, so it never runs
// inside the caller's own call. The error is "access denied" when not granted and none when
// granted.
void answerLater(const std::function<void(bool, const std::optional<std::string>&)>& completion, bool granted) {
    foundation::DispatchQueue::global()->async([completion, granted] {
        completion(granted, granted ? std::nullopt : std::optional<std::string>("access denied"));
    });
}

// At most kSortedLength bytes of a name, not cutting a character in two.
std::string_view sortedPart(const std::string& name) { return foundation::prefixWithinBytes(name, kSortedLength); }

// A person without the sorting name sorts by the other one, as the phone's
// list does; names in the order people of the device's locale sort them.
std::string sortKey(const PersonData& p, SortOrdering ordering) {
    const auto& first = ordering == SortOrdering::ByFirstName ? p.firstName : p.lastName;
    const auto& second = ordering == SortOrdering::ByFirstName ? p.lastName : p.firstName;
    // Without the sorting name the key is the other name alone: by first name, a person with only
    // "Lee" sorts among first names as "Lee". With neither name the key is empty and sorts before
    // everyone.
    if (!first) return second ? foundation::localizedSortKey(sortedPart(*second)) : std::string();
    // Keys hold no NUL: a first name that is all of another's sorts before it.
    std::string key = foundation::localizedSortKey(sortedPart(*first));
    key += '\0';
    if (second) key += foundation::localizedSortKey(sortedPart(*second));
    return key;
}

}  // namespace

// Returns copies. Phone always gives none; phones are read through phoneAt.
std::optional<std::string> Person::copyValue(PersonProperty property) const {
    switch (property) {
        case PersonProperty::FirstName: return data_->firstName;
        case PersonProperty::LastName: return data_->lastName;
        case PersonProperty::Phone: return std::nullopt;
    }
    // Reached only for a value outside the enum.
    return std::nullopt;
}

std::optional<std::string> Person::phoneAt(int index) const {
    // Negative indexes and indexes at or past phoneCount give none.
    if (index < 0 || index >= phoneCount()) return std::nullopt;
    return data_->phones[static_cast<std::size_t>(index)];
}

std::optional<std::string_view> Person::valueView(PersonProperty property) const {
    // Phone, or any property other than the two names, gives a null pointer and so none.
    const std::optional<std::string>* value = property == PersonProperty::FirstName  ? &data_->firstName
                                              : property == PersonProperty::LastName ? &data_->lastName
                                                                                     : nullptr;
    if (!value || !*value) return std::nullopt;
    return std::string_view(**value);
}

std::optional<std::string_view> Person::phoneViewAt(int index) const {
    if (index < 0 || index >= phoneCount()) return std::nullopt;
    return std::string_view(data_->phones[static_cast<std::size_t>(index)]);
}

AuthorizationStatus authorizationStatus() {
    std::lock_guard lock(theStore().mutex);
    return theStore().status;
}

AddressBookRef createAddressBook() {
    std::lock_guard lock(theStore().mutex);
    // Opening fails only while openFails is set. A handle holds no state of its own, and all reads
    // go to the shared store.
    if (theStore().openFails) return nullptr;
    return std::make_shared<AddressBook>();
}

void AddressBook::requestAccess(std::function<void(bool, const std::optional<std::string>&)> completion) {
    // An empty function becomes a no-op, so the paths below can call it without checking.
    if (!completion) completion = [](bool, const std::optional<std::string>&) {};
    const AuthorizationStatus status = authorizationStatus();
    if (status != AuthorizationStatus::NotDetermined) {
        answerLater(completion, status == AuthorizationStatus::Authorized);
        return;
    }
    // The prompt belongs on the main thread, like every screen.
    foundation::RunLoop::main().post([completion] {
        // Checked again on the main thread: the status may have been set between the post and this
        // run, for example by an earlier prompt's answer.
        if (authorizationStatus() != AuthorizationStatus::NotDetermined) {
            answerLater(completion, authorizationStatus() == AuthorizationStatus::Authorized);
            return;
        }
        ui::ViewController* front = frontController();
        // With no key window the answer is "not granted", but the status stays NotDetermined, so a
        // later request asks again.
        if (!front) {
            answerLater(completion, false);
            return;
        }
        auto prompt = ui::AlertController::make("\"Trevalyne\" Would Like to Access Your Contacts", "");
        // Builds one button handler per outcome. The status is stored before the completion runs,
        // so a completion that reads authorizationStatus sees the answer.
        auto answer = [completion](AuthorizationStatus status) {
            return [completion, status](ui::AlertAction&) {
                store::setAuthorizationStatus(status);
                answerLater(completion, status == AuthorizationStatus::Authorized);
            };
        };
        prompt->addAction(ui::AlertAction::make("Don't Allow", ui::AlertActionStyle::Default,
                                                answer(AuthorizationStatus::Denied)));
        prompt->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default,
                                                answer(AuthorizationStatus::Authorized)));
        front->presentViewController(prompt, true);
    });
}

std::vector<PersonRef> AddressBook::copyArrayOfAllPeople(SortOrdering ordering) const {
    std::vector<std::shared_ptr<const PersonData>> people;
    {
        std::lock_guard lock(theStore().mutex);
        // Without access the result is an empty list, not an error.
        if (theStore().status != AuthorizationStatus::Authorized) return {};
        // Copies only the shared pointers under the lock, so the sort below runs unlocked. A later
        // setPeople swaps the store's vector and leaves these entries as they are.
        people = theStore().people;
    }
    // Each key is built once: built per comparison, long names cost far
    // more in copies than the sort itself.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(people.size());
    for (std::size_t i = 0; i < people.size(); ++i) keys.emplace_back(sortKey(*people[i], ordering), i);
    // stable_sort keeps the store's order for equal keys, such as two people whose names agree in
    // their first kSortedLength bytes.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PersonRef> out;
    out.reserve(people.size());
    // Each index occurs once in `keys`, so each local pointer is moved out exactly once.
    for (const auto& key : keys) out.push_back(std::make_shared<Person>(std::move(people[key.second])));
    return out;
}

namespace store {

// The entries are wrapped before the lock is taken, so the copies and allocations happen outside
// it.
void setPeople(std::vector<PersonData> people) {
    std::vector<std::shared_ptr<const PersonData>> shared;
    shared.reserve(people.size());
    for (auto& p : people) shared.push_back(std::make_shared<const PersonData>(std::move(p)));
    std::lock_guard lock(theStore().mutex);
    theStore().people = std::move(shared);
}

// Returns deep copies of the entries, not the shared pointers.
std::vector<PersonData> people() {
    std::lock_guard lock(theStore().mutex);
    std::vector<PersonData> out;
    out.reserve(theStore().people.size());
    for (const auto& p : theStore().people) out.push_back(*p);
    return out;
}

void setAuthorizationStatus(AuthorizationStatus status) {
    std::lock_guard lock(theStore().mutex);
    theStore().status = status;
}

void setOpenFails(bool fails) {
    std::lock_guard lock(theStore().mutex);
    theStore().openFails = fails;
}

bool loadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    // Parsing with exceptions off yields a discarded value on malformed JSON, which fails the
    // array check below.
    nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
    if (!list.is_array()) return false;
    std::vector<PersonData> people;
    for (const auto& entry : list) {
        // One entry that is not an object fails the whole load, and the store keeps its old
        // people.
        if (!entry.is_object()) return false;
        PersonData p;
        // Inside an object, a missing or non-string field is skipped: {"first": 5} gives a person
        // with no first name.
        if (auto it = entry.find("first"); it != entry.end() && it->is_string()) p.firstName = it->get<std::string>();
        if (auto it = entry.find("last"); it != entry.end() && it->is_string()) p.lastName = it->get<std::string>();
        if (auto it = entry.find("phones"); it != entry.end() && it->is_array())
            for (const auto& phone : *it)
                if (phone.is_string()) p.phones.push_back(phone.get<std::string>());
        people.push_back(std::move(p));
    }
    setPeople(std::move(people));
    return true;
}

std::vector<PersonData> samplePeople() {
    // Includes a person with neither name and one with no phones, alongside people missing only
    // one name.
    return {
        {"Avery", "Lindqvist", {"+1 (415) 555-0142"}},
        {"Bruno", std::nullopt, {"415.555.0199"}},
        {"Carmen", "Oduya", {"(212) 555-0107", "+1 212 555 0188"}},
        {std::nullopt, "Delacroix", {"555-0123"}},
        {"Eliska", "Marsh", {"1-646-555-0150"}},
        {std::nullopt, std::nullopt, {"800 555 0100"}},
        {"Farid", "Nasser", {}},
    };
}

void reset() {
    std::lock_guard lock(theStore().mutex);
    theStore().people.clear();
    theStore().status = AuthorizationStatus::NotDetermined;
    theStore().openFails = false;
}

}  // namespace store

}  // namespace contacts
