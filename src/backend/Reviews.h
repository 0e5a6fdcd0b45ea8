#pragma once
// One review of a trainer, and the reviews requests.
#include <functional>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "net/HTTPClient.h"

namespace trevalyne {

class Reviews : public foundation::Object {
public:
    using Completion = std::function<void(const std::optional<double>& averageRating,
                                          const std::optional<net::Error>& error)>;

    std::string comments;  // "" when the client wrote none
    std::string firstname;
    std::string lastname;
    std::string rating;       // as the backend sends it
    std::string displayName;  // "First L."

    Reviews() = default;

    // "First L." with L the first character of the last name as the user sees
    // it; just the first name when there is no last name.
    static std::string makeDisplayName(const std::string& firstname, const std::string& lastname);

    // GET "reviews": only the trainer's average rating.
    static void getTrainerRating(const std::string& id, Completion completion);
    // GET "reviews": appends up to ten reviews to trainerReviews() (commented
    // first) and the uncommented ones to trainerReviewsNoComment(). A call
    // overtaken by a later one appends nothing; its completion gets
    // Reply::superseded().
    static void getTrainerReviews(const std::string& id, Completion completion);

    static void readTrainerRating(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                                  const Completion& completion);
    static void readTrainerReviews(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                                   const Completion& completion);
};

}  // namespace trevalyne
