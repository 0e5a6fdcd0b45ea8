#pragma once
// The standard key-value store: a JSON file "defaults.json" in the data
// folder, rewritten atomically on every change and read at first use, so its
// values live across relaunches.
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace foundation {

// The app's data folder: $TREVALYNE_DATA, else ~/.local/share/trevalyne.
// Created on demand.
std::string dataDirectory();
// Moves the data folder (tests point it at a fresh temporary folder); stores
// read their files again from there on next use.
void setDataDirectory(const std::string& path);

class Defaults {
public:
    static Defaults& standard();

    // A text value; numbers and booleans read as text too; none when absent.
    std::optional<std::string> string(const std::string& key) const;
    // False when the file could not be written (the value stays in memory).
    bool setString(const std::string& key, const std::string& value);
    // true for true, a non-zero number or the texts "true"/"yes"/"1".
    bool boolValue(const std::string& key) const;
    void setBool(const std::string& key, bool value);
    // A number value (a boolean counts 1/0, a numeric text its value).
    std::optional<double> number(const std::string& key) const;
    void setNumber(const std::string& key, double value);
    // False when the file could not be written.
    bool remove(const std::string& key);
    bool contains(const std::string& key) const;

    // Forgets what is in memory and reads the file again, as a relaunch does.
    void reloadFromDisk();

private:
    Defaults() = default;
    void ensureLoaded() const;  // with mutex_ held
    bool save() const;          // with mutex_ held
    mutable std::mutex mutex_;
    mutable nlohmann::ordered_json values_;
    mutable bool loaded_ = false;
    mutable std::string loadedFrom_;
    // The last save failed: the file holds less than values_.
    mutable bool unsaved_ = false;
};

}  // namespace foundation
