/*
 * Stores JSON lists as text under defaults keys. storedList tells apart three cases: nothing
 * stored (an empty list), an array, and anything else (no value). So keptRecords reads leniently,
 * while keptRecordsReadable reports spoilt text.
 */
#include "backend/KeptRecords.h"

#include <optional>

#include "foundation/Defaults.h"

namespace trevalyne {

namespace {

std::optional<nlohmann::json> storedList(const std::string& key) {
    const auto stored = foundation::Defaults::standard().string(key);
    if (!stored) return nlohmann::json::array();
    // Parsing without exceptions turns bad text into a discarded value, which is not an array.
    nlohmann::json list = nlohmann::json::parse(*stored, nullptr, false);
    if (!list.is_array()) return std::nullopt;
    return list;
}

}  // namespace

nlohmann::json keptRecords(const std::string& key) { return storedList(key).value_or(nlohmann::json::array()); }

bool keptRecordsReadable(const std::string& key) { return storedList(key).has_value(); }

bool keepRecords(const std::string& key, const nlohmann::json& list) {
    auto& defaults = foundation::Defaults::standard();
    return list.empty() ? defaults.remove(key) : defaults.setString(key, list.dump());
}

}  // namespace trevalyne
