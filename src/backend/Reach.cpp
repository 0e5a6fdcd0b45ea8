/*
 * Reads the reachability flags for the zero IPv4 address and turns them into a ReachabilityStatus
 * of Online with its link, Offline, or Unknown. Each call makes a new reachability object, so the
 * answer is never cached.
 */
#include "backend/Reach.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "net/Reachability.h"

namespace trevalyne {

std::string description(ReachabilityType type) { return type == ReachabilityType::WWAN ? "WWAN" : "WiFi"; }

std::size_t hashValue(ReachabilityType type) { return type == ReachabilityType::WWAN ? 0 : 1; }

// The status starts as Offline and is raised only by the flags. Reachable with cellular gives
// Online (WWAN); reachable but needing a connection stays Offline.
ReachabilityStatus::ReachabilityStatus(std::uint32_t flags) : kind_(Kind::Offline), type_(ReachabilityType::WiFi) {
    const bool reachable = (flags & net::kReachabilityFlagsReachable) != 0;
    const bool connectionRequired = (flags & net::kReachabilityFlagsConnectionRequired) != 0;
    const bool cellular = (flags & net::kReachabilityFlagsIsWWAN) != 0;
    if (reachable && !connectionRequired) {
        kind_ = Kind::Online;
        type_ = cellular ? ReachabilityType::WWAN : ReachabilityType::WiFi;
    }
}

std::string ReachabilityStatus::description() const {
    switch (kind_) {
        case Kind::Online: return "Online (" + trevalyne::description(type_) + ")";
        case Kind::Offline: return "Offline";
        case Kind::Unknown: return "Unknown";
    }
    // This is reached only for a kind outside the three enumerators.
    return "Unknown";
}

ReachabilityStatus Reach::connectionStatus() {
    sockaddr_in zeroAddress{};
    zeroAddress.sin_family = AF_INET;
    auto reachability = net::Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&zeroAddress));
    // If the reachability object cannot be made, or its flags cannot be read, the result is
    // Unknown instead of a guessed Offline.
    if (!reachability) return ReachabilityStatus::unknown();
    net::ReachabilityFlags flags = 0;
    if (!reachability->getFlags(flags)) return ReachabilityStatus::unknown();
    return ReachabilityStatus(flags);
}

}  // namespace trevalyne
