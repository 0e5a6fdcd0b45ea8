#pragma once
// Network reachability: whether an address or host could be reached with the
// device's current network configuration. Each getFlags() is a fresh question
// to the OS; nothing is monitored.
//
// On Linux an address counts as reachable when a route to it leaves through an
// interface that is up and not loopback (a default route for "any address"),
// read from /proc/net/route, /proc/net/ipv6_route and getifaddrs(). There is
// no cellular link here, so IsWWAN is never set by the OS answer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sockaddr;

namespace net {

using ReachabilityFlags = std::uint32_t;

inline constexpr ReachabilityFlags kReachabilityFlagsTransientConnection = 1u << 0;
inline constexpr ReachabilityFlags kReachabilityFlagsReachable = 1u << 1;
inline constexpr ReachabilityFlags kReachabilityFlagsConnectionRequired = 1u << 2;
inline constexpr ReachabilityFlags kReachabilityFlagsIsLocalAddress = 1u << 16;
inline constexpr ReachabilityFlags kReachabilityFlagsIsDirect = 1u << 17;
inline constexpr ReachabilityFlags kReachabilityFlagsIsWWAN = 1u << 18;

// What the OS reports about its interfaces and routes, as the flags are
// computed from it (kept separate so the rules can be checked on fixed data).
struct NetworkSnapshot {
    struct Interface {
        std::string name;
        bool up = false;  // IFF_UP and IFF_RUNNING
        bool loopback = false;
        std::vector<std::uint32_t> ipv4Addresses;  // network byte order
    };
    std::vector<Interface> interfaces;
    std::string ipv4Routes;  // text of /proc/net/route
    std::string ipv6Routes;  // text of /proc/net/ipv6_route (may be empty)

    // Reads the live state; none when the OS cannot be asked.
    static std::optional<NetworkSnapshot> read();
};

class Reachability {
public:
    // None for a null address or a family other than AF_INET / AF_INET6.
    static std::shared_ptr<Reachability> createWithAddress(const sockaddr* address);
    // None for an empty name.
    static std::shared_ptr<Reachability> createWithName(const std::string& host);

    // Fills `flags` and returns true, or returns false when the flags
    // cannot be read (flags is left unchanged then).
    bool getFlags(ReachabilityFlags& flags) const;

    // The flags this target would have in `snapshot`.
    ReachabilityFlags flagsIn(const NetworkSnapshot& snapshot) const;

    // Test hooks, process-wide until cleared: every getFlags() answers with
    // the injected flags, or fails.
    static void injectFlags(ReachabilityFlags flags);
    static void injectReadFailure();
    static void clearInjection();

    enum class Kind { AnyIPv4, IPv4, AnyIPv6, IPv6, Name };
    Reachability(Kind kind, std::uint32_t ipv4, std::string ipv6, std::string name);

private:
    Kind kind_;
    std::uint32_t ipv4_ = 0;  // network byte order
    std::string ipv6_;        // 16 raw bytes
    std::string name_;
};

}  // namespace net
