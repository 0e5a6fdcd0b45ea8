#pragma once
// The platform's secure store for secrets (access token): a file
// "secure.json" beside the defaults, readable by its owner only (0600),
// replaced atomically. Values are never printed.
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace foundation {

class SecureStore {
public:
    static SecureStore& shared();

    std::optional<std::string> get(const std::string& key) const;
    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    // Forgets what is in memory and reads the file again (relaunch in tests).
    void reloadFromDisk();

private:
    SecureStore() = default;
    void ensureLoaded() const;  // with mutex_ held
    void save() const;          // with mutex_ held
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::string> values_;
    mutable bool loaded_ = false;
    mutable std::string loadedFrom_;
};

}  // namespace foundation
