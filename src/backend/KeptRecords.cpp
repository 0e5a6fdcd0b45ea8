#include "backend/KeptRecords.h"

#include "foundation/Defaults.h"

namespace trevalyne {

nlohmann::json keptRecords(const std::string& key) {
    const auto stored = foundation::Defaults::standard().string(key);
    nlohmann::json list = stored ? nlohmann::json::parse(*stored, nullptr, false) : nlohmann::json();
    return list.is_array() ? list : nlohmann::json::array();
}

void keepRecords(const std::string& key, const nlohmann::json& list) {
    if (list.empty()) foundation::Defaults::standard().remove(key);
    else foundation::Defaults::standard().setString(key, list.dump());
}

}  // namespace trevalyne
