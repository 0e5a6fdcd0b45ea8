#pragma once
// One trainer of a search result, and the requests of the booking road.
// Make Trainers with std::make_shared: fetchImage keeps the object alive
// until its downloads are in.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/TeamNotice.h"
#include "foundation/Object.h"
#include "net/HTTPClient.h"
#include "ui/Image.h"

namespace trevalyne {

class Prefetches;

class Trainer : public foundation::Object, public std::enable_shared_from_this<Trainer> {
public:
    using ImageCompletion = std::function<void(const std::optional<bool>& success, const std::optional<net::Error>& error)>;
    // message: "" when trainers were found, the backend's text for the place
    // otherwise; after a failed request a non-empty text of our own.
    using SearchCompletion = std::function<void(const std::optional<std::string>& message,
                                                const std::optional<net::Error>& error)>;
    // slots: the free slots object (empty on failure); message "empty" when
    // the backend listed no free slot, else "".
    using AvailabilityCompletion = std::function<void(const net::JSON& slots, const std::vector<std::string>& classTypes,
                                                      const std::string& message, const std::optional<net::Error>& error)>;
    using CartCompletion = std::function<void(const std::optional<net::Error>& error)>;
    // result: the reply's "result", "" when it has none, "error" after a
    // failed request; errors: the reply's "errors" list printed, or "".
    using BookCompletion = std::function<void(const std::optional<std::string>& result, const std::string& errors,
                                              const std::optional<net::Error>& error)>;

    std::string host_id;
    std::string avatarUrl;
    std::string thumbnailUrl;
    std::shared_ptr<ui::Image> image;           // from thumbnailUrl
    std::shared_ptr<ui::Image> thumbnailImage;  // from avatarUrl
    std::string firstname;
    std::string accolades;
    std::string specialities;  // class types joined by ","
    std::string username;
    std::string certification;
    std::string experience;
    std::string past;
    net::JSON result = net::JSON::object();
    double rating = 0;

    Trainer() = default;

    // Sets the field named `key` when `value` has the field's kind; returns
    // false, changing nothing, otherwise ("description" and the images are
    // never set by name).
    bool setValue(const std::string& key, const net::JSON& value);
    // The same, taking texts and objects out of `value` instead of copying.
    bool setValue(const std::string& key, net::JSON&& value);
    // Its first name marks the backend's own pick.
    bool isBackendPick() const;

    // Downloads avatarUrl into thumbnailImage and thumbnailUrl into image
    // (placeholder photo when a download yields none); the completion runs
    // once per download, with true and that download's error.
    void fetchImage(ImageCompletion completion);

    // GET "trainersInfo": a trainer's free slots and class types. Only the
    // newest call's reply is read: an older one gets Reply::superseded().
    static void getAvailability(const std::string& id, AvailabilityCompletion completion);
    // GET "trainerslist": appends the trainers found to trainers() (the
    // backend's pick to trevalyneTrainer() and then last to trainers()), and
    // asks for each one's average rating. Only the newest search's reply is
    // kept: an older one adds nothing and gets Reply::superseded(). The
    // ratings are prefetches (for the profiles), of the group `ahead` when
    // given: the list's that shows these trainers.
    static void search(const std::string& goal, const std::string& zipcode, const std::string& date,
                       const std::string& time, SearchCompletion completion,
                       std::shared_ptr<Prefetches> ahead = nullptr);
    // POST "cart". The error also reports a reply that refuses the cart
    // (Reply::toldWhy: the backend's words, if it gave some); a reply that
    // cannot be read (not JSON, cut, of another shape, "success" in another
    // spelling) is no refusal: its error is the client's or Reply::unusable(),
    // and it settles nothing.
    static void addToCart(const std::string& accessToken, const std::string& trainer_id, const std::string& date,
                          const std::string& time, const std::string& session_class_type, const std::string& location,
                          const std::string& comments, CartCompletion completion);
    // POST "book". Sent as an action: its outcome comes even after a
    // log-out (Reply::sendAction). A refusal that says why in words people
    // may be shown (Reply::reasonToShow) hands them on as a Reply::refused()
    // error. When its reply says neither yes nor no, the workouts read back
    // tell: a new session at the cart's date and time (any trainer when the
    // cart holds the backend's pick) is booked; one the account held before
    // is a ReadBack::held() error; else it is not confirmed, and `notice` is
    // posted once if a later read shows it booked (ReadBack::settle).
    static void bookTrainer(const std::string& accessToken, const std::string& workout_size, BookCompletion completion,
                            std::optional<TeamNotice> notice = std::nullopt);
    // The trainer the backend's pick booked, as the read back of the last
    // booking showed it (its reply lost); empty otherwise.
    static const std::string& chosenByPick();

    // Reply handling, public so that any reply can be fed in directly.
    static void readAvailability(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                                 const AvailabilityCompletion& completion);
    static void readSearch(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                           const SearchCompletion& completion);
    // `status` is the reply's HTTP status: a server's fault carries no reason.
    static void readCart(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                         const CartCompletion& completion, int status = 200);
    static void readBooking(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                            const BookCompletion& completion, int status = 200);

    // A search reply's entry read into a trainer.
    struct SearchEntry {
        std::shared_ptr<Trainer> trainer;
        const char* failure = nullptr;  // why the entry spoils the whole reply
        bool pick = false;              // the backend's own pick
        bool refused = false;           // a pick whose result has an error text
    };
    // A search reply read off the main thread: its entries in the reply's
    // order, or the error the search fails with.
    struct SearchRead {
        std::vector<SearchEntry> entries;
        std::optional<net::Error> failure;
    };
    // What search() does with the reply's body, off the main thread: each
    // entry becomes a trainer as soon as it is decoded, so a reply of
    // thousands of trainers never lives whole as a JSON value. Gives what
    // readSearch() reads from the same reply decoded.
    static SearchRead readSearchBody(const std::string& body);

    // The message a failed search hands its completion.
    static const char* const searchFailedMessage;
};

}  // namespace trevalyne
