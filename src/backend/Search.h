#pragma once
// The booking form's state (one object, the global search()) and the
// class-types and settings request.
#include <functional>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "net/HTTPClient.h"

namespace trevalyne {

class Search : public foundation::Object {
public:
    using Completion = std::function<void(const std::optional<bool>& loaded, const std::optional<net::Error>& error)>;

    std::string classType;  // chosen types joined by ",", later the one picked
    std::string location;
    std::string zipCode;
    std::string fullDate;  // for people to read
    std::string date;      // "yyyy-MM-dd"
    std::string time;      // "HH:mm:00"
    std::string classSize;  // "1-On-1" or "small-group"
    std::string comments;
    std::string singleClassSelected;  // "true" or ""

    Search() = default;

    // GET "globalTrainersInfo": replaces classTypes(), advanceHour() and
    // latestAppVersion(), each from its own field: a class-type list that
    // cannot be read keeps the list held, an unreadable lead time is
    // defaultAdvanceHour, an unreadable version is ignored. Nothing is
    // stored when no object came.
    static void fetchClassTypes(Completion completion);
    static constexpr int defaultAdvanceHour = 0;
    // Empties every field of this object.
    void clear();
    // Whether `other` asks the backend the same question: the same place
    // (zip code included), day, time, class types and class size.
    bool asksTheSame(const Search& other) const;

    static void readClassTypes(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                               const Completion& completion, int status = 200);
};

}  // namespace trevalyne
