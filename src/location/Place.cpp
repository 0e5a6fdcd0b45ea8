/*
 * Turns an autocomplete prediction into a Place and fetches its details. getDetails builds a URL
 * from the configured base and the details path, adds placeid and key, and doRequest runs it on
 * the shared URL session. handleResponse drops transport, status and decoding failures with one
 * log line each, rebuilds the JSON object member by member, and rejects any status other than OK.
 * It then posts the object to the main run loop, where PlaceDetails::fromJSON reads the address
 * and coordinates; the caller's completion runs only when all three are present.
 */
#include "location/Place.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "backend/Reply.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "net/JSONDecode.h"
#include "ui/Application.h"

namespace trevalyne {

namespace {

void logLine(const std::string& line) { foundation::print(line); }

// Null when the value is not an object or lacks the key, so chained lookups can stop at any
// missing level.
const PlacesJSON* member(const PlacesJSON& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::string description(PlaceType type) {
    switch (type) {
        // All maps to no text at all; Regions and Cities keep their parentheses.
        case PlaceType::All: return "";
        case PlaceType::Geocode: return "geocode";
        case PlaceType::Address: return "address";
        case PlaceType::Establishment: return "establishment";
        case PlaceType::Regions: return "(regions)";
        case PlaceType::Cities: return "(cities)";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

std::shared_ptr<Place> Place::fromPrediction(const PlacesJSON& prediction, std::optional<std::string> apiKey) {
    const PlacesJSON* id = member(prediction, "place_id");
    const PlacesJSON* text = member(prediction, "description");
    // Both fields must be present and be strings; otherwise no Place is made and null comes back.
    if (!id || !text || !id->is_string() || !text->is_string()) return nullptr;
    auto place = std::make_shared<Place>(id->get<std::string>(), text->get<std::string>());
    place->apiKey = std::move(apiKey);
    return place;
}

void Place::getDetails(DetailsCompletion completion) const { PlaceDetailsRequest(*this).request(std::move(completion)); }

std::optional<PlaceDetails> PlaceDetails::fromJSON(PlacesJSON json) {
    const PlacesJSON* result = member(json, "result");
    const PlacesJSON* address = result ? member(*result, "formatted_address") : nullptr;
    const PlacesJSON* geometry = result ? member(*result, "geometry") : nullptr;
    const PlacesJSON* location = geometry ? member(*geometry, "location") : nullptr;
    const PlacesJSON* lat = location ? member(*location, "lat") : nullptr;
    const PlacesJSON* lng = location ? member(*location, "lng") : nullptr;
    // Address, lat and lng must all exist with the right types; e.g. lat sent as the string "34.0"
    // fails the number check and yields nullopt.
    if (!address || !address->is_string() || !lat || !lat->is_number() || !lng || !lng->is_number()) return std::nullopt;
    PlaceDetails details;
    // name holds the formatted address, not a separate place name.
    details.name = address->get<std::string>();
    logLine("ADDRESS: " + details.name);
    details.latitude = lat->get<double>();
    details.longitude = lng->get<double>();
    // The whole reply is kept in raw once its fields have been read.
    details.raw = std::move(json);
    return details;
}

void PlaceDetailsRequest::request(Place::DetailsCompletion completion) const {
    PlacesRequestHelpers::doRequest(PlacesRequestHelpers::endpoint(PlacesRequestHelpers::detailsPath),
                                    {{"placeid", place.id}, {"key", place.apiKey.value_or("")}},
                                    [completion = std::move(completion)](PlacesJSON&& reply) {
                                        // If the details cannot be read, the completion is never
                                        // called, so the caller gets no answer at all.
                                        if (auto details = PlaceDetails::fromJSON(std::move(reply)))
                                            completion(*details);
                                    });
}

std::string PlacesRequestHelpers::query(const std::map<std::string, std::string>& parameters) {
    std::string out;
    // std::map iterates in key order, so {placeid: p1, key: k} becomes key=k&placeid=p1.
    for (const auto& [name, value] : parameters) {
        if (!out.empty()) out += '&';
        out += escape(name) + "=" + escape(value);
    }
    return out;
}

std::string PlacesRequestHelpers::escape(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Only letters, digits and - . _ ~ pass through unchanged. Every other byte, including
        // each byte of a multi-byte character, becomes %XX in upper-case hex.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // For example, a space (0x20) becomes %20: high nibble 2, low nibble 0.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string PlacesRequestHelpers::endpoint(const std::string& path) {
    std::string base = foundation::Settings::shared().string("placesBaseURL");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
}

void PlacesRequestHelpers::doRequest(const std::string& url, const std::map<std::string, std::string>& parameters,
                                     Success success) {
    net::URLRequest request;
    // The query always follows a "?", even when there are no parameters.
    request.url = url + "?" + query(parameters);
    auto task = net::URLSession::shared()->dataTask(
        std::move(request), [success = std::move(success)](std::optional<std::string> data,
                                                           std::optional<net::HTTPResponse> response,
                                                           std::optional<net::Error> error) {
            // handleResponse's result is dropped here; success is reached only through the post it
            // makes to the main loop.
            handleResponse(data, response, error, success);
        });
    task->resume();
}

bool PlacesRequestHelpers::handleResponse(const std::optional<std::string>& data,
                                          const std::optional<net::HTTPResponse>& response,
                                          const std::optional<net::Error>& error, Success success) {
    // The lines name what went wrong, never the address, its query or the key.
    if (error) {
        logLine("Places Error: " + error->description);
        return false;
    }
    if (!response) {
        logLine("Places Error: No response from API");
        return false;
    }
    // Any code other than 200, including other 2xx codes, counts as a failure.
    if (response->statusCode != 200) {
        logLine("Places Error: Invalid status code " + std::to_string(response->statusCode) + " from API");
        return false;
    }
    static const std::string none;
    // A missing body is decoded as empty text, which then fails with the "empty" message.
    const std::string& body = data ? *data : none;
    // Members gather where growing moves them (the reply's own member list
    // copies what it holds when it grows), and go into the reply once all
    // have come. A key that comes again keeps its first place and takes the
    // new value. Decoding stops past the deepest a reply may nest.
    std::vector<std::pair<std::string, PlacesJSON>> members;
    const net::MembersDecoded decoded = net::decodeJSONMembers(
        body,
        [&](std::size_t place, const std::string& key, PlacesJSON& value) {
            // For example, members a=1, b=2, a=3 arrive at places 0, 1, 0 and end as a=3, b=2.
            if (place == members.size()) members.emplace_back(key, std::move(value));
            else members[place].second = std::move(value);
        },
        Reply::maxDepth);
    if (!decoded.json) {
        logLine(std::string("Places Error: ") + (body.empty() ? "The data could not be read because it is empty."
                                                              : "The data could not be read because it isn't in the "
                                                                "correct format."));
        return false;
    }
    // The body is rejected if either the decoder's own stop or the reply's depth check finds too
    // much nesting.
    if (decoded.tooDeep || Reply::nestsTooDeep(decoded.depth)) {
        logLine("Places Error: The data could not be read because it nests too deeply.");
        return false;
    }
    // Valid JSON that is an array or a scalar stops here.
    if (!decoded.object) {
        logLine("Places Error: The reply is not a JSON object");
        return false;
    }
    PlacesJSON reply = PlacesJSON::object();
    // Space is reserved once for all the members, so appending them does not grow the object again
    // and again.
    net::reserveMembers(reply, members.size());
    for (auto& [key, value] : members) net::appendMember(reply, std::move(key), std::move(value));
    members.clear();
    // A missing or non-string status passes; only a string status other than OK is rejected.
    if (auto status = reply.find("status"); status != reply.end() && status->is_string() && *status != "OK") {
        logLine("Places API Error: " + status->get<std::string>());
        return false;
    }
    // success runs later on the main loop, after handleResponse has already returned true; the
    // network activity indicator is hidden just before it.
    foundation::RunLoop::main().post([reply = std::move(reply), success = std::move(success)]() mutable {
        ui::Application::shared().setNetworkActivityIndicatorVisible(false);
        success(std::move(reply));
    });
    return true;
}

}  // namespace trevalyne
