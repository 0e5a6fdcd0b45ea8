#pragma once
// Settling an action whose reply said neither yes nor no (Reply::Outcome::
// unknown()): what the backend holds is read back, and the client and the
// team are told what that read shows, never what the lost reply might have
// said. An action whose read back fails too stays pending until a later
// read of its account can tell.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace trevalyne {

class User;

class ReadBack {
public:
    enum class Shows { Done, NotDone, Unknown };
    using Settled = std::function<void(Shows)>;

    // Reads the account's workouts again (the lists the app holds take the
    // reply, so My Workouts shows what is stored) and asks `done` of them.
    // Unknown when that read fails too.
    static void workouts(const std::string& accessToken, std::function<bool()> done, Settled settled);
    // Reads the profile again into `account` and asks `done` of it.
    static void profile(const std::shared_ptr<User>& account, std::function<bool(const User&)> done, Settled settled);
    // Whether the lists the app holds show the session `id` still standing.
    static bool standing(const std::string& id);

    // What an action asked, taken when it is sent: the token it carries,
    // the account that held the token then (none when the signed-in account
    // holds another) and `what` names the thing asked (a cart, a session, a
    // plan).
    struct Asked {
        std::string token, account, what;
    };
    static Asked asked(const std::string& accessToken, std::string what);
    // An action whose outcome is still unknown after its read back: kept,
    // and settled by the next successful read of its account sent after now
    // (a workouts read for `inWorkouts`, a profile read for `inProfile`):
    // when that read shows it made, `whenMade` runs (the team's notice),
    // once; when it shows it not made, it is dropped. A read with the same
    // token, or of the same account under a new token (signed in again),
    // settles it; another account's reads never do. A newer pending of the
    // same account and thing replaces the older, so one thing made is told
    // once. At most maxPending are kept, the oldest dropped first.
    static void keepPending(const Asked& asked, std::function<bool()> inWorkouts, std::function<void()> whenMade);
    static void keepPending(const Asked& asked, std::function<bool(const User&)> inProfile,
                            std::function<void()> whenMade);
    // An action known to be made (accepted, or shown by its read back) and
    // told as such: an older pending one of the same account and thing is
    // dropped (either it was not made, the thing being taken by then, or this
    // is it).
    static void made(const Asked& asked);
    // Marks taken when a read is sent; the read, once it succeeds, settles
    // what was pending before its mark. The workouts and profile reads call
    // these; the lists or `read` hold the successful reply by then.
    static std::uint64_t mark();
    static void workoutsRead(const std::string& accessToken, std::uint64_t mark);
    static void profileRead(const User& read, const std::string& accessToken, std::uint64_t mark);
    // Whether an action of the signed-in account waits for a workouts read:
    // the lists the app holds may not show what is stored.
    static bool awaitsWorkouts();
    // How many actions are pending.
    static std::size_t pending();
    static constexpr std::size_t maxPending = 4;
};

}  // namespace trevalyne
