// The address book's sorted copy and the invitation list against the floor
// of what they do: the ICU sort keys of the same names (the part of each
// that decides its place), each built once, and sorted. Names are in the
// order people of the locale sort them, and those keys are most of the cost
// of a long name; what the copy and the list add on top (a person copied,
// names cut to a row, numbers read) stays a small part. Keys built per
// comparison would cost some 40 times more.
#include <algorithm>
#include <string>
#include <vector>

#include "Bench.h"
#include "account/InviteFriends.h"
#include "contacts/AddressBook.h"
#include "foundation/Text.h"

namespace bench {

namespace {

std::vector<contacts::PersonData> people() {
    std::vector<contacts::PersonData> out;
    const std::string filler(1000, 'n');
    for (int i = 0; i < 5000; ++i) {
        const std::string id = std::to_string((i * 7919) % 5000);
        out.push_back({id + filler, "L" + id + filler, {"555" + id}});
    }
    return out;
}

void sortedCopy(benchmark::State& state) {
    contacts::store::setPeople(people());
    contacts::store::setAuthorizationStatus(contacts::AuthorizationStatus::Authorized);
    auto book = contacts::createAddressBook();
    for (auto _ : state) keep(book->copyArrayOfAllPeople(contacts::SortOrdering::ByFirstName));
    contacts::store::reset();
}

// The floor: each person's sort key (first name, then last name, each by
// the part that decides its place) built once, and the keys sorted.
void sortedKeys(benchmark::State& state, std::vector<contacts::PersonData> (*book)()) {
    const auto all = book();
    auto key = [](const std::string& name) {
        return foundation::localizedSortKey(foundation::prefixWithinBytes(name, contacts::kSortedLength));
    };
    for (auto _ : state) {
        std::vector<std::string> keys;
        keys.reserve(all.size());
        for (const auto& p : all) keys.push_back(key(*p.firstName) + '\0' + key(*p.lastName));
        std::stable_sort(keys.begin(), keys.end());
        keep(keys);
    }
}

// The invitation list of a book of 1,000 people with 70 KB names and 1 MB
// phone entries: names are cut to what a row shows and numbers read from
// their entries' start, so past the sort keys little grows with an entry
// (the names are still copied once out of the book).
std::vector<contacts::PersonData> hugeEntries() {
    std::vector<contacts::PersonData> out;
    const std::string name(70000, 'n');
    const std::string entry(1 << 20, '7');
    for (int i = 0; i < 1000; ++i) {
        const std::string id = std::to_string((i * 7919) % 1000);
        out.push_back({id + name, "L" + id, {"+1 (212) 555-" + id + entry}});
    }
    return out;
}

void invitationList(benchmark::State& state) {
    contacts::store::setPeople(hugeEntries());
    contacts::store::setAuthorizationStatus(contacts::AuthorizationStatus::Authorized);
    auto book = contacts::createAddressBook();
    for (auto _ : state)
        keep(trevalyne::InviteFriends::listed(book->copyArrayOfAllPeople(contacts::SortOrdering::ByFirstName)));
    contacts::store::reset();
}

const bool registered = [] {
    benchmark::RegisterBenchmark("contacts/invite-huge", invitationList)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("contacts/invite-huge-keys", sortedKeys, hugeEntries)->Unit(benchmark::kMillisecond);
    addRow({"invitation list of 1,000 people with 70 KB names and 1 MB numbers (vs their sort keys)",
            "contacts/invite-huge", "contacts/invite-huge-keys", 3});
    benchmark::RegisterBenchmark("contacts/sorted-copy", sortedCopy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("contacts/sorted-keys", sortedKeys, people)->Unit(benchmark::kMillisecond);
    addRow({"address book, sorted copy of 5,000 people with 1 KB names (vs their sort keys)", "contacts/sorted-copy",
            "contacts/sorted-keys", 1.5});
    return true;
}();

}  // namespace

}  // namespace bench
