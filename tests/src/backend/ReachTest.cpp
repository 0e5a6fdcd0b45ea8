/*
 * Checks that ReachabilityStatus turns a raw flags value into an online status with its link type
 * or an offline one, and that Reach::connectionStatus reads the flags anew on each call.
 * net::Reachability's injection hook supplies the flags or a failed read, and the fixture clears
 * it after every test. A failed read gives Unknown, which does not count as online. The last test
 * reads the machine's real state.
 */
#include <gtest/gtest.h>

#include "backend/Reach.h"
#include "net/Reachability.h"

using namespace trevalyne;

namespace {

class ReachTest : public ::testing::Test {
protected:
    // Clearing the injected flags or failure here keeps them from leaking into a later test, above
    // all the one that reads the real machine.
    void TearDown() override { net::Reachability::clearInjection(); }
};

}  // namespace

TEST_F(ReachTest, FlagsBecomeAStatus) {
    struct Case {
        std::uint32_t flags;
        const char* description;
    };
    const Case cases[] = {
        {0x2, "Online (WiFi)"},      {0x40002, "Online (WWAN)"},  {0x6, "Offline"},
        {0x40006, "Offline"},        {0x40000, "Offline"},        {0x0, "Offline"},
        {0x4, "Offline"},            {0x3, "Online (WiFi)"},      {0xA, "Online (WiFi)"},
        {0x30002, "Online (WiFi)"},  {0xFFFFFFFB, "Online (WWAN)"},
    };
    for (const auto& c : cases) {
        ReachabilityStatus status(c.flags);
        EXPECT_EQ(status.description(), c.description) << std::hex << c.flags;
        // No flags value in this table gives Unknown; that kind is checked through a failed read
        // further down.
        EXPECT_NE(status.kind(), ReachabilityStatus::Kind::Unknown);
    }
    EXPECT_EQ(ReachabilityStatus(0x40002), ReachabilityStatus::online(ReachabilityType::WWAN));
    EXPECT_EQ(ReachabilityStatus(0x2), ReachabilityStatus::online(ReachabilityType::WiFi));
    EXPECT_EQ(ReachabilityStatus(0x6), ReachabilityStatus::offline());
}

TEST_F(ReachTest, LinkTypesHaveTheirTextAndHash) {
    EXPECT_EQ(description(ReachabilityType::WWAN), "WWAN");
    EXPECT_EQ(description(ReachabilityType::WiFi), "WiFi");
    EXPECT_EQ(hashValue(ReachabilityType::WWAN), 0u);
    EXPECT_EQ(hashValue(ReachabilityType::WiFi), 1u);
    EXPECT_EQ(ReachabilityStatus::unknown().description(), "Unknown");
}

// The injected value changes between calls with nothing reset, so a cached status would fail the
// second and third expectations.
TEST_F(ReachTest, ConnectionStatusAsksTheOSAfreshEachTime) {
    net::Reachability::injectFlags(0x40002);
    EXPECT_EQ(Reach::connectionStatus(), ReachabilityStatus::online(ReachabilityType::WWAN));
    net::Reachability::injectFlags(0x6);
    EXPECT_EQ(Reach::connectionStatus(), ReachabilityStatus::offline());
    net::Reachability::injectFlags(0x2);
    EXPECT_EQ(Reach::connectionStatus().description(), "Online (WiFi)");
}

TEST_F(ReachTest, AFailedFlagsReadIsUnknown) {
    net::Reachability::injectReadFailure();
    auto status = Reach::connectionStatus();
    EXPECT_EQ(status.kind(), ReachabilityStatus::Kind::Unknown);
    EXPECT_FALSE(status.isOnline());
}

// This expectation depends on the host: it needs a readable flags value and, when online, a WiFi
// link.
TEST_F(ReachTest, TheRealAnswerIsNeverCellularOrUnknownOnThisMachine) {
    auto status = Reach::connectionStatus();
    EXPECT_NE(status.kind(), ReachabilityStatus::Kind::Unknown);
    if (status.isOnline()) {
        EXPECT_EQ(status.type(), ReachabilityType::WiFi);
    }
}
