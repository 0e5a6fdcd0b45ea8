#include "backend/Search.h"

#include <cmath>
#include <limits>

#include "backend/AppState.h"
#include "backend/Reply.h"

namespace trevalyne {

void Search::fetchClassTypes(Completion completion) {
    Reply::send(net::Method::GET, "globalTrainersInfo", std::nullopt,
                [completion](const auto& reply, const auto& error, int status) {
                    readClassTypes(reply, error, completion, status);
                });
}

void Search::readClassTypes(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                            const Completion& completion, int status) {
    const net::JSON* body = Reply::object(reply);
    // A server's fault or a refusal holds no settings, whatever it carries.
    if (!body || status >= 400)
        return completion(std::nullopt, status >= 400 ? Reply::serverFault(error, status)
                                                      : Reply::failure(error, "settings reply is not an object"));
    // Each setting is read on its own: one the app cannot read costs that
    // setting only, never the others.
    if (const net::JSON* types = Reply::childList(*body, "classType")) {
        std::vector<std::string> names;
        for (const auto& type : *types)
            if (type.is_string()) names.push_back(type.get<std::string>());
        // A list of nothing but unreadable entries is no list of types; an
        // empty one is the backend offering none.
        if (!names.empty() || types->empty()) classTypes() = std::move(names);
    }
    // Whole hours ahead only; anything else leaves the picker its default.
    const auto hours = body->contains("advanceHour") ? Reply::wholeNumber(body->at("advanceHour")) : std::nullopt;
    const bool usableHours = hours && *hours >= 0 && *hours == std::floor(*hours) &&
                             *hours <= std::numeric_limits<int>::max();
    advanceHour() = usableHours ? static_cast<int>(*hours) : defaultAdvanceHour;
    // A version that cannot be read asks for no update.
    if (auto version = Reply::text(*body, "appVersion")) latestAppVersion() = *version;
    completion(true, error);
}

bool Search::asksTheSame(const Search& other) const {
    return location == other.location && zipCode == other.zipCode && date == other.date && time == other.time &&
           classType == other.classType && classSize == other.classSize;
}

void Search::clear() {
    classType.clear();
    location.clear();
    zipCode.clear();
    fullDate.clear();
    date.clear();
    time.clear();
    classSize.clear();
    comments.clear();
    singleClassSelected.clear();
}

}  // namespace trevalyne
