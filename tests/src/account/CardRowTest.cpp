// My Account's card row on a slow network: it says nothing about the card
// until the backend's reply says what is on file.
#include "../workouts/WorkoutsFixture.h"
#include "account/MyAccount.h"

using namespace workoutstest;
using namespace trevalyne;

namespace {

class CardRowTest : public WorkoutsTest {
protected:
    std::string cardRow(MyAccount& account) {
        driver->layout();
        return account.planView->paymentMethod->text();
    }
};

TEST_F(CardRowTest, TheRowWaitsForTheCardsReply) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        std::string shown;
    };
    const Case cases[] = {
        {"a card on file",
         FakeBackend::json({{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}}),
         "Visa ending in 4242"},
        {"no card", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}), "No Card on File"},
        {"no answer", FakeBackend::drop(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        user()->ccBrand.clear();
        user()->ccLast4.clear();
        backend->clearRequests();
        backend->queue("GET", "cards", c.reply.heldBack());
        auto account = show(std::make_shared<MyAccount>());
        ASSERT_TRUE(pump([&] { return backend->requests("GET", "cards").size() == 1; }));
        // While the reply is on its way the row claims nothing.
        EXPECT_EQ(cardRow(*account), "");
        EXPECT_FALSE(driver->showsText("No Card on File"));
        EXPECT_EQ(backend->requests("GET", "cards")[0].value("access_token"), std::optional<std::string>("tok"));
        ASSERT_TRUE(backend->releaseHeld("GET", "cards"));
        // A reply that never comes leaves the row empty: drain() waits for
        // the transfer to end, not for a row that would never fill.
        if (!c.shown.empty()) {
            EXPECT_TRUE(pump([&] { return cardRow(*account) == c.shown; }));
        }
        drain();
        EXPECT_EQ(cardRow(*account), c.shown);
    }
}

// The sign-in's own card request landing later fills the row too, and a
// card the client has is shown at once, without asking again.
TEST_F(CardRowTest, AKnownCardShowsAtOnceAndALateOneWhenItLands) {
    user()->ccBrand = "Visa";
    user()->ccLast4 = "1881";
    auto account = show(std::make_shared<MyAccount>());
    EXPECT_EQ(cardRow(*account), "Visa ending in 1881");
    drain();
    EXPECT_TRUE(backend->requests("GET", "cards").empty());

    start({375, 667});
    user()->ccBrand.clear();
    user()->ccLast4.clear();
    backend->on("GET", "cards", FakeBackend::json({{"result", "success"}, {"data", {{"brand", "MasterCard"}, {"last4", "4444"}}}}).heldBack());
    account = show(std::make_shared<MyAccount>());
    bool landed = false;
    user()->getCreditCard("tok", [&](const auto&, const auto&) { landed = true; });
    ASSERT_TRUE(pump([&] { return backend->requests("GET", "cards").size() == 2; }));
    EXPECT_EQ(cardRow(*account), "");
    ASSERT_TRUE(backend->releaseHeld("GET", "cards"));
    ASSERT_TRUE(pump([&] { return landed; }));
    EXPECT_EQ(cardRow(*account), "MasterCard\nending in 4444");
}

}  // namespace
