#pragma once
// Settling an action whose reply said neither yes nor no (Reply::Outcome::
// unknown()): what the backend holds is read back, and the client and the
// team are told what that read shows, never what the lost reply might have
// said.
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
};

}  // namespace trevalyne
