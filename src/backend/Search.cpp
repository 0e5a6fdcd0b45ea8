#include "backend/Search.h"

#include <cmath>
#include <limits>

#include "backend/AppState.h"
#include "backend/Reply.h"

namespace trevalyne {

void Search::fetchClassTypes(Completion completion) {
    Reply::send(net::Method::GET, "globalTrainersInfo", std::nullopt,
                [completion](const auto& reply, const auto& error) { readClassTypes(reply, error, completion); });
}

void Search::readClassTypes(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                            const Completion& completion) {
    auto fail = [&](const char* why) { completion(std::nullopt, Reply::failure(error, why)); };
    const net::JSON* body = Reply::object(reply);
    const net::JSON* types = body ? Reply::childList(*body, "classType") : nullptr;
    auto hours = body ? Reply::number(*body, "advanceHour") : std::nullopt;
    auto version = body ? Reply::text(*body, "appVersion") : std::nullopt;
    if (!types || !hours || !version) return fail("settings reply lacks a field");
    // Whole hours only; anything else is not a lead time the picker can use.
    if (*hours != std::floor(*hours) || std::fabs(*hours) > std::numeric_limits<int>::max())
        return fail("advanceHour is not a whole number");
    std::vector<std::string> names;
    for (const auto& type : *types) {
        if (!type.is_string()) return fail("a class type is not a text");
        names.push_back(type.get<std::string>());
    }
    classTypes() = std::move(names);
    advanceHour() = static_cast<int>(*hours);
    latestAppVersion() = *version;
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
