/*
 * Answers reachability by reading a fresh NetworkSnapshot from the /proc route tables and
 * getifaddrs, then applying per-target rules in flagsIn. A Reachability object holds only its
 * target: an IPv4 or IPv6 address, the all-zero "any" address of either family, or a host name.
 * getFlags reads the live state on every call, unless flags or a failure were injected; that
 * injected state is process-wide, guarded by one mutex, and answers first. IPv4 targets use the
 * longest-prefix usable route. IPv6 and name targets ask only whether some way out exists.
 */
#include "net/Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace net {

namespace {

constexpr unsigned kRouteUp = 0x0001;
constexpr unsigned kRouteGateway = 0x0002;
constexpr unsigned kRouteReject = 0x0200;

// Shared by getFlags and the three static hooks. `active` decides whether the injected answer
// replaces the OS read, and `fail` turns that answer into a failure.
struct Injection {
    std::mutex mutex;
    bool active = false;
    bool fail = false;
    ReachabilityFlags flags = 0;
};

// A function-local static: built on first use, and the same object for every caller.
Injection& injection() {
    static Injection value;
    return value;
}

// False only when the file cannot be opened, so an empty file still counts as read.
bool readFile(const char* path, std::string& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

const NetworkSnapshot::Interface* findInterface(const NetworkSnapshot& s, const std::string& name) {
    for (const auto& i : s.interfaces)
        if (i.name == name) return &i;
    return nullptr;
}

// A route's interface counts only when getifaddrs reported that name as up and not loopback. A
// route through an unknown name never counts.
bool usableOutward(const NetworkSnapshot& s, const std::string& name) {
    const auto* i = findInterface(s, name);
    return i && i->up && !i->loopback;
}

bool loopbackUp(const NetworkSnapshot& s) {
    for (const auto& i : s.interfaces)
        if (i.loopback && i.up) return true;
    return false;
}

struct IPv4Route {
    std::string iface;
    std::uint32_t destination = 0, gateway = 0, mask = 0;
    unsigned flags = 0;
};

// The first line holds column titles and is dropped. A line with fewer than eight fields, or any
// field that is not hex, is skipped. Values are kept as the file writes them; routeTo compares
// them with network-byte-order addresses.
std::vector<IPv4Route> parseIPv4Routes(const std::string& text) {
    std::vector<IPv4Route> routes;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string iface, dest, gateway, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
        try {
            IPv4Route r;
            r.iface = iface;
            r.destination = static_cast<std::uint32_t>(std::stoul(dest, nullptr, 16));
            r.gateway = static_cast<std::uint32_t>(std::stoul(gateway, nullptr, 16));
            r.flags = static_cast<unsigned>(std::stoul(flags, nullptr, 16));
            r.mask = static_cast<std::uint32_t>(std::stoul(mask, nullptr, 16));
            routes.push_back(r);
        } catch (...) {
            // A malformed line is skipped, not fatal.
        }
    }
    return routes;
}

// A default route has a destination of 32 zero hex digits and prefix "00". It counts only when up,
// not rejected, and leaving through a usable interface. Lines without ten fields, or with non-hex
// flags, are skipped.
bool hasIPv6DefaultRoute(const NetworkSnapshot& s) {
    std::istringstream lines(s.ipv6Routes);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string dest, prefix, src, srcPrefix, nextHop, metric, refcnt, use, flags, iface;
        if (!(fields >> dest >> prefix >> src >> srcPrefix >> nextHop >> metric >> refcnt >> use >> flags >> iface))
            continue;
        if (dest != std::string(32, '0') || prefix != "00") continue;
        unsigned f = 0;
        try {
            f = static_cast<unsigned>(std::stoul(flags, nullptr, 16));
        } catch (...) {
            continue;
        }
        if ((f & kRouteUp) && !(f & kRouteReject) && usableOutward(s, iface)) return true;
    }
    return false;
}

// Longest-prefix route to `address` (network byte order) leaving through a
// usable interface.
std::optional<IPv4Route> routeTo(const NetworkSnapshot& s, std::uint32_t address) {
    std::optional<IPv4Route> best;
    for (const auto& r : parseIPv4Routes(s.ipv4Routes)) {
        if (!(r.flags & kRouteUp) || (r.flags & kRouteReject)) continue;
        if ((address & r.mask) != r.destination) continue;
        if (!usableOutward(s, r.iface)) continue;
        // Masks are compared after ntohl, so the longer prefix wins: a /24 beats the /0 default.
        // With equal masks, the strict comparison keeps the earlier line.
        if (!best || ntohl(r.mask) > ntohl(best->mask)) best = r;
    }
    return best;
}

ReachabilityFlags ipv4Flags(const NetworkSnapshot& s, std::uint32_t address) {
    const ReachabilityFlags local =
        kReachabilityFlagsReachable | kReachabilityFlagsIsLocalAddress | kReachabilityFlagsIsDirect;
    // Any 127.x.x.x address is local exactly when some loopback interface is up; routes are not
    // consulted.
    if ((ntohl(address) >> 24) == 127) return loopbackUp(s) ? local : 0;
    // An address held by any interface that is up is local, whichever interface holds it.
    for (const auto& i : s.interfaces)
        if (i.up && std::find(i.ipv4Addresses.begin(), i.ipv4Addresses.end(), address) != i.ipv4Addresses.end())
            return local;
    auto route = routeTo(s, address);
    if (!route) return 0;
    ReachabilityFlags flags = kReachabilityFlagsReachable;
    // Direct only for a route needing no gateway that is not the zero-mask default. An on-link /24
    // gives Reachable|IsDirect; the default route gives Reachable alone.
    if (!(route->flags & kRouteGateway) && route->mask != 0) flags |= kReachabilityFlagsIsDirect;
    return flags;
}

// Fifteen zero bytes followed by a one: the IPv6 loopback address.
bool isIPv6Loopback(const std::string& bytes) {
    return bytes.size() == 16 && bytes == std::string(15, '\0') + '\1';
}

}  // namespace

std::optional<NetworkSnapshot> NetworkSnapshot::read() {
    NetworkSnapshot snapshot;
    // Without the IPv4 table no snapshot is made. The IPv6 table may be absent and then stays
    // empty.
    if (!readFile("/proc/net/route", snapshot.ipv4Routes)) return std::nullopt;
    readFile("/proc/net/ipv6_route", snapshot.ipv6Routes);  // absent without IPv6

    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        // getifaddrs lists an interface once per address, so entries are merged by name. Up and
        // loopback come from the first entry seen, and only AF_INET addresses are collected.
        auto it = std::find_if(snapshot.interfaces.begin(), snapshot.interfaces.end(),
                               [&](const Interface& i) { return i.name == a->ifa_name; });
        if (it == snapshot.interfaces.end()) {
            Interface i;
            i.name = a->ifa_name;
            i.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
            i.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
            snapshot.interfaces.push_back(i);
            it = snapshot.interfaces.end() - 1;
        }
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) {
            sockaddr_in in{};
            // Copied into a sockaddr_in rather than cast; s_addr stays in network byte order.
            std::memcpy(&in, a->ifa_addr, sizeof in);
            it->ipv4Addresses.push_back(in.sin_addr.s_addr);
        }
    }
    freeifaddrs(list);
    return snapshot;
}

Reachability::Reachability(Kind kind, std::uint32_t ipv4, std::string ipv6, std::string name)
    : kind_(kind), ipv4_(ipv4), ipv6_(std::move(ipv6)), name_(std::move(name)) {}

std::shared_ptr<Reachability> Reachability::createWithAddress(const sockaddr* address) {
    if (!address) return nullptr;
    if (address->sa_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, address, sizeof in);
        // An all-zero IPv4 address stands for any address and is judged by a route with
        // destination zero.
        Kind kind = in.sin_addr.s_addr == 0 ? Kind::AnyIPv4 : Kind::IPv4;
        return std::make_shared<Reachability>(kind, in.sin_addr.s_addr, std::string(), std::string());
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        std::string bytes(reinterpret_cast<const char*>(&in6.sin6_addr), 16);
        // All sixteen bytes zero is the IPv6 "any" address.
        Kind kind = bytes == std::string(16, '\0') ? Kind::AnyIPv6 : Kind::IPv6;
        return std::make_shared<Reachability>(kind, 0, bytes, std::string());
    }
    return nullptr;
}

std::shared_ptr<Reachability> Reachability::createWithName(const std::string& host) {
    if (host.empty()) return nullptr;
    return std::make_shared<Reachability>(Kind::Name, 0, std::string(), host);
}

ReachabilityFlags Reachability::flagsIn(const NetworkSnapshot& s) const {
    const ReachabilityFlags local =
        kReachabilityFlagsReachable | kReachabilityFlagsIsLocalAddress | kReachabilityFlagsIsDirect;
    switch (kind_) {
        case Kind::AnyIPv4:
            // With address 0, the masked address is always 0, so only routes whose destination is
            // zero can match.
            return routeTo(s, 0) ? kReachabilityFlagsReachable : 0;
        case Kind::IPv4:
            return ipv4Flags(s, ipv4_);
        case Kind::AnyIPv6:
            return hasIPv6DefaultRoute(s) ? kReachabilityFlagsReachable : 0;
        case Kind::IPv6:
            // Other IPv6 targets are judged only by a usable default route, with no prefix
            // matching.
            if (isIPv6Loopback(ipv6_)) return loopbackUp(s) ? local : 0;
            return hasIPv6DefaultRoute(s) ? kReachabilityFlagsReachable : 0;
        case Kind::Name: {
            // Lowered byte by byte, so "LocalHost" also counts as loopback.
            std::string lower = name_;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (lower == "localhost") return loopbackUp(s) ? local : 0;
            // Names are not resolved here: any way out counts.
            return (routeTo(s, 0) || hasIPv6DefaultRoute(s)) ? kReachabilityFlagsReachable : 0;
        }
    }
    return 0;
}

bool Reachability::getFlags(ReachabilityFlags& flags) const {
    {
        auto& inj = injection();
        std::lock_guard<std::mutex> lock(inj.mutex);
        if (inj.active) {
            // `flags` is left unchanged here, as on a failed live read.
            if (inj.fail) return false;
            flags = inj.flags;
            return true;
        }
    }
    auto snapshot = NetworkSnapshot::read();
    if (!snapshot) return false;
    flags = flagsIn(*snapshot);
    return true;
}

// Clears `fail`, so this replaces an earlier injected failure.
void Reachability::injectFlags(ReachabilityFlags flags) {
    auto& inj = injection();
    std::lock_guard<std::mutex> lock(inj.mutex);
    inj.active = true;
    inj.fail = false;
    inj.flags = flags;
}

void Reachability::injectReadFailure() {
    auto& inj = injection();
    std::lock_guard<std::mutex> lock(inj.mutex);
    inj.active = true;
    inj.fail = true;
}

// Back to live reads; the stored flags stay but are ignored while inactive.
void Reachability::clearInjection() {
    auto& inj = injection();
    std::lock_guard<std::mutex> lock(inj.mutex);
    inj.active = false;
    inj.fail = false;
}

}  // namespace net
