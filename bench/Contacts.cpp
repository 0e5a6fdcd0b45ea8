// The address book's sorted copy of 5,000 people with 1 KB names costs a
// small multiple of sorting their names (it also copies each person): each
// sort key is built once. Keys built per comparison cost some 40 times more.
#include <algorithm>
#include <string>
#include <vector>

#include "Bench.h"
#include "account/InviteFriends.h"
#include "contacts/AddressBook.h"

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

// The reference: the same names copied and sorted.
void sortedNames(benchmark::State& state) {
    const auto all = people();
    for (auto _ : state) {
        std::vector<std::string> names;
        names.reserve(all.size());
        for (const auto& p : all) names.push_back(*p.firstName + "\x1f" + *p.lastName);
        std::stable_sort(names.begin(), names.end());
        keep(names);
    }
}

// The invitation list of a book of 1,000 people with 70 KB names and 1 MB
// phone entries: names are cut to what a row shows and numbers read from
// their entries' start, so it costs about what a book of short entries does
// (the names are still copied once out of the book).
std::vector<contacts::PersonData> hugeEntries(bool huge) {
    std::vector<contacts::PersonData> out;
    const std::string name(huge ? 70000 : 10, 'n');
    const std::string entry(huge ? 1 << 20 : 4, '7');
    for (int i = 0; i < 1000; ++i) {
        const std::string id = std::to_string((i * 7919) % 1000);
        out.push_back({id + name, "L" + id, {"+1 (212) 555-" + id + entry}});
    }
    return out;
}

void invitationList(benchmark::State& state, bool huge) {
    contacts::store::setPeople(hugeEntries(huge));
    contacts::store::setAuthorizationStatus(contacts::AuthorizationStatus::Authorized);
    auto book = contacts::createAddressBook();
    for (auto _ : state)
        keep(trevalyne::InviteFriends::listed(book->copyArrayOfAllPeople(contacts::SortOrdering::ByFirstName)));
    contacts::store::reset();
}

const bool registered = [] {
    benchmark::RegisterBenchmark("contacts/invite-huge", invitationList, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("contacts/invite-short", invitationList, false)->Unit(benchmark::kMillisecond);
    addRow({"invitation list of 1,000 people with 70 KB names and 1 MB numbers (vs short ones)", "contacts/invite-huge",
            "contacts/invite-short", 20});
    benchmark::RegisterBenchmark("contacts/sorted-copy", sortedCopy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("contacts/sorted-names", sortedNames)->Unit(benchmark::kMillisecond);
    addRow({"address book, sorted copy of 5,000 people with 1 KB names (vs sorting the names)", "contacts/sorted-copy",
            "contacts/sorted-names", 5});
    return true;
}();

}  // namespace

}  // namespace bench
