#include "backend/ReadBack.h"

#include <algorithm>

#include "backend/AppState.h"
#include "backend/Reply.h"
#include "backend/User.h"
#include "backend/Workouts.h"

namespace trevalyne {

void ReadBack::workouts(const std::string& accessToken, std::function<bool()> done, Settled settled) {
    Workouts::getWorkouts(accessToken, [done = std::move(done), settled = std::move(settled)](
                                           const std::optional<std::string>& result, const std::optional<net::Error>& error) {
        // A reload that a newer one replaced read nothing of its own.
        if (!result || Workouts::isSuperseded(error) || Reply::belongsToNothing(error)) return settled(Shows::Unknown);
        settled(done() ? Shows::Done : Shows::NotDone);
    });
}

void ReadBack::profile(const std::shared_ptr<User>& account, std::function<bool(const User&)> done, Settled settled) {
    // The account's own read after a change: one read tells both the
    // outcome and how the account is now charged.
    account->readAccountAgain([account, done = std::move(done), settled = std::move(settled)](bool read) {
        if (!read) return settled(Shows::Unknown);
        settled(done(*account) ? Shows::Done : Shows::NotDone);
    });
}

bool ReadBack::standing(const std::string& id) {
    auto has = [&](const std::vector<std::shared_ptr<Workouts>>& list) {
        return std::any_of(list.begin(), list.end(), [&](const auto& w) { return w && w->id == id; });
    };
    return has(upcomingWorkouts()) || has(pastWorkouts());
}

}  // namespace trevalyne
