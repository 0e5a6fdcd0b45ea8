#pragma once
// Decoding reply bodies into ordered JSON in time linear in their size:
// members keep the order they arrive in (as the app reads them), and a key
// that comes twice keeps its first place and its last value, as the plain
// ordered parse does, without comparing every new key with the earlier ones.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace net {

using JSON = nlohmann::ordered_json;

// How many containers deep a decoded value may nest unless the caller sets
// its own bound: decoding stops at the first container past it, before
// anything that deep is built (what is deeper cannot be copied, compared or
// printed without running out of stack).
inline constexpr std::size_t kMaxJSONDepth = 512;

// Nothing for bytes that are not JSON (or are empty), or that nest deeper
// than `maxDepth`. Here and in decodeJSONMembers, bytes that are not UTF-8
// are read as U+FFFD: the reply is JSON all the same.
std::optional<JSON> decodeJSON(const std::string& bytes, std::size_t maxDepth = kMaxJSONDepth);

// A reply decoded member by member (decodeJSONMembers).
struct MembersDecoded {
    bool json = false;     // the bytes were JSON (or, when too deep, began as JSON)
    bool object = false;   // ... and an object, whose members went to the sink
    // How many containers deep it nests (an object of texts: 1); past the
    // bound, the bound plus one: decoding stopped there.
    std::size_t depth = 0;
    bool tooDeep = false;
};
// A member's place among the object's distinct keys (a key that comes again
// is handed over again with its first place: its new value replaces the old
// one, as decodeJSON keeps it), its key, and its value, which the sink may
// take.
using MemberSink = std::function<void(std::size_t place, const std::string& key, JSON& value)>;
// Decodes an object member by member: each member goes to `member` as soon as
// its value is complete, so that a large reply is never whole in memory and
// each part is read while it is fresh. Bytes that are JSON but not an object
// are decoded (and dropped) only to tell them from bytes that are not JSON.
// A container deeper than `maxDepth` stops decoding (the members handed over
// so far stay with the sink; the caller refuses the reply by `tooDeep`).
MembersDecoded decodeJSONMembers(const std::string& bytes, const MemberSink& member,
                                 std::size_t maxDepth = kMaxJSONDepth);

// Adds a member that the caller knows `object` does not hold yet (copying an
// object key by key) without looking for it first.
void appendMember(JSON& object, std::string key, JSON value);

// Room for `count` members or items in an object or array about to be
// filled (a copy of one of that size), so that it grows once.
void reserveMembers(JSON& value, std::size_t count);

}  // namespace net
