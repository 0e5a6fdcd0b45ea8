// The address book: permission, opening, people in first-name order, the
// permission prompt and the host's store.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "contacts/AddressBook.h"
#include "foundation/RunLoop.h"
#include "testing/Driver.h"
#include "support/Quiet.h"

using namespace contacts;

namespace {

// Every test starts with the main run loop bound to the test thread and reset, a clock set by hand
// to a fixed value, and an empty contact store. TearDown drops any UI driver before resetting the
// store and the loop.
class AddressBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1'700'000'000);
        store::reset();
    }
    void TearDown() override {
        driver.reset();
        store::reset();
        foundation::RunLoop::main().reset();
    }
    // Requests access and waits for the answer on the main loop.
    std::optional<bool> ask(AddressBook& book, const std::function<void()>& whilePending = {}) {
        // -1 means no answer yet, 0 means denied and 1 means granted. Atomics are used because the
        // completion runs off the main thread.
        std::atomic<int> state{-1};
        std::atomic<bool> offMain{false};
        book.requestAccess([&](bool granted, const std::optional<std::string>&) {
            offMain = !foundation::RunLoop::main().isMainThread();
            state = granted ? 1 : 0;
        });
        // Runs after the request is made and before the wait, so a test can answer a prompt that
        // is still pending.
        if (whilePending) whilePending();
        // Gives nullopt when no answer arrives within quiet::kWait.
        if (!foundation::RunLoop::main().runUntil([&] { return state >= 0; }, quiet::kWait)) return std::nullopt;
        // The completion is expected to run off the main thread.
        EXPECT_TRUE(offMain);
        return state == 1;
    }
    std::unique_ptr<testing::Driver> driver;
};

// Authorized grants access and reads all three people, while Denied and Restricted refuse and read
// none. Sorted by first name, the person with only a last name ("Bo") lands between "Ann" and
// "Cy". Ann's phones show that phoneAt counts from 0 and gives nullopt past the end. A store that
// fails to open yields no book.
TEST_F(AddressBookTest, StatusDecidesAccessAndReading) {
    store::setPeople({{"Cy", "Ma", {"1"}}, {std::nullopt, "Bo", {"2"}}, {"Ann", std::nullopt, {"3", "4"}}});
    struct Case {
        AuthorizationStatus status;
        bool granted;
        std::size_t people;
    };
    const Case cases[] = {{AuthorizationStatus::Authorized, true, 3},
                          {AuthorizationStatus::Denied, false, 0},
                          {AuthorizationStatus::Restricted, false, 0}};
    for (const auto& c : cases) {
        store::setAuthorizationStatus(c.status);
        EXPECT_EQ(authorizationStatus(), c.status);
        auto book = createAddressBook();
        ASSERT_NE(book, nullptr);
        EXPECT_EQ(ask(*book), std::optional<bool>(c.granted));
        EXPECT_EQ(book->copyArrayOfAllPeople().size(), c.people);
    }
    store::setAuthorizationStatus(AuthorizationStatus::Authorized);
    auto people = createAddressBook()->copyArrayOfAllPeople(SortOrdering::ByFirstName);
    ASSERT_EQ(people.size(), 3u);
    EXPECT_EQ(people[0]->copyValue(PersonProperty::FirstName), std::optional<std::string>("Ann"));
    EXPECT_EQ(people[0]->copyValue(PersonProperty::LastName), std::nullopt);
    EXPECT_EQ(people[0]->phoneCount(), 2);
    EXPECT_EQ(people[0]->phoneAt(1), std::optional<std::string>("4"));
    EXPECT_EQ(people[0]->phoneAt(2), std::nullopt);
    EXPECT_EQ(people[1]->copyValue(PersonProperty::LastName), std::optional<std::string>("Bo"));
    EXPECT_EQ(people[2]->copyValue(PersonProperty::FirstName), std::optional<std::string>("Cy"));

    store::setOpenFails(true);
    EXPECT_EQ(createAddressBook(), nullptr);
}

// With ByFirstName, "6", with no names, comes first. "3" (just "Ann") precedes "9" ("ann a"),
// because a missing second name sorts before "a". "5" and "8" are identical and keep store order.
// "2", with only the last name "Bo", sorts with the first names as "Bo" ahead of "7" ("Bo Ax").
// With ByLastName, "3" falls between "A" and "Ax" through its first name "Ann".
TEST_F(AddressBookTest, PeopleSortByTheChosenNameThenTheOtherKeepingTiesInStoreOrder) {
    // Each person's one phone number names them.
    store::setPeople({{"Cy", "Ma", {"1"}},
                      {std::nullopt, "Bo", {"2"}},
                      {"Ann", std::nullopt, {"3"}},
                      {"Ann", "Zed", {"4"}},
                      {"Ann", "Bee", {"5"}},
                      {std::nullopt, std::nullopt, {"6"}},
                      {"Bo", "Ax", {"7"}},
                      {"Ann", "Bee", {"8"}},
                      {"ann", "a", {"9"}},
                      {"Anna", "A", {"10"}}});
    store::setAuthorizationStatus(AuthorizationStatus::Authorized);
    struct Case {
        SortOrdering ordering;
        std::vector<std::string> order;
    } cases[] = {
        // Letter case aside, as people sort: "ann a" among the "Ann"s.
        {SortOrdering::ByFirstName, {"6", "3", "9", "5", "8", "4", "10", "2", "7", "1"}},
        {SortOrdering::ByLastName, {"6", "9", "10", "3", "7", "5", "8", "2", "1", "4"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> order;
        for (const auto& person : createAddressBook()->copyArrayOfAllPeople(c.ordering)) order.push_back(*person->phoneAt(0));
        EXPECT_EQ(order, c.order) << static_cast<int>(c.ordering);
    }
}

// Names sort by their start only: a store of very long names sorts as a
// store of short ones would, and each person still reads whole.
TEST_F(AddressBookTest, LongNamesSortByTheirStartAndReadWhole) {
    // 70000 characters, so these names reach far past the sorted length.
    const std::string filler(70000, 'n');
    // Exactly kSortedLength characters, so "2" and "4" differ only after the part that is sorted.
    const std::string agreeing(kSortedLength, 'm');
    // Each person's one phone number names them.
    store::setPeople({{"C" + filler, "x", {"1"}},
                      {agreeing + "b", "x", {"2"}},
                      {"A" + filler, filler, {"3"}},
                      {agreeing + "a", "x", {"4"}},  // agrees with 2 past the sorted length: store order
                      {"B" + filler + "z", "x", {"5"}},
                      {"B" + filler + "a", "x", {"6"}},
                      // Two-byte letters across the cut: the key is not cut inside one.
                      {std::string(kSortedLength - 1, 'm') + "\xD0\x94", "x", {"7"}}});
    store::setAuthorizationStatus(AuthorizationStatus::Authorized);
    std::vector<std::string> order;
    std::vector<std::size_t> lengths;
    for (const auto& person : createAddressBook()->copyArrayOfAllPeople(SortOrdering::ByFirstName)) {
        order.push_back(*person->phoneAt(0));
        lengths.push_back(person->copyValue(PersonProperty::FirstName)->size());
        // Read without a copy, the same texts.
        EXPECT_EQ(*person->valueView(PersonProperty::FirstName), *person->copyValue(PersonProperty::FirstName));
        EXPECT_EQ(*person->valueView(PersonProperty::LastName), *person->copyValue(PersonProperty::LastName));
        EXPECT_EQ(*person->phoneViewAt(0), *person->phoneAt(0));
        // Each person has one phone, so index 1 has no view. The Phone property gives no single
        // value view either.
        EXPECT_FALSE(person->phoneViewAt(1));
        EXPECT_FALSE(person->valueView(PersonProperty::Phone));
    }
    // "5" and "6" differ only at their far ends, so they keep store order, and the same holds for
    // "2" and "4". "7", whose sort key stops short of its two-byte letter, comes before them.
    EXPECT_EQ(order, (std::vector<std::string>{"3", "5", "6", "1", "7", "2", "4"}));
    // Names read whole: 1 + 70000 = 70001, and "B" + filler + one letter = 70002. "7" has
    // kSortedLength − 1 single bytes plus two bytes, which is kSortedLength + 1.
    EXPECT_EQ(lengths, (std::vector<std::size_t>{70001, 70002, 70002, 70001, kSortedLength + 1, kSortedLength + 1,
                                                 kSortedLength + 1}));
}

TEST_F(AddressBookTest, UndeterminedAccessAsksTheUserAndKeepsTheAnswer) {
    // The prompt needs a presenting screen, so a 320 by 568 driver with a plain root controller
    // hosts it.
    driver = std::make_unique<testing::Driver>(ui::Size{320, 568});
    driver->setRoot(std::make_shared<ui::ViewController>());
    for (const char* answer : {"Don't Allow", "OK"}) {
        SCOPED_TRACE(answer);
        // Each round starts undecided again, so both answers go through the prompt.
        store::setAuthorizationStatus(AuthorizationStatus::NotDetermined);
        auto book = createAddressBook();
        auto granted = ask(*book, [&] {
            // The prompt appears asynchronously, so the test waits for it on the main loop. An
            // ASSERT inside this lambda leaves only the lambda.
            ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return driver->presentedAlert().has_value(); }, quiet::kWait));
            auto alert = driver->presentedAlert();
            EXPECT_EQ(alert->actions, (std::vector<std::string>{"Don't Allow", "OK"}));
            driver->tapAlertAction(answer);
            driver->settle();
        });
        const bool ok = std::string(answer) == "OK";
        EXPECT_EQ(granted, std::optional<bool>(ok));
        // The answer is kept: declining leaves Denied and OK leaves Authorized.
        EXPECT_EQ(authorizationStatus(), ok ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied);
    }
}

TEST_F(AddressBookTest, StoreReadsAJSONListOfPeople) {
    const std::string path = "/tmp/trevalyne-contacts-test.json";
    {
        std::ofstream out(path);
        out << R"([{"first": "Ann", "last": "Lee", "phones": ["+1 555"]}, {"last": "Bo"}])";
    }
    // The file holds a JSON list. A person without "first" reads with no first name, and people
    // keep their file order.
    ASSERT_TRUE(store::loadFile(path));
    auto people = store::people();
    ASSERT_EQ(people.size(), 2u);
    EXPECT_EQ(people[0].firstName, std::optional<std::string>("Ann"));
    EXPECT_EQ(people[0].phones, (std::vector<std::string>{"+1 555"}));
    EXPECT_EQ(people[1].firstName, std::nullopt);
    {
        std::ofstream out(path);
        out << R"({"not": "a list"})";
    }
    // A file that is not a list fails and leaves the people already loaded, still two.
    EXPECT_FALSE(store::loadFile(path));
    EXPECT_EQ(store::people().size(), 2u);
    EXPECT_FALSE(store::loadFile("/nonexistent/contacts.json"));
    std::remove(path.c_str());
    // The sample people are not empty, whatever was loaded.
    EXPECT_FALSE(store::samplePeople().empty());
}

}  // namespace
