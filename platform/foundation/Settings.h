#pragma once
// The bundle's fixed values (backend address, service keys, store links),
// read once from resources/Settings.json. Tests and the simulator override
// single keys with set().
#include <map>
#include <mutex>
#include <string>

namespace foundation {

class Settings {
public:
    static Settings& shared();

    // The value of `key`; an empty text when there is none. Numbers and
    // booleans in the file read as their JSON text.
    std::string string(const std::string& key) const;
    bool has(const std::string& key) const;
    // Overrides `key` for the rest of the process (or until resetOverrides()).
    void set(const std::string& key, std::string value);
    // Drops every override (test isolation).
    void resetOverrides();

private:
    Settings() = default;
    void load() const;
    mutable std::once_flag loaded_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::string> file_;
    std::map<std::string, std::string> overrides_;
};

// Absolute path of a file in the app bundle (resources/).
std::string resourcePath(const std::string& relative);

}  // namespace foundation
