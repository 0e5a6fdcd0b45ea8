#pragma once
// Decoding reply bodies into ordered JSON in time linear in their size:
// members keep the order they arrive in (as the app reads them), and a key
// that comes twice keeps its first place and its last value, as the plain
// ordered parse does, without comparing every new key with the earlier ones.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace net {

using JSON = nlohmann::ordered_json;

// Nothing for bytes that are not JSON (or are empty).
std::optional<JSON> decodeJSON(const std::string& bytes);

// Adds a member that the caller knows `object` does not hold yet (copying an
// object key by key) without looking for it first.
void appendMember(JSON& object, std::string key, JSON value);

// Room for `count` members or items in an object or array about to be
// filled (a copy of one of that size), so that it grows once.
void reserveMembers(JSON& value, std::size_t count);

}  // namespace net
