#include "backend/Workouts.h"

#include <algorithm>

#include "backend/AppState.h"
#include "backend/PhotoDownload.h"
#include "backend/Reply.h"
#include "foundation/Date.h"
#include "foundation/RunLoop.h"

namespace trevalyne {

bool Workouts::setValue(const std::string& key, const net::JSON& value) {
    static const std::pair<const char*, std::string Workouts::*> texts[] = {
        {"id", &Workouts::id},
        {"date", &Workouts::date},
        {"start", &Workouts::start},
        {"user_id", &Workouts::user_id},
        {"session_location", &Workouts::session_location},
        {"session_type", &Workouts::session_type},
        {"session_size", &Workouts::session_size},
        {"session_comments", &Workouts::session_comments},
        {"avatarUrl", &Workouts::avatarUrl},
        {"thumbnailUrl", &Workouts::thumbnailUrl},
        {"trainerName", &Workouts::trainerName},
        {"rating_comments", &Workouts::rating_comments},
    };
    static const std::pair<const char*, double Workouts::*> numbers[] = {
        {"status", &Workouts::status},
        {"rating", &Workouts::rating},
    };
    return Reply::setNamedField<Workouts>(*this, key, value, texts, numbers);
}

void Workouts::writeToday() {
    foundation::DateFormatter day;
    day.setDateFormat("yyyy-MM-dd");
    todaysDate() = day.string(compareDate());
    foundation::DateFormatter time;
    time.setDateFormat("HH:mm:00");
    todaysTime() = time.string(compareDate());
}

void Workouts::getWorkouts(const std::string& accessToken, Completion completion) {
    writeToday();
    Reply::send(net::Method::GET, "workouts", net::Parameters{{"access_token", accessToken}},
                [completion](const auto& reply, const auto& error) { readWorkouts(reply, error, completion); });
}

void Workouts::readWorkouts(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                            const Completion& completion) {
    auto fail = [&](const char* why) { completion(std::nullopt, Reply::failure(error, why)); };
    const net::JSON* body = Reply::object(reply);
    auto result = body ? Reply::text(*body, "result") : std::nullopt;
    const net::JSON* items = body ? Reply::childList(*body, "data") : nullptr;
    if (!result || !items) return fail("workouts reply lacks result or data");
    for (const auto& item : *items) {
        const net::JSON* trainer = Reply::childObject(item, "trainer");
        if (!trainer || !Reply::text(*trainer, "avatarUrl") || !Reply::text(*trainer, "thumbnailUrl") ||
            !Reply::text(*trainer, "firstname"))
            return fail("a workout lacks its trainer");
    }

    for (const auto& item : *items) {
        foundation::print("Workout Data: " + Reply::printable(item));
        auto session = std::make_shared<Workouts>();
        const net::JSON& trainer = item["trainer"];
        session->avatarUrl = trainer["avatarUrl"].get<std::string>();
        session->thumbnailUrl = trainer["thumbnailUrl"].get<std::string>();
        session->trainerName = trainer["firstname"].get<std::string>();
        for (auto it = item.begin(); it != item.end(); ++it)
            if (it.key() != "description") session->setValue(it.key(), it.value());
        if (session->status == -1 || session->status == 2) continue;
        if (session->date > todaysDate()) {
            upcomingWorkouts().push_back(session);
        } else if (session->date < todaysDate()) {
            if (pastWorkouts().size() < 10) pastWorkouts().push_back(session);
        } else if (session->start > todaysTime()) {
            upcomingWorkouts().push_back(session);
        } else {
            pastWorkouts().push_back(session);
        }
    }
    completion(result, error);
    // Code inside the completion sees reply order; everything after it the reverse.
    std::reverse(upcomingWorkouts().begin(), upcomingWorkouts().end());
}

void Workouts::fetchImage(ImageCompletion completion) {
    std::shared_ptr<Workouts> self = weak_from_this().lock();
    if (!self) self = std::make_shared<Workouts>(*this);
    const std::string first = PhotoDownload::address(avatarUrl);
    if (PhotoDownload::isPlaceholderAddress(thumbnailUrl)) thumbnailUrl = avatarUrl;
    const std::string second = PhotoDownload::address(thumbnailUrl);
    PhotoDownload::fetch(first, self, [self](auto photo) { self->trainerThumbnailImage = std::move(photo); },
                         completion);
    PhotoDownload::fetch(second, self, [self](auto photo) { self->trainerImage = std::move(photo); }, completion);
}

void Workouts::cancelWorkout(const std::string& accessToken, const std::string& sessionId,
                             CancelCompletion completion) {
    Reply::send(net::Method::POST, "workouts", net::Parameters{{"access_token", accessToken}, {"sessionId", sessionId}},
                [completion](const auto& reply, const auto& error) { readCancel(reply, error, completion); });
}

void Workouts::forceCancelWorkout(const std::string& accessToken, const std::string& sessionId,
                                  CancelCompletion completion) {
    Reply::send(net::Method::POST, "workouts",
                net::Parameters{{"access_token", accessToken}, {"sessionId", sessionId}, {"force", 1}},
                [completion](const auto& reply, const auto& error) { readCancel(reply, error, completion); });
}

void Workouts::readCancel(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                          const CancelCompletion& completion) {
    const net::JSON* body = Reply::object(reply);
    auto result = body ? Reply::text(*body, "result") : std::nullopt;
    if (!result) return completion(std::nullopt, std::nullopt, Reply::failure(error, "cancel reply without a result"));
    completion(result, Reply::text(*body, "message"), error);
}

}  // namespace trevalyne
