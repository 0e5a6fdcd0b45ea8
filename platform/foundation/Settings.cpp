/*
 * Serves fixed values read once from the bundle's Settings.json, with per-key overrides that win
 * over the file. load() runs its body once per process under call_once and fills file_ under the
 * mutex, so readers call it before they take the lock themselves.
 */
#include "BuildPaths.h"
#include "foundation/Settings.h"

#include <nlohmann/json.hpp>

#include "foundation/Files.h"

namespace foundation {

Settings& Settings::shared() {
    static Settings* settings = new Settings();  // used until the process ends
    return *settings;
}

void Settings::load() const {
    std::call_once(loaded_, [this] {
        auto text = readFile(resourcePath("Settings.json"));
        // A missing or invalid file still uses up the once-flag, so it is never read again.
        if (!text) return;
        auto doc = nlohmann::ordered_json::parse(*text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) return;
        std::lock_guard lock(mutex_);
        for (auto& [key, value] : doc.items()) {
            // Non-string values keep their JSON text: 3 reads as "3" and true as "true", while the
            // string "abc" reads as abc without quotes.
            file_[key] = value.is_string() ? value.get<std::string>() : value.dump();
        }
    });
}

std::string Settings::string(const std::string& key) const {
    load();
    std::lock_guard lock(mutex_);
    if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
    if (auto it = file_.find(key); it != file_.end()) return it->second;
    return {};
}

bool Settings::has(const std::string& key) const {
    load();
    std::lock_guard lock(mutex_);
    return overrides_.count(key) != 0 || file_.count(key) != 0;
}

void Settings::set(const std::string& key, std::string value) {
    std::lock_guard lock(mutex_);
    overrides_[key] = std::move(value);
}

void Settings::resetOverrides() {
    std::lock_guard lock(mutex_);
    overrides_.clear();
}

std::string resourcePath(const std::string& relative) {
    std::string root = TREVALYNE_RESOURCES;
    if (relative.empty()) return root;
    // Joins with exactly one slash: "a.json" and "/a.json" both give root + "/a.json"; an empty
    // path gives the root itself.
    return relative.front() == '/' ? root + relative : root + "/" + relative;
}

}  // namespace foundation
