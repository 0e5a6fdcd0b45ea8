#include "backend/ReadBack.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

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

namespace {

struct Pending {
    ReadBack::Asked asked;
    std::uint64_t number = 0;
    std::variant<std::function<bool()>, std::function<bool(const User&)>> done;
    std::function<void()> whenMade;
};

// Main thread only. Forgotten with the app's state (tests).
struct PendingActions {
    std::deque<Pending> list;
    std::uint64_t kept = 0;
};

PendingActions& pendingActions() {
    static PendingActions* state = [] {
        auto* made = new PendingActions();
        addAppStateResetHook([made] { made->list.clear(); });
        return made;
    }();
    return *state;
}

bool sameThing(const ReadBack::Asked& a, const ReadBack::Asked& b) {
    if (a.what != b.what) return false;
    return a.token == b.token || (!a.account.empty() && a.account == b.account);
}

void keep(Pending pending) {
    auto& state = pendingActions();
    std::erase_if(state.list, [&](const Pending& p) { return sameThing(p.asked, pending.asked); });
    // Bounded: an account that can never be read again (its token ended,
    // nobody signs in as it) costs nothing for long.
    while (state.list.size() >= ReadBack::maxPending) state.list.pop_front();
    pending.number = ++state.kept;
    state.list.push_back(std::move(pending));
}

// Settles what a read of the account (`token`, `account`) sent at `mark` can
// tell: each settled entry leaves the list before its notice is posted, so
// nothing is told twice whatever reads come meanwhile.
template <class Ask>
void settle(const std::string& token, const std::string& account, std::uint64_t mark, Ask ask) {
    auto& state = pendingActions();
    std::vector<std::function<void()>> told;
    for (auto it = state.list.begin(); it != state.list.end();) {
        const bool ours =
            (!token.empty() && it->asked.token == token) || (!account.empty() && it->asked.account == account);
        std::optional<bool> shows = ours && it->number <= mark ? ask(it->done) : std::nullopt;
        if (!shows) {
            ++it;
            continue;
        }
        if (*shows) told.push_back(std::move(it->whenMade));
        it = state.list.erase(it);
    }
    for (auto& tell : told)
        if (tell) tell();
}

}  // namespace

ReadBack::Asked ReadBack::asked(const std::string& accessToken, std::string what) {
    const auto& signedIn = *user();
    return Asked{accessToken, signedIn.accessToken == accessToken ? signedIn.user_id : std::string(), std::move(what)};
}

void ReadBack::keepPending(const Asked& asked, std::function<bool()> inWorkouts, std::function<void()> whenMade) {
    keep(Pending{asked, 0, std::move(inWorkouts), std::move(whenMade)});
}

void ReadBack::keepPending(const Asked& asked, std::function<bool(const User&)> inProfile,
                           std::function<void()> whenMade) {
    keep(Pending{asked, 0, std::move(inProfile), std::move(whenMade)});
}

void ReadBack::made(const Asked& asked) {
    std::erase_if(pendingActions().list, [&](const Pending& p) { return sameThing(p.asked, asked); });
}

std::uint64_t ReadBack::mark() { return pendingActions().kept; }

void ReadBack::workoutsRead(const std::string& accessToken, std::uint64_t mark) {
    const auto& signedIn = *user();
    // The lists the app holds are of the signed-in account only when it
    // sent this read.
    if (signedIn.accessToken != accessToken) return;
    settle(accessToken, signedIn.user_id, mark, [](const auto& done) -> std::optional<bool> {
        if (const auto* lists = std::get_if<std::function<bool()>>(&done)) return (*lists)();
        return std::nullopt;
    });
}

void ReadBack::profileRead(const User& read, const std::string& accessToken, std::uint64_t mark) {
    settle(accessToken, read.user_id, mark, [&read](const auto& done) -> std::optional<bool> {
        if (const auto* profile = std::get_if<std::function<bool(const User&)>>(&done)) return (*profile)(read);
        return std::nullopt;
    });
}

bool ReadBack::awaitsWorkouts() {
    const auto& signedIn = *user();
    if (signedIn.accessToken.empty()) return false;
    const auto& list = pendingActions().list;
    return std::any_of(list.begin(), list.end(), [&](const Pending& p) {
        const bool ours = p.asked.token == signedIn.accessToken ||
                          (!signedIn.user_id.empty() && p.asked.account == signedIn.user_id);
        return ours && std::holds_alternative<std::function<bool()>>(p.done);
    });
}

std::size_t ReadBack::pending() { return pendingActions().list.size(); }

bool ReadBack::standing(const std::string& id) {
    auto has = [&](const std::vector<std::shared_ptr<Workouts>>& list) {
        return std::any_of(list.begin(), list.end(), [&](const auto& w) { return w && w->id == id; });
    };
    return has(upcomingWorkouts()) || has(pastWorkouts());
}

}  // namespace trevalyne
