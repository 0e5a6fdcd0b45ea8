/*
 * Keeps string secrets in a map mirrored from a JSON file under the data directory. The file is
 * loaded lazily and the whole map is written back after each change. Every public call takes the
 * mutex and calls ensureLoaded first, which reads the file again whenever its path differs from
 * the one last loaded.
 */
#include "foundation/SecureStore.h"

#include <nlohmann/json.hpp>

#include "foundation/Defaults.h"
#include "foundation/Files.h"

namespace foundation {

namespace {

std::string securePath() { return dataDirectory() + "/secure.json"; }

}  // namespace

SecureStore& SecureStore::shared() {
    static SecureStore* store = new SecureStore();  // used until the process ends
    return *store;
}

void SecureStore::ensureLoaded() const {
    std::string path = securePath();
    // Reloads when the path differs, so a changed data directory yields a different store.
    if (loaded_ && loadedFrom_ == path) return;
    values_.clear();
    if (auto text = readFile(path)) {
        auto parsed = nlohmann::json::parse(*text, nullptr, false);
        // A missing, unparsable or non-object file leaves the store empty; non-string values are
        // dropped.
        if (!parsed.is_discarded() && parsed.is_object()) {
            for (auto& [k, v] : parsed.items()) {
                if (v.is_string()) values_[k] = v.get<std::string>();
            }
        }
    }
    loaded_ = true;
    loadedFrom_ = path;
}

void SecureStore::save() const {
    nlohmann::json doc = nlohmann::json::object();
    for (auto& [k, v] : values_) doc[k] = v;
    // Writes to the path last loaded, with mode 0600.
    writeFileAtomically(loadedFrom_, doc.dump(), 0600);
}

std::optional<std::string> SecureStore::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void SecureStore::set(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    values_[key] = value;
    save();
}

void SecureStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    // Removing an absent key leaves the file untouched.
    if (values_.erase(key) != 0) save();
}

void SecureStore::reloadFromDisk() {
    std::lock_guard lock(mutex_);
    loaded_ = false;
    ensureLoaded();
}

}  // namespace foundation
