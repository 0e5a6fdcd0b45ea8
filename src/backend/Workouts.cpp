#include "backend/Workouts.h"

#include <algorithm>

#include "backend/AppState.h"
#include "backend/PhotoDownload.h"
#include "backend/ReadBack.h"
#include "backend/Reply.h"
#include "backend/User.h"
#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

namespace trevalyne {

namespace {

// Reloads are numbered as they are sent; only the newest one's reply may
// fill the lists. Main thread only.
struct Reloads {
    std::uint64_t sent = 0;
    std::uint64_t ended = 0;
    std::uint64_t session = 0;
    bool failed = false;  // the reload that ended last read no list
};

Reloads& reloads() {
    static Reloads* state = [] {
        auto* made = new Reloads();
        // Replies sent before a reset never come.
        addAppStateResetHook([made] {
            made->ended = made->sent;
            made->failed = false;
        });
        return made;
    }();
    return *state;
}

}  // namespace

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
    Reloads& state = reloads();
    const std::uint64_t reload = ++state.sent;
    state.session = sessionGeneration();
    Reply::send(net::Method::GET, "workouts", net::Parameters{{"access_token", accessToken}},
                [completion, reload, accessToken, mark = ReadBack::mark()](const auto& reply, const auto& error) {
                    Reloads& now = reloads();
                    if (reload != now.sent) return completion(std::nullopt, superseded());
                    now.ended = reload;
                    readWorkouts(reply, error, [&](const auto& result, const auto& failure) {
                        now.failed = !result;
                        // What is stored settles the actions still unconfirmed.
                        if (Reply::isSuccess(result) && !failure) ReadBack::workoutsRead(accessToken, mark);
                        else ReadBack::readFailed(accessToken);
                        completion(result, failure);
                    });
                    foundation::NotificationCenter::defaultCenter().post(WorkoutsReloadedNotification);
                });
}

bool Workouts::isReloading() {
    const Reloads& state = reloads();
    return state.ended < state.sent && state.session == sessionGeneration();
}

bool Workouts::lastReadFailed() {
    const Reloads& state = reloads();
    return state.failed && state.session == sessionGeneration();
}

net::Error Workouts::superseded() {
    return net::Error{"workouts", 1, "a newer workouts reload replaces this one"};
}

bool Workouts::isSuperseded(const std::optional<net::Error>& error) {
    return error && error->domain == "workouts" && error->code == 1;
}

void Workouts::readWorkouts(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                            const Completion& completion) {
    auto fail = [&](const char* why) { completion(std::nullopt, Reply::failure(error, why)); };
    const net::JSON* body = Reply::object(reply);
    auto result = body ? Reply::text(*body, "result") : std::nullopt;
    const net::JSON* items = body ? Reply::childList(*body, "data") : nullptr;
    if (!result || !items) return fail("workouts reply lacks result or data");
    for (const auto& item : *items)
        if (!item.is_object()) return fail("a workout is not an object");

    std::vector<std::shared_ptr<Workouts>> upcoming;
    std::vector<std::shared_ptr<Workouts>> past;
    for (const auto& item : *items) {
        foundation::print("Workout Data: " + Reply::printable(item));
        auto session = std::make_shared<Workouts>();
        // A trainer's photo address or name that is null, missing or not a
        // text costs only itself (the placeholder photo, no name), never the
        // list: every session stays to be cancelled or rebooked.
        static const net::JSON noTrainer = net::JSON::object();
        const net::JSON* trainer = Reply::childObject(item, "trainer");
        if (!trainer) trainer = &noTrainer;
        session->avatarUrl = Reply::text(*trainer, "avatarUrl").value_or("");
        session->thumbnailUrl = Reply::text(*trainer, "thumbnailUrl").value_or("");
        session->trainerName = Reply::text(*trainer, "firstname").value_or("");
        for (auto it = item.begin(); it != item.end(); ++it)
            if (it.key() != "description") session->setValue(it.key(), it.value());
        if (session->status == -1 || session->status == 2) continue;
        if (session->date > todaysDate()) {
            upcoming.push_back(session);
        } else if (session->date < todaysDate()) {
            if (past.size() < 10) past.push_back(session);
        } else if (session->start > todaysTime()) {
            upcoming.push_back(session);
        } else {
            past.push_back(session);
        }
    }
    // Replaced, not appended to: two reloads never show a workout twice.
    upcomingWorkouts() = std::move(upcoming);
    pastWorkouts() = std::move(past);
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

namespace {

// Whether the listed upcoming session `id` starts within the hours in which
// a plain cancel is not accepted (by this device's clock and zone, in which
// its date and time are written).
bool startsWithinLateHours(const std::string& id) {
    constexpr double lateHours = 12;
    const auto& list = upcomingWorkouts();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& w) { return w && w->id == id; });
    if (it == list.end()) return false;
    foundation::DateFormatter format;
    format.setDateFormat("yyyy-MM-dd HH:mm:ss");
    const auto start = format.date((*it)->date + " " + (*it)->start);
    return start && start->timeIntervalSince(foundation::Date::now()) < lateHours * 3600;
}

// A cancel's reply read; when it says neither yes nor no, or a cancel is
// accepted without the words that say the session is cancelled (a plain
// one without the contract's words, a forced one without any), the list is
// read back and the change in it decides: gone is cancelled, gone before it
// was sent is what the account holds, standing is not cancelled (for an
// accepted plain cancel, or a lost one of a session within 12 hours, the
// late-cancel warning).
void settleCancel(bool forced, const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                  int status, const Workouts::CancelCompletion& completion, const ReadBack::Action& asked) {
    const auto outcome = Reply::outcomeOf(reply, error, status);
    const auto message = outcome.accepted() ? Reply::text(*Reply::object(reply), "message") : std::nullopt;
    const bool otherWords =
        outcome.accepted() && !outcome.error && (forced ? !message : message != Workouts::cancelledMessage);
    if (!outcome.unknown() && !otherWords) {
        const bool cancelled = outcome.accepted() && (forced || !Workouts::needsForce(outcome.result, message));
        // Cancelled, but the data folder still holds it as waiting: a read
        // tells it once, when the folder takes that.
        if (cancelled && !ReadBack::made(asked)) return completion(std::nullopt, std::nullopt, Reply::unconfirmed());
        if (!cancelled) ReadBack::answered(asked);
        // The same cancel still waiting: the read the refusal asks for decides.
        if (Reply::isRefused(outcome.error) && ReadBack::refused(asked, [=](ReadBack::Change shows) {
                if (shows == ReadBack::Change::Made)
                    return completion(std::nullopt, std::nullopt, ReadBack::madeBefore("This workout is cancelled"));
                if (shows == ReadBack::Change::Unknown)
                    return completion(std::nullopt, std::nullopt, Reply::unconfirmed());
                Workouts::readCancel(reply, error, completion, status);
            }))
            return;
        return Workouts::readCancel(reply, error, completion, status);
    }
    const bool warn = otherWords && !forced;
    const bool lostPlain = outcome.unknown() && !forced;
    ReadBack::settle(asked, [completion, warn, lostPlain, message, asked](ReadBack::Change shows, const std::string&) {
        if (shows == ReadBack::Change::Made)
            return completion(std::string("success"), std::string(Workouts::cancelledMessage), std::nullopt);
        if (shows == ReadBack::Change::Held)
            return completion(std::nullopt, std::nullopt, ReadBack::held("This workout is cancelled"));
        // Standing: the backend asks for the late cancel (answered so), and a
        // plain cancel within 12 hours is not made, lost or not: it is the
        // warning's to say so, and no read tells it again. While the data
        // folder still holds it as waiting, that record would: it waits, and
        // a read tells it once.
        if (shows == ReadBack::Change::Unchanged && (warn || (lostPlain && startsWithinLateHours(asked.session)))) {
            if (!ReadBack::toldNotMade(asked)) return completion(std::nullopt, std::nullopt, Reply::unconfirmed());
            return completion(std::string("success"), message.value_or(""), std::nullopt);
        }
        completion(std::nullopt, std::nullopt, Reply::unconfirmed());
    });
}

}  // namespace

namespace {

// A cancel sent as an action; the same cancel asked again while one waits
// is held until that one is settled.
void sendCancel(const std::string& accessToken, const std::string& sessionId, bool forced,
                Workouts::CancelCompletion completion, std::optional<TeamNotice> notice) {
    auto asked = ReadBack::cancel(accessToken, sessionId);
    asked.notice = std::move(notice);
    auto send = [=]() mutable {
        ReadBack::sending(asked);
        net::Parameters parameters{{"access_token", accessToken}, {"sessionId", sessionId}};
        if (forced) parameters["force"] = 1;
        Reply::sendAction(net::Method::POST, "workouts", parameters,
                          [completion, accessToken, asked, forced](const auto& reply, const auto& error, int status) {
                              // A cancel may give a plan session back or charge a late fee.
                              user()->readAfterChange(accessToken);
                              settleCancel(forced, reply, error, status, completion, asked);
                          });
    };
    const bool held = ReadBack::repeat(asked, send, [completion](ReadBack::Change shows) {
        if (shows == ReadBack::Change::Made)
            return completion(std::nullopt, std::nullopt, ReadBack::madeBefore("This workout is cancelled"));
        completion(std::nullopt, std::nullopt, Reply::unconfirmed());
    });
    if (!held) send();
}

}  // namespace

void Workouts::cancelWorkout(const std::string& accessToken, const std::string& sessionId,
                             CancelCompletion completion, std::optional<TeamNotice> notice) {
    sendCancel(accessToken, sessionId, false, std::move(completion), std::move(notice));
}

void Workouts::forceCancelWorkout(const std::string& accessToken, const std::string& sessionId,
                                  CancelCompletion completion, std::optional<TeamNotice> notice) {
    sendCancel(accessToken, sessionId, true, std::move(completion), std::move(notice));
}

void Workouts::readCancel(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                          const CancelCompletion& completion, int status) {
    auto outcome = Reply::outcomeOf(reply, error, status);
    if (outcome.failed()) return completion(std::nullopt, std::nullopt, outcome.error);
    auto message = Reply::text(*Reply::object(reply), "message");
    // A refusal that says the workout was cancelled explains nothing.
    if (outcome.refused() && !error && outcome.words == cancelledMessage) outcome.error = Reply::refusal(std::nullopt, status);
    completion(outcome.result, std::move(message), outcome.error);
}

bool Workouts::needsForce(const std::optional<std::string>& result, const std::optional<std::string>& message) {
    // Without the words that say so, the session is not cancelled.
    return Reply::isSuccess(result) && message != cancelledMessage;
}

}  // namespace trevalyne
