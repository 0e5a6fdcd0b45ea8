/*
 * Runs local searches against the shared gazetteer or against answers a test has queued, and
 * always posts the completion to the main run loop. The queue and the request history are
 * function-local statics shared by every LocalSearch, so reset clears them for all instances.
 */
#include "maps/LocalSearch.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "foundation/RunLoop.h"

namespace maps {

namespace {

std::vector<LocalSearch::Answer>& queued() {
    static std::vector<LocalSearch::Answer> answers;
    return answers;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Edges count as inside, and longitudes are compared as plain numbers, with no wrap at ±180.
bool inside(const CoordinateRegion& r, Coordinate c) {
    return std::fabs(c.latitude - r.center.latitude) <= r.span.latitudeDelta / 2 &&
           std::fabs(c.longitude - r.center.longitude) <= r.span.longitudeDelta / 2;
}

}  // namespace

std::vector<LocalSearchRequest>& LocalSearch::history() {
    static std::vector<LocalSearchRequest> requests;
    return requests;
}

void LocalSearch::queueAnswer(Answer answer) { queued().push_back(std::move(answer)); }

void LocalSearch::reset() {
    queued().clear();
    history().clear();
}

// The request is recorded before the answer is chosen. A match is a case-insensitive substring of
// the name, or a category equal to the query ignoring case. Entries with no location or outside
// the region are skipped. An empty query matches nothing, which gives an empty response, not an
// absent one. Example: "coffee" matches the name "Blue Coffee Bar" and the category "Coffee", but
// not the category "Coffee Shops".
void LocalSearch::start(Completion completion) {
    history().push_back(request_);
    Answer answer;
    if (!queued().empty()) {
        answer = queued().front();
        queued().erase(queued().begin());
    } else {
        const std::string wanted = lower(request_.naturalLanguageQuery);
        LocalSearchResponse response;
        for (const auto& entry : Gazetteer::shared().entries()) {
            if (!entry.placemark.location || !inside(request_.region, entry.placemark.location->coordinate)) continue;
            bool match = entry.placemark.name && lower(*entry.placemark.name).find(wanted) != std::string::npos;
            for (const auto& c : entry.categories) match = match || lower(c) == wanted;
            if (!match || wanted.empty()) continue;
            auto item = std::make_shared<MapItem>();
            item->name = entry.placemark.name;
            item->phoneNumber = entry.phoneNumber;
            item->placemark = std::make_shared<Placemark>(entry.placemark);
            response.mapItems.push_back(item);
        }
        answer.response = std::move(response);
    }
    // The answer is captured by copy, so later changes to the queue cannot alter what the
    // completion receives.
    foundation::RunLoop::main().post([answer, completion = std::move(completion)] {
        completion(answer.response, answer.error);
    });
}

}  // namespace maps
