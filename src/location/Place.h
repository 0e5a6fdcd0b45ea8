#pragma once
// The client of the places web API: address predictions for a typed text
// and the details (formatted address, point) of one prediction. Requests go
// through the shared URL session; failures are written to the console there
// and go no further; good replies reach their callbacks on the main thread,
// after the network-activity indicator has been switched off.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/Object.h"
#include "net/URLSession.h"

namespace trevalyne {

using PlacesJSON = nlohmann::ordered_json;

// The kinds of prediction the autocomplete asks for.
enum class PlaceType { All, Geocode, Address, Establishment, Regions, Cities };
// The "types" text sent for a kind ("" for All).
std::string description(PlaceType type);

// One prediction.
class Place : public foundation::Object {
public:
    using DetailsCompletion = std::function<void(const class PlaceDetails& details)>;

    Place(std::string id, std::string description) : id(std::move(id)), desc(std::move(description)) {}
    // From one object of the reply's "predictions": null unless it has a
    // text "place_id" and a text "description".
    static std::shared_ptr<Place> fromPrediction(const PlacesJSON& prediction, std::optional<std::string> apiKey);

    const std::string id;    // "place_id", sent back as "placeid"
    const std::string desc;  // the address line the picker lists
    std::optional<std::string> apiKey;
    const std::string& description() const { return desc; }

    // Asks for this place's details; the completion runs at most once, on
    // the main thread, and only for a good reply.
    void getDetails(DetailsCompletion completion) const;
};
using PlacePtr = std::shared_ptr<Place>;

// The details reply, read.
class PlaceDetails {
public:
    // Null unless "result" has a text "formatted_address" and numbers at
    // "geometry" / "location" / "lat" and "lng". Writes "ADDRESS: <name>".
    // The reply is kept in `raw` (moved in, never copied, by the client).
    static std::optional<PlaceDetails> fromJSON(PlacesJSON json);

    std::string name;  // the formatted address
    double latitude = 0;
    double longitude = 0;
    PlacesJSON raw;  // the whole reply

    std::string description() const { return "PlaceDetails: " + name + ", )"; }
};

class PlaceDetailsRequest {
public:
    explicit PlaceDetailsRequest(Place place) : place(std::move(place)) {}
    const Place place;
    void request(Place::DetailsCompletion completion) const;
};

class PlacesRequestHelpers {
public:
    // The reply is the callback's to keep.
    using Success = std::function<void(PlacesJSON&& reply)>;

    PlacesRequestHelpers() = delete;
    // "name=value" pairs sorted by name, escaped, joined with "&".
    static std::string query(const std::map<std::string, std::string>& parameters);
    // Everything but ASCII letters, digits and "-._~" as %XX of its UTF-8 bytes.
    static std::string escape(const std::string& text);
    // The places web API's address for a path ("placesBaseURL" + path).
    static std::string endpoint(const std::string& path);
    // GET url?query through the shared session; `success` runs on the main
    // thread for a reply that passes the checks.
    static void doRequest(const std::string& url, const std::map<std::string, std::string>& parameters, Success success);
    // The checks, on the session's queue: writes the failure's console line
    // and returns false, or hands the reply to the main queue. Replies are
    // decoded as the backend's are: in linear time, and refused when they
    // nest deeper than any real reply.
    static bool handleResponse(const std::optional<std::string>& data, const std::optional<net::HTTPResponse>& response,
                               const std::optional<net::Error>& error, Success success);

    static constexpr const char* autocompletePath = "/maps/api/place/autocomplete/json";
    static constexpr const char* detailsPath = "/maps/api/place/details/json";
};

// What the picker tells whoever listens (nobody sets it).
class PlacesAutocompleteDelegate {
public:
    virtual ~PlacesAutocompleteDelegate() = default;
    virtual void placesFound(const std::vector<PlacePtr>&) {}
    virtual void placeSelected(const PlacePtr&) {}
    virtual void placeViewClosed() {}
};

}  // namespace trevalyne
