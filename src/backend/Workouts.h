#pragma once
// One booked session of the signed-in user, and the workouts requests.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/TeamNotice.h"
#include "foundation/Object.h"
#include "net/HTTPClient.h"
#include "ui/Image.h"

namespace trevalyne {

// Posted on the main thread when the newest workouts reload has ended: its
// reply replaced upcomingWorkouts() and pastWorkouts(), or it failed and left
// them as they were.
inline constexpr const char* WorkoutsReloadedNotification = "WorkoutsReloaded";

class Workouts : public foundation::Object, public std::enable_shared_from_this<Workouts> {
public:
    using Completion = std::function<void(const std::optional<std::string>& result,
                                          const std::optional<net::Error>& error)>;
    using CancelCompletion = std::function<void(const std::optional<std::string>& result,
                                                const std::optional<std::string>& message,
                                                const std::optional<net::Error>& error)>;
    using ImageCompletion = std::function<void(const std::optional<bool>& success, const std::optional<net::Error>& error)>;

    std::string id;
    std::string date;   // "yyyy-MM-dd"
    std::string start;  // "HH:mm:00"
    std::string user_id;  // the session's trainer
    std::string session_location;
    std::string session_type;
    std::string session_size;
    std::string session_comments;
    std::string avatarUrl;
    std::string thumbnailUrl;
    std::string trainerName;
    std::shared_ptr<ui::Image> trainerImage;           // from thumbnailUrl
    std::shared_ptr<ui::Image> trainerThumbnailImage;  // from avatarUrl
    double status = 0;  // -1 and 2 keep the session out of both lists
    double rating = 0;
    std::string rating_comments;

    Workouts() = default;

    // Sets the field named `key` when `value` has the field's kind; returns
    // false, changing nothing, otherwise.
    bool setValue(const std::string& key, const net::JSON& value);

    // GET "workouts": the reply replaces upcomingWorkouts() and pastWorkouts()
    // (upcomingWorkouts() is reversed after the completion). Only the newest
    // reload's reply is applied: an older one, whenever it comes, changes
    // nothing and its completion gets superseded(); a reply of a session that
    // has signed out changes nothing either (Reply::stale()).
    static void getWorkouts(const std::string& accessToken, Completion completion);
    // Whether a reload of the signed-in session is on its way.
    static bool isReloading();
    // Whether the newest reload of the signed-in session ended without a
    // list it could read (the lists then hold what they held before).
    static bool lastReadFailed();
    // The error of a reload whose reply a newer reload's replaces.
    static net::Error superseded();
    static bool isSuperseded(const std::optional<net::Error>& error);
    // As Trainer::fetchImage, into trainerThumbnailImage and trainerImage.
    void fetchImage(ImageCompletion completion);
    // POST "workouts" to cancel a session; the forced form adds force=1.
    // Sent as an action: its outcome comes even after a log-out (Reply::sendAction).
    // When its reply says neither yes nor no, the list read back tells: the
    // session gone is cancelled; one gone before it was sent is a
    // ReadBack::held() error; else it is not confirmed, and `notice` is
    // posted once if a later read shows the session gone (ReadBack::settle).
    static void cancelWorkout(const std::string& accessToken, const std::string& sessionId, CancelCompletion completion,
                              std::optional<TeamNotice> notice = std::nullopt);
    static void forceCancelWorkout(const std::string& accessToken, const std::string& sessionId,
                                   CancelCompletion completion, std::optional<TeamNotice> notice = std::nullopt);

    // Reply handling, public so that any reply can be fed in directly.
    // readWorkouts expects todaysDate()/todaysTime() already written; a
    // usable reply replaces both lists, any other leaves them.
    static void readWorkouts(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                             const Completion& completion);
    // A refused cancel's error is Reply::refusal(): the backend's words when
    // they may be shown (Reply::reasonToShow), else none. The message is the
    // reply's "message" when it is a text.
    static void readCancel(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                           const CancelCompletion& completion, int status = 200);
    // What a plain cancel's backend says of itself when it accepted it.
    static constexpr const char* cancelledMessage = "Workout successfully cancelled";
    // An accepted plain cancel without the words that say it is cancelled
    // (other words, or none): the session is within 12 hours, to be
    // confirmed and forced. cancelWorkout() hands such a reply on only once
    // the list read back shows the session still standing.
    static bool needsForce(const std::optional<std::string>& result, const std::optional<std::string>& message);
    // Writes todaysDate() and todaysTime() from compareDate().
    static void writeToday();
};

}  // namespace trevalyne
