#pragma once
// Settling an action whose reply said neither yes nor no (Reply::Outcome::
// unknown()): what the backend holds is read back and compared with what
// the app read before sending, and the client and the team are told the
// change that request made, never what the lost reply might have said.
// An action no read can settle yet waits, as plain data kept in the data
// folder, until a later read of its account tells, after a restart too.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/TeamNotice.h"
#include "net/Transport.h"

namespace trevalyne {

class User;

inline constexpr const char* ReadBackSettledNotification = "ReadBackSettled";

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

    // The team's notice of an action, posted when a later read shows it made.
    using Notice = TeamNotice;

    enum class Kind { Booking, Plan, Cancel };
    // An action sent, as data: what it asked, what the account held before
    // (the latest read the app holds when it is sent) and its team notice.
    // The token stays in memory only; what is kept in the data folder names
    // the account by its id.
    struct Action {
        Kind kind = Kind::Booking;
        std::string token;
        std::string account;  // empty when the signed-in account held another token
        // A booking: the cart's date, time and trainer, or any trainer when
        // the backend picks. A plan: its size. A cancel: the session.
        std::string date, time, trainer, session;
        bool pick = false;
        double plan = 0;
        // Before: a booking's sessions at that date and time; the plan's
        // size, period and sessions left; whether the session stood.
        std::vector<std::string> before;
        double passport = 0, remaining = 0;
        std::string start, end;
        bool stood = false;
        std::optional<Notice> notice;
        // Reads that showed no change yet: two agreeing make it not made.
        // The backend's pick may book another trainer at the same hour: the
        // repeats of this pick sent after it that may each have taken a session
        // there. Only sessions beyond theirs tell that this one was made.
        int later = 0;
        int unchanged = 0;
        // When the first of them came (seconds since 1970): a read sent
        // sooner than secondReadDelay after it may come from a copy still
        // behind the write, and is not the second.
        double firstUnchanged = 0;
        // Told not made: kept until `until` (seconds since 1970) so that a
        // read showing it later (a backend that stores it late) still tells.
        bool notMade = false;
        double until = 0;
        // Charged to the card (a plan, a booking with no plan session
        // left): it uses the promo code the session holds.
        bool byCard = false;
        // That code as it was sent (`withCode`: one was held), and the
        // session it was sent in (HeldPromoCode::sessionKey()): kept with
        // the action, so its settlement decides the code whatever came
        // between (the app ended, a log-out).
        bool withCode = false;
        std::string code;
        std::uint64_t codeAccepted = 0;
        std::string sessionKey;
        // Which request this is: a repeat of the same thing is another.
        std::uint64_t serial = 0;
        // When it went (seconds since 1970), and whether a read sent
        // lagBound() or more after that found no change: only such a read
        // may tell a paid one (by card, the backend's pick, a plan) absent.
        double sent = 0;
        bool absentPastBound = false;
        // On its way in this run: no read settles it before its answer.
        bool inFlight = false;
        // Names the thing asked: a newer action of the same account and
        // thing replaces the older.
        std::string what() const;
    };
    // Actions as they are sent, with the before read taken from what the
    // app holds now.
    static Action booking(const std::string& accessToken, const std::string& trainer, const std::string& date,
                          const std::string& time, bool pick);
    static Action plan(const std::string& accessToken, double plan);
    static Action cancel(const std::string& accessToken, const std::string& sessionId);

    // What the read back shows of an action.
    enum class Change {
        Made,       // the change this request asks for
        Held,       // no new change, but the account held it already (another phone's)
        Unchanged,  // no change yet: a second read decides
        Unknown,    // the read failed: a later read decides
    };
    // After an unknown outcome: reads back and tells `told` what the read
    // shows. Anything but Made leaves the action waiting: a second read a
    // few seconds later (secondReadDelay) or any later read of its account
    // settles it (made: its notice posted, once; two reads without the
    // change: told not made, and still kept for a while). `chosen` has the trainer's name of a booking made
    // (the backend's pick names the one it chose).
    using Told = std::function<void(Change, const std::string& chosen)>;
    // A booking notice's text naming `chosen` as its trainer (a booking of
    // the backend's pick, read back), else `text` as it is.
    static std::string naming(std::string text, const std::string& chosen);
    // The trainer of the session a booking made, as the lists the app holds
    // show it (none before it was sent at its hour); empty when none shows.
    static std::string chosen(const Action& booking);
    static void settle(Action action, Told told);
    // Written to the data folder as the request goes, with the promo code
    // it carries: an app ended before its answer settles it (and the code)
    // after the next start, by the first read of its account. In this run
    // it waits for the answer, which answered(), made() or settle() then
    // takes. Numbers `action` as this request. False when the data folder
    // did not take the record of one that must be kept (canRecord()):
    // nothing of it is kept, and it is not to be sent.
    static bool sending(Action& action);
    // The request was answered yes or no: nothing waits for it.
    static void answered(const Action& action);
    static constexpr double secondReadDelay = 3;
    // How long the backend's reads may lag behind its writes, as the app
    // assumes it: the "readLagSeconds" setting, 30 s when unset. The
    // backend's contract says nothing of it.
    static double lagBound();
    // Whether a repeat of `action`, told not made, must wait for a read past
    // the bound: it is paid and no such read has shown it absent yet.
    static bool repeatWaits(const Action& action);

    // An action known to be made (accepted, or shown by its read back) and
    // told as such: an older waiting one of the same account and thing is
    // dropped (either it was not made, the thing being taken by then, or this
    // is it). False when the data folder holds it as waiting and cannot take
    // that it is not: it waits, untold, for a read once the folder does.
    static bool made(const Action& action);
    // An action its own answer told not made (the late-cancel warning): it
    // waits no more, and no read tells it again. False when the data folder
    // holds it as waiting and cannot take that it is not: it waits, untold
    // now, and a read tells it once the folder does.
    static bool toldNotMade(const Action& action);
    // Keeps an action waiting as it is (tests, and settle()).
    static void keep(Action action);

    // An action settled after its client was told it could not be confirmed
    // (a later read, a refusal that says it is already so, a restart): posted
    // with ReadBackSettledNotification under `settlementKey`. Made, its
    // notice has been posted, once; not made, it is still kept for a while.
    struct Settlement {
        Action action;
        bool made = false;
        std::string chosen;  // the trainer of a booking made, as the read names it
        std::uint64_t id = 0;
    };
    static constexpr const char* settlementKey = "settlement";
    // Whether the settlement is still to be told to its client; true once
    // only: the screen that tells it takes it.
    static bool claim(const Settlement& settlement);

    // A request for what a waiting action asked is not sent while that one
    // waits: `repeat` holds it until a read settles the first. `told` hears
    // Made (the first was made: nothing is sent, its notice is posted once)
    // or Unknown (no read could tell: nothing is sent); the first not made,
    // `send` runs. False when nothing of the kind waits: send it.
    // A paid one whose first no read past lagBound() showed absent yet is
    // not sent either: `told` hears Unchanged (nothing is sent, the first is
    // being checked; a read at the bound tells it).
    static bool repeat(const Action& action, std::function<void()> send, std::function<void(Change)> told);
    // A refusal of a request whose thing a waiting action asked: its words,
    // whatever they say, settle nothing. The account is read, and that read
    // decides: `told` hears Made when it showed the first made (its notice
    // posted once), Unknown when it failed, Unchanged otherwise (the refusal
    // is told as it is). False when nothing of the kind waits.
    static bool refused(const Action& action, std::function<void(Change)> told);
    // The error a request's completion gets when the request was not sent
    // because the action it repeats turned out made: told as made, with no
    // notice of its own.
    static bool isMadeBefore(const std::optional<net::Error>& error) {
        return error && error->domain == errorDomain && error->code == 2;
    }
    static net::Error madeBefore(const std::string& what);
    // Whether the data folder can take the record of `action` now. One with
    // a code, or a paid one (by card, the backend's pick, a plan), is sent
    // only when it can; else storageFull() and nothing of it goes.
    static bool canRecord(const Action& action);
    // `what`: the action not sent, as the client names it.
    static net::Error storageFull(const std::string& what = "booking");
    // The error a repeat's completion gets when it was not sent because the
    // paid action it repeats is still being checked.
    static net::Error checking(Kind kind);
    static bool isChecking(const std::optional<net::Error>& error) {
        return error && error->domain == errorDomain && error->code == 4;
    }
    static constexpr const char* checkingTitle = "Still Checking";
    static bool isStorageFull(const std::optional<net::Error>& error) {
        return error && error->domain == errorDomain && error->code == 3;
    }
    // Whether a refusal of a rating says, by meaning, that the session is
    // rated already.
    static bool saysRatedAlready(const std::string& said);
    // Marks taken when a read is sent; the read, once it succeeds, settles
    // what was waiting before its mark. The workouts and profile reads call
    // these; the lists or `read` hold the successful reply by then.
    struct Mark {
        std::uint64_t number = 0;
        double sent = 0;  // seconds since 1970
    };
    static Mark mark();
    static void workoutsRead(const std::string& accessToken, Mark mark);
    static void profileRead(const User& read, const std::string& accessToken, Mark mark);
    // A read of the account `accessToken` failed: what of it waits with no
    // read of its own to come (one kept from before a restart) is read
    // again shortly, as after its own read back failed.
    static void readFailed(const std::string& accessToken);
    // Whether an action of the signed-in account waits for a workouts read:
    // the lists the app holds may not show what is stored.
    static bool awaitsWorkouts();
    // Whether a booking of the signed-in account waits: Confirm offers no
    // second one meanwhile.
    static bool bookingWaits();
    // Whether an action sent in the session `sessionKey` with `code`, by
    // card, may have used it and waits for a read to tell (one on its way
    // in this run waits for its answer; one kept from a run that ended
    // before its answer waits for a read).
    // `accepted`: which acceptance of it the session holds; one accepted
    // after the action went is not at stake.
    static bool codeAtStake(const std::string& sessionKey, const std::string& code, std::uint64_t accepted);
    // How many actions wait.
    static std::size_t pending();
    static constexpr std::size_t maxPending = 4;

    // The error an action's completion gets when the account held the change
    // before it was sent: told as what the account holds, never as this
    // phone's success.
    static constexpr const char* errorDomain = "readback";
    static net::Error held(const std::string& what);
    static bool isHeld(const std::optional<net::Error>& error) {
        return error && error->domain == errorDomain && error->code == 1;
    }

    // What the settlement reads of an account and of the sessions the app
    // holds, given once by the side that holds them: the settlement stands
    // below the account and its workouts and names neither.
    struct Profile {
        std::string token, account;
        double passport = 0, remaining = 0;
        std::string start, end;  // the plan's period
    };
    struct Session {
        std::string id, date, start, trainer, trainerName;
    };
    struct Sources {
        std::function<Profile(const User&)> profile;
        // Reads `account` again; `read` tells whether its profile came.
        std::function<void(const std::shared_ptr<User>& account, std::function<void(bool read)>)> readAccount;
        // Reads the account's workouts into the lists the app holds; `read`
        // tells whether they hold this read's reply now.
        std::function<void(const std::string& accessToken, std::function<void(bool read)>)> readWorkouts;
        // The sessions the app holds, upcoming then past.
        std::function<std::vector<Session>()> sessions;
    };
    static void install(Sources sources);
};

}  // namespace trevalyne
