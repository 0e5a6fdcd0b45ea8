#include "backend/KeptRecords.h"

#include "foundation/Defaults.h"

namespace trevalyne {

nlohmann::json keptRecords(const std::string& key) {
    const auto stored = foundation::Defaults::standard().string(key);
    nlohmann::json list = stored ? nlohmann::json::parse(*stored, nullptr, false) : nlohmann::json();
    return list.is_array() ? list : nlohmann::json::array();
}

bool keepRecords(const std::string& key, const nlohmann::json& list) {
    auto& defaults = foundation::Defaults::standard();
    return list.empty() ? defaults.remove(key) : defaults.setString(key, list.dump());
}

}  // namespace trevalyne
