#include "backend/ReadBack.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/AppState.h"
#include "backend/HeldPromoCode.h"
#include "backend/KeptRecords.h"
#include "backend/NoticeOutbox.h"
#include "backend/Reply.h"
#include "backend/SlackAttachment.h"
#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"

namespace trevalyne {

namespace {

ReadBack::Sources& installedReadBackSources() {
    static ReadBack::Sources value;
    return value;
}

// Given as the signed-in account is first made.
const ReadBack::Sources& readBackSources() {
    user();
    return installedReadBackSources();
}

ReadBack::Profile signedInProfile() { return readBackSources().profile(*user()); }

// An action of `kind` asked with `accessToken`: of the account signed in
// (`signedIn`) when that token is its own.
ReadBack::Action actionOf(ReadBack::Kind kind, const std::string& accessToken, const ReadBack::Profile& signedIn) {
    ReadBack::Action a;
    a.kind = kind;
    a.token = accessToken;
    if (signedIn.token == accessToken) a.account = signedIn.account;
    return a;
}

}  // namespace

void ReadBack::install(Sources sources) { installedReadBackSources() = std::move(sources); }

void ReadBack::workouts(const std::string& accessToken, std::function<bool()> done, Settled settled) {
    readBackSources().readWorkouts(accessToken, [done = std::move(done), settled = std::move(settled)](bool read) {
        if (!read) return settled(Shows::Unknown);
        settled(done() ? Shows::Done : Shows::NotDone);
    });
}

void ReadBack::profile(const std::shared_ptr<User>& account, std::function<bool(const User&)> done, Settled settled) {
    // The account's own read after a change: one read tells both the
    // outcome and how the account is now charged.
    readBackSources().readAccount(account, [account, done = std::move(done), settled = std::move(settled)](bool read) {
        if (!read) return settled(Shows::Unknown);
        settled(done(*account) ? Shows::Done : Shows::NotDone);
    });
}

net::Error ReadBack::held(const std::string& what) { return net::Error{errorDomain, 1, what}; }

net::Error ReadBack::madeBefore(const std::string& what) { return net::Error{errorDomain, 2, what}; }

net::Error ReadBack::checking(Kind kind) {
    return net::Error{errorDomain, 4,
                      kind == Kind::Plan
                          ? "Your earlier Passport purchase is still being checked with Trevalyne, so this one was "
                            "not sent. Please try again in a minute."
                          : "Your earlier booking of this time is still being checked with Trevalyne, so this one "
                            "was not sent. Please try again in a minute."};
}

double ReadBack::lagBound() {
    constexpr double assumed = 30;
    const auto set = foundation::Settings::shared().string("readLagSeconds");
    char* end = nullptr;
    const double seconds = std::strtod(set.c_str(), &end);
    if (set.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0) return assumed;
    return seconds;
}

net::Error ReadBack::storageFull(const std::string& what) {
    return net::Error{errorDomain, 3,
                      "Your phone's storage is full, so this " + what + " was not sent. Free some space and try again."};
}

namespace {
bool ratedAlready(const std::string& said);
}  // namespace

bool ReadBack::saysRatedAlready(const std::string& said) { return ratedAlready(said); }

namespace {

using JSON = nlohmann::json;

// Where waiting actions are kept between runs of the app, and the sessions
// this phone's requests claimed.
constexpr const char* storeKey = "readBack.waiting";
// Written beside it: one of the two spoilt, the other tells what waited.
constexpr const char* copyKey = "readBack.waiting.copy";
constexpr const char* roomKey = "readBack.room";
constexpr const char* claimedKey = "readBack.claimed";
constexpr const char* claimingKey = "readBack.claiming";
constexpr std::size_t maxClaimed = 32;

struct Waiting {
    ReadBack::Action action;
    std::uint64_t number = 0;
    // A read of it is due (the second read, or one after a failed read).
    bool readDue = false;
    // Read again by a timer of its own in this run, at least once.
    bool chased = false;
};

// A repeat held while the action it repeats waits.
struct Held {
    ReadBack::Action action;
    std::function<void()> send;
    std::function<void(ReadBack::Change)> told;
};

// Main thread only. Forgotten with the app's state and read again from the
// data folder at first use, as a new start of the app does.
struct WaitingActions {
    std::deque<Waiting> list;
    std::vector<Held> held;
    // How each thing last settled in this run (made or not, and that
    // settlement), by account and thing.
    std::map<std::string, std::pair<bool, std::uint64_t>> lastSettled;
    std::set<std::uint64_t> untold;
    // Waiting actions whose repeat was refused: the read that refusal asked
    // for settles them, and the repeat's screen tells it.
    std::set<std::uint64_t> toldByRepeat;
    // Sessions an answered or settled request of this phone made, by id: no
    // other waiting action is settled by them. Bookings by name accepted
    // whose session no read has shown yet claim theirs at the next read.
    struct Claim {
        std::string token, account, session;
    };
    std::deque<Claim> claimed;
    std::vector<ReadBack::Action> claiming;
    // A kept action could not be read.
    bool lost = false;
    // Paid actions with a read due once the lag bound after them has passed.
    std::set<std::uint64_t> boundRead;
    // Reads of each thing on their way (readAgain), by account and thing.
    std::map<std::string, int> reading;
    // The actions (by serial) the data folder holds as waiting, as last written.
    std::set<std::uint64_t> onDisk;
};

// Numbers that run on when the app's state is forgotten: a mark, request or
// settlement numbered before never meets one numbered after. Taken after
// waitingActions(), whose load numbers the kept actions.
struct Numbers {
    std::uint64_t kept = 0;
    std::uint64_t serials = 0;
    std::uint64_t settlements = 0;
};

Numbers& numbers() {
    static Numbers numbers;
    return numbers;
}

JSON toJSON(const ReadBack::Action& a) {
    JSON j = {{"kind", static_cast<int>(a.kind)}, {"account", a.account}, {"date", a.date},
              {"time", a.time},  {"trainer", a.trainer}, {"session", a.session},
              {"pick", a.pick},  {"plan", a.plan},       {"before", a.before},
              {"passport", a.passport}, {"remaining", a.remaining}, {"start", a.start},
              {"end", a.end},    {"stood", a.stood},     {"unchanged", a.unchanged},
              {"firstUnchanged", a.firstUnchanged}, {"later", a.later},
              {"notMade", a.notMade}, {"until", a.until}, {"serial", a.serial},
              {"byCard", a.byCard}, {"withCode", a.withCode}, {"code", a.code},
              {"sessionKey", a.sessionKey}, {"codeAccepted", a.codeAccepted},
              {"sent", a.sent}, {"absentPastBound", a.absentPastBound}};
    if (a.notice)
        j["notice"] = {{"fallback", a.notice->fallback},
                       {"title", a.notice->title},
                       {"text", a.notice->text},
                       {"color", {a.notice->color.r, a.notice->color.g, a.notice->color.b, a.notice->color.a}}};
    return j;
}

std::optional<ReadBack::Action> fromJSON(const JSON& j) {
    try {
        ReadBack::Action a;
        const int kind = j.at("kind").get<int>();
        if (kind < 0 || kind > 2) return std::nullopt;
        a.kind = static_cast<ReadBack::Kind>(kind);
        a.account = j.at("account").get<std::string>();
        a.date = j.at("date").get<std::string>();
        a.time = j.at("time").get<std::string>();
        a.trainer = j.at("trainer").get<std::string>();
        a.session = j.at("session").get<std::string>();
        a.pick = j.at("pick").get<bool>();
        a.plan = j.at("plan").get<double>();
        a.before = j.at("before").get<std::vector<std::string>>();
        a.passport = j.at("passport").get<double>();
        a.remaining = j.at("remaining").get<double>();
        a.start = j.at("start").get<std::string>();
        a.end = j.at("end").get<std::string>();
        a.stood = j.at("stood").get<bool>();
        a.unchanged = j.at("unchanged").get<int>();
        a.firstUnchanged = j.value("firstUnchanged", 0.0);
        a.later = std::max(0, j.value("later", 0));
        a.notMade = j.value("notMade", false);
        a.until = j.value("until", 0.0);
        a.serial = j.value("serial", std::uint64_t{0});
        a.byCard = j.value("byCard", false);
        a.withCode = j.value("withCode", false);
        a.code = j.value("code", std::string());
        a.sessionKey = j.value("sessionKey", std::string());
        a.codeAccepted = j.value("codeAccepted", std::uint64_t{0});
        a.sent = j.value("sent", 0.0);
        a.absentPastBound = j.value("absentPastBound", false);
        if (a.account.empty()) return std::nullopt;
        if (const auto n = j.find("notice"); n != j.end()) {
            const auto& c = n->at("color");
            a.notice = ReadBack::Notice{n->at("fallback").get<std::string>(), n->at("title").get<std::string>(),
                                        n->at("text").get<std::string>(),
                                        ui::Color::rgba(c.at(0).get<double>(), c.at(1).get<double>(),
                                                        c.at(2).get<double>(), c.at(3).get<double>())};
        }
        return a;
    } catch (const JSON::exception&) {
        // A record of another version, or spoilt: nothing can settle it.
        return std::nullopt;
    }
}

// The actions kept under `key`; false when any could not be read.
bool readKept(const char* key, std::vector<ReadBack::Action>& actions) {
    if (!keptRecordsReadable(key)) return false;
    bool whole = true;
    for (const auto& entry : keptRecords(key)) {
        if (auto action = fromJSON(entry)) actions.push_back(std::move(*action));
        else whole = false;
    }
    return whole;
}

WaitingActions& waitingActions() {
    auto& loaded = keptState<WaitingActions>([](WaitingActions& state) {
        // Each kept action waits for a read sent after this start.
        auto& counted = numbers();
        std::vector<ReadBack::Action> kept, copy;
        bool whole = readKept(storeKey, kept);
        if (!whole && readKept(copyKey, copy) && !copy.empty()) {
            foundation::print("The actions waiting to be confirmed could not be read from the data folder; "
                              "they are read from their copy.");
            kept = std::move(copy);
        } else if (!whole) {
            if (copy.size() > kept.size()) kept = std::move(copy);
            foundation::print("An action waiting to be confirmed could not be read from the data folder: it is "
                              "told by no read, and the promo codes held are shown unconfirmed.");
            state.lost = true;
        }
        for (auto& action : kept)
            if (state.list.size() < ReadBack::maxPending) {
                counted.serials = std::max(counted.serials, action.serial);
                state.onDisk.insert(action.serial);
                state.list.push_back(Waiting{std::move(action), ++counted.kept});
            }
        for (const auto& c : keptRecords(claimedKey))
            if (c.is_object() && c.value("account", JSON()).is_string() && c.value("session", JSON()).is_string())
                state.claimed.push_back({"", c["account"].get<std::string>(), c["session"].get<std::string>()});
        for (const auto& entry : keptRecords(claimingKey))
            if (auto action = fromJSON(entry)) state.claiming.push_back(std::move(*action));
    });
    // What could not be read may have used a code held: none is shown as held
    // until an answer decides it.
    if (std::exchange(loaded.lost, false)) HeldPromoCode::mayBeUsed();
    return loaded;
}

// Written whole after every change (the store rewrites its file atomically).
// Actions without an account id stay in memory: the token is never written.
// A folder that cannot take it is said in the log; the actions still wait
// in memory, so this run's reads settle them.
void pruneClaims();

// The waiting actions as kept in the data folder.
JSON keptList() {
    JSON list = JSON::array();
    for (const auto& w : waitingActions().list)
        if (!w.action.account.empty()) list.push_back(toJSON(w.action));
    return list;
}

// `say`: a folder that does not take it is said in the log.
bool store(bool say = true) {
    pruneClaims();
    const JSON list = keptList();
    // The copy first: the list itself not taken, the one read at the next
    // start is still what was written before.
    const bool copied = keepRecords(copyKey, list);
    const bool kept = keepRecords(storeKey, list) && copied;
    if (kept) {
        auto& state = waitingActions();
        state.onDisk.clear();
        for (const auto& w : state.list)
            if (!w.action.account.empty()) state.onDisk.insert(w.action.serial);
    }
    if (kept || !say) return kept;
    foundation::print("The data folder did not take the actions waiting to be confirmed (" +
                      std::to_string(list.size()) + "); they are settled in this run only.");
    const auto& waiting = waitingActions().list;
    if (std::any_of(waiting.begin(), waiting.end(), [](const Waiting& w) { return w.action.withCode; }))
        foundation::print("The promo code they may use is shown unconfirmed until they settle.");
    return false;
}

using Settlement = ReadBack::Settlement;

void told(const std::vector<Settlement>& settled = {}) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    if (settled.empty()) return center.post(ReadBackSettledNotification);
    for (const auto& s : settled) center.post(ReadBackSettledNotification, nullptr, {{ReadBack::settlementKey, s}});
}

bool sameAsker(const ReadBack::Action& a, const ReadBack::Action& b) {
    return (!a.token.empty() && a.token == b.token) || (!a.account.empty() && a.account == b.account);
}

bool sameThing(const ReadBack::Action& a, const ReadBack::Action& b) {
    return a.what() == b.what() && sameAsker(a, b);
}

// The very request: a repeat of the same thing is another.
bool sameRequest(const ReadBack::Action& a, const ReadBack::Action& b) {
    return sameThing(a, b) && a.serial == b.serial;
}

// Whether `b` made, or not, what `a` made: the same thing, unless both are
// the backend's pick, which may book two trainers at one hour.
bool sameChange(const ReadBack::Action& a, const ReadBack::Action& b) {
    return sameThing(a, b) && !(a.kind == ReadBack::Kind::Booking && a.pick && b.pick);
}

// A pick sent while earlier ones of the same hour wait (`by` 1), or
// answered not made (-1): each earlier one counts the sessions it may hold.
void countLater(const ReadBack::Action& pick, int by) {
    if (pick.kind != ReadBack::Kind::Booking || !pick.pick) return;
    for (auto& w : waitingActions().list)
        if (sameThing(w.action, pick) && w.action.serial < pick.serial) w.action.later = std::max(0, w.action.later + by);
}

std::string thingKey(const ReadBack::Action& a) { return (a.account.empty() ? a.token : a.account) + " " + a.what(); }

Settlement settlement(const ReadBack::Action& a, bool made, std::string chosen) {
    auto& state = waitingActions();
    Settlement s{a, made, std::move(chosen), ++numbers().settlements};
    state.lastSettled[thingKey(a)] = {made, s.id};
    if (!made || !state.toldByRepeat.contains(a.serial)) state.untold.insert(s.id);
    return s;
}

bool ours(const ReadBack::Action& a, const std::string& token, const std::string& account) {
    return (!token.empty() && a.token == token) || (!account.empty() && a.account == account);
}

// Whether a request of `a`'s account claimed the session `id`.
bool claimedSession(const ReadBack::Action& a, const std::string& id) {
    const auto& claimed = waitingActions().claimed;
    return std::any_of(claimed.begin(), claimed.end(), [&](const WaitingActions::Claim& c) {
        return c.session == id && ours(a, c.token, c.account);
    });
}

void storeClaims() {
    const auto& state = waitingActions();
    JSON ids = JSON::array(), claiming = JSON::array();
    for (const auto& c : state.claimed)
        if (!c.account.empty()) ids.push_back({{"account", c.account}, {"session", c.session}});
    for (const auto& a : state.claiming)
        if (!a.account.empty()) claiming.push_back(toJSON(a));
    if (!keepRecords(claimedKey, ids) || !keepRecords(claimingKey, claiming))
        foundation::print("The data folder did not take the sessions this phone's requests made; "
                          "they are told apart in this run only.");
}

// A claim tells waiting actions apart: one whose account has none waiting
// nor a booking yet to claim its session is let go.
void pruneClaims() {
    auto& state = waitingActions();
    const auto needed = [&](const WaitingActions::Claim& c) {
        return std::any_of(state.list.begin(), state.list.end(),
                           [&](const Waiting& w) { return ours(w.action, c.token, c.account); }) ||
               std::any_of(state.claiming.begin(), state.claiming.end(),
                           [&](const ReadBack::Action& a) { return ours(a, c.token, c.account); });
    };
    if (std::erase_if(state.claimed, [&](const WaitingActions::Claim& c) { return !needed(c); }) > 0) storeClaims();
}

void claimSession(const ReadBack::Action& a, const std::string& id) {
    if (id.empty() || claimedSession(a, id)) return;
    auto& claimed = waitingActions().claimed;
    claimed.push_back({a.token, a.account, id});
    while (claimed.size() > maxClaimed) claimed.pop_front();
    storeClaims();
}

// Times are compared to the minute: "10:00" and "10:00:00" are one hour.
std::string minute(const std::string& time) { return time.substr(0, 5); }

template <class Each>
void eachSession(Each each) {
    for (const auto& w : readBackSources().sessions()) each(w);
}

bool atAskedHour(const ReadBack::Action& a, const ReadBack::Session& w) {
    return w.date == a.date && minute(w.start) == minute(a.time) && (a.pick || w.trainer == a.trainer);
}

// Bookings by name accepted claim the session the lists now show at their
// hour with their trainer, before any waiting action is judged.
void resolveClaims(const std::string& token, const std::string& account) {
    auto& claiming = waitingActions().claiming;
    const auto before = claiming.size();
    std::erase_if(claiming, [&](const ReadBack::Action& a) {
        if (!ours(a, token, account)) return false;
        std::string id;
        eachSession([&](const ReadBack::Session& w) {
            if (id.empty() && atAskedHour(a, w) && !std::count(a.before.begin(), a.before.end(), w.id) &&
                !claimedSession(a, w.id))
                id = w.id;
        });
        if (id.empty()) return false;
        claimSession(a, id);
        return true;
    });
    if (claiming.size() != before) storeClaims();
}

// What the lists (a booking, a cancel) or the profile `read` (a plan) show
// of the action, against what the account held before it was sent.
ReadBack::Change judge(const ReadBack::Action& a, const ReadBack::Profile* read, std::string& chosen,
                       std::string* sessionId = nullptr) {
    using Change = ReadBack::Change;
    switch (a.kind) {
    case ReadBack::Kind::Booking: {
        // New sessions at the hour that no other request of this phone
        // claimed, past those the later repeats of a pick may have made.
        int fresh = 0;
        eachSession([&](const ReadBack::Session& w) {
            if (!atAskedHour(a, w) || std::count(a.before.begin(), a.before.end(), w.id) ||
                claimedSession(a, w.id))
                return;
            if (fresh++ != a.later) return;
            chosen = w.trainerName;
            if (sessionId) *sessionId = w.id;
        });
        if (fresh > a.later) return Change::Made;
        // The backend's pick may book any trainer at an hour the account
        // holds already: only a session that was not there before tells.
        return a.before.empty() || a.pick ? Change::Unchanged : Change::Held;
    }
    case ReadBack::Kind::Plan: {
        if (!read || read->passport != a.plan) return Change::Unchanged;
        // Bought is the plan's period or sessions renewed, whether or not
        // its size changed.
        if (read->passport != a.passport || read->start != a.start || read->end != a.end ||
            read->remaining > a.remaining)
            return Change::Made;
        return a.passport == a.plan && a.remaining > 0 ? Change::Held : Change::Unchanged;
    }
    case ReadBack::Kind::Cancel:
        if (ReadBack::standing(a.session)) return Change::Unchanged;
        return a.stood ? Change::Made : Change::Held;
    }
    return Change::Unchanged;
}

// Whether what `a` asks was settled made in this run and the account as
// the app last read it still shows it: the plan asked with sessions left,
// a session at the hour asked.
bool justMade(const ReadBack::Action& a) {
    const auto& state = waitingActions();
    const auto last = state.lastSettled.find(thingKey(a));
    if (last == state.lastSettled.end() || !last->second.first) return false;
    switch (a.kind) {
    case ReadBack::Kind::Plan: return a.passport == a.plan && a.remaining > 0;
    case ReadBack::Kind::Booking: return !a.before.empty();
    case ReadBack::Kind::Cancel: return !a.stood;
    }
    return false;
}

// The promo code a card charge carried follows its outcome: made, it was
// used; not made, its session holds it still. Until then it is shown
// unconfirmed (ReadBack::codeAtStake).
void codeFollows(const ReadBack::Action& a, bool used) {
    if (!a.byCard || !a.withCode) return;
    if (used) HeldPromoCode::usedBy(a.sessionKey, a.code, a.codeAccepted);
    else HeldPromoCode::changed();
}

// The team's notice of an action a later read shows made; a booking of the
// backend's pick names the trainer it chose.
void post(const ReadBack::Action& a, const std::string& chosen) {
    if (!a.notice) return;
    SlackAttachment notice(a.notice->fallback, a.notice->title,
                           a.pick ? ReadBack::naming(a.notice->text, chosen) : a.notice->text);
    notice.color = a.notice->color;
    NoticeOutbox::post(notice);
}

// How long an action told not made is still kept: a booking until its hour
// has passed, a plan or a cancel a day.
double keptUntil(const ReadBack::Action& a) {
    const double now = foundation::Date::now().timeIntervalSince1970();
    constexpr double day = 24 * 3600;
    if (a.kind != ReadBack::Kind::Booking) return now + day;
    foundation::DateFormatter format;
    format.setDateFormat("yyyy-MM-dd HH:mm");
    const auto at = format.date(a.date + " " + minute(a.time));
    return at ? std::max(at->timeIntervalSince1970(), now) : now + day;
}

// When a read may be the second that finds no change: one sent sooner after
// the first may come from a copy of the data (a replica, a cache) still
// behind the write, answering as before it.
double secondReadFrom(const ReadBack::Action& a) { return a.firstUnchanged + ReadBack::secondReadDelay; }

bool mayBeSecond(const ReadBack::Action& a, double sent) {
    // Read at its time, give or take the timer's own lateness.
    constexpr double early = 0.05;
    return sent >= secondReadFrom(a) - early;
}

void readAgain(const ReadBack::Action& a, double delay, int attempt = 1);
bool madeKnown(const ReadBack::Action& action);
bool keepWaiting(ReadBack::Action action, bool say = true);
Waiting* find(const ReadBack::Action& a);

// Paid: sent again, it may be charged twice.
bool paid(const ReadBack::Action& a) { return a.byCard || a.pick || a.kind == ReadBack::Kind::Plan; }

// Whether no read may have told it absent yet: reads may lag up to the
// bound, so a paid action is absent only as one sent past it shows.
bool unsure(const ReadBack::Action& a) { return paid(a) && !a.absentPastBound; }

double pastBound(const ReadBack::Action& a) { return a.sent + ReadBack::lagBound(); }

}  // namespace

bool ReadBack::repeatWaits(const Action& action) { return unsure(action); }

namespace {

// A read sent at `sent` found no change of `a`.
void foundAbsent(ReadBack::Action& a, double sent) {
    if (sent >= pastBound(a)) a.absentPastBound = true;
}

// Reads the account once the bound after a paid action told not made has
// passed, so that it (and the code it carried) settles with no repeat asked.
void readAtBound(const ReadBack::Action& a, const std::string& token) {
    if (!unsure(a) || !waitingActions().boundRead.insert(a.serial).second) return;
    const double now = foundation::Date::now().timeIntervalSince1970();
    foundation::RunLoop::main().schedule(
        std::max(0.0, pastBound(a) - now), [a, token, generation = appStateGeneration()] {
            if (generation != appStateGeneration()) return;
            waitingActions().boundRead.erase(a.serial);
            auto reading = a;
            reading.token = token;
            if (const auto* w = find(reading); w && unsure(w->action)) readAgain(reading, 0);
        });
}

// A booking by name on its way at the hour of a waiting pick: the session
// it makes could pass for the pick's until its answer claims it.
bool bookingOnItsWayAt(const ReadBack::Action& pick) {
    if (pick.kind != ReadBack::Kind::Booking || !pick.pick) return false;
    const auto& list = waitingActions().list;
    return std::any_of(list.begin(), list.end(), [&](const Waiting& w) {
        return w.action.inFlight && w.action.kind == ReadBack::Kind::Booking && !w.action.pick &&
               sameAsker(w.action, pick) && w.action.date == pick.date && minute(w.action.time) == minute(pick.time);
    });
}

// Settles what a read of the account (`token`, `account`) sent at `mark` can
// tell: each settled entry leaves the list before its notice is posted, so
// nothing is told twice whatever reads come meanwhile. One told not made
// stays until its time has passed, for a later read to tell.
void settleWaiting(const std::string& token, const std::string& account, ReadBack::Mark mark,
                   const ReadBack::Profile* read) {
    auto& state = waitingActions();
    std::vector<std::pair<ReadBack::Action, std::string>> made;
    std::vector<Settlement> settled;
    // Found unchanged, with no read due: read again once a second read can
    // tell (as after the first read back).
    std::vector<ReadBack::Action> readSecond;
    // Told not made by reads that may lag: read again past the bound.
    std::vector<ReadBack::Action> atBound;
    bool changed = false, dropped = false;
    // What a code carried follows, once the settlement is recorded.
    std::vector<std::pair<ReadBack::Action, bool>> codes;
    // A settlement the folder cannot record is not told: told now, it would
    // be told again from the kept record after a restart.
    const auto listBefore = state.list;
    const auto claimedBefore = state.claimed;
    const auto lastSettledBefore = state.lastSettled;
    const auto untoldBefore = state.untold;
    const double now = foundation::Date::now().timeIntervalSince1970();
    if (!read) resolveClaims(token, account);
    // Bookings by name first: the backend's pick may have taken any
    // trainer, so it is judged on what they left unclaimed.
    for (const bool picks : {false, true})
    for (auto it = state.list.begin(); it != state.list.end();) {
        const bool lists = it->action.kind != ReadBack::Kind::Plan;
        if (it->action.pick != picks || it->action.inFlight || !ours(it->action, token, account) ||
            it->number > mark.number || lists == (read != nullptr) || bookingOnItsWayAt(it->action)) {
            ++it;
            continue;
        }
        changed = true;
        const bool told = std::any_of(made.begin(), made.end(),
                                      [&](const auto& m) { return sameChange(m.first, it->action); });
        // One its time has passed is forgotten, once no read may lag behind it.
        if (told || (it->action.notMade && it->action.until < now && !unsure(it->action))) {
            if (!told) codes.emplace_back(it->action, false);
            it = state.list.erase(it);
            continue;
        }
        std::string chosen, id;
        const auto shows = judge(it->action, read, chosen, &id);
        if (shows == ReadBack::Change::Made) {
            claimSession(it->action, id);
            settled.push_back(settlement(it->action, true, chosen));
            codes.emplace_back(it->action, true);
            made.emplace_back(std::move(it->action), chosen);
            it = state.list.erase(it);
            dropped = true;
            continue;
        }
        // A paid one is absent only as a read past the lag bound shows: its
        // code is held again from then.
        if (unsure(it->action)) {
            foundAbsent(it->action, mark.sent);
            if (!unsure(it->action) && it->action.notMade) codes.emplace_back(it->action, false);
        }
        // Not made only when a second read, sent after this one and late
        // enough to be no lagging copy's, agrees.
        if (!it->action.notMade && it->action.unchanged == 0) {
            it->action.unchanged = 1;
            it->action.firstUnchanged = now;
            if (!it->readDue) readSecond.push_back(it->action);
        } else if (!it->action.notMade && !mayBeSecond(it->action, mark.sent)) {
            if (!it->readDue) readSecond.push_back(it->action);
        } else if (!it->action.notMade && ++it->action.unchanged >= 2) {
            // Held before it was sent (another phone's): told as such already.
            if (shows == ReadBack::Change::Held) {
                codes.emplace_back(it->action, false);
                it = state.list.erase(it);
                dropped = true;
                continue;
            }
            it->action.notMade = true;
            it->action.until = keptUntil(it->action);
            // A repeat's read sooner than the interval after this one may
            // come from the same lagging copy.
            it->action.firstUnchanged = now;
            settled.push_back(settlement(it->action, false, ""));
            codes.emplace_back(it->action, false);
            dropped = true;
        }
        // Told not made by reads that may lag (in this run or before it).
        if (it->action.notMade && unsure(it->action)) atBound.push_back(it->action);
        it->number = ++numbers().kept;
        ++it;
    }
    // A repeat of the same thing waiting beside one made is that change too.
    std::erase_if(state.list, [&](const Waiting& w) {
        return std::any_of(made.begin(), made.end(), [&](const auto& m) { return sameChange(m.first, w.action); });
    });
    // Made or not, a settlement told while the folder still holds the
    // action as waiting would be told again from that record after a restart.
    if (changed && !store() &&
        std::any_of(settled.begin(), settled.end(), [&](const Settlement& s) { return state.onDisk.contains(s.action.serial); })) {
        state.list = listBefore;
        state.claimed = claimedBefore;
        state.lastSettled = lastSettledBefore;
        state.untold = untoldBefore;
        foundation::print("What a read of the account settled is told once the data folder takes it.");
        return;
    }
    for (const auto& [action, used] : codes) codeFollows(action, used);
    for (auto& a : readSecond) {
        a.token = token;
        readAgain(a, std::max(0.0, secondReadFrom(a) - now));
    }
    for (const auto& a : atBound) readAtBound(a, token);
    for (const auto& [action, chosen] : made) post(action, chosen);
    if (dropped) told(settled);
}

Waiting* find(const ReadBack::Action& a) {
    auto& list = waitingActions().list;
    auto it = std::find_if(list.begin(), list.end(), [&](const Waiting& w) { return sameRequest(w.action, a); });
    return it == list.end() ? nullptr : &*it;
}

// Whether the action still waits for a read to tell: not told not made yet,
// or told so by reads that may lag.
bool waiting(const ReadBack::Action& a) {
    const auto* w = find(a);
    return w && !w->action.inFlight && (!w->action.notMade || unsure(w->action));
}

// Repeats held for `a`'s thing hear what the read of it (`read`: whether it
// succeeded) left: the thing made, nothing is sent; told not made (or gone
// unmade), the repeat goes; nothing known, nothing is sent.
void releaseHeld(const ReadBack::Action& a, bool read) {
    auto& state = waitingActions();
    std::vector<Held> mine;
    for (auto it = state.held.begin(); it != state.held.end();) {
        if (sameThing(it->action, a)) {
            mine.push_back(std::move(*it));
            it = state.held.erase(it);
        } else {
            ++it;
        }
    }
    if (mine.empty()) return;
    const auto& list = state.list;
    const auto first = std::find_if(list.begin(), list.end(), [&](const Waiting& w) {
        return sameThing(w.action, a) && !w.action.inFlight;
    });
    const auto last = state.lastSettled.find(thingKey(a));
    for (auto& h : mine) {
        if (first == list.end()) {
            if (last != state.lastSettled.end() && last->second.first) {
                // The repeat's screen tells it.
                state.untold.erase(last->second.second);
                h.told(ReadBack::Change::Made);
            } else {
                h.send();
            }
        } else if (read && first->action.notMade && unsure(first->action)) {
            // Not sent before a read past the lag bound shows the first absent.
            readAtBound(first->action, h.action.token);
            h.told(ReadBack::Change::Unchanged);
        } else if (read && first->action.notMade) {
            h.send();
        } else {
            h.told(ReadBack::Change::Unknown);
        }
    }
}

// Reads the account again for `a` after `delay`: a lagging copy of the data
// has caught up by then, and a read that failed is tried again, a few times.
// Sent only while the account is signed in with the action's token;
// otherwise the next read of the account settles it.
void readAgain(const ReadBack::Action& a, double delay, int attempt) {
    constexpr int attempts = 3;
    if (auto* w = find(a)) w->readDue = w->chased = true;
    foundation::RunLoop::main().schedule(delay, [a, delay, attempt, session = sessionGeneration()] {
        auto* w = find(a);
        if (w) w->readDue = false;
        if (!isCurrentSession(session) || signedInProfile().token != a.token || !w || w->action.inFlight)
            return releaseHeld(a, false);
        ++waitingActions().reading[thingKey(a)];
        auto after = [a, delay, attempt](bool read) {
            auto& reading = waitingActions().reading[thingKey(a)];
            reading = std::max(0, reading - 1);
            // Another read of it on its way (one that replaced this one) tells.
            if (!read && reading > 0) return;
            if (!read && waiting(a) && attempt < attempts) {
                // Held repeats wait for that read too.
                return readAgain(a, delay, attempt + 1);
            }
            releaseHeld(a, read);
        };
        if (a.kind == ReadBack::Kind::Plan) return readBackSources().readAccount(user(), after);
        readBackSources().readWorkouts(a.token, after);
    });
}

// Whether a rating's refusal says, by meaning rather than one wording, that
// the session is rated already. Words that deny say no such.
bool ratedAlready(const std::string& said) {
    std::vector<std::string> words(1);
    for (const unsigned char c : said) {
        if (std::isalpha(c)) words.back() += static_cast<char>(std::tolower(c));
        else if (!words.back().empty()) words.emplace_back();
    }
    auto is = [&](std::initializer_list<std::string_view> exact) {
        return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
            return std::find(exact.begin(), exact.end(), w) != exact.end();
        });
    };
    const bool rated = std::any_of(words.begin(), words.end(), [](const std::string& w) {
        return w.starts_with("rated") || w.starts_with("rating") || w.starts_with("review");
    });
    return !is({"not", "cannot", "never", "no", "unable", "t"}) && is({"already"}) && rated;
}

}  // namespace

namespace {

// A card charge carries the code its session holds as it is sent.
void carriesCode(ReadBack::Action& a) {
    a.sessionKey = HeldPromoCode::sessionKey(a.token);
    if (!a.byCard) return;
    const auto held = HeldPromoCode::of(a.token);
    a.withCode = held.decided() && held.holds();
    if (a.withCode) {
        a.code = held.code;
        a.codeAccepted = held.accepted;
    }
}

}  // namespace

std::string ReadBack::naming(std::string text, const std::string& chosen) {
    // The field's own line, never words of another field that read the same.
    constexpr std::string_view trainerLine = "\nTrainer - ";
    if (chosen.empty()) return text;
    if (auto at = text.find(trainerLine); at != std::string::npos) {
        at += trainerLine.size();
        const auto end = text.find('\n', at);
        text.replace(at, (end == std::string::npos ? text.size() : end) - at, noticeLine(chosen));
    }
    return text;
}

std::string ReadBack::chosen(const Action& booking) {
    std::string name;
    if (booking.kind == Kind::Booking && judge(booking, nullptr, name) != Change::Made) name.clear();
    return name;
}

std::string ReadBack::Action::what() const {
    switch (kind) {
    case Kind::Booking:
        return "book " + (pick ? std::string("pick") : trainer) + " " + date + " " + minute(time);
    case Kind::Plan:
        return "plan";
    case Kind::Cancel:
        return "cancel " + session;
    }
    return "";
}

ReadBack::Action ReadBack::booking(const std::string& accessToken, const std::string& trainer, const std::string& date,
                                   const std::string& time, bool pick) {
    const auto signedIn = signedInProfile();
    Action a = actionOf(Kind::Booking, accessToken, signedIn);
    a.trainer = trainer;
    a.date = date;
    a.time = time;
    a.pick = pick;
    a.byCard = signedIn.token == accessToken && signedIn.remaining <= 0;
    carriesCode(a);
    eachSession([&](const Session& w) {
        if (atAskedHour(a, w)) a.before.push_back(w.id);
    });
    return a;
}

ReadBack::Action ReadBack::plan(const std::string& accessToken, double plan) {
    const auto signedIn = signedInProfile();
    Action a = actionOf(Kind::Plan, accessToken, signedIn);
    a.plan = plan;
    a.byCard = true;
    carriesCode(a);
    a.passport = signedIn.passport;
    a.remaining = signedIn.remaining;
    a.start = signedIn.start;
    a.end = signedIn.end;
    return a;
}

ReadBack::Action ReadBack::cancel(const std::string& accessToken, const std::string& sessionId) {
    const auto signedIn = signedInProfile();
    Action a = actionOf(Kind::Cancel, accessToken, signedIn);
    a.session = sessionId;
    a.sessionKey = HeldPromoCode::sessionKey(accessToken);
    // Its hour, so that what tells it names the workout.
    for (const auto& w : readBackSources().sessions()) {
        if (w.id != sessionId) continue;
        a.stood = true;
        a.date = w.date;
        a.time = w.start;
        break;
    }
    return a;
}

void ReadBack::settle(Action action, Told tell) {
    action.inFlight = false;
    auto sent = std::make_shared<Action>(std::move(action));
    const double readSent = foundation::Date::now().timeIntervalSince1970();
    auto after = [sent, readSent, tell = std::move(tell)](bool read, const Profile* profile) {
        if (!read) {
            // Read again in a few seconds; a later read of the account tells too.
            keep(*sent);
            readAgain(*sent, secondReadDelay);
            return tell(Change::Unknown, "");
        }
        std::string chosen, id;
        const auto shows = judge(*sent, profile, chosen, &id);
        if (shows == Change::Made) {
            const auto claimedBefore = waitingActions().claimed;
            claimSession(*sent, id);
            if (madeKnown(*sent)) return tell(Change::Made, chosen);
            waitingActions().claimed = claimedBefore;
            return tell(Change::Unknown, "");
        }
        sent->unchanged = 1;
        sent->firstUnchanged = foundation::Date::now().timeIntervalSince1970();
        foundAbsent(*sent, readSent);
        keep(*sent);
        readAgain(*sent, secondReadDelay);
        tell(shows, "");
    };
    // Only the account the action was sent for may be read for it: another
    // signed in meanwhile, the account's next read tells.
    if (signedInProfile().token != sent->token) return after(false, nullptr);
    if (sent->kind == Kind::Plan) {
        auto account = user();
        readBackSources().readAccount(account, [account, after](bool read) {
            const auto profile = readBackSources().profile(*account);
            after(read, &profile);
        });
        return;
    }
    readBackSources().readWorkouts(sent->token, [after](bool read) { after(read, nullptr); });
}

namespace {

// An action with a code, or a paid one, goes only once its record is kept.
bool mustRecord(const ReadBack::Action& a) {
    return a.byCard || a.withCode || a.pick || a.kind == ReadBack::Kind::Plan;
}

}  // namespace

bool ReadBack::canRecord(const Action& action) {
    if (!mustRecord(action)) return true;
    // Tried with the record itself beside those kept, under a key of its
    // own, then taken away: what is kept stays as it was.
    JSON list = keptList();
    list.push_back(toJSON(action));
    if (!keepRecords(roomKey, list)) {
        foundation::print("The data folder could not take the record of an action; it was not sent.");
        return false;
    }
    keepRecords(roomKey, JSON::array());
    return true;
}

bool ReadBack::sending(Action& action) {
    auto& state = waitingActions();
    const auto before = state.list;
    action.serial = ++numbers().serials;
    action.sent = foundation::Date::now().timeIntervalSince1970();
    countLater(action, 1);
    auto going = action;
    going.inFlight = true;
    const bool must = mustRecord(action);
    if (keepWaiting(std::move(going), !must) || !must) return true;
    // Not kept, so not sent: what waits is as it was, in memory and in the
    // folder's copy of it.
    state.list = before;
    keepRecords(copyKey, keptList());
    keepRecords(storeKey, keptList());
    foundation::print("The data folder could not take the record of an action; it was not sent.");
    return false;
}

void ReadBack::answered(const Action& action) {
    auto& state = waitingActions();
    if (std::erase_if(state.list, [&](const Waiting& w) { return sameRequest(w.action, action); }) == 0) return;
    countLater(action, -1);
    store();
    // Not made: its session holds the code still.
    codeFollows(action, false);
}

void ReadBack::keep(Action action) { keepWaiting(std::move(action)); }

namespace {

// Whether the data folder took it (`say`: as store()).
bool keepWaiting(ReadBack::Action action, bool say) {
    auto& state = waitingActions();
    std::erase_if(state.list, [&](const Waiting& w) { return sameRequest(w.action, action); });
    // Bounded: an account that can never be read again (its token ended,
    // nobody signs in as it) costs nothing for long.
    while (state.list.size() >= ReadBack::maxPending) state.list.pop_front();
    const bool codeWaits = !action.inFlight;
    state.list.push_back(Waiting{std::move(action), ++numbers().kept});
    const bool stored = store(say);
    // Waiting for a read: the code it carried is shown unconfirmed.
    if (codeWaits) codeFollows(state.list.back().action, false);
    return stored;
}

}  // namespace

bool ReadBack::made(const Action& action) {
    auto& state = waitingActions();
    const auto claimingBefore = state.claiming;
    const auto claimedBefore = state.claimed;
    // Accepted by name: its session, once a read shows it, is its own.
    if (action.kind == Kind::Booking && !action.pick) {
        auto& claiming = state.claiming;
        claiming.push_back(action);
        if (claiming.size() > ReadBack::maxPending) claiming.erase(claiming.begin());
        const auto signedIn = signedInProfile();
        if (signedIn.token == action.token) resolveClaims(signedIn.token, signedIn.account);
        storeClaims();
    }
    if (madeKnown(action)) return true;
    state.claiming = claimingBefore;
    state.claimed = claimedBefore;
    return false;
}

namespace {

// Drops the waiting actions `settled` picks as told by `action`'s answer.
// False when one the folder holds as waiting cannot be dropped there: told
// now, that record would tell it again after a restart, so what waited
// waits on (no longer on its way), and a read tells it once the folder takes
// that. `erased`: how many were dropped.
template <class Picks>
bool dropTold(const ReadBack::Action& action, Picks settled, std::size_t& erased) {
    auto& state = waitingActions();
    const auto listBefore = state.list;
    erased = std::erase_if(state.list, settled);
    const bool onDisk = std::any_of(listBefore.begin(), listBefore.end(), [&](const Waiting& w) {
        return state.onDisk.contains(w.action.serial) && settled(w);
    });
    if (erased == 0 || store() || !onDisk) return true;
    state.list = listBefore;
    for (auto& w : state.list)
        if (sameRequest(w.action, action)) w.action.inFlight = false;
    foundation::print("An action answered while the data folder cannot record it is told once the folder does.");
    return false;
}

bool madeKnown(const ReadBack::Action& action) {
    auto& state = waitingActions();
    // A pick made leaves earlier picks of the hour waiting: they count it.
    std::size_t erased = 0;
    if (!dropTold(action, [&](const Waiting& w) { return sameRequest(w.action, action) || sameChange(w.action, action); },
                  erased))
        return false;
    codeFollows(action, true);
    state.lastSettled[thingKey(action)] = {true, 0};
    if (erased > 0) told();
    return true;
}

}  // namespace

bool ReadBack::toldNotMade(const Action& action) {
    std::size_t erased = 0;
    if (!dropTold(action, [&](const Waiting& w) { return sameRequest(w.action, action); }, erased)) return false;
    if (erased == 0) return true;
    countLater(action, -1);
    // Not made: its session holds the code still.
    codeFollows(action, false);
    return true;
}

bool ReadBack::claim(const Settlement& settlement) { return waitingActions().untold.erase(settlement.id) > 0; }

bool ReadBack::repeat(const Action& action, std::function<void()> send, std::function<void(Change)> told) {
    auto& state = waitingActions();
    const auto first = std::find_if(state.list.begin(), state.list.end(), [&](const Waiting& w) {
        return sameThing(w.action, action) && !w.action.inFlight;
    });
    if (action.token != signedInProfile().token) return false;
    if (first == state.list.end()) {
        if (!justMade(action)) return false;
        // The backend's pick may book another trainer at the hour: one the
        // client was told made already, asked again, is a booking of its own.
        const auto last = state.lastSettled.find(thingKey(action));
        if (action.kind == Kind::Booking && action.pick && !state.untold.contains(last->second.second)) return false;
        // What the app has just read on the account: not bought or booked again.
        foundation::RunLoop::main().post([told = std::move(told)] { told(Change::Made); });
        return true;
    }
    const double now = foundation::Date::now().timeIntervalSince1970();
    if (first->action.notMade && unsure(first->action) && now < pastBound(first->action)) {
        // Told not made by reads that may still lag: nothing is sent before
        // a read past the bound shows the first absent, due then.
        readAtBound(first->action, action.token);
        foundation::RunLoop::main().post([told = std::move(told)] { told(Change::Unchanged); });
        return true;
    }
    state.held.push_back(Held{action, std::move(send), std::move(told)});
    // Read with this request's token (one kept from an earlier run has
    // none), once a read may tell: the interval after the last read that
    // found no change, which may have come from a copy lagging behind the
    // write. One waiting for no read of its own is read now; else the read
    // due a few seconds on decides.
    if (first->readDue) return true;
    auto reading = first->action;
    reading.token = action.token;
    readAgain(reading, reading.unchanged > 0 ? std::max(0.0, secondReadFrom(reading) - now) : 0);
    return true;
}

bool ReadBack::refused(const Action& action, std::function<void(Change)> tell) {
    auto& state = waitingActions();
    const auto first = std::find_if(state.list.begin(), state.list.end(), [&](const Waiting& w) {
        return sameThing(w.action, action) && !sameRequest(w.action, action) && !w.action.inFlight;
    });
    if (first == state.list.end() || action.token != signedInProfile().token) return false;
    // The read settles the first as any read does; this hears whether that
    // settlement was made, and the repeat's screen tells it.
    const auto key = thingKey(first->action);
    const auto last = state.lastSettled.find(key);
    const std::optional<std::uint64_t> before =
        last == state.lastSettled.end() ? std::nullopt : std::optional(last->second.second);
    const auto serial = first->action.serial;
    state.toldByRepeat.insert(serial);
    auto after = [key, before, serial, tell = std::move(tell)](bool read) {
        auto& now = waitingActions();
        now.toldByRepeat.erase(serial);
        const auto last = now.lastSettled.find(key);
        const bool made = last != now.lastSettled.end() && last->second.first && before != last->second.second;
        if (!made) return tell(read ? Change::Unchanged : Change::Unknown);
        now.untold.erase(last->second.second);
        tell(Change::Made);
    };
    if (action.kind == Kind::Plan) readBackSources().readAccount(user(), std::move(after));
    else readBackSources().readWorkouts(action.token, std::move(after));
    return true;
}

ReadBack::Mark ReadBack::mark() {
    waitingActions();
    return Mark{numbers().kept, foundation::Date::now().timeIntervalSince1970()};
}

void ReadBack::workoutsRead(const std::string& accessToken, Mark mark) {
    const auto signedIn = signedInProfile();
    // The lists the app holds are of the signed-in account only when it
    // sent this read.
    if (signedIn.token != accessToken) return;
    settleWaiting(accessToken, signedIn.account, mark, nullptr);
}

void ReadBack::profileRead(const User& read, const std::string& accessToken, Mark mark) {
    const auto profile = readBackSources().profile(read);
    settleWaiting(accessToken, profile.account, mark, &profile);
}

void ReadBack::readFailed(const std::string& accessToken) {
    const auto signedIn = signedInProfile();
    if (accessToken.empty() || signedIn.token != accessToken) return;
    std::vector<Action> due;
    for (const auto& w : waitingActions().list)
        if (!w.chased && !w.action.inFlight && !w.action.notMade && ours(w.action, signedIn.token, signedIn.account))
            due.push_back(w.action);
    for (auto& a : due) {
        a.token = accessToken;
        readAgain(a, secondReadDelay);
    }
}

bool ReadBack::awaitsWorkouts() {
    const auto signedIn = signedInProfile();
    if (signedIn.token.empty()) return false;
    const auto& list = waitingActions().list;
    return std::any_of(list.begin(), list.end(), [&](const Waiting& w) {
        return !w.action.inFlight && !w.action.notMade && ours(w.action, signedIn.token, signedIn.account) &&
               w.action.kind != Kind::Plan;
    });
}

bool ReadBack::bookingWaits() {
    const auto signedIn = signedInProfile();
    if (signedIn.token.empty()) return false;
    const auto& list = waitingActions().list;
    return std::any_of(list.begin(), list.end(), [&](const Waiting& w) {
        return !w.action.inFlight && !w.action.notMade && ours(w.action, signedIn.token, signedIn.account) &&
               w.action.kind == Kind::Booking;
    });
}

std::size_t ReadBack::pending() { return waitingActions().list.size(); }

bool ReadBack::codeAtStake(const std::string& sessionKey, const std::string& code, std::uint64_t accepted) {
    if (sessionKey.empty()) return false;
    const auto& list = waitingActions().list;
    return std::any_of(list.begin(), list.end(), [&](const Waiting& w) {
        const auto& a = w.action;
        // Told not made by reads that may lag, it may still have used it.
        return a.byCard && a.withCode && !a.inFlight && (!a.notMade || unsure(a)) && a.sessionKey == sessionKey &&
               a.code == code &&
               (a.codeAccepted == 0 || accepted == 0 || a.codeAccepted == accepted);
    });
}

bool ReadBack::standing(const std::string& id) {
    const auto sessions = readBackSources().sessions();
    return std::any_of(sessions.begin(), sessions.end(), [&](const Session& w) { return w.id == id; });
}

}  // namespace trevalyne
