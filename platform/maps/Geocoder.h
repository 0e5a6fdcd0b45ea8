#pragma once
// Turning positions into addresses and back. Answers come from the
// gazetteer: a list of known places (the simulator loads the bundle's
// "gazetteer.json"; tests add their own), or from answers a test queues.
// Completions run on the main run loop, never inside the call; a test may
// hold them and release them in any order.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/Object.h"
#include "maps/Location.h"

namespace maps {

// What a geocoder knows of one place. Absent parts are absent.
class Placemark : public foundation::Object {
public:
    std::optional<std::string> name;
    std::optional<std::string> subThoroughfare;  // house number
    std::optional<std::string> thoroughfare;     // street
    std::optional<std::string> locality;         // city
    std::optional<std::string> administrativeArea;  // state
    std::optional<std::string> postalCode;
    std::optional<std::string> country;
    LocationPtr location;
    // "Street", "City", "State", "ZIP", "Country" (texts), as far as known.
    nlohmann::ordered_json addressDictionary = nlohmann::ordered_json::object();

    // Builds the address dictionary from the parts.
    void fillAddressDictionary();
    // "Name, Street, City, State ZIP, Country @ <lat,lng>" for console lines.
    std::string description() const;
};
using PlacemarkPtr = std::shared_ptr<Placemark>;

struct GeocodeError {
    int code = 0;
    std::string description;
    // No place matched (code 8).
    static GeocodeError noResult() { return {8, "The operation couldn't be completed. (no result)"}; }
    static GeocodeError network() { return {2, "The operation couldn't be completed. (network unavailable)"}; }
};

using GeocodeCompletion =
    std::function<void(const std::optional<std::vector<PlacemarkPtr>>& placemarks, const std::optional<GeocodeError>& error)>;

// One known place.
struct GazetteerEntry {
    Placemark placemark;  // its location is the place's point
    // Other texts a forward geocoding finds it by (its one-line address is
    // always one of them).
    std::vector<std::string> aliases;
    std::vector<std::string> categories;  // for local searches ("Coffee")
    std::optional<std::string> phoneNumber;
    // Where the simulated device stands ("device": true in the file).
    bool device = false;
};

class Gazetteer {
public:
    static Gazetteer& shared();

    void add(GazetteerEntry entry);
    const std::vector<GazetteerEntry>& entries() const { return entries_; }
    // Reads a JSON list of {"name","number","street","city","state","zip",
    // "country","lat","lng","aliases","categories","phone"}; false when the
    // file cannot be read (nothing added).
    bool loadFile(const std::string& path);
    // The bundle's gazetteer.json.
    bool loadBundle();
    // The point of the entry marked as the device's place, if any.
    std::optional<Coordinate> devicePosition() const;
    // The entry with this alias (case-insensitive), if any.
    const GazetteerEntry* find(const std::string& alias) const;

    // Reverse: the nearest entry within `radiusMeters`.
    double radiusMeters = 1500;

    // Tests: the next geocodings get these answers, in order, before the
    // gazetteer is asked.
    struct Answer {
        std::optional<std::vector<PlacemarkPtr>> placemarks;
        std::optional<GeocodeError> error;
    };
    void queueAnswer(Answer answer);

    // Tests: while holding, completions wait until released.
    void setHolding(bool holding) { holding_ = holding; }
    std::size_t heldCount() const { return held_.size(); }
    // Runs the held completion at `index` (in the order they were held) at
    // the next run loop turn; false when there is none.
    bool release(std::size_t index);
    void releaseAll();

    // What was asked, in order: "reverse <lat>,<lng>" or "forward <text>".
    const std::vector<std::string>& queries() const { return queries_; }

    // Empties everything (entries, answers, held completions, queries).
    void reset();

    // Geocoder side.
    Answer answerReverse(Coordinate c);
    Answer answerForward(const std::string& address);
    void deliver(Answer answer, GeocodeCompletion completion);

private:
    std::vector<GazetteerEntry> entries_;
    std::vector<Answer> queued_;
    bool holding_ = false;
    struct Held {
        Answer answer;
        GeocodeCompletion completion;
    };
    std::vector<Held> held_;
    std::vector<std::string> queries_;
};

class Geocoder : public foundation::Object {
public:
    void reverseGeocodeLocation(const Location& location, GeocodeCompletion completion);
    void geocodeAddressString(const std::string& address, GeocodeCompletion completion);
};

// Distance in metres between two points (great circle).
double distanceMeters(Coordinate a, Coordinate b);

}  // namespace maps
