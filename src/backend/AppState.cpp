/*
 * Holds the app-wide state in function-local statics that are created on first call. resetAppState
 * returns them all together to their starting values. Two counters sit beside them. The generation
 * counts resets. The session numbers sign-in attempts: beginSession starts one, and endSession
 * with a number advances the counter only while that number is current. The first call to user()
 * also gives ReadBack its sources.
 */
#include "backend/AppState.h"

#include <atomic>
#include <optional>

#include "backend/ReadBack.h"
#include "backend/Reply.h"
#include "backend/Reviews.h"
#include "backend/Search.h"
#include "backend/Trainer.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "foundation/Settings.h"

namespace trevalyne {

namespace {

// Starts at 1 and rises by one on each resetAppState.
std::atomic<std::uint64_t>& generation() {
    static std::atomic<std::uint64_t> value{1};
    return value;
}

// Starts at 1. Each beginSession, endSession(), or successful endSession(n) adds one.
std::atomic<std::uint64_t>& session() {
    static std::atomic<std::uint64_t> value{1};
    return value;
}

// Registered hooks are never removed and run in registration order at the end of every reset.
std::vector<std::function<void()>>& resetHooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

// Optional so that a reset can empty it; compareDate fills it again on its next call.
std::optional<foundation::Date>& compareDateSlot() {
    static std::optional<foundation::Date> date;
    return date;
}

// The settlement reads the account and the sessions the app holds through
// what is given here.
void giveReadBackItsSources() {
    ReadBack::Sources sources;
    sources.profile = [](const User& account) {
        return ReadBack::Profile{account.accessToken,    account.user_id,        account.passport,
                                 account.remainingWorkouts, account.passport_start, account.billingMonthEndDate};
    };
    sources.readAccount = [](const std::shared_ptr<User>& account, std::function<void(bool)> read) {
        account->readAccountAgain(std::move(read));
    };
    sources.readWorkouts = [](const std::string& accessToken, std::function<void(bool)> read) {
        // Reports true only when a result came and the error marks the reload neither as
        // superseded nor as belonging to nothing.
        Workouts::getWorkouts(accessToken, [read = std::move(read)](const std::optional<std::string>& result,
                                                                    const std::optional<net::Error>& error) {
            // A reload that a newer one replaced read nothing of its own.
            read(result && !Workouts::isSuperseded(error) && !Reply::belongsToNothing(error));
        });
    };
    sources.sessions = [] {
        std::vector<ReadBack::Session> sessions;
        // Upcoming sessions come first, then past ones; null entries are skipped.
        for (const auto* list : {&upcomingWorkouts(), &pastWorkouts()})
            for (const auto& w : *list)
                if (w) sessions.push_back({w->id, w->date, w->start, w->user_id, w->trainerName});
        return sessions;
    };
    ReadBack::install(std::move(sources));
}

}  // namespace

std::string& url() {
    // Read from Settings on the first call; resetAppState reads it again.
    static std::string value = foundation::Settings::shared().string("backendURL");
    return value;
}

std::shared_ptr<User>& user() {
    // Runs once, with the static's first initialisation, so the sources are installed before the
    // first User exists. A reset replaces the User without reinstalling them, and the sources read
    // whichever account they are handed.
    static std::shared_ptr<User> value = [] {
        giveReadBackItsSources();
        return std::make_shared<User>();
    }();
    return value;
}

std::shared_ptr<Search>& search() {
    static std::shared_ptr<Search> value = std::make_shared<Search>();
    return value;
}

std::vector<std::shared_ptr<Trainer>>& trainers() {
    static std::vector<std::shared_ptr<Trainer>> value;
    return value;
}

std::vector<std::shared_ptr<Trainer>>& trevalyneTrainer() {
    static std::vector<std::shared_ptr<Trainer>> value;
    return value;
}

std::vector<std::string>& classTypes() {
    static std::vector<std::string> value;
    return value;
}

std::vector<std::shared_ptr<Workouts>>& upcomingWorkouts() {
    static std::vector<std::shared_ptr<Workouts>> value;
    return value;
}

std::vector<std::shared_ptr<Workouts>>& pastWorkouts() {
    static std::vector<std::shared_ptr<Workouts>> value;
    return value;
}

foundation::Date& compareDate() {
    auto& slot = compareDateSlot();
    // The first call after launch or a reset stamps the current time. Later calls return that same
    // date until the next reset.
    if (!slot) slot = foundation::Date::now();
    return *slot;
}

// Each use defines an accessor whose static is initialised once, on its first call.
#define TREVALYNE_GLOBAL(type, name, initial) \
    type& name() {                            \
        static type value = initial;          \
        return value;                         \
    }

TREVALYNE_GLOBAL(std::string, todaysDate, {})
TREVALYNE_GLOBAL(std::string, todaysTime, {})
TREVALYNE_GLOBAL(bool, paymentSelected, false)
TREVALYNE_GLOBAL(bool, paymentDismissed, false)
TREVALYNE_GLOBAL(double, singleSession, 0)
TREVALYNE_GLOBAL(double, passport4Session, 0)
TREVALYNE_GLOBAL(double, passport8Session, 0)
TREVALYNE_GLOBAL(double, passport1, 0)
TREVALYNE_GLOBAL(double, passport2, 0)
TREVALYNE_GLOBAL(double, passport4, 0)
TREVALYNE_GLOBAL(double, passport8, 0)
TREVALYNE_GLOBAL(bool, pricesLoaded, false)
TREVALYNE_GLOBAL(int, advanceHour, 0)
TREVALYNE_GLOBAL(std::string, latestAppVersion, {})
TREVALYNE_GLOBAL(std::string, sharePage, {})
TREVALYNE_GLOBAL(std::string, shareSMS, {})
TREVALYNE_GLOBAL(std::string, trainerSharePage, {})
TREVALYNE_GLOBAL(std::string, trainerShareSMS, {})
TREVALYNE_GLOBAL(std::string, goldDescription, {})
TREVALYNE_GLOBAL(std::string, platinumDescription, {})

#undef TREVALYNE_GLOBAL

std::vector<std::shared_ptr<Reviews>>& trainerReviews() {
    static std::vector<std::shared_ptr<Reviews>> value;
    return value;
}

std::vector<std::shared_ptr<Reviews>>& trainerReviewsNoComment() {
    static std::vector<std::shared_ptr<Reviews>> value;
    return value;
}

void resetAppState() {
    // The generation rises before anything is cleared.
    ++generation();
    // Re-read so that a changed backend setting takes effect after a reset.
    url() = foundation::Settings::shared().string("backendURL");
    user() = std::make_shared<User>();
    search() = std::make_shared<Search>();
    trainers().clear();
    trevalyneTrainer().clear();
    classTypes().clear();
    upcomingWorkouts().clear();
    pastWorkouts().clear();
    compareDateSlot().reset();
    todaysDate().clear();
    todaysTime().clear();
    paymentSelected() = false;
    paymentDismissed() = false;
    // Chained assignment sets all seven prices to zero.
    singleSession() = passport4Session() = passport8Session() = 0;
    passport1() = passport2() = passport4() = passport8() = 0;
    pricesLoaded() = false;
    advanceHour() = 0;
    latestAppVersion().clear();
    trainerReviews().clear();
    trainerReviewsNoComment().clear();
    sharePage().clear();
    shareSMS().clear();
    trainerSharePage().clear();
    trainerShareSMS().clear();
    goldDescription().clear();
    platinumDescription().clear();
    // Hooks run last, when the new user and search already exist.
    for (auto& hook : resetHooks()) hook();
}

void addAppStateResetHook(std::function<void()> hook) { resetHooks().push_back(std::move(hook)); }

std::uint64_t appStateGeneration() { return generation().load(); }

std::uint64_t sessionGeneration() { return session().load(); }

// Advances unconditionally, so a later endSession with any earlier attempt number fails.
void endSession() { ++session(); }

// Pre-increment returns the new value; from the starting 1, the first call returns 2.
std::uint64_t beginSession() { return ++session(); }

bool isCurrentSession(std::uint64_t generation) { return generation == session().load(); }

bool endSession(std::uint64_t generation) {
    auto expected = generation;
    // Succeeds only if the session still equals generation. With the session at 5, endSession(5)
    // sets it to 6 and returns true, while endSession(4) leaves it at 5 and returns false.
    return session().compare_exchange_strong(expected, generation + 1);
}

}  // namespace trevalyne
