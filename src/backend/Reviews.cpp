/*
 * Reads the reviews endpoint into an average rating and into two shared review lists. Both
 * requests send the same GET and hand the reply to a read function. That function calls the
 * completion with the average, or with no average and a failure error. getTrainerReviews numbers
 * its calls, and only the newest call's reply is read. readTrainerReviews appends to
 * trainerReviews() and trainerReviewsNoComment(), so the lists build up across calls rather than
 * being replaced.
 */
#include "backend/Reviews.h"

#include <cstdint>

#include <algorithm>
#include <memory>

#include "backend/AppState.h"
#include "backend/Reply.h"
#include "foundation/Text.h"

namespace trevalyne {

namespace {
// Caps the commented reviews in trainerReviews(), counting those already held.
constexpr std::size_t maxShown = 10;
}

std::string Reviews::makeDisplayName(const std::string& firstname, const std::string& lastname) {
    const std::string initial = foundation::firstGrapheme(lastname);
    // For example ("Ana", "") gives "Ana", and ("Ana", "Lopez") gives "Ana L.".
    if (initial.empty()) return firstname;
    return firstname + " " + initial + ".";
}

void Reviews::getTrainerRating(const std::string& id, Completion completion) {
    Reply::send(net::Method::GET, "reviews", net::Parameters{{"id", id}},
                [completion](const auto& reply, const auto& error) { readTrainerRating(reply, error, completion); });
}

void Reviews::readTrainerRating(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                                const Completion& completion) {
    const net::JSON* body = Reply::object(reply);
    const net::JSON* data = body ? Reply::childObject(*body, "data") : nullptr;
    auto average = data ? Reply::number(*data, "avgRating") : std::nullopt;
    // Without an average no rating is passed, whatever else the reply held.
    if (!average) return completion(std::nullopt, Reply::failure(error, "reviews reply lacks avgRating"));
    // On success the reply's error, if any, is passed on unchanged.
    completion(average, error);
}

void Reviews::getTrainerReviews(const std::string& id, Completion completion) {
    // The profile reloads at every appearance: an older call's reply must not
    // add its reviews to the lists the newer one fills.
    static NewestCall calls;
    // The counter is static and shared by every trainer id, so any newer call supersedes an older
    // one.
    const std::uint64_t call = calls.next();
    Reply::send(net::Method::GET, "reviews", net::Parameters{{"id", id}},
                [completion, call](const auto& reply, const auto& error) {
                    // A superseded reply is not parsed and changes neither list.
                    if (!calls.isNewest(call)) return completion(std::nullopt, Reply::superseded());
                    readTrainerReviews(reply, error, completion);
                });
}

void Reviews::readTrainerReviews(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                                 const Completion& completion) {
    // A failure passes no average even when one was read.
    auto fail = [&](const char* why) { completion(std::nullopt, Reply::failure(error, why)); };
    const net::JSON* body = Reply::object(reply);
    const net::JSON* data = body ? Reply::childObject(*body, "data") : nullptr;
    auto average = data ? Reply::number(*data, "avgRating") : std::nullopt;
    const net::JSON* entries = data ? Reply::childList(*data, "reviews") : nullptr;
    if (!average || !entries) return fail("reviews reply lacks avgRating or reviews");

    // Judge every entry the walk reaches before keeping any.
    std::vector<std::shared_ptr<Reviews>> made;
    // Starts from the reviews already held. With 7 held, the walk stops at the entry after the
    // third commented one; uncommented entries along the way are kept and not counted.
    std::size_t shown = trainerReviews().size();
    for (const auto& entry : *entries) {
        if (shown >= maxShown) break;
        // Nothing is stored yet, so one bad entry fails the whole reply and leaves both lists as
        // they were.
        if (!entry.is_object()) return fail("a review is not an object");
        // A text that is null, missing or of another kind costs only itself
        // (an empty comment, no name), never the review or the list.
        auto review = std::make_shared<Reviews>();
        review->comments = Reply::text(entry, "comments").value_or("");
        review->firstname = Reply::text(entry, "firstname").value_or("");
        review->lastname = Reply::text(entry, "lastname").value_or("");
        review->rating = Reply::text(entry, "rating").value_or("");
        review->displayName = makeDisplayName(review->firstname, review->lastname);
        // Only commented reviews count toward the cap.
        if (!review->comments.empty()) ++shown;
        made.push_back(std::move(review));
    }

    auto& withComment = trainerReviews();
    auto& withoutComment = trainerReviewsNoComment();
    // Each list keeps the reply's order.
    for (auto& review : made) (review->comments.empty() ? withoutComment : withComment).push_back(review);
    // Pads with uncommented reviews from the front of that list, which stay there too. For
    // example, 6 commented and 5 uncommented give room 4 and take 4.
    if (withComment.size() < maxShown) {
        std::size_t room = maxShown - withComment.size();
        std::size_t take = std::min(room, withoutComment.size());
        withComment.insert(withComment.end(), withoutComment.begin(), withoutComment.begin() + take);
    }
    // Runs only after both lists are updated.
    completion(average, error);
}

}  // namespace trevalyne
