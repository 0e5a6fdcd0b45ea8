/*
 * Answers geocoding from one shared gazetteer of known places, or from answers a test has queued.
 * Each Geocoder call asks the shared Gazetteer for an Answer at once and hands it to deliver.
 * answerReverse picks the nearest entry within radiusMeters, and answerForward matches normalised
 * aliases. deliver posts the completion to the main run loop, or, while holding, parks it in held_
 * until release. Every request is logged in queries_ before a queued answer is taken. loadFile
 * turns a JSON list into entries, and add gives each entry its one-line address and name as
 * aliases.
 */
#include "maps/Geocoder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/RunLoop.h"
#include "foundation/Settings.h"

namespace maps {

namespace {

// Folds text for alias matching by lowercasing it byte by byte and dropping commas and whitespace.
// One space goes back in only between kept words, so leading and trailing separators vanish.
// Example: " 12 Main St,, Springfield " becomes "12 main st springfield".
std::string normalised(const std::string& text) {
    std::string out;
    bool space = false;
    for (unsigned char c : text) {
        if (c == ',' || std::isspace(c)) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

// Present but non-string values (numbers, null) count as absent instead of reaching
// get<std::string>().
std::optional<std::string> textAt(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Joins "number street, city, state zip" and skips absent parts without leaving stray separators;
// name and country are left out. Example: only locality "Springfield" and postalCode "12345" give
// "Springfield, 12345".
std::string oneLine(const Placemark& p) {
    std::string street;
    if (p.subThoroughfare) street = *p.subThoroughfare;
    if (p.thoroughfare) street += (street.empty() ? "" : " ") + *p.thoroughfare;
    std::string line = street;
    if (p.locality) line += (line.empty() ? "" : ", ") + *p.locality;
    std::string stateZip = p.administrativeArea.value_or("");
    if (p.postalCode) stateZip += (stateZip.empty() ? "" : " ") + *p.postalCode;
    if (!stateZip.empty()) line += (line.empty() ? "" : ", ") + stateZip;
    return line;
}

// Each answer gets its own Placemark copy, so a receiver changing it leaves the gazetteer entry
// untouched.
PlacemarkPtr copyOf(const GazetteerEntry& entry) { return std::make_shared<Placemark>(entry.placemark); }

}  // namespace

// Restarting from an empty object drops keys for parts that are now absent. Keys go in Street,
// City, State, ZIP, Country order, which ordered_json keeps.
void Placemark::fillAddressDictionary() {
    addressDictionary = nlohmann::ordered_json::object();
    std::string street;
    if (subThoroughfare) street = *subThoroughfare;
    if (thoroughfare) street += (street.empty() ? "" : " ") + *thoroughfare;
    if (!street.empty()) addressDictionary["Street"] = street;
    if (locality) addressDictionary["City"] = *locality;
    if (administrativeArea) addressDictionary["State"] = *administrativeArea;
    if (postalCode) addressDictionary["ZIP"] = *postalCode;
    if (country) addressDictionary["Country"] = *country;
}

std::string Placemark::description() const {
    std::string text = name.value_or("");
    const std::string line = oneLine(*this);
    if (!line.empty()) text += (text.empty() ? "" : ", ") + line;
    if (country) text += ", " + *country;
    if (location) text += " @ " + location->description();
    return text;
}

// Haversine formula on a sphere of radius 6,371,000 m. The min keeps sqrt(h) at most 1, so
// rounding near antipodal points cannot push asin out of its domain. Example: points one degree of
// latitude apart are about 111,195 m apart.
double distanceMeters(Coordinate a, Coordinate b) {
    const double r = 6371000, rad = M_PI / 180;
    const double dLat = (b.latitude - a.latitude) * rad, dLon = (b.longitude - a.longitude) * rad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.latitude * rad) * std::cos(b.latitude * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * r * std::asin(std::min(1.0, std::sqrt(h)));
}

// A function-local static, so there is one gazetteer per process, built on first use.
Gazetteer& Gazetteer::shared() {
    static Gazetteer gazetteer;
    return gazetteer;
}

// The one-line address, when not empty, and then the name are appended after any aliases the entry
// already has, so find reaches the entry by either.
void Gazetteer::add(GazetteerEntry entry) {
    const std::string line = oneLine(entry.placemark);
    if (!line.empty()) entry.aliases.push_back(line);
    if (entry.placemark.name) entry.aliases.push_back(*entry.placemark.name);
    entries_.push_back(std::move(entry));
}

// Parses with exceptions off, so malformed JSON becomes a non-array and gives false. Items that
// are not objects, or that lack numeric lat and lng, are skipped, and the method still returns
// true.
bool Gazetteer::loadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const nlohmann::json list = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (!list.is_array()) return false;
    for (const auto& item : list) {
        if (!item.is_object()) continue;
        auto lat = item.find("lat"), lng = item.find("lng");
        if (lat == item.end() || lng == item.end() || !lat->is_number() || !lng->is_number()) continue;
        GazetteerEntry entry;
        Placemark& p = entry.placemark;
        p.name = textAt(item, "name");
        p.subThoroughfare = textAt(item, "number");
        p.thoroughfare = textAt(item, "street");
        p.locality = textAt(item, "city");
        p.administrativeArea = textAt(item, "state");
        p.postalCode = textAt(item, "zip");
        p.country = textAt(item, "country");
        p.location = std::make_shared<Location>(lat->get<double>(), lng->get<double>());
        p.fillAddressDictionary();
        // One loop reads both arrays into the matching vector; non-string elements are dropped.
        for (const char* key : {"aliases", "categories"}) {
            auto list = item.find(key);
            if (list == item.end() || !list->is_array()) continue;
            for (const auto& text : *list)
                if (text.is_string())
                    (std::string(key) == "aliases" ? entry.aliases : entry.categories).push_back(text.get<std::string>());
        }
        entry.phoneNumber = textAt(item, "phone");
        auto device = item.find("device");
        // Only a JSON true marks the device's place; a missing or non-boolean value leaves it
        // false.
        entry.device = device != item.end() && device->is_boolean() && device->get<bool>();
        add(std::move(entry));
    }
    return true;
}

bool Gazetteer::loadBundle() { return loadFile(foundation::resourcePath("gazetteer.json")); }

// The first entry in insertion order that is flagged and has a location wins.
std::optional<Coordinate> Gazetteer::devicePosition() const {
    for (const auto& entry : entries_)
        if (entry.device && entry.placemark.location) return entry.placemark.location->coordinate;
    return std::nullopt;
}

// A linear scan over normalised forms, so case, commas and spacing do not matter. The first entry
// in insertion order wins, and an alias that normalises to empty never matches.
const GazetteerEntry* Gazetteer::find(const std::string& alias) const {
    const std::string wanted = normalised(alias);
    if (wanted.empty()) return nullptr;
    for (const auto& entry : entries_)
        for (const auto& a : entry.aliases)
            if (normalised(a) == wanted) return &entry;
    return nullptr;
}

void Gazetteer::queueAnswer(Answer answer) { queued_.push_back(std::move(answer)); }

// The query is logged first, with six decimals, so queued answers are logged too. A queued answer
// is taken front first, whatever the coordinate. Otherwise only entries within radiusMeters
// qualify, and because the test is <=, a later entry at an equal distance replaces an earlier one.
// Example: with the default 1500, entries at 1200 m and 800 m give the 800 m one; an entry at 1600
// m alone gives noResult.
Gazetteer::Answer Gazetteer::answerReverse(Coordinate c) {
    char text[80];
    std::snprintf(text, sizeof text, "reverse %.6f,%.6f", c.latitude, c.longitude);
    queries_.push_back(text);
    if (!queued_.empty()) {
        Answer a = queued_.front();
        queued_.erase(queued_.begin());
        return a;
    }
    const GazetteerEntry* best = nullptr;
    double bestDistance = radiusMeters;
    for (const auto& entry : entries_) {
        if (!entry.placemark.location) continue;
        const double d = distanceMeters(c, entry.placemark.location->coordinate);
        if (d <= bestDistance) {
            best = &entry;
            bestDistance = d;
        }
    }
    if (!best) return {std::nullopt, GeocodeError::noResult()};
    return {std::vector<PlacemarkPtr>{copyOf(*best)}, std::nullopt};
}

// The same queue-first order as answerReverse; the text is logged as given, not normalised.
Gazetteer::Answer Gazetteer::answerForward(const std::string& address) {
    queries_.push_back("forward " + address);
    if (!queued_.empty()) {
        Answer a = queued_.front();
        queued_.erase(queued_.begin());
        return a;
    }
    if (const GazetteerEntry* entry = find(address)) return {std::vector<PlacemarkPtr>{copyOf(*entry)}, std::nullopt};
    return {std::nullopt, GeocodeError::noResult()};
}

// The completion never runs inside the caller's call. While holding_ is set it is stored with its
// answer in arrival order, and clearing holding_ later does not flush what is stored.
void Gazetteer::deliver(Answer answer, GeocodeCompletion completion) {
    if (holding_) {
        held_.push_back({std::move(answer), std::move(completion)});
        return;
    }
    foundation::RunLoop::main().post(
        [answer = std::move(answer), completion = std::move(completion)] { completion(answer.placemarks, answer.error); });
}

// Erasing shifts later entries down, so indices refer to the current list. Even a released
// completion is posted, not run here.
bool Gazetteer::release(std::size_t index) {
    if (index >= held_.size()) return false;
    Held h = std::move(held_[index]);
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
    foundation::RunLoop::main().post([h = std::move(h)] { h.completion(h.answer.placemarks, h.answer.error); });
    return true;
}

void Gazetteer::releaseAll() {
    while (!held_.empty()) release(0);
}

// Also restores radiusMeters to 1500; completions already posted to the run loop still run.
void Gazetteer::reset() {
    entries_.clear();
    queued_.clear();
    held_.clear();
    queries_.clear();
    holding_ = false;
    radiusMeters = 1500;
}

// The answer is computed now, so queries() shows the request at once; only the completion waits.
void Geocoder::reverseGeocodeLocation(const Location& location, GeocodeCompletion completion) {
    Gazetteer& g = Gazetteer::shared();
    g.deliver(g.answerReverse(location.coordinate), std::move(completion));
}

void Geocoder::geocodeAddressString(const std::string& address, GeocodeCompletion completion) {
    Gazetteer& g = Gazetteer::shared();
    g.deliver(g.answerForward(address), std::move(completion));
}

}  // namespace maps
