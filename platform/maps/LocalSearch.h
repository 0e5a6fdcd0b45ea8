#pragma once
// Searching the map for places by a text ("Coffee") in a region. Answers
// come from the gazetteer (entries whose name or category holds the text,
// inside the region; none found: an empty response) or from answers a test
// queues; the completion runs on
// the main run loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "maps/Geocoder.h"

namespace maps {

class MapItem : public foundation::Object {
public:
    std::optional<std::string> name;
    std::optional<std::string> phoneNumber;
    PlacemarkPtr placemark;
};
using MapItemPtr = std::shared_ptr<MapItem>;

struct LocalSearchRequest {
    std::string naturalLanguageQuery;
    CoordinateRegion region;
};

struct LocalSearchResponse {
    std::vector<MapItemPtr> mapItems;
};

class LocalSearch : public foundation::Object {
public:
    using Completion =
        std::function<void(const std::optional<LocalSearchResponse>& response, const std::optional<GeocodeError>& error)>;

    explicit LocalSearch(LocalSearchRequest request) : request_(std::move(request)) {}
    const LocalSearchRequest& request() const { return request_; }
    void start(Completion completion);

    // Tests: the next searches get these answers, in order.
    struct Answer {
        std::optional<LocalSearchResponse> response;
        std::optional<GeocodeError> error;
    };
    static void queueAnswer(Answer answer);
    // The requests started so far (tests).
    static std::vector<LocalSearchRequest>& history();
    static void reset();

private:
    LocalSearchRequest request_;
};

}  // namespace maps
