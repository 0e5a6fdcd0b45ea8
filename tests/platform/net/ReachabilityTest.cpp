/*
 * Tests how net::Reachability turns a target into flags. Helpers build IPv4 and IPv6 socket
 * addresses and lines in the /proc/net/route text format. flagsIn judges a target against a
 * NetworkSnapshot of interfaces and route tables given as text, without reading the host. getFlags
 * reads the live system, or values forced with injectFlags and injectReadFailure. The fixture
 * clears any injection after each test, so a forced value cannot reach the next test.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "net/Reachability.h"

using namespace net;

namespace {

// Returns the address in network byte order, the form that s_addr holds and that the route lines
// print.
std::uint32_t ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

std::shared_ptr<Reachability> forIPv4(const char* text) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ip(text);
    return Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&address));
}

std::shared_ptr<Reachability> forIPv6(const char* text) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &address.sin6_addr);
    return Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&address));
}

std::string hex(std::uint32_t networkOrder) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", networkOrder);
    return text;
}

// A route line as /proc/net/route writes it.
std::string route(const std::string& iface, const char* dest, const char* gateway, unsigned flags, const char* mask) {
    // Flags take four hex digits. The columns follow kHeader: interface, destination, gateway,
    // flags, refcount, use, metric 100, mask, then MTU, window and IRTT as 0.
    char f[5];
    std::snprintf(f, sizeof f, "%04X", flags);
    return iface + "\t" + hex(ip(dest)) + "\t" + hex(ip(gateway)) + "\t" + f + "\t0\t0\t100\t" + hex(ip(mask)) +
           "\t0\t0\t0\n";
}

// The route text starts with a header line, as the kernel's file does, so the parser has to skip
// it.
const std::string kHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

NetworkSnapshot laptop() {
    NetworkSnapshot s;
    s.interfaces = {{"lo", true, true, {ip("127.0.0.1")}}, {"wlan0", true, false, {ip("192.168.1.20")}}};
    s.ipv4Routes = kHeader + route("wlan0", "0.0.0.0", "192.168.1.1", 0x3, "0.0.0.0") +
                   route("wlan0", "192.168.1.0", "0.0.0.0", 0x1, "255.255.255.0");
    return s;
}

class ReachabilityTest : public ::testing::Test {
protected:
    void TearDown() override { Reachability::clearInjection(); }
};

}  // namespace

TEST_F(ReachabilityTest, AnyAddressIsReachableThroughAnUpDefaultRoute) {
    auto any = forIPv4("0.0.0.0");
    ASSERT_TRUE(any);
    // The any address asks whether the host has a way out at all. With an up default route it gets
    // the reachable flag and nothing else.
    EXPECT_EQ(any->flagsIn(laptop()), kReachabilityFlagsReachable);
}

TEST_F(ReachabilityTest, AnyAddressIsNotReachableWithoutAUsableDefaultRoute) {
    auto any = forIPv4("0.0.0.0");
    struct Case {
        const char* name;
        NetworkSnapshot snapshot;
    };
    // Each variant takes away one thing the default route needs: an up interface, the default
    // route itself, an interface other than loopback, a route without the reject flag, the route's
    // own up flag, or a table that can be parsed. Every variant must give 0.
    NetworkSnapshot down = laptop();
    down.interfaces[1].up = false;
    NetworkSnapshot noDefault = laptop();
    noDefault.ipv4Routes = kHeader + route("wlan0", "192.168.1.0", "0.0.0.0", 0x1, "255.255.255.0");
    NetworkSnapshot loopbackOnly;
    loopbackOnly.interfaces = {{"lo", true, true, {ip("127.0.0.1")}}};
    loopbackOnly.ipv4Routes = kHeader + route("lo", "0.0.0.0", "0.0.0.0", 0x1, "0.0.0.0");
    NetworkSnapshot rejected = laptop();
    rejected.ipv4Routes = kHeader + route("wlan0", "0.0.0.0", "0.0.0.0", 0x201, "0.0.0.0");
    NetworkSnapshot routeNotUp = laptop();
    routeNotUp.ipv4Routes = kHeader + route("wlan0", "0.0.0.0", "192.168.1.1", 0x2, "0.0.0.0");
    NetworkSnapshot garbage = laptop();
    garbage.ipv4Routes = kHeader + "wlan0\tzzzz\n\n";
    for (const auto& c : {Case{"interface down", down}, Case{"no default route", noDefault},
                          Case{"loopback only", loopbackOnly}, Case{"reject route", rejected},
                          Case{"route not up", routeNotUp}, Case{"unparsable table", garbage}}) {
        EXPECT_EQ(any->flagsIn(c.snapshot), 0u) << c.name;
    }
}

TEST_F(ReachabilityTest, SingleAddressesGetLocalAndDirectFlags) {
    const auto local = kReachabilityFlagsReachable | kReachabilityFlagsIsLocalAddress | kReachabilityFlagsIsDirect;
    auto s = laptop();
    EXPECT_EQ(forIPv4("127.0.0.1")->flagsIn(s), local);
    EXPECT_EQ(forIPv4("192.168.1.20")->flagsIn(s), local);
    EXPECT_EQ(forIPv4("192.168.1.77")->flagsIn(s), kReachabilityFlagsReachable | kReachabilityFlagsIsDirect);
    EXPECT_EQ(forIPv4("93.184.216.34")->flagsIn(s), kReachabilityFlagsReachable);
    EXPECT_EQ(forIPv6("::1")->flagsIn(s), local);
    EXPECT_EQ(Reachability::createWithName("LocalHost")->flagsIn(s), local);
    EXPECT_EQ(Reachability::createWithName("example.com")->flagsIn(s), kReachabilityFlagsReachable);
}

TEST_F(ReachabilityTest, TheOSNeverReportsACellularLink) {
    auto any = forIPv4("0.0.0.0");
    // Starting with every bit set shows that getFlags writes the whole value instead of only
    // adding bits.
    ReachabilityFlags flags = 0xffffffff;
    ASSERT_TRUE(any->getFlags(flags));
    EXPECT_EQ(flags & kReachabilityFlagsIsWWAN, 0u);
    EXPECT_EQ(flags & kReachabilityFlagsConnectionRequired, 0u);
}

TEST_F(ReachabilityTest, IPv6AnyAddressFollowsTheIPv6DefaultRoute) {
    auto s = laptop();
    auto any6 = forIPv6("::");
    EXPECT_EQ(any6->flagsIn(s), 0u);
    const std::string zeros(32, '0');
    // The line follows the /proc/net/ipv6_route layout: destination and prefix length, source and
    // prefix length, next hop, metric, refcount, use, flags, interface. A ::/0 route on wlan0
    // through a link-local next hop makes :: reachable.
    s.ipv6Routes = zeros + " 00 " + zeros + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wlan0\n";
    EXPECT_EQ(any6->flagsIn(s), kReachabilityFlagsReachable);
    // The kernel's unreachable catch-all on lo does not count.
    s.ipv6Routes = zeros + " 00 " + zeros + " 00 " + zeros + " ffffffff 00000001 00000000 00200200 lo\n";
    EXPECT_EQ(any6->flagsIn(s), 0u);
}

TEST_F(ReachabilityTest, InjectedFlagsAndFailuresOverrideTheOS) {
    auto any = forIPv4("0.0.0.0");
    // An injected value comes back bit for bit from getFlags, whatever the live system holds.
    Reachability::injectFlags(0x40002);
    ReachabilityFlags flags = 0;
    ASSERT_TRUE(any->getFlags(flags));
    EXPECT_EQ(flags, 0x40002u);

    // A forced read failure makes getFlags return false and leave its argument as it was, which
    // the 7 shows.
    Reachability::injectReadFailure();
    flags = 7;
    EXPECT_FALSE(any->getFlags(flags));
    EXPECT_EQ(flags, 7u);

    // Once the injection is cleared, getFlags reads the live system again and succeeds.
    Reachability::clearInjection();
    EXPECT_TRUE(any->getFlags(flags));
}

TEST_F(ReachabilityTest, OnlyInternetAddressesAndNamesCanBeAsked) {
    // Only IPv4 and IPv6 addresses and non-empty names give an object. A Unix socket address, a
    // null pointer or an empty name give an empty pointer.
    sockaddr_un unixAddress{};
    unixAddress.sun_family = AF_UNIX;
    EXPECT_FALSE(Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&unixAddress)));
    EXPECT_FALSE(Reachability::createWithAddress(nullptr));
    EXPECT_FALSE(Reachability::createWithName(""));
}
