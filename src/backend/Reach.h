#pragma once
// Whether the device has a usable network connection at all, asked afresh on
// each call so screens can show their own offline alert before a request.
#include <cstddef>
#include <cstdint>
#include <string>

namespace trevalyne {

enum class ReachabilityType { WWAN, WiFi };

std::string description(ReachabilityType type);  // "WWAN" or "WiFi"
std::size_t hashValue(ReachabilityType type);    // 0 for WWAN, 1 for WiFi

class ReachabilityStatus {
public:
    enum class Kind { Online, Offline, Unknown };

    static ReachabilityStatus online(ReachabilityType type) { return {Kind::Online, type}; }
    static ReachabilityStatus offline() { return {Kind::Offline, ReachabilityType::WiFi}; }
    static ReachabilityStatus unknown() { return {Kind::Unknown, ReachabilityType::WiFi}; }

    // Online only when reachable (0x2) and no connection is required (0x4);
    // the cellular flag (0x40000) picks WWAN. Never Unknown.
    explicit ReachabilityStatus(std::uint32_t reachabilityFlags);

    Kind kind() const { return kind_; }
    bool isOnline() const { return kind_ == Kind::Online; }
    // The link; meaningful only when online.
    ReachabilityType type() const { return type_; }
    // "Online (WiFi)", "Online (WWAN)", "Offline" or "Unknown".
    std::string description() const;

    bool operator==(const ReachabilityStatus& other) const {
        return kind_ == other.kind_ && (kind_ != Kind::Online || type_ == other.type_);
    }

private:
    ReachabilityStatus(Kind kind, ReachabilityType type) : kind_(kind), type_(type) {}
    Kind kind_;
    ReachabilityType type_;
};

class Reach {
public:
    Reach() = delete;
    // Reachability of any route out (0.0.0.0); Unknown when the flags
    // cannot be read.
    static ReachabilityStatus connectionStatus();
};

}  // namespace trevalyne
