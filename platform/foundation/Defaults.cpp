/*
 * Keeps the standard key-value store as a JSON object in memory, loaded lazily from defaults.json
 * in the data folder. Every public method takes mutex_ and then calls ensureLoaded(), which reads
 * the file again whenever the data folder's path differs from the one last loaded. Setters and
 * remove() write the whole object back through save(), which records in unsaved_ whether the file
 * holds less than memory. Getters convert leniently between JSON types instead of failing.
 */
#include "foundation/Defaults.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "foundation/Files.h"
#include "foundation/RunLoop.h"

namespace foundation {

namespace {

// Calls dataDirectory() each time, which also creates the folder, so a folder moved by
// setDataDirectory() shows up here as a different path.
std::string defaultsPath() { return dataDirectory() + "/defaults.json"; }

// Lowercases byte by byte, passing each byte as unsigned char as tolower requires, so "YES" and
// "True" both count as true.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

Defaults& Defaults::standard() {
    static Defaults* defaults = new Defaults();  // used until the process ends
    return *defaults;
}

void Defaults::ensureLoaded() const {
    std::string path = defaultsPath();
    // The path check starts a fresh read after the data folder moves, even when loaded_ is set;
    // reloadFromDisk() forces a read by clearing loaded_.
    if (loaded_ && loadedFrom_ == path) return;
    // Reset before reading, so a missing file leaves an empty object and an unsaved_ flag left
    // from the previous file is cleared.
    values_ = nlohmann::ordered_json::object();
    unsaved_ = false;
    if (auto text = readFile(path)) {
        // With exceptions turned off, bad JSON yields a discarded value instead of throwing.
        auto parsed = nlohmann::ordered_json::parse(*text, nullptr, false);
        // A damaged file reads as empty; the next change replaces it. Said,
        // so that settings lost that way are not lost without a word.
        if (!parsed.is_discarded() && parsed.is_object()) values_ = std::move(parsed);
        else
            print("The defaults file " + path + " could not be read (" +
                  (parsed.is_discarded() ? "not JSON" : "not a JSON object") + ", " + std::to_string(text->size()) +
                  " bytes); it starts empty");
    }
    loaded_ = true;
    loadedFrom_ = path;
}

bool Defaults::save() const {
    // Writes the whole object indented by two, readable by the owner only (0600), to loadedFrom_,
    // the file that was last loaded.
    unsaved_ = !writeFileAtomically(loadedFrom_, values_.dump(2), 0600);
    return !unsaved_;
}

std::optional<std::string> Defaults::string(const std::string& key) const {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // Non-text scalars come back as their JSON text: 3.5 gives "3.5" and true gives "true"; null,
    // arrays and objects give none.
    if (it->is_number() || it->is_boolean()) return it->dump();
    return std::nullopt;
}

bool Defaults::setString(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    values_[key] = value;
    return save();
}

bool Defaults::boolValue(const std::string& key) const {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    if (it->is_string()) {
        std::string s = lower(it->get<std::string>());
        return s == "true" || s == "yes" || s == "1";
    }
    return false;
}

void Defaults::setBool(const std::string& key, bool value) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    values_[key] = value;
    save();
}

std::optional<double> Defaults::number(const std::string& key) const {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_boolean()) return it->get<bool>() ? 1.0 : 0.0;
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        char* end = nullptr;
        double v = std::strtod(s.c_str(), &end);
        // Only text that strtod consumes completely counts: "12" gives 12, while "12abc" and ""
        // give none.
        if (!s.empty() && end && *end == '\0') return v;
    }
    return std::nullopt;
}

void Defaults::setNumber(const std::string& key, double value) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    values_[key] = value;
    save();
}

bool Defaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    // A key already gone is gone from the file only once a save took it.
    return (values_.erase(key) == 0 && !unsaved_) || save();
}

bool Defaults::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    return values_.contains(key);
}

void Defaults::reloadFromDisk() {
    std::lock_guard lock(mutex_);
    // Clearing loaded_ makes ensureLoaded() drop values_, including changes not yet saved, and
    // read the file again.
    loaded_ = false;
    ensureLoaded();
}

}  // namespace foundation
