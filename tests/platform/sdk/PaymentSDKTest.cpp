/*
 * Tests card validation and the token client against a fake payment service. validate() reports
 * only the first failing check, number first, then expiry, then CVC, with a user-facing
 * description and a developer message in userInfo; expiry is read from the manual clock and time
 * zone fixed in SetUp. tokenFor() runs PaymentTokenClient::createToken on the main run loop until
 * the completion fires, then waits for quiet so a second completion would be counted. The other
 * tests check the request sent, the error code for each kind of failed reply, that error text
 * carries no card data, and that a missing key or unusable service URL fails.
 */
#include <gtest/gtest.h>

#include <thread>

#include "foundation/Date.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "sdk/CallLog.h"
#include "sdk/PaymentCard.h"
#include "sdk/PaymentTokenClient.h"
#include "support/PaymentServiceFake.h"
#include "support/Quiet.h"

using namespace sdk;

namespace {

// User-facing descriptions for each failed check; tests compare error->description with them
// exactly.
constexpr const char* numberText = "Your card's number is invalid";
constexpr const char* yearText = "Your card's expiration year is invalid";
constexpr const char* monthText = "Your card's expiration month is invalid";
constexpr const char* cvcText = "Your card's security code is invalid";

class PaymentSDKTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        // A fixed zone and a manual clock make the month-end cases independent of the machine's
        // zone and time.
        foundation::TimeZone::setCurrent("UTC");
        // 2024-03-31 23:30 UTC: the last half hour of March.
        foundation::clock().setManual(1711927800);
        // sdk::resetAll also empties the CallLog, so each test sees only its own calls.
        sdk::resetAll();
        foundation::Console::shared().clear();
    }
    void TearDown() override {
        foundation::Settings::shared().resetOverrides();
        // Resetting the run loop drops work still queued on it, so none of it runs during the next
        // test.
        foundation::RunLoop::main().reset();
        sdk::resetAll();
    }

    // Builds a card field by field; nothing is checked until validate() is called.
    static PaymentCard card(std::string number, unsigned month, unsigned year, std::string cvc) {
        PaymentCard c;
        c.number = std::move(number);
        c.expMonth = month;
        c.expYear = year;
        c.cvc = std::move(cvc);
        return c;
    }

    // What the completion saw: token and error from its latest run, how many times it ran, and
    // whether that run was on the main thread.
    struct Outcome {
        std::optional<PaymentToken> token;
        std::optional<PaymentError> error;
        int calls = 0;
        bool onMain = false;
    };
    Outcome tokenFor(const PaymentCard& c, const std::string& key = "pk_test_1", double timeout = 60) {
        // The callback holds the outcome by shared_ptr, so it stays valid even if the callback
        // runs after tokenFor has returned.
        auto outcome = std::make_shared<Outcome>();
        auto client = std::make_shared<PaymentTokenClient>(key);
        // The time-out case passes 0.5 against a reply that is held back, so the client gives up
        // quickly.
        client->timeout = timeout;
        client->createToken(c, [outcome](const auto& token, const auto& error) {
            outcome->token = token;
            outcome->error = error;
            outcome->calls += 1;
            outcome->onMain = foundation::RunLoop::main().isMainThread();
        });
        // runUntil pumps the main loop until the first call or quiet::kWait, so only a completion
        // delivered through the main loop is seen.
        EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return outcome->calls > 0; }, quiet::kWait));
        // A duplicate completion arriving in this quiet period would raise calls to 2 and fail the
        // calls == 1 checks.
        EXPECT_TRUE(quiet::untilQuiet());  // a second call would have come by now
        return *outcome;
    }
};

TEST_F(PaymentSDKTest, ValidationReportsTheFirstFailingCheck) {
    struct Case {
        const char* number;
        unsigned month, year;
        const char* cvc;
        const char* failure;  // nullptr: valid
    };
    // Each row is checked on its own; failure is the expected description, and nullptr means no
    // error is expected.
    const Case cases[] = {
        {"4242424242424242", 12, 2030, "123", nullptr},
        {"4242 4242-4242+4242|", 12, 2030, "123", nullptr},  // separators removed
        {"4242424242424241", 12, 2030, "123", numberText},   // Luhn
        {"424242424", 12, 2030, "123", numberText},          // 9 digits
        {"42424242424242424242", 12, 2030, "123", numberText},
        {"4242a42424242424", 12, 2030, "123", numberText},
        {"", 0, 0, "", numberText},
        {"4242424242424242", 12, 2023, "123", yearText},
        {"4242424242424242", 12, 9, "123", yearText},
        {"4242424242424242", 2, 2024, "123", monthText},     // expired last month
        {"4242424242424242", 3, 2024, "123", nullptr},       // valid to the month's end
        {"4242424242424242", 13, 2030, "123", monthText},
        {"4242424242424242", 0, 2030, "123", monthText},
        {"4242424242424242", 12, 2030, "1234", cvcText},     // Visa: 3 digits
        {"4242424242424242", 12, 2030, "12a", cvcText},
        {"4242424242424242", 12, 2030, " 123 ", nullptr},    // blanks trimmed
        {"378282246310005", 12, 2030, "1234", nullptr},      // American Express: 3 or 4
        {"378282246310005", 12, 2030, "123", nullptr},
        {"378282246310005", 12, 2030, "12345", cvcText},
        {"5555555555554444", 12, 2030, "1234", cvcText},     // MasterCard
        {"6011111111111117", 12, 2030, "1234", cvcText},     // Discover
        {"3566002020360505", 12, 2030, "1234", cvcText},     // JCB
        {"30569309025904", 12, 2030, "1234", cvcText},       // Diners
        {"9999999999999995", 12, 2030, "1234", nullptr},     // unknown brand: 3 or 4
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE tags any failure with the row's card, so a mismatch names its case.
        SCOPED_TRACE(std::string(c.number) + " " + std::to_string(c.month) + "/" + std::to_string(c.year) + " " + c.cvc);
        auto error = card(c.number, c.month, c.year, c.cvc).validate();
        if (!c.failure) {
            // gtest streams the message only when the expectation fails, so error is set whenever
            // its description is read here.
            EXPECT_FALSE(error) << error->description;
            continue;
        }
        // ASSERT ends the test here, because the lines below read through error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description, c.failure);
        EXPECT_EQ(error->domain, PaymentErrorDomain);
        // Every error also carries a developer message under PaymentErrorMessageKey, checked word
        // for word in the next test.
        EXPECT_FALSE(error->userInfo.at(PaymentErrorMessageKey).empty());
    }
}

TEST_F(PaymentSDKTest, DeveloperMessagesAndTheMonthEnd) {
    // Each card fails one check first, even where later fields are also bad; the pair gives the
    // developer message expected for that check.
    const std::pair<PaymentCard, const char*> cases[] = {
        {card("1", 1, 2030, "1"), "Card number must be between 10 and 19 digits long and Luhn valid."},
        {card("4242424242424242", 1, 2020, "1"), "expYear must be this year or a year in the future"},
        {card("4242424242424242", 14, 2030, "1"), "expMonth must be less than 13"},
        {card("4242424242424242", 1, 2030, "1"),
         "Card CVC must be numeric, 3 digits for Visa, Discover, MasterCard, JCB, and Discover cards, and 3 or 4 "
         "digits for American Express cards."},
    };
    // userInfo.at throws if the message key is missing, which fails the test.
    for (const auto& [c, message] : cases) EXPECT_EQ(c.validate()->userInfo.at(PaymentErrorMessageKey), message);
    // An hour later it is April: a March card has expired.
    auto march = card("4242424242424242", 3, 2024, "123");
    EXPECT_FALSE(march.validate());
    // The card is unchanged and only the clock moves, so expiry must be judged against the clock
    // on each validate() call.
    foundation::clock().advance(3600);
    ASSERT_TRUE(march.validate());
    EXPECT_EQ(march.validate()->description, monthText);
}

TEST_F(PaymentSDKTest, TokenClientTradesTheCardForAToken) {
    // reply() sets what the client will get back, and requests() returns what reached the fake.
    FakePaymentService service;
    service.reply(FakeBackend::json({{"id", "tok_123"}, {"object", "token"}}));
    auto outcome = tokenFor(card("4242424242424242", 12, 2030, "123"), "pk_test_1");
    EXPECT_EQ(outcome.calls, 1);
    // The completion must run on the main thread, where the caller's run loop pumps it.
    EXPECT_TRUE(outcome.onMain);
    ASSERT_TRUE(outcome.token);
    EXPECT_EQ(outcome.token->tokenId, "tok_123");
    EXPECT_FALSE(outcome.error);
    auto sent = service.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].endpoint, "tokens");
    // The publishable key is sent as a Bearer authorization header and the card as a JSON body
    // with numeric month and year.
    EXPECT_EQ(sent[0].headers["authorization"], "Bearer pk_test_1");
    auto body = nlohmann::json::parse(sent[0].body);
    EXPECT_EQ(body, (nlohmann::json{{"number", "4242424242424242"}, {"cvc", "123"}, {"expMonth", 12}, {"expYear", 2030}}));
    // Recorded with the key masked; nothing printed.
    auto calls = CallLog::shared().calls("Payment");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].describe(), "Payment.createToken(<redacted>)");
    // Echo is never turned on here, so the console stays empty.
    EXPECT_TRUE(foundation::Console::shared().lines().empty());
}

TEST_F(PaymentSDKTest, EveryOtherReplyIsAnErrorWithoutCardData) {
    // Each row pairs a fake reply with the expected error code and a substring the full
    // description must contain.
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        int code;
        const char* mentions;
    };
    const Case cases[] = {
        {"refusal", FakeBackend::json({{"message", "Your card was declined. 4242424242424242"}}, 402),
         PaymentError::CardError, "Your card was declined."},
        {"server error", FakeBackend::raw("boom", "text/plain", 500), PaymentError::APIError, "500"},
        {"not JSON", FakeBackend::raw("<html>", "text/html", 200), PaymentError::APIError, "no token"},
        {"no id", FakeBackend::json({{"object", "token"}}), PaymentError::APIError, "no token"},
        {"dropped", FakeBackend::drop(), PaymentError::ConnectionError, "Could not connect"},
        {"time-out", FakeBackend::json({{"id", "late"}}).heldBack(), PaymentError::ConnectionError, "Could not connect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake for each row, so no reply or request carries over between rows.
        FakePaymentService service;
        service.reply(c.reply);
        auto outcome = tokenFor(card("4242424242424242", 12, 2030, "987"), "pk_test_1",
                                std::string(c.name) == "time-out" ? 0.5 : 60);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.onMain);
        EXPECT_FALSE(outcome.token);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_EQ(outcome.error->domain, PaymentErrorDomain);
        const std::string text = outcome.error->fullDescription();
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
        // Neither card number nor CVC may appear in the text, even when the server's message
        // repeats the number, as in the refusal row.
        EXPECT_EQ(text.find("4242424242424242"), std::string::npos) << text;
        EXPECT_EQ(text.find("987"), std::string::npos) << text;
    }
}

TEST_F(PaymentSDKTest, NoKeyOrNoServiceFailsWithoutSending) {
    FakePaymentService service;
    // An empty key fails as an invalid request, and the empty request list shows nothing was sent.
    auto noKey = tokenFor(card("4242424242424242", 12, 2030, "123"), "");
    ASSERT_TRUE(noKey.error);
    EXPECT_EQ(noKey.error->code, PaymentError::InvalidRequestError);
    EXPECT_TRUE(service.requests().empty());
    // A settings override points the client at an unusable service URL; this fails as a connection
    // error, with the completion still called exactly once.
    foundation::Settings::shared().set("paymentServiceURL", "not a url/");
    auto badURL = tokenFor(card("4242424242424242", 12, 2030, "123"));
    EXPECT_EQ(badURL.calls, 1);
    ASSERT_TRUE(badURL.error);
    EXPECT_EQ(badURL.error->code, PaymentError::ConnectionError);
}

}  // namespace
