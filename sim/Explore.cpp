#include "Explore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "BuildPaths.h"
#include "sandbox/Sandbox.h"
#include "account/MyAccount.h"
#include "auth/GetStarted.h"
#include "backend/AppState.h"
#include "backend/ReadBack.h"
#include "backend/Search.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "booking/BookingReview.h"
#include "booking/ReviewDetailsHeader.h"
#include "payment/ChargeGate.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "net/HTTPClient.h"
#include "profile/TrainerDetailsHeader.h"
#include "profile/TrainerDetailsScreen.h"
#include "search/TrainerFilter.h"
#include "search/Trainers.h"
#include "search/TrainersCell.h"
#include "testing/Driver.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ConfirmPurchase.h"
#include "ui/Control.h"
#include "ui/Label.h"
#include "ui/Presentation.h"
#include "ui/Window.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/WebView.h"
#include "workouts/ArchivedWorkoutsCell.h"
#include "workouts/MyWorkouts.h"
#include "workouts/UpcomingWorkoutsCell.h"
#include "workouts/WorkoutCell.h"

extern char** environ;

namespace sim {

namespace {

// --- the sandbox's state, read as the screens are checked against it ---------

// The sandbox's state file, opened read-only for each look: the sandbox
// writes it meanwhile.
class StateFile {
public:
    explicit StateFile(std::string path) : path_(std::move(path)) {}
    using Row = std::vector<std::string>;
    std::vector<Row> query(const std::string& sql, const std::vector<std::string>& args = {}) const {
        std::vector<Row> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return rows;
        }
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            for (std::size_t i = 0; i < args.size(); ++i)
                sqlite3_bind_text(statement, static_cast<int>(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                Row row;
                for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                    const auto* text = sqlite3_column_text(statement, c);
                    row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
                }
                rows.push_back(std::move(row));
            }
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

private:
    std::string path_;
};

// --- what the sandbox's seed says about trainers and cities -----------------

struct TrainerInfo {
    std::string id, firstname, zip, city;
    std::vector<std::string> specialities;
};

struct Seed {
    std::vector<TrainerInfo> trainers;
    std::vector<std::pair<std::string, std::vector<std::string>>> cities;  // name, ZIP prefixes

    static const Seed& shared() {
        static const Seed seed = [] {
            Seed s;
            std::ifstream in(TREVALYNE_SANDBOX_SEED);
            const auto raw = nlohmann::json::parse(in, nullptr, false);
            if (raw.is_discarded()) return s;
            for (const auto& t : raw.value("trainers", nlohmann::json::array()))
                s.trainers.push_back({t.value("id", ""), t.value("firstname", ""), t.value("zip", ""),
                                      t.value("city", ""), t.value("specialities", std::vector<std::string>{})});
            for (const auto& c : raw.value("cities", nlohmann::json::array()))
                s.cities.emplace_back(c.value("name", ""), c.value("zipPrefixes", std::vector<std::string>{}));
            return s;
        }();
        return seed;
    }
    const TrainerInfo* byId(const std::string& id) const {
        for (const auto& t : trainers)
            if (t.id == id) return &t;
        return nullptr;
    }
    const TrainerInfo* byName(const std::string& name) const {
        for (const auto& t : trainers)
            if (t.firstname == name) return &t;
        return nullptr;
    }
    std::string cityOfZip(const std::string& zip) const {
        for (const auto& [name, prefixes] : cities)
            for (const auto& p : prefixes)
                if (zip.rfind(p, 0) == 0) return name;
        return {};
    }
    // The trainers a search near `zip` can answer with (before free times
    // thin them out): those of that ZIP, else those of its city.
    std::set<std::string> near(const std::string& zip, const std::vector<std::string>& types) const {
        std::vector<const TrainerInfo*> found;
        for (const auto& t : trainers)
            if (t.zip == zip) found.push_back(&t);
        if (found.empty()) {
            const std::string city = cityOfZip(zip);
            for (const auto& t : trainers)
                if (!city.empty() && t.city == city) found.push_back(&t);
        }
        std::set<std::string> names;
        for (const auto* t : found)
            for (const auto& type : types)
                if (std::find(t->specialities.begin(), t->specialities.end(), type) != t->specialities.end())
                    names.insert(t->firstname);
        return names;
    }
};

// The last five-digit number in an address: its ZIP code.
std::string zipIn(const std::string& text) {
    std::string zip;
    for (std::size_t i = 0; i + 5 <= text.size(); ++i) {
        const bool digits = std::all_of(text.begin() + static_cast<long>(i), text.begin() + static_cast<long>(i) + 5,
                                        [](char c) { return c >= '0' && c <= '9'; });
        const bool bounded = (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1]))) &&
                             (i + 5 == text.size() || !std::isdigit(static_cast<unsigned char>(text[i + 5])));
        if (digits && bounded) zip = text.substr(i, 5);
    }
    return zip;
}

std::vector<std::string> splitTypes(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) out.push_back(part);
    return out;
}

// --- the road's pieces --------------------------------------------------------

struct Account {
    const char* email;
    const char* password;
};
const Account kAccounts[] = {{"client@sandbox.test", "sandbox-client"},
                             {"gold@sandbox.test", "sandbox-gold"},
                             {"new@sandbox.test", "sandbox-new"}};

// A place as the picker offers it: typed words and the suggestion they
// bring, or a partner gym; with the ZIP a search near it asks for.
struct PlaceChoice {
    const char* query;  // nullptr: a partner gym
    const char* shown;
    const char* zip;
};
const PlaceChoice kPlaces[] = {{"5th St", "633 W 5th St, Los Angeles, CA 90071, USA", "90071"},
                               {"Hollywood", "6801 Hollywood Blvd, Los Angeles, CA 90028, USA", "90028"},
                               {"9th Ave", "75 9th Ave, New York, NY 10011, USA", "10011"},
                               {"Lincoln", "10 Lincoln Center Plaza, New York, NY 10023, USA", "10023"},
                               {nullptr, "Hudson Yard Athletics", "10036"}};

const char* const kClassTypes[] = {"Strength Training", "Yoga", "Boxing", "Pilates",
                                   "HIIT", "Running", "Cardio Kickboxing", "Stretching"};
const char* const kMenuEntries[] = {"Home", "My Workouts", "My Account", "FAQ"};
const char* const kPickName = "Trevalyne's Choice";

// Points on the 375x667 screen the road taps by position.
const char* const kMenuIcon = "23 42";
const char* const kBackArrow = "13 42";
const char* const kRightIcon = "352 42";

}  // namespace

std::string ChatNotice::field(const std::string& key) const {
    const std::string mark = key + " - ";
    for (std::size_t at = body.find(mark); at != std::string::npos; at = body.find(mark, at + 1)) {
        const bool starts = at == 0 || body[at - 1] == '\n' || (at >= 3 && body.compare(at - 3, 3, " | ") == 0);
        if (!starts) continue;
        const std::size_t from = at + mark.size();
        const std::size_t end = body.find('\n', from);
        return body.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    return {};
}

std::vector<ChatNotice> chatNotices(const std::string& text) {
    std::vector<ChatNotice> found;
    const std::string mark = "[chat] ";
    const std::string continued = sandbox::kConsoleContinued;
    std::string* entry = nullptr;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t eol = std::min(text.find('\n', at), text.size());
        const std::string_view line(text.data() + at, eol - at);
        at = eol + 1;
        // A notice's own lines after its first are marked; any other line
        // ends it, and only a line's start begins one.
        if (entry && line.substr(0, continued.size()) == continued) {
            *entry += '\n';
            *entry += line.substr(continued.size());
            continue;
        }
        entry = nullptr;
        if (line.substr(0, mark.size()) != mark) continue;
        found.emplace_back();
        entry = &found.back().body;
        *entry = line.substr(mark.size());
    }
    for (ChatNotice& notice : found) {
        const std::string entryText = std::move(notice.body);
        const auto cut = std::min(entryText.find(" | "), entryText.find('\n'));
        notice.title = entryText.substr(0, cut);
        notice.body = cut == std::string::npos ? "" : entryText.substr(cut);
    }
    return found;
}

std::string paymentOf(const std::string& text) {
    if (text.find("Passport") != std::string::npos) return "plan";
    const auto at = text.find("ending in ");
    return at == std::string::npos ? std::string() : "card " + text.substr(at + 10);
}

bool timeTold(std::string told, const std::string& date, const std::string& start) {
    // The printed time may hold a no-break space before "AM"/"PM".
    for (const std::string_view space : {std::string_view("\u202f"), std::string_view("\u00a0")})
        for (auto at = told.find(space); at != std::string::npos; at = told.find(space, at)) {
            told.erase(at, space.size());
            told.insert(told.begin() + static_cast<long>(at), ' ');
        }
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    int y = 0, m = 0, d = 0, h = 0, min = 0;
    if (std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12) return false;
    if (std::sscanf(start.c_str(), "%d:%d", &h, &min) != 2) return false;
    char day[64], time[32];
    std::snprintf(day, sizeof day, "%s %d, %d", months[m - 1], d, y);
    std::snprintf(time, sizeof time, "%d:%02d %s", h % 12 == 0 ? 12 : h % 12, min, h < 12 ? "AM" : "PM");
    return told.find(day) != std::string::npos && told.find(time) != std::string::npos;
}

namespace {

// The team's chat notices the sandbox printed, read back from this run's own
// output (the sandbox's console lines go to the same log file).
class ChatLog {
public:
    ChatLog() {
        struct stat info {};
        if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode)) path_ = "/proc/self/fd/1";
    }
    bool available() const { return !path_.empty(); }

    using Notice = ChatNotice;
    std::vector<Notice> notices() const { return chatNotices(all()); }

    // Posts to the chat that the sandbox lost before they arrived (a fault
    // before the handler): notices the app sent that the team never got.
    int lostPosts() const {
        const std::string text = all();
        int lost = 0;
        for (const char* kind : {"drop", "500", "html"}) {
            const std::string line = std::string("[sandbox] fault \"") + kind + "\" for POST /hooks/";
            for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++lost;
        }
        return lost;
    }

    // The lags the sandbox said its reads took after a cut reply, in order
    // (milliseconds).
    std::vector<long> lags() const {
        const std::string text = all();
        const std::string line = "[sandbox] reads lag ";
        std::vector<long> found;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            if (at == 0 || text[at - 1] == '\n') found.push_back(std::atol(text.c_str() + at + line.size()));
        return found;
    }

private:
    std::string all() const {
        if (path_.empty()) return {};
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string path_;
};

// What a Confirm asked for, as its cart and booking send it.
struct Slot {
    std::string trainer, date, time, type, location, size;
};

class Explorer {
public:
    Explorer(testing::Driver& driver, const Options& options, unsigned seed, std::string databaseFile)
        : driver_(driver), options_(options), random_(seed), extra_(seed * 2654435761u + 97), state_(std::move(databaseFile)),
          seed_(seed) {
        faults_ = options.sandboxFaultRate > 0;
        unsure_ = faults_ || options.sandboxLagMs > 0;
        auto rows = state_.query("SELECT IFNULL(MAX(id), 0) FROM workouts");
        baseWorkout_ = rows.empty() ? "0" : rows[0][0];
        for (const auto& r : state_.query("SELECT id, status FROM workouts")) statusAtStart_[r[0]] = r[1];
        for (const auto& r : state_.query("SELECT id, passport || '/' || passport_start || '/' || billing_end FROM accounts"))
            planAtStart_[r[0]] = r[1];
        consoleSeen_ = foundation::Console::shared().lines().size();
        lastEnd_ = std::chrono::steady_clock::now();
        for (const auto& a : kAccounts) clients_.push_back({a.email, a.password});
        if (!options.exploreResume.empty()) resume(options.exploreResume);
    }

    void run(int flows) {
        if (!resumed_) {
            play("expect SKIP");
            play("tap SKIP");
        } else {
            afterRestart();
            ++flow_;
        }
        for (; flow_ < flows && broken_.empty(); ++flow_) {
            walked_.emplace_back();
            freeStorage();
            if (!toKnownScreen()) break;
            if (!broken_.empty()) break;
            if (signedIn_.empty()) {
                switch (pick(8)) {
                case 0:
                    signUp(chance(2));
                    break;
                case 1:
                    codeLogin(chance(2));
                    break;
                case 2:
                    trainerVisit(chance(2));
                    break;
                default:
                    login(pick(static_cast<unsigned>(clients_.size())), chance(3));
                    break;
                }
                continue;
            }
            // Reads lagging past the app's second read: now and then the
            // backend's pick (always paid) is booked, so that its repeat may
            // meet "Still Checking".
            if (options_.sandboxLagMs > (trevalyne::ReadBack::secondReadDelay + 2) * 1000 && chanceExtra(4)) {
                if (search(false) && broken_.empty()) bookPick(false);
                continue;
            }
            switch (pick(15)) {
            case 0:
            case 1:
                if (search(chance(2)) && broken_.empty()) {
                    const bool hurried = chance(2);
                    // Now and then the backend's pick instead, waited for:
                    // a trainer by name may follow at its hour.
                    if (unsure_ && chanceExtra(3)) bookPick(false);
                    else book(hurried);
                }
                break;
            case 13:
                // The app ended while a booking (often the backend's pick) or
                // a cancel is on its way.
                restartNext_ = true;
                if (chance(3)) cancel(true);
                else if (search(false) && broken_.empty()) chance(2) ? bookPick(true) : book(true);
                restartNext_ = false;
                break;
            case 14:
                // The account left while a booking, plan purchase or cancel
                // is on its way (hurried) or its outcome is not known, and
                // signed in to again.
                logOutNext_ = true;
                if (chance(3)) cancel(chance(2));
                else if (search(false) && broken_.empty()) chance(2) ? bookPick(chance(2)) : book(chance(2));
                if (logOutNext_ && broken_.empty() && !signedIn_.empty()) logOutWhileWaiting(false);
                logOutNext_ = false;
                break;
            case 2:
                if (search(false) && broken_.empty()) bookPick(chance(2));
                break;
            case 3:
                workouts(chance(2));
                break;
            case 4:
            case 5:
                cancel(chance(2));
                break;
            case 6:
                rebook(chance(2));
                break;
            case 7:
                changeEmail(chance(2));
                break;
            case 8:
                logOutAndIn(chance(2));
                break;
            case 9:
                invite(chance(2));
                break;
            case 10:
                if (logOut(false)) trainerVisit(chance(2));
                break;
            case 11:
                changeFormMidSearch();
                break;
            default:
                menuDash();
                break;
            }
        }
        if (broken_.empty()) readWhatWaited();
        if (broken_.empty()) {
            settleScreen(driver_, options_);
            closeAlerts();
            check(true, true);
        }
    }

    // At the end, an account the app ended on and has not read since is
    // signed in to, so that what waited is settled before it is checked.
    void readWhatWaited() {
        noteLags();
        auto unread = [&](const std::string& account) {
            return unreadSinceRestart_.count(account) > 0 || lagged_.count(account) > 0;
        };
        for (int tries = 0; tries < 3 && (!unreadSinceRestart_.empty() || !lagged_.empty()) && broken_.empty(); ++tries) {
            if (!toKnownScreen()) return;
            const std::string account = accountOf(signedIn_);
            if (!account.empty() && lagged_.count(account) && !unreadSinceRestart_.count(account)) {
                readAfterLag();
                continue;
            }
            if (!account.empty() && unread(account)) {
                check(true);
                continue;
            }
            for (unsigned i = 0; i < clients_.size(); ++i) {
                if (!unread(accountOf(clients_[i].first))) continue;
                if (!signedIn_.empty() && !logOut(false)) return;
                if (!ensure("Log In")) return;
                login(i, false);
                settleScreen(driver_, options_);
                closeAlerts();
                break;
            }
        }
    }

    // Reads lagging behind a cut reply are over: the client looks again
    // (My Workouts pulled, My Account opened), as one does later.
    void readAfterLag() {
        const std::string account = accountOf(signedIn_);
        const auto until = lagged_.find(account);
        if (until == lagged_.end()) return;
        const double wait = until->second - steadySeconds();
        if (wait > 0) driver_.runUntil([&] { return steadySeconds() >= lagged_[account]; }, wait + 1);
        std::cerr << "move: read after the lag" << std::endl;
        if (!openWorkouts() || !play("pull")) return;
        settleScreen(driver_, options_);
        closeAlerts();
        openFromMenu("My Account");
        if (!ensure("Billing Information")) return;
        settleScreen(driver_, options_);
        closeAlerts();
        lagged_.erase(account);
        check(true, true);
    }

    int moves() const { return moves_; }
    const std::vector<std::string>& broken() const { return broken_; }
    const std::vector<std::string>& script() const { return script_; }
    // Each flow's moves that got somewhere, flows apart by " | ".
    std::string flows() const {
        std::string line;
        for (const auto& flow : walked_) line += (line.empty() ? "" : " | ") + (flow.empty() ? "-" : flow);
        return line;
    }
    // What the run ended on, as steps a replay must reach: the top screen's
    // title, or an alert's, and its buttons.
    std::vector<std::string> ending() const {
        std::vector<std::string> lines;
        if (auto alert = driver_.presentedAlert()) {
            if (!alert->title.empty()) lines.push_back("expect " + alert->title);
            return lines;
        }
        std::set<std::string> seen;
        for (ui::View* v : driver_.visibleViews()) {
            auto* button = dynamic_cast<ui::Button*>(v);
            if (!button || !button->isEnabled()) continue;
            const std::string title = button->currentTitle();
            // Dates and times move with the clock; e-mails and places are the run's own.
            if (title.empty() || title.find_first_of("\n@0123456789") != std::string::npos ||
                !driver_.showsText(title) || !seen.insert(title).second)
                continue;
            lines.push_back("expect " + title);
            if (lines.size() == 3) break;
        }
        return lines;
    }

private:
    // --- the app ended and started again ------------------------------------

    // What the run has followed so far, for the launch after a restart.
    nlohmann::json saved() const {
        std::ostringstream generator, extra;
        generator << random_;
        extra << extra_;
        nlohmann::json taps = nlohmann::json::array();
        for (const auto& t : taps_) taps.push_back({t.account, t.shown, t.code});
        auto asked = [](const SearchAsked& a) { return nlohmann::json{{"zip", a.zip}, {"types", a.types}, {"valid", a.valid}}; };
        return {{"random", generator.str()},
                {"extra", extra.str()},
                {"others", others_},
                {"confirmedBy", confirmedBy_},
                {"flow", flow_},
                {"script", script_},
                {"moves", moves_},
                {"restChecks", restChecks_},
                {"signedIn", signedIn_},
                {"accountId", accountId_},
                {"clients", clients_},
                {"search", asked(search_)},
                {"form", asked(form_)},
                {"chosenTypes", chosenTypes_},
                {"trainer", trainer_},
                {"confirmations", confirmations_},
                {"attempts", attempts_},
                {"purchases", purchases_},
                {"taps", taps},
                {"paymentChecked", paymentChecked_},
                {"knownEmails", knownEmails_},
                {"formerEmails", formerEmails_},
                {"emails", emails_},
                {"signUps", signUps_},
                {"codes", codes_},
                {"restarts", restarts_},
                {"unreadSinceRestart", unreadSinceRestart_},
                {"lagged", lagged_},
                {"lagsSeen", lagsSeen_},
                {"baseWorkout", baseWorkout_},
                {"statusAtStart", statusAtStart_},
                {"planAtStart", planAtStart_},
                {"walked", walked_},
                {"unkept", unkept_}};
    }

    void resume(const std::string& file) {
        std::ifstream in(file);
        const auto j = nlohmann::json::parse(in, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            breaks("the explorer's state before the restart could not be read (" + file + ")");
            return;
        }
        try {
            std::istringstream generator(j.at("random").get<std::string>());
            generator >> random_;
            std::istringstream extra(j.at("extra").get<std::string>());
            extra >> extra_;
            others_ = j.at("others").get<std::set<std::string>>();
            confirmedBy_ = j.at("confirmedBy").get<std::map<std::string, int>>();
            flow_ = j.at("flow");
            script_ = j.at("script").get<std::vector<std::string>>();
            moves_ = j.at("moves");
            restChecks_ = j.at("restChecks");
            signedIn_ = j.at("signedIn");
            accountId_ = j.at("accountId");
            clients_ = j.at("clients").get<std::vector<std::pair<std::string, std::string>>>();
            auto asked = [](const nlohmann::json& a) {
                return SearchAsked{a.at("zip"), a.at("types").get<std::vector<std::string>>(), a.at("valid")};
            };
            search_ = asked(j.at("search"));
            form_ = asked(j.at("form"));
            chosenTypes_ = j.at("chosenTypes").get<std::vector<std::string>>();
            trainer_ = j.at("trainer");
            confirmations_ = j.at("confirmations");
            attempts_ = j.at("attempts");
            purchases_ = j.at("purchases");
            taps_.clear();
            for (const auto& t : j.at("taps")) taps_.push_back({t.at(0), t.at(1), t.at(2)});
            paymentChecked_ = j.at("paymentChecked").get<std::set<std::string>>();
            knownEmails_ = j.at("knownEmails").get<std::map<std::string, std::string>>();
            formerEmails_ = j.at("formerEmails").get<std::map<std::string, std::set<std::string>>>();
            emails_ = j.at("emails");
            signUps_ = j.at("signUps");
            codes_ = j.at("codes").get<std::map<std::string, int>>();
            restarts_ = j.at("restarts");
            unreadSinceRestart_ = j.at("unreadSinceRestart").get<std::set<std::string>>();
            lagged_ = j.at("lagged").get<std::map<std::string, double>>();
            lagsSeen_ = j.at("lagsSeen");
            baseWorkout_ = j.at("baseWorkout");
            statusAtStart_ = j.at("statusAtStart").get<std::map<std::string, std::string>>();
            planAtStart_ = j.at("planAtStart").get<std::map<std::string, std::string>>();
            walked_ = j.at("walked").get<std::vector<std::string>>();
            unkept_ = j.at("unkept").get<std::set<std::string>>();
        } catch (const std::exception& e) {
            breaks(std::string("the explorer's state before the restart could not be read: ") + e.what());
            return;
        }
        resumed_ = true;
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }

    // The app ended as a phone ends it, whatever waits (a request in flight,
    // an outcome not yet known), and launched again on the same data folder
    // and sandbox: this process image goes, the next one goes on from here.
    // `inFlight`: just after the tap, at a moment from the seed within
    // two and a half replies' time (before the request went, while it runs,
    // or as its reply lands).
    void restart(bool inFlight = false) {
        if (!broken_.empty() || restarts_ >= 3) return;
        ++restarts_;
        if (inFlight) momentInFlight();
        const double gap = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastEnd_).count();
        if (gap >= 0.05) {
            std::ostringstream wait;
            wait.precision(2);
            wait << std::fixed << "wait " << gap;
            script_.push_back(wait.str());
        }
        script_.push_back("restart");
        ++moves_;
        if (const std::string account = accountOf(signedIn_); !account.empty()) unreadSinceRestart_.insert(account);
        std::cerr << "move: restart" << std::endl;
        walked("restart");
        // Sometimes a kept record is spoilt while the app is down (the app
        // writes nothing more: this is its main thread).
        if (chanceExtra(3)) spoilRecord();
        noteUnkept();
        const std::string file =
            (std::filesystem::path(options_.outDir) / ("explore-" + std::to_string(seed_) + ".resume")).string();
        {
            std::ofstream out(file);
            out << saved().dump();
            if (!out) {
                breaks("the explorer's state could not be kept for a restart (" + file + ")");
                return;
            }
        }
        relaunch(options_, {"--explore-resume", file});
        breaks("the app could not be restarted");
    }

    // The app ends while what waits is held in memory only (the full folder
    // did not take its record): the bookings and cancels stored since the
    // folder filled may never be told.
    void noteUnkept() {
        checkAlertsKept();
        if (!storageFull_ || !unkeptSaid_ || trevalyne::ReadBack::pending() == 0) return;
        for (const auto& r : state_.query("SELECT id FROM workouts WHERE id > CAST(? AS INTEGER)", {filledAfter_}))
            unkept_.insert("booking " + r[0]);
        for (const auto& r : state_.query("SELECT id FROM workouts WHERE status IN (-1, 2)"))
            if (!cancelledAtFill_.count(r[0])) unkept_.insert("cancel " + r[0]);
    }

    // A moment from the seed within two and a half replies' time after a
    // tap: before its request went, while it runs, or as its reply lands.
    void momentInFlight() {
        const double wait = latency() * static_cast<double>(pick(26)) / 10.0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
        driver_.runUntil([&] { return std::chrono::steady_clock::now() >= until; }, wait + 1);
    }

    // The account left from the side menu while what was just tapped is on
    // its way (`inFlight`) or its outcome is not known (its "Not Confirmed"
    // up), sometimes another account signed in to meanwhile, then signed in
    // to again: what waited is told at that log-in, the team once and the
    // client's My Workouts showing it.
    void logOutWhileWaiting(bool inFlight) {
        logOutNext_ = false;
        const std::string who = signedIn_;
        const std::string account = accountOf(who);
        const auto me = std::find_if(clients_.begin(), clients_.end(), [&](const auto& c) { return c.first == who; });
        if (!broken_.empty() || account.empty() || me == clients_.end()) return;
        const auto index = static_cast<unsigned>(me - clients_.begin());
        if (inFlight) momentInFlight();
        std::cerr << "move: log-out while waiting" << std::endl;
        if (!logOut(true)) return;
        walked("log-out while waiting");
        // Whatever the app holds of it, its outcome is the next log-in's to tell.
        unreadSinceRestart_.insert(account);
        if (!ensure("Log In")) return;
        if (chance(3) && clients_.size() > 1) {
            login((index + 1 + pick(static_cast<unsigned>(clients_.size()) - 1)) % static_cast<unsigned>(clients_.size()),
                  false);
            settleScreen(driver_, options_);
            closeAlerts();
            if (!broken_.empty() || !logOut(false) || !ensure("Log In")) return;
        }
        login(index, false);
        if (!broken_.empty() || accountOf(signedIn_) != account) return;
        walked("log-in again");
        settleScreen(driver_, options_);
        closeAlerts();
        // Told at this log-in: each stored action told to the team once.
        check(true, true);
        if (!broken_.empty() || !openWorkouts()) return;
        settleScreen(driver_, options_);
        closeAlerts();
        std::vector<std::string> missing;
        if (!driver_.runUntil([&] { return (missing = unlisted(account)).empty(); }, 2 * latency() + 2))
            breaks("signed in to " + who + " again, My Workouts lists no " + join(missing) +
                   " stored for it (upcoming: " + join(listed()) + ")");
    }
    // The sessions made since the start (and not cancelled) of `account`
    // that the lists the app holds leave out.
    std::vector<std::string> unlisted(const std::string& account) {
        const auto shown = listed();
        std::vector<std::string> missing;
        for (const auto& r : state_.query("SELECT id FROM workouts WHERE account_id = CAST(? AS INTEGER) AND "
                                          "id > CAST(? AS INTEGER) AND status IN (0, 1)",
                                          {account, baseWorkout_}))
            if (std::find(shown.begin(), shown.end(), r[0]) == shown.end()) missing.push_back("session " + r[0]);
        return missing;
    }
    static std::vector<std::string> listed() {
        std::vector<std::string> ids;
        for (const auto* list : {&trevalyne::upcomingWorkouts(), &trevalyne::pastWorkouts()})
            for (const auto& w : *list)
                if (w) ids.push_back(w->id);
        return ids;
    }
    static std::string join(const std::vector<std::string>& items) {
        std::string text;
        for (const auto& i : items) text += (text.empty() ? "" : ", ") + i;
        return text.empty() ? "none" : text;
    }

    // Seconds on the machine's steady clock, the same in every process.
    static double steadySeconds() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    // The lags the sandbox said since the last look: the accounts signed in
    // to around them read behind what is stored until they end, and their
    // actions are told at a read after that.
    void noteLags() {
        const auto lags = chat_.lags();
        // Signed in to an account not followed (a sign-up that landed
        // elsewhere): the one the app holds.
        const auto& held = trevalyne::user();
        const std::string holding = held && !held->accessToken.empty() ? held->user_id : "";
        for (; lagsSeen_ < lags.size(); ++lagsSeen_) {
            const double until = steadySeconds() + static_cast<double>(lags[lagsSeen_]) / 1000.0;
            for (const std::string& account : {accountOf(signedIn_), lastSignedOut_, holding})
                if (!account.empty()) lagged_[account] = std::max(lagged_[account], until);
        }
    }

    // Back after a restart: a client finds where things stand, as one does
    // after the phone closed mid-action (My Workouts, the account read).
    void afterRestart() {
        lastEnd_ = std::chrono::steady_clock::now();
        // The stored sign-in resumes while the start screen shows.
        if (!signedIn_.empty() && waitAny({"Find a Trainer", "Trainer Dashboard"}, options_.timeout)) {
            if (driver_.showsText("Find a Trainer")) ensure("Find a Trainer");
            else if (driver_.showsText("Trainer Dashboard")) ensure("Trainer Dashboard");
        }
        if (!toKnownScreen() || signedIn_.empty() || signedIn_ == "trainer@sandbox.test") return;
        if (chance(3)) return;
        openWorkouts();
        settleScreen(driver_, options_);
        closeAlerts();
    }

    // --- moves -------------------------------------------------------------

    unsigned pick(unsigned n) { return n == 0 ? 0 : static_cast<unsigned>(random_() % n); }
    bool chance(unsigned n) { return pick(n) == 0; }
    // The moves added later draw from a stream of their own, so that a
    // seed's other moves stay the ones it made before them.
    unsigned pickExtra(unsigned n) { return n == 0 ? 0 : static_cast<unsigned>(extra_() % n); }
    bool chanceExtra(unsigned n) { return pickExtra(n) == 0; }
    // What the current flow got to, for the run's one line of its flows.
    void walked(const char* what) {
        if (walked_.empty()) walked_.emplace_back();
        walked_.back() += (walked_.back().empty() ? "" : ", ") + std::string(what);
    }

    // Plays one step and keeps it in the script when it acted, after the
    // time the explorer spent since the last one (its own waits and checks)
    // as a "wait", so that a replay acts at the same moments; a frozen
    // screen breaks the run.
    bool play(const std::string& line) {
        if (!broken_.empty()) return false;
        std::string error;
        auto step = parseStep(line, error);
        if (!step) return false;
        step->source = line;
        const bool onHome = top<trevalyne::TrainerFilter>() != nullptr;
        const auto started = std::chrono::steady_clock::now();
        const StepResult result = playStep(driver_, *step, options_);
        if (result == StepResult::Failed) {
            // The flow takes another way; the log says which move did not go.
            std::cerr << "move not made: " << line << std::endl;
            return false;
        }
        const double gap = std::chrono::duration<double>(started - lastEnd_).count();
        if (gap >= 0.05) {
            std::ostringstream wait;
            wait.precision(2);
            wait << std::fixed << "wait " << gap;
            script_.push_back(wait.str());
        }
        lastEnd_ = std::chrono::steady_clock::now();
        // An Apply on home sends the form at once: that search is the newest
        // before anything is checked.
        if (onHome && step->kind == Step::Kind::Tap && step->argument == "Apply") applied();
        if (step->kind == Step::Kind::Tap && step->argument == "Purchase Passport") planTold_ = false;
        script_.push_back(line);
        ++moves_;
        if (result == StepResult::Frozen) {
            breaks("frozen screen after \"" + line + "\"");
            return false;
        }
        check(!step->nowait);
        return broken_.empty();
    }

    // Waits for `text`; an "expect" in the script either way, so that a
    // replay slower or quicker than the run waits for the same screen
    // before it acts ("nowait" when it shows already: nothing more is
    // waited for here than was in the run).
    bool ensure(const std::string& text) {
        if (!broken_.empty()) return false;
        if (driver_.showsText(text)) {
            if (!script_.empty() && (script_.back() == "expect " + text || script_.back() == "nowait expect " + text))
                return true;
            return play("nowait expect " + text);
        }
        if (!driver_.runUntil([&] { return driver_.showsText(text); }, options_.timeout)) return false;
        return play("expect " + text);
    }
    // Waits until one of `texts` shows (or an alert); true when one does.
    bool waitAny(const std::vector<std::string>& texts, double seconds) {
        auto any = [&] {
            if (driver_.presentedAlert()) return true;
            for (const auto& t : texts)
                if (driver_.showsText(t)) return true;
            return false;
        };
        return driver_.runUntil(any, seconds);
    }
    bool tap(const std::string& text) { return ensure(text) && play("tap " + text); }
    // Whether the control showing this text is on.
    bool controlOn(const std::string& text) {
        for (ui::View* v = driver_.findText(text); v; v = v->superview())
            if (auto* c = dynamic_cast<ui::Control*>(v)) return c->isEnabled();
        return false;
    }
    // A button that is off while a request runs (the picker's "Set
    // Location" while the place is looked up): waited for.
    bool tapWhenOn(const std::string& text) {
        if (!ensure(text)) return false;
        auto control = [&]() -> ui::Control* {
            for (ui::View* v = driver_.findText(text); v; v = v->superview())
                if (auto* c = dynamic_cast<ui::Control*>(v)) return c;
            return nullptr;
        };
        if (control() && !control()->isEnabled() &&
            !driver_.runUntil([&] { auto* c = control(); return !c || c->isEnabled(); }, options_.timeout))
            return false;
        return play("tap " + text);
    }
    // A hurried tap: only on what shows now.
    bool rush(const std::string& text) {
        return driver_.showsText(text) && ensure(text) && play("nowait tap " + text);
    }
    // A tap by position, once the screen it was meant for shows (its
    // title); a hurried one lands on whatever shows then.
    bool tapAt(const std::string& point, bool nowait = false) {
        if (!nowait && !driver_.presentedAlert())
            if (auto* screen = driver_.topViewController()) {
                const std::string title = screen->title();
                if (!title.empty() && driver_.showsText(title) && !ensure(title)) return false;
            }
        return play(std::string(nowait ? "nowait " : "") + "tapat " + point);
    }
    // The back arrow or a screen's cross: the screen under it must show
    // something to act on once at rest.
    bool close(const char* point, bool nowait = false) {
        closed_ = true;
        return tapAt(point, nowait);
    }
    bool typeInto(const std::string& text) {
        ui::Responder* responder = driver_.window().firstResponder();
        if (!dynamic_cast<ui::TextField*>(responder) && !dynamic_cast<ui::TextView*>(responder)) return false;
        return play("type " + text);
    }
    // The centre of a view, as a "tapat" takes it.
    static std::string pointOf(const ui::View& view) {
        const ui::Rect b = view.bounds();
        const ui::Point p = view.convertPoint({b.midX(), b.midY()}, nullptr);
        std::ostringstream out;
        out << static_cast<int>(p.x) << " " << static_cast<int>(p.y);
        return out.str();
    }
    bool onScreen(const ui::View& view) const {
        const ui::Rect b = view.bounds();
        const ui::Point p = view.convertPoint({b.midX(), b.midY()}, nullptr);
        return p.y >= 80 && p.y <= driver_.window().bounds().height() - 40 && p.x > 0 &&
               p.x < driver_.window().bounds().width() && driver_.window().hitTest(p) != nullptr;
    }
    template <class T>
    T* top() const {
        return dynamic_cast<T*>(driver_.topViewController());
    }
    bool atHome() const { return driver_.showsText("Find a Trainer") && driver_.showsText("Apply"); }
    double latency() const { return options_.sandboxLatencyMs / 1000.0; }

    // The side menu and one of its entries, in a hurry.
    void menuDash() {
        if (!tapAt(kMenuIcon, true)) return;
        const char* entry = kMenuEntries[pick(4)];
        if (!rush(entry)) return;
        if (chance(2)) {
            tapAt(kMenuIcon, true);
            rush(kMenuEntries[pick(4)]);
        }
    }

    // The account left: an action of it that waits is read back only once
    // it is signed in to again, and told then.
    void signedOut() {
        noteLags();
        if (const std::string account = accountOf(signedIn_); !account.empty()) {
            lastSignedOut_ = account;
            if (trevalyne::ReadBack::pending() > 0) unreadSinceRestart_.insert(account);
        }
        planTold_ = false;
        signedIn_.clear();
    }

    // Log-out through the side menu from wherever the client is, in a hurry
    // (a request may still run); false when it found no way.
    bool logOut(bool hurried) {
        for (int tries = 0; tries < 4 && broken_.empty(); ++tries) {
            if (driver_.showsText("Logout")) {
                if (!play(std::string(hurried ? "nowait " : "") + "tap Logout")) return false;
                signedOut();
                return true;
            }
            if (driver_.showsText("Log Out") && !driver_.presentedAlert()) {
                if (!play(std::string(hurried ? "nowait " : "") + "tap Log Out")) return false;
                signedOut();
                return true;
            }
            if (driver_.showsText("My Account") && driver_.showsText("My Workouts")) {
                if (!rush("My Account")) return false;
                continue;
            }
            if (driver_.presentedAlert()) {
                closeAlerts();
                continue;
            }
            if (tries < 2) tapAt(kMenuIcon, true);
            else close(kBackArrow, true);
            if (!hurried) settleScreen(driver_, options_);
        }
        return false;
    }

    // Another account's log-in while what was just tapped is on its way.
    bool interrupt() {
        if (!logOut(true)) return false;
        if (!ensure("Log In")) return true;
        login(pick(static_cast<unsigned>(clients_.size())), false);
        return true;
    }

    // Log in from the start screen; `hurried`: leave the first log-in before
    // its reply (back) or tap it twice, then log in as another account.
    void login(unsigned account, bool hurried) {
        if (!tap("Log In") || !ensure("Forgot password?")) return;
        if (!fill(account)) return;
        std::string who = clients_[account].first;
        if (hurried) {
            if (chance(2)) {
                if (!rush("Log In") || !close(kBackArrow, true)) return;
                account = (account + 1 + pick(2)) % static_cast<unsigned>(clients_.size());
                who = clients_[account].first;
                if (!tap("Log In") || !ensure("Forgot password?") || !fill(account)) return;
                if (!tap("Log In")) return;
            } else {
                if (!rush("Log In")) return;
                rush("Log In");
            }
        } else if (!tap("Log In")) {
            return;
        }
        driver_.runUntil([&] { return !driver_.showsText("Forgot password?") || driver_.presentedAlert(); },
                         options_.timeout);
        settleScreen(driver_, options_);
        if (auto alert = driver_.presentedAlert(); alert && !faults_ && alert->message.find("invalid") != std::string::npos)
            breaks("a log-in with the right password of " + who + " was refused: \"" + alert->message + "\"");
        if (!broken_.empty()) return;
        // Home, or the rating prompt it opens over itself: signed in.
        const auto rating = [&] { return driver_.showsText("Rate Session"); };
        driver_.runUntil([&] { return rating() || driver_.showsText("Find a Trainer"); }, options_.timeout);
        if (rating() || ensure("Find a Trainer")) {
            signedIn_ = who;
            walked("log-in");
            // A new session: its reads lag behind nothing.
            lagged_.erase(accountOf(who));
        }
        rate();
    }

    // The rating prompt home opens for a finished session: stars, maybe a
    // comment, Done; `hurried` ways leave it mid-save.
    void rate() {
        if (!driver_.runUntil([&] { return driver_.showsText("Rate Session"); }, 1.5 * latency() + 1)) return;
        ensure("Rate Session");
        tapAt(chance(2) ? "242 359" : "187 359");
        if (chance(3) && tap("Leave Comment") &&
            ensure("Please leave any comments you have about your latest Training Session")) {
            typeInto("Good session.");
            if (!tap("Done")) return;
        }
        switch (pick(4)) {
        case 0:
            rush("Done");
            menuDash();
            break;
        case 1:
            if (rush("Done")) interrupt();
            break;
        default:
            tap("Done");
            break;
        }
    }

    bool fill(unsigned account) {
        return tap("Email") && typeInto(clients_[account].first) && tap("Password") &&
               typeInto(clients_[account].second);
    }

    // A new client's account from the start screen; `hurried`: left before
    // the reply, then another account's log-in.
    void signUp(bool hurried) {
        if (!tap("Get Started") || !ensure("Create Password")) return;
        const std::string tag = std::to_string(++signUps_) + std::to_string(pick(100000));
        const std::string email = "riley" + tag + "@sandbox.test";
        // A line of a real area (212), which the sandbox takes as a number.
        const std::string phone = "212" + std::to_string(2000000 + pick(7999999));
        const std::string password = "sandbox-riley";
        const std::pair<const char*, std::string> fields[] = {
            {"First Name", "Riley"}, {"Last Name", "Quinn"}, {"Phone #", phone}, {"Email", email}, {"Create Password", password}};
        for (const auto& [field, text] : fields)
            if (!tap(field) || !typeInto(text)) return;
        play("return");
        auto* next = signUpButton();
        if (!next) return;
        const std::string point = pointOf(*next);
        walked("sign-up");
        if (hurried) {
            if (!tapAt(point, true)) return;
            if (chance(2)) {
                close(kBackArrow, true);
                if (ensure("Log In")) login(pick(static_cast<unsigned>(clients_.size())), false);
            } else {
                tapAt(point, true);
            }
            clients_.push_back({email, password});
            return;
        }
        if (!tapAt(point)) return;
        waitAny({"Find a Trainer"}, options_.timeout);
        settleScreen(driver_, options_);
        clients_.push_back({email, password});
        if (driver_.showsText("Find a Trainer")) signedIn_ = email;
    }
    ui::Button* signUpButton() const {
        auto* form = top<trevalyne::GetStarted>();
        return form && form->nextButton && form->nextButton->isEnabled() ? form->nextButton.get() : nullptr;
    }

    // The texted code's log-in (a forgotten password), then a new password;
    // `hurried`: left before the code's reply, or the reset left.
    void codeLogin(bool hurried) {
        // The seeded clients with a number: the client and the new client.
        const bool client = chance(2);
        const std::string number = client ? "5550100" : "5550120";
        const std::string who = client ? "client@sandbox.test" : "new@sandbox.test";
        const std::string password = client ? "sandbox-client" : "sandbox-new";
        if (codes_[number] >= 3) return login(0, false);
        if (!tap("Log In") || !tap("Forgot password?") || !ensure("Send Code")) return;
        if (!typeInto(number) || !tap("Send Code")) return;
        ++codes_[number];
        if (!ensure("Let Me In") || !play("typecode")) return;
        if (hurried && chance(2)) {
            if (!rush("Let Me In")) return;
            close(kBackArrow, true);
            return;
        }
        if (!tap("Let Me In") || !ensure("Reset Password")) return;
        signedIn_ = who;
        walked("code log-in");
        if (hurried) {
            if (chance(2)) menuDash();
            else interrupt();
            return;
        }
        if (!typeInto(password) || !tap("Save")) return;
        waitAny({"Find a Trainer", "Payment Options", "Gold Plan*"}, options_.timeout);
        settleScreen(driver_, options_);
        if (driver_.showsText("Gold Plan*")) purchase(chance(2));
    }

    // The plan the signed-in account holds on the sandbox (its button on the
    // plan chooser); nullptr when none.
    const char* heldPlan() {
        const std::string account = accountOf(signedIn_);
        if (account.empty()) return nullptr;
        const auto rows = state_.query("SELECT passport FROM accounts WHERE id = CAST(? AS INTEGER)", {account});
        const std::string plan = rows.empty() ? "" : rows[0][0];
        return plan == "4" ? "Gold Plan*" : plan == "8" ? "Platinum Plan*" : nullptr;
    }

    // A passport bought from the plan chooser, with a promo code or not, a
    // refused card first or not, sometimes the plan the account holds
    // already (the app may not know it: a reply lost); `hurried`: left
    // mid-purchase, or the app ended while the purchase is on its way. One
    // told it failed is sometimes bought again, or the app ended meanwhile.
    void purchase(bool hurried) {
        const char* held = heldPlan();
        const char* plan = held && chance(2) ? held : chance(2) ? "Gold Plan*" : "Platinum Plan*";
        if (!tap(plan) || !tap("Continue") || !ensure("Purchase Passport"))
            return;
        bool promo = false;
        if (chance(2)) {
            static const char* const codes[] = {"TENOFF", "SPRING20", "WELCOME10", "NOSUCHCODE"};
            if (tap("+Enter promo code") && ensure("Got a Promo Code?") && typeInto(codes[pick(4)])) {
                promo = true;
                if (hurried && chance(3)) {
                    rush("Apply");
                    close(kRightIcon, true);
                } else {
                    tap("Apply");
                    closeAlerts();
                    if (driver_.showsText("Got a Promo Code?")) close(kRightIcon);
                }
            }
            if (!ensure("Purchase Passport")) return;
        }
        const bool refusedFirst = chance(2);
        if (!cardForm(refusedFirst ? "4000000000000069" : "4242424242424242")) return;
        if (refusedFirst) {
            if (!tap("Purchase Passport")) return;
            waitAny({"Confirm Purchase"}, options_.timeout);
            closeAlerts();
            if (driver_.showsText("Confirm Purchase")) {
                tap("Cancel");
                return;
            }
            if (!retypeCard("4242424242424242")) return;
        }
        if (!tap("Purchase Passport") || !ensure("Confirm Purchase")) return;
        ++purchases_;
        walked(promo ? "passport with a promo code" : "passport");
        if (!hurried) {
            const auto tapped = std::chrono::steady_clock::now();
            if (!tap("Confirm")) return;
            driver_.runUntil([&] { return driver_.presentedAlert() || !driver_.showsText("Purchase Passport"); },
                             options_.timeout);
            if (!driver_.presentedAlert() || !driver_.showsText("Purchase Passport")) return;
            if (!promo && stillChecking([&] {
                    if (!whenOn("Purchase Passport") || !tap("Purchase Passport") || !ensure("Confirm Purchase"))
                        return false;
                    // The same purchase asked again: bought once at most.
                    return tap("Confirm");
                }, tapped))
                return;
            if (repeatWaiting([&] {
                    if (!whenOn("Purchase Passport") || !rush("Purchase Passport")) return;
                    // The same purchase asked again, not another: the plan
                    // is bought once whatever the app tells meanwhile.
                    if (!ensure("Confirm Purchase")) return;
                    rush("Confirm");
                }))
                return;
            if (unsettled()) return;
            closeAlerts();
            // Bought again, as a client told it failed does: the plan may be
            // the account's by now.
            if (chance(2) && tap("Purchase Passport") && ensure("Confirm Purchase")) {
                ++purchases_;
                tap("Confirm");
            }
            return;
        }
        if (!rush("Confirm")) return;
        if (restartNext_) return restart(true);
        if (logOutNext_) return logOutWhileWaiting(true);
        switch (pick(4)) {
        case 0:
            close(kBackArrow, true);
            break;
        case 1:
            interrupt();
            break;
        case 2:
            restart(true);
            break;
        default:
            menuDash();
            break;
        }
    }

    // An action's reply that did not say it was made (a fault lost it, or
    // a refusal): sometimes the app is ended while its outcome waits to be
    // settled. True when it was.
    bool unsettled() {
        auto alert = driver_.presentedAlert();
        if (!alert || !unsure_) return false;
        if ((alert->title + alert->message).find("Enjoy your Workout!") != std::string::npos) return false;
        if (logOutNext_) {
            logOutWhileWaiting(false);
            return true;
        }
        if (!chance(3)) return false;
        restart();
        return true;
    }

    // The repeat: with "Not Confirmed" up for an action whose outcome
    // waits, the alert answered and the same action asked again, at once
    // or once the screen is at rest, as a client unsure it went does.
    // True when it was.
    bool repeatWaiting(const std::function<void()>& again) {
        auto alert = driver_.presentedAlert();
        if (!alert || !unsure_ || logOutNext_ || alert->title != "Not Confirmed" || alert->actions.empty() || !chance(2))
            return false;
        std::cerr << "move: repeat" << std::endl;
        if (!play("tap " + alert->actions.front())) return true;
        if (chance(2)) settleScreen(driver_, options_);
        again();
        settleScreen(driver_, options_);
        closeAlerts();
        return true;
    }
    // A paid action (a booking by card, the backend's pick, a plan) told
    // "Not Confirmed" while outcomes may be unknown: its alert answered, the
    // second read tells it not made ("Not Booked", "Passport Not Purchased")
    // while reads may still lag, and the same action asked again soon is not
    // sent ("Still Checking"). Then the client leaves, waits past the lag
    // bound and asks again when it is still offered, or the app is ended.
    // `tapped`: when the first was tapped. True when the move was made.
    bool stillChecking(const std::function<bool()>& again, std::chrono::steady_clock::time_point tapped) {
        auto alert = driver_.presentedAlert();
        if (!alert || !unsure_ || logOutNext_ || alert->title != "Not Confirmed" || alert->actions.empty() ||
            chanceExtra(3))
            return false;
        std::cerr << "move: still checking" << std::endl;
        if (!play("tap " + alert->actions.front())) return true;
        // The second read, a few seconds on.
        driver_.runUntil([&] { return driver_.presentedAlert().has_value(); },
                         trevalyne::ReadBack::secondReadDelay + 4 * latency() + 4);
        alert = driver_.presentedAlert();
        const bool notMade = alert && (alert->title == "Not Booked" || alert->title == "Passport Not Purchased");
        closeAlerts();
        if (!notMade || !broken_.empty() || !again()) return true;
        driver_.runUntil([&] { return driver_.presentedAlert().has_value(); }, 2 * latency() + 2);
        alert = driver_.presentedAlert();
        if (!alert || alert->title != trevalyne::ReadBack::checkingTitle) {
            settleScreen(driver_, options_);
            closeAlerts();
            return true;
        }
        walked("still checking");
        closeAlerts();
        switch (restarts_ < 3 ? pickExtra(3) : pickExtra(2)) {
        case 0:
            // The client goes on elsewhere: the read at the bound tells
            // the first over whatever screen is in front.
            walked("left while checking");
            close(kBackArrow);
            break;
        case 1: {
            // Waits past the bound (what the app reads then is told), and
            // asks again when the screen still offers it.
            const auto until = tapped + std::chrono::duration<double>(trevalyne::ReadBack::lagBound() + 3 * latency() + 3);
            while (broken_.empty() && std::chrono::steady_clock::now() < until) {
                driver_.runUntil([&] { return driver_.presentedAlert() || std::chrono::steady_clock::now() >= until; },
                                 trevalyne::ReadBack::lagBound() + 3 * latency() + 4);
                closeAlerts();
            }
            walked("waited past the lag bound");
            if (broken_.empty() && again()) {
                walked("again past the lag bound");
                waitAny({"Enjoy your Workout!", "Passport Purchased"}, options_.timeout);
            }
            settleScreen(driver_, options_);
            closeAlerts();
            break;
        }
        default:
            walked("restart while checking");
            restart();
            break;
        }
        return true;
    }
    // A booking told "Not Confirmed", "Not Booked" or of a problem while
    // outcomes may be unknown: with its alert answered, the backend's pick left for a
    // trainer booked by name at the same hour, the code applied again
    // through "Retry code?", or the slot taken by another client before
    // Confirm is tapped again. True when one was made.
    bool unsureBooking(bool coded) {
        auto alert = driver_.presentedAlert();
        if (!alert || !unsure_ || logOutNext_ || alert->actions.empty()) return false;
        // Not made as far as the app knows: not confirmed, not booked, or a
        // problem told.
        if (alert->title != "Not Confirmed" && alert->title != "Not Booked" &&
            (alert->title + alert->message).find("problem") == std::string::npos)
            return false;
        std::cerr << "after \"" << alert->title << "\" (" << alert->message << ")" << std::endl;
        if (trainer_ == kPickName && chanceExtra(2)) {
            std::cerr << "move: a trainer by name at the hour of the pick" << std::endl;
            closeAlerts();
            for (int tries = 0; tries < 3 && broken_.empty() && !top<trevalyne::Trainers>(); ++tries) {
                close(kBackArrow);
                settleScreen(driver_, options_);
                closeAlerts();
            }
            if (!top<trevalyne::Trainers>() || listedTrainers().empty()) return true;
            walked("a trainer by name at the hour of the pick");
            book(false);
            return true;
        }
        if (coded && !lastCode_.empty() && chanceExtra(2)) {
            std::cerr << "move: the code again while the booking waits" << std::endl;
            closeAlerts();
            if (!driver_.showsText(trevalyne::retryCodeTitle) || !tap(trevalyne::retryCodeTitle)) return true;
            if (!ensure("Got a Promo Code?") || !typeInto(lastCode_)) return true;
            walked("the code again while the booking waits");
            tap("Apply");
            closeAlerts();
            if (driver_.showsText("Got a Promo Code?")) close(kRightIcon);
            settleScreen(driver_, options_);
            closeAlerts();
            againAfterUnsure();
            return true;
        }
        if (!chanceExtra(3)) return false;
        std::cerr << "move: another client takes the slot" << std::endl;
        const Slot asked = slot_;
        closeAlerts();
        if (!takeSlot(asked)) return true;
        walked("the slot taken by another client");
        againAfterUnsure();
        return true;
    }
    // Charged by card, as the review shows it, or the backend's pick: a
    // repeat waits for a read past the lag bound.
    bool paidBooking() const {
        if (trainer_ == kPickName) return true;
        auto* review = top<trevalyne::BookingReview>();
        return review && review->reviewInfo && paymentOf(review->reviewInfo->payment->text()).rfind("card ", 0) == 0;
    }
    // The same booking asked again on its review, once Confirm is on.
    bool bookAgain() {
        if (!top<trevalyne::BookingReview>() || !whenOn("Confirm Booking")) return false;
        noteTap();
        return tap("Confirm Booking");
    }

    // Confirm tapped again once it is on, as a client unsure it went does.
    void againAfterUnsure() {
        if (!top<trevalyne::BookingReview>() || !whenOn("Confirm Booking")) return;
        ++attempts_;
        noteTap();
        if (!tap("Confirm Booking")) return;
        waitAny({"Enjoy your Workout!"}, options_.timeout);
        settleScreen(driver_, options_);
        closeAlerts();
    }

    // A request of another client straight to the sandbox, waited for on
    // the main loop; its reply, or nothing when none could be read.
    std::optional<nlohmann::json> direct(net::Method method, const std::string& endpoint, net::Parameters parameters) {
        const std::string base = foundation::Settings::shared().string("backendURL");
        if (base.empty()) return std::nullopt;
        auto answer = std::make_shared<std::optional<nlohmann::json>>();
        auto done = std::make_shared<bool>(false);
        net::request(method, base + endpoint, parameters)
            ->responseJSON([answer, done](const auto&, const auto&, const std::optional<net::JSON>& json, const auto&) {
                if (json) *answer = nlohmann::json::parse(json->dump(), nullptr, false);
                *done = true;
            });
        driver_.runUntil([&] { return *done; }, 4 * latency() + options_.timeout);
        return *answer;
    }
    // Another client (another account, on a phone of its own) books the
    // slot `asked`: signed in, its account read as its app would, the cart
    // and the booking, signed out. Its booking, when one is stored, is
    // left out of what this phone must tell. False when no other account
    // can pay for one.
    bool takeSlot(const Slot& asked) {
        if (asked.trainer.empty() || asked.date.empty()) return false;
        const std::string mine = accountOf(signedIn_);
        std::string email, password;
        for (const auto& [e, p] : clients_) {
            const std::string id = accountOf(e);
            if (id.empty() || id == mine) continue;
            const auto pays = state_.query(
                "SELECT 1 FROM accounts a WHERE a.id = CAST(? AS INTEGER) AND (a.passport > a.order_placed OR EXISTS "
                "(SELECT 1 FROM cards c WHERE c.account_id = a.id AND c.declines = 0))",
                {id});
            if (pays.empty()) continue;
            email = e;
            password = p;
            break;
        }
        if (email.empty()) return false;
        const std::string before = lastWorkout();
        const auto login = direct(net::Method::GET, "login", {{"email", email}, {"password", password}});
        if (!login || !login->contains("access_token") || !(*login)["access_token"].is_string()) return false;
        const std::string token = (*login)["access_token"];
        direct(net::Method::GET, "profile", {{"access_token", token}});
        direct(net::Method::GET, "cards", {{"access_token", token}});
        direct(net::Method::POST, "cart",
               {{"access_token", token}, {"trainer_id", asked.trainer}, {"date", asked.date}, {"time", asked.time},
                {"session_class_type", asked.type}, {"location", asked.location}, {"comments", ""}});
        const auto booked = direct(net::Method::POST, "book",
                                   {{"access_token", token}, {"workout_size", asked.size.empty() ? "1-On-1" : asked.size}});
        direct(net::Method::GET, "logout", {{"access_token", token}});
        const std::string other = accountOf(email);
        for (const auto& r : state_.query("SELECT id FROM workouts WHERE id > CAST(? AS INTEGER) AND account_id = "
                                          "CAST(? AS INTEGER)",
                                          {before, other}))
            others_.insert(r[0]);
        std::cerr << "another client (" << email << ") booked " << asked.trainer << " " << asked.date << " "
                  << asked.time << ": " << (booked ? booked->dump() : std::string("no reply")) << std::endl;
        // A replay has no other client: the script says where it came.
        script_.push_back("# here another client (" + email + ") booked " + asked.trainer + " " + asked.date + " " +
                          asked.time);
        return true;
    }
    std::string lastWorkout() const {
        const auto rows = state_.query("SELECT IFNULL(MAX(id), 0) FROM workouts");
        return rows.empty() ? "0" : rows[0][0];
    }

    // The phone's storage fills after a write or two chosen from the seed
    // (none: at once); it is freed at the next flow, or by a restart.
    void fillStorage() {
        const int room = static_cast<int>(pickExtra(3));
        std::cerr << "move: the data folder fills after " << room << " write(s)" << std::endl;
        foundation::setStorageRoom(room);
        script_.push_back("# here the data folder filled after " + std::to_string(room) + " write(s)");
        storageFull_ = true;
        unkeptSaid_ = false;
        const auto newest = state_.query("SELECT IFNULL(MAX(id), 0) FROM workouts");
        filledAfter_ = newest.empty() ? baseWorkout_ : newest[0][0];
        cancelledAtFill_.clear();
        for (const auto& r : state_.query("SELECT id FROM workouts WHERE status IN (-1, 2)")) cancelledAtFill_.insert(r[0]);
        walked("a full data folder");
    }
    void freeStorage() {
        if (!storageFull_) return;
        foundation::setStorageRoom(-1);
        storageFull_ = false;
    }

    // A record the app keeps in its defaults (what waits for a read, the
    // code a session holds) spoilt while the app is down: cut halfway, so
    // that it is no JSON at all. False when none is kept.
    bool spoilRecord() {
        const std::string path = options_.dataDir + "/defaults.json";
        std::ifstream in(path);
        auto defaults = nlohmann::json::parse(in, nullptr, false);
        in.close();
        if (defaults.is_discarded() || !defaults.is_object()) return false;
        std::vector<std::string> records;
        for (const auto& [key, value] : defaults.items())
            if (value.is_string() && value.get<std::string>().rfind("[{", 0) == 0) records.push_back(key);
        if (records.empty()) return false;
        const std::string key = records[pickExtra(static_cast<unsigned>(records.size()))];
        const std::string whole = defaults[key].get<std::string>();
        // Cut on a character's edge: the defaults file itself stays readable.
        std::size_t cut = whole.size() / 2;
        while (cut > 0 && (static_cast<unsigned char>(whole[cut]) & 0xC0) == 0x80) --cut;
        defaults[key] = whole.substr(0, cut);
        std::ofstream out(path, std::ios::trunc);
        out << defaults.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        std::cerr << "move: the record \"" << key << "\" spoilt" << std::endl;
        script_.push_back("# here the kept record \"" + key + "\" was cut");
        walked("a spoilt record");
        return static_cast<bool>(out);
    }

    // A button that may be off while the first's outcome waits: waited for
    // a little; false when it stays off or is gone.
    bool whenOn(const std::string& text) {
        driver_.runUntil([&] { return controlOn(text); }, 2 * latency() + 1);
        return controlOn(text) && driver_.showsText(text);
    }

    // The card form's fields (the number has the focus or is tapped) and
    // its terms box.
    bool cardForm(const std::string& number) {
        if (driver_.showsText("Credit Card Number") && !tap("Credit Card Number")) return false;
        return typeInto(number) && tap("MM") && typeInto("12") && tap("YYYY") && typeInto("2031") &&
               tap("Security Code") && typeInto("123") && tapAt("52 332");
    }
    // A refused number replaced by another.
    bool retypeCard(const std::string& number) {
        for (auto* field : driver_.findViews<ui::TextField>())
            if (field->holdsCardData() && field->text().size() >= 12 && onScreen(*field))
                return tapAt(pointOf(*field)) && play("clear") && typeInto(number);
        return false;
    }

    // Chooses a place, class types and a time on home; false when home did
    // not take them.
    bool chooseFilters(bool anotherCity) {
        auto* filter = top<trevalyne::TrainerFilter>();
        if (!filter || !atHome()) return false;
        if (!choosePlace(anotherCity)) return false;
        filter = top<trevalyne::TrainerFilter>();
        if (!filter) return false;
        if (driver_.showsText("Date  /  Time") && !tap("Date  /  Time")) return false;
        // The chosen side of the size switch is off on purpose: a group is
        // chosen only from one-on-one.
        if (chance(4) && controlOn("Group (+$10)")) tap("Group (+$10)");
        return chooseTypes();
    }

    bool choosePlace(bool anotherCity) {
        auto* filter = top<trevalyne::TrainerFilter>();
        if (!filter) return false;
        unsigned choice = pick(5);
        if (anotherCity) {
            // A place in the other city than the form's.
            const std::string city = Seed::shared().cityOfZip(form_.zip);
            for (unsigned i = 0; i < 5; ++i)
                if (Seed::shared().cityOfZip(kPlaces[(choice + i) % 5].zip) != city) {
                    choice = (choice + i) % 5;
                    break;
                }
        }
        const PlaceChoice& place = kPlaces[choice];
        if (!tapAt(pointOf(*filter->locationButton)) || !ensure("Choose a Partner Gym")) return false;
        if (place.query) {
            if (!tapAt("100 42") || !typeInto(place.query) || !tap(place.shown)) return false;
        } else {
            if (!tap("Choose a Partner Gym") || !ensure("Partner Gyms") || !tap(place.shown)) return false;
        }
        if (!tapWhenOn("Set Location") || !ensure("Apply")) return false;
        form_.zip = trevalyne::search()->zipCode;
        return true;
    }

    // Class types: clear what was chosen, choose one to three others.
    bool chooseTypes() {
        auto* filter = top<trevalyne::TrainerFilter>();
        if (!filter || !tapAt(pointOf(*filter->classButton)) || !ensure("Yoga")) return false;
        filter = top<trevalyne::TrainerFilter>();
        if (!filter) return false;
        // What this home has chosen so far (a new home starts with none).
        const std::vector<std::string> chosen = *filter->specialties;
        form_.types = chosen;
        for (const auto& type : chosen) {
            if (!tap(type)) return false;
            form_.types.erase(std::find(form_.types.begin(), form_.types.end(), type));
        }
        chosenTypes_.clear();
        // Among the types the table shows without scrolling.
        std::vector<std::string> shown;
        for (const char* type : kClassTypes)
            if (auto* row = driver_.findText(type); row && onScreen(*row)) shown.emplace_back(type);
        const unsigned count = std::min<unsigned>(1 + pick(3), static_cast<unsigned>(shown.size()));
        while (chosenTypes_.size() < count) {
            const std::string type = shown[pick(static_cast<unsigned>(shown.size()))];
            if (std::find(chosenTypes_.begin(), chosenTypes_.end(), type) != chosenTypes_.end()) continue;
            if (!tap(type)) return false;
            chosenTypes_.push_back(type);
            form_.types = chosenTypes_;
        }
        filter = top<trevalyne::TrainerFilter>();
        if (!filter || !tapAt(pointOf(*filter->classButton))) return false;
        return true;
    }

    // What the Apply just tapped asked for, as the form sent it.
    void applied() {
        search_.zip = trevalyne::search()->zipCode;
        search_.types = splitTypes(trevalyne::search()->classType);
        search_.valid = !search_.types.empty();
        form_.zip = search_.zip;
        form_.types = search_.types;
    }

    // A search from home; `hurried`: while it runs, a second one with other
    // class types or another city (from home again through the menu, or
    // straight away), or Apply tapped twice.
    bool search(bool hurried) {
        if (!chooseFilters(false) || !ensure("Apply")) return false;
        if (!hurried) {
            if (!tap("Apply")) return false;
        } else {
            if (!rush("Apply")) return false;
            switch (pick(3)) {
            case 0:
                rush("Apply");
                break;
            case 1:
                if (!tapAt(kMenuIcon, true) || !rush("Home")) return false;
                [[fallthrough]];
            default:
                settleScreen(driver_, options_);
                if (!chooseFilters(chance(2))) return false;
                if (!tap("Apply")) return false;
            }
        }
        return ensure("Cancel") && top<trevalyne::Trainers>() != nullptr;
    }

    // The form changed while its search is on its way: the place (often to
    // the other city), the class types, the date or the class size; then,
    // sometimes, searched again.
    void changeFormMidSearch() {
        if (!chooseFilters(false) || !rush("Apply")) return;
        switch (pick(4)) {
        case 0:
            if (!choosePlace(!chance(4))) return;
            break;
        case 1:
            if (!chooseTypes()) return;
            break;
        case 2: {
            // Another date: the picker opened and turned a row or two.
            auto* filter = top<trevalyne::TrainerFilter>();
            if (!filter || !tapAt(pointOf(*filter->dateButton), true)) return;
            play("nowait tapat 187 " + std::to_string(480 + 40 * pick(4)));
            if ((filter = top<trevalyne::TrainerFilter>())) tapAt(pointOf(*filter->dateButton), true);
            break;
        }
        default: {
            auto* filter = top<trevalyne::TrainerFilter>();
            if (!filter || !tapAt(pointOf(*filter->customSwitch), true)) return;
            break;
        }
        }
        settleScreen(driver_, options_);
        if (atHome() && chance(2)) {
            if (tap("Apply") && ensure("Cancel") && top<trevalyne::Trainers>()) book(chance(3));
        } else if (top<trevalyne::Trainers>() && chance(2)) {
            // A list that did open is booked from, as a client would.
            book(false);
        }
    }

    // The trainers in the list on screen, with where to tap them.
    std::vector<std::pair<std::string, std::string>> listedTrainers(bool pickToo = false) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (auto* cell : driver_.findViews<trevalyne::TrainersCell>()) {
            const std::string name = cell->trainerName->text();
            if (name.empty() || (name == kPickName) != pickToo) continue;
            if (!onScreen(*cell)) continue;
            rows.emplace_back(name, pointOf(*cell));
        }
        return rows;
    }

    // The backend's own pick from the list.
    void bookPick(bool hurried) {
        auto rows = listedTrainers(true);
        if (rows.empty()) return;
        trainer_ = kPickName;
        if (!tapAt(rows.front().second)) return;
        confirm(hurried);
    }

    // A trainer from the list, booked; `hurried`: another trainer opened at
    // once, a card form left mid-save, or Confirm tapped twice or left.
    void book(bool hurried) {
        auto rows = listedTrainers();
        if (rows.empty()) return;
        auto [name, point] = rows[pick(static_cast<unsigned>(rows.size()))];
        if (hurried && rows.size() > 1 && chance(2)) {
            if (!tapAt(point, true) || !close(kBackArrow, true)) return;
            settleScreen(driver_, options_);
            rows = listedTrainers();
            if (rows.empty()) return;
            std::tie(name, point) = rows[pick(static_cast<unsigned>(rows.size()))];
        }
        trainer_ = name;
        if (!tapAt(point)) return;
        confirm(hurried);
    }

    // From the trainer's profile (or the pick's) to a confirmed booking.
    void confirm(bool hurried) {
        if (driver_.showsText("Start Booking") || !driver_.showsText("Confirm Booking")) {
            if (!tap("Start Booking")) return;
        }
        waitAny({"Confirm Booking", "Payment Options", "Add Credit Card"}, options_.timeout);
        if (driver_.showsText("Payment Options")) {
            if (chance(3)) {
                purchase(hurried);
                if (!broken_.empty() || hurried) return;
                settleScreen(driver_, options_);
                closeAlerts();
            } else if (!tap("Quick Start")) {
                return;
            }
        }
        if (waitAny({"Add Credit Card", "Confirm Booking"}, options_.timeout) && driver_.showsText("Add Credit Card")) {
            const bool refusedFirst = chance(3);
            if (!cardForm(refusedFirst ? "4000000000000069" : "4242424242424242")) return;
            if (hurried && chance(2)) {
                // Left mid-save, by the cross or the back arrow.
                rush("Add Credit Card");
                close(chance(2) ? kRightIcon : kBackArrow, true);
                return;
            }
            if (refusedFirst) {
                if (!tap("Add Credit Card")) return;
                waitAny({"Confirm Booking"}, options_.timeout);
                closeAlerts();
                if (!driver_.showsText("Add Credit Card") || !retypeCard("4242424242424242")) return;
            }
            if (!tap("Add Credit Card")) return;
        }
        if (!ensure("Confirm Booking")) return;
        if (trainer_ != kPickName && driver_.showsText("Edit Class Type")) {
            if (!tap("Edit Class Type")) return;
            const TrainerInfo* info = Seed::shared().byName(trainer_);
            if (!info || info->specialities.empty()) return;
            const std::string type = info->specialities[pick(static_cast<unsigned>(info->specialities.size()))];
            if (!tap(type)) return;
            settleScreen(driver_, options_);
        }
        // The phone's storage fills at a write chosen from the seed: the
        // code's, the waiting booking's record, or one after them.
        if (chanceExtra(6)) fillStorage();
        // A promo code, sometimes a second one after it (a refused one too):
        // the booking uses the one accepted last.
        bool coded = false;
        for (int codes = chance(3) ? 1 + static_cast<int>(chance(3)) : 0; codes > 0; --codes) {
            if (!driver_.showsText("+ Promo Code?") || !tap("+ Promo Code?") || !ensure("Got a Promo Code?")) break;
            static const char* const known[] = {"TENOFF", "SPRING20", "WELCOME10", "NOSUCHCODE"};
            const char* code = known[pick(4)];
            if (typeInto(code)) {
                if (tap("Apply")) {
                    lastCode_ = code;
                    coded = true;
                }
            }
            closeAlerts();
            if (driver_.showsText("Got a Promo Code?")) close(kRightIcon);
        }
        // Where outcomes may be unknown, more bookings carry a code: one
        // may be applied again while the booking waits.
        if (!coded && unsure_ && chanceExtra(3) && driver_.showsText("+ Promo Code?") && tap("+ Promo Code?") &&
            ensure("Got a Promo Code?") && typeInto("TENOFF") && tap("Apply")) {
            lastCode_ = "TENOFF";
            coded = true;
            closeAlerts();
            if (driver_.showsText("Got a Promo Code?")) close(kRightIcon);
        }
        if (!driver_.showsText("Confirm Booking")) return;
        ++attempts_;
        noteTap();
        walked("booking");
        if (!hurried) {
            const auto tapped = std::chrono::steady_clock::now();
            const bool paid = paidBooking();
            if (!tap("Confirm Booking")) return;
            waitAny({"Enjoy your Workout!"}, options_.timeout);
            if (driver_.showsText("Enjoy your Workout!")) play("expect Enjoy your Workout!");
            // A code the first carried keeps Confirm off until its read.
            else if (paid && !coded && stillChecking([&] { return bookAgain(); }, tapped))
                ;
            else if (!unsureBooking(coded) && !repeatWaiting([&] {
                         // The same booking asked again, not another: it
                         // is booked once whatever the app tells meanwhile.
                         if (!whenOn("Confirm Booking")) return;
                         noteTap();
                         rush("Confirm Booking");
                     }))
                unsettled();
            // What the full folder could not keep, after a restart.
            if (storageFull_ && broken_.empty() && chanceExtra(2)) {
                settleScreen(driver_, options_);
                closeAlerts();
                restart();
            }
            return;
        }
        if (!rush("Confirm Booking")) return;
        if (restartNext_) return restart(true);
        if (logOutNext_) return logOutWhileWaiting(true);
        switch (pick(5)) {
        case 0:
            noteTap();
            rush("Confirm Booking");
            break;
        case 1:
            close(kBackArrow, true);
            break;
        case 2:
            interrupt();
            break;
        case 3:
            restart(true);
            break;
        default:
            menuDash();
            break;
        }
    }

    // Signed in to an account with sessions: the seeded client's when this
    // one has none (a log-out and log-in on the way).
    bool withWorkouts() {
        const auto rows = state_.query(
            "SELECT COUNT(*) FROM workouts w JOIN accounts a ON a.id = w.account_id WHERE a.email = ? COLLATE NOCASE",
            {signedIn_});
        if (!rows.empty() && rows[0][0] != "0") return true;
        if (!logOut(false) || !ensure("Log In")) return false;
        login(0, false);
        settleScreen(driver_, options_);
        return broken_.empty() && !signedIn_.empty() && atHome();
    }

    void openFromMenu(const char* entry) {
        if (!tapAt(kMenuIcon) || !tap(entry)) return;
    }
    bool openWorkouts() {
        openFromMenu("My Workouts");
        // A read that failed (a fault) says so and offers the pull instead.
        const char* failed = trevalyne::MyWorkouts::readFailedText;
        if (!waitAny({"Upcoming Workouts", "No Workout History", failed}, options_.timeout)) return false;
        for (const char* shown : {"Upcoming Workouts", "No Workout History"})
            if (driver_.showsText(shown)) return ensure(shown);
        return ensure(failed);
    }

    // My Workouts, pulled; `hurried`: pulled again while it reloads, or left
    // for the menu, or a log-out while the reload runs.
    void workouts(bool hurried) {
        if (!openWorkouts()) return;
        if (chance(3)) {
            // A row's details and back.
            for (auto* cell : driver_.findViews<trevalyne::WorkoutCell>())
                if (onScreen(*cell->trainerPhoto)) {
                    if (tapAt(pointOf(*cell->trainerPhoto)) && ensure("Session Details")) close(kBackArrow, hurried);
                    break;
                }
            if (hurried || !ensure("Upcoming Workouts")) return;
        }
        if (!hurried) {
            play("pull");
            return;
        }
        if (!play("nowait pull")) return;
        switch (pick(3)) {
        case 0:
            play("nowait pull");
            break;
        case 1:
            menuDash();
            break;
        default:
            interrupt();
            break;
        }
    }

    // A session cancelled from My Workouts (a late one is charged after a
    // warning); `hurried`: the list left and opened again, pulled, or the
    // account left before the reply.
    void cancel(bool hurried) {
        if (!withWorkouts() || !openWorkouts()) return;
        std::vector<std::pair<std::string, std::string>> rows;
        for (auto* cell : driver_.findViews<trevalyne::UpcomingWorkoutsCell>())
            if (onScreen(*cell->cancelButton)) rows.emplace_back(cell->shownSessionId, pointOf(*cell->cancelButton));
        if (rows.empty()) return;
        const auto& [id, point] = rows[pick(static_cast<unsigned>(rows.size()))];
        if (!tapAt(point) || !ensure("Cancel Workout?")) return;
        if (chance(5)) {
            tap("Nevermind");
            return;
        }
        walked("cancel");
        if (!hurried) {
            if (!tap("Cancel Workout")) return;
            if (waitAny({"Warning!"}, options_.timeout) && driver_.showsText("Warning!")) {
                if (chance(4)) tap("Nevermind");
                else tap("Cancel Workout");
            }
            if (!repeatWaiting([&, id = id] {
                    // The same row's cancel again, its warning answered.
                    for (auto* cell : driver_.findViews<trevalyne::UpcomingWorkoutsCell>()) {
                        if (cell->shownSessionId != id || !onScreen(*cell->cancelButton)) continue;
                        if (!tapAt(pointOf(*cell->cancelButton)) || !ensure("Cancel Workout?")) return;
                        if (!tap("Cancel Workout")) return;
                        if (waitAny({"Warning!"}, options_.timeout) && driver_.showsText("Warning!")) tap("Cancel Workout");
                        return;
                    }
                }))
                unsettled();
            return;
        }
        if (!rush("Cancel Workout")) return;
        if (restartNext_) return restart(true);
        if (logOutNext_) return logOutWhileWaiting(true);
        switch (pick(5)) {
        case 4:
            restart(true);
            break;
        case 0:
            // Left and opened again before the reply.
            if (tapAt(kMenuIcon, true) && rush(chance(2) ? "Home" : "My Account") && tapAt(kMenuIcon, true))
                rush("My Workouts");
            break;
        case 1:
            play("nowait pull");
            break;
        case 2:
            interrupt();
            break;
        default:
            // The warning of a late cancel, answered at once.
            if (waitAny({"Warning!"}, 2 * latency() + 1) && driver_.showsText("Warning!")) {
                rush("Cancel Workout");
                if (chance(2)) interrupt();
                else menuDash();
            }
            break;
        }
    }

    // A past session booked again from My Workouts, sometimes at a place in
    // the other city; `hurried`: left or the account changed before the reply.
    void rebook(bool hurried) {
        // The review shows the session's trainer, not one tapped in a list.
        trainer_.clear();
        if (!withWorkouts() || !openWorkouts()) return;
        auto rebookButton = [&]() -> std::string {
            for (auto* cell : driver_.findViews<trevalyne::ArchivedWorkoutsCell>())
                if (onScreen(*cell->rebookButton)) return pointOf(*cell->rebookButton);
            return {};
        };
        std::string point = rebookButton();
        if (point.empty()) {
            play("swipe up");
            point = rebookButton();
        }
        if (point.empty() || !tapAt(point) || !ensure("Choose Time")) return;
        if (chance(3) && driver_.showsText("Where do you want to workout?")) {
            // Another place, maybe in the other city.
            if (tap("Where do you want to workout?") && ensure("Choose a Partner Gym")) {
                const PlaceChoice& place = kPlaces[pick(5)];
                bool chosen = place.query ? tapAt("100 42") && typeInto(place.query) && tap(place.shown)
                                          : tap("Choose a Partner Gym") && ensure("Partner Gyms") && tap(place.shown);
                if (!chosen || !tapWhenOn("Set Location") || !ensure("Choose Time")) return;
            }
        }
        tapAt("187 286");
        if (!tap("Choose Time")) return;
        tapAt("187 336");
        tapAt("187 189");
        if (!tap("Apply")) return;
        waitAny({"Confirm Booking"}, options_.timeout);
        if (!ensure("Confirm Booking")) return;
        ++attempts_;
        noteTap();
        walked("rebooking");
        if (!hurried) {
            const auto tapped = std::chrono::steady_clock::now();
            const bool paid = paidBooking();
            if (tap("Confirm Booking") && waitAny({"Enjoy your Workout!"}, options_.timeout) && paid)
                stillChecking([&] { return bookAgain(); }, tapped);
            return;
        }
        if (!rush("Confirm Booking")) return;
        if (chance(5)) restart(true);
        else if (chance(2)) interrupt();
        else close(kBackArrow, true);
    }

    // A new e-mail saved from My Account; `hurried`: left before the reply.
    void changeEmail(bool hurried) {
        openFromMenu("My Account");
        if (!ensure("Billing Information") || !tapAt("330 364") || !ensure("Change Email")) return;
        const std::string email = "casey" + std::to_string(++emails_) + "." + std::to_string(pick(100000)) + "@sandbox.test";
        if (!typeInto(email)) return;
        walked("e-mail change");
        if (!hurried) {
            if (tap("Save")) ensure(email);
            return;
        }
        if (!rush("Save")) return;
        switch (pick(3)) {
        case 0:
            close(kBackArrow, true);
            break;
        case 1:
            interrupt();
            break;
        default:
            menuDash();
            break;
        }
    }

    // Friends invited from home's icon; `hurried`: the screen closed as
    // soon as the message went.
    void invite(bool hurried) {
        if (!atHome() || !tapAt(kRightIcon)) return;
        // The address book's question, asked once: allowed.
        if (auto alert = driver_.presentedAlert();
            alert && std::find(alert->actions.begin(), alert->actions.end(), "OK") != alert->actions.end())
            tap("OK");
        closeAlerts();
        if (!waitAny({"Avery Lindqvist"}, options_.timeout) || !driver_.showsText("Avery Lindqvist")) {
            close(kRightIcon);
            return;
        }
        if (chance(4)) {
            close(kRightIcon, hurried);
            return;
        }
        tap("Avery Lindqvist");
        if (chance(2)) tap("Carmen Oduya");
        if (!tapAt("187 637") || !ensure("Send")) return;
        walked("invitation");
        if (!hurried) {
            tap("Send");
            close(kRightIcon);
            return;
        }
        if (!rush("Send")) return;
        close(kRightIcon, true);
        if (chance(2)) interrupt();
    }

    // The trainer's dashboard: log-in, the history, the invitation screen,
    // log-out; `hurried`: each left before its page or reply came.
    void trainerVisit(bool hurried) {
        if (!ensure("Log In") || !tap("Log In") || !ensure("Forgot password?")) return;
        if (!tap("Email") || !typeInto("trainer@sandbox.test") || !tap("Password") || !typeInto("sandbox-trainer"))
            return;
        if (hurried && chance(3)) {
            if (!rush("Log In")) return;
            close(kBackArrow, true);
            return;
        }
        if (!tap("Log In") || !ensure("Trainer Dashboard")) return;
        signedIn_ = "trainer@sandbox.test";
        trainer_.clear();
        walked("trainer");
        if (chance(2) && (hurried ? play("nowait tap History") : tap("History") && ensure("Past sessions")))
            walked("history");
        if (chance(2) && tapAt(kRightIcon, hurried)) {
            walked("trainer's invitation");
            waitAny({"Invite fellow trainers to Trevalyne."}, options_.timeout);
            closeAlerts();
            if (driver_.showsText("Invite fellow trainers to Trevalyne.")) close(kRightIcon, hurried);
        }
        settleScreen(driver_, options_);
        closeAlerts();
        if (driver_.showsText("Logout") && play(std::string(hurried ? "nowait " : "") + "tap Logout")) {
            signedOut();
            if (hurried && chance(2) && driver_.runUntil([&] { return driver_.showsText("Log In"); }, options_.timeout))
                login(pick(static_cast<unsigned>(clients_.size())), false);
        }
    }

    void logOutAndIn(bool hurried) {
        if (hurried) {
            // A reload on its way while the account goes.
            if (!openWorkouts() || !play("nowait pull") || !logOut(true)) return;
        } else if (!logOut(false)) {
            return;
        }
        if (!ensure("Log In")) return;
        login(pick(static_cast<unsigned>(clients_.size())), chance(3));
    }

    // Back to a screen a flow starts from: home signed in, or the start
    // screen; false when no way back was found.
    bool toKnownScreen() {
        for (int tries = 0; tries < 10 && broken_.empty(); ++tries) {
            settleScreen(driver_, options_);
            closeAlerts();
            if (!broken_.empty()) return false;
            if (atHome() && top<trevalyne::TrainerFilter>()) {
                if (signedIn_.empty()) signedIn_ = "?";
                return true;
            }
            if (driver_.showsText("Get Started") && driver_.showsText("Log In")) {
                signedOut();
                return true;
            }
            if (driver_.showsText("SKIP")) {
                play("tap SKIP");
            } else if (driver_.showsText("Logout")) {
                play("tap Logout");
                signedOut();
            } else if (driver_.showsText("Rate Session")) {
                tap("Done");
            } else if (driver_.showsText("Reset Password") && driver_.showsText("Save")) {
                // A new password is on its way: the documented one again.
                auto* field = driver_.findViews<ui::TextField>().empty() ? nullptr : driver_.findViews<ui::TextField>().front();
                if (field && tapAt(pointOf(*field)))
                    typeInto(signedIn_ == "new@sandbox.test" ? "sandbox-new" : "sandbox-client");
                tap("Save");
            } else if (driver_.showsText("Quick Start") && tries > 2) {
                tap("Quick Start");
            } else if (tries % 3 == 0 && tapAt(kMenuIcon) && driver_.showsText("My Workouts")) {
                tap("Home");
            } else if (tries % 3 == 1) {
                close(kBackArrow);
            } else {
                close(kRightIcon);
            }
        }
        return false;
    }

    // Closes the alerts on screen with their first action; an alert that
    // comes again as soon as it was closed was shown twice.
    void closeAlerts() {
        std::optional<testing::AlertInfo> last;
        // The waiting alerts a settlement told so far replaces.
        std::vector<std::string> settledWaits;
        for (int i = 0; i < 6 && broken_.empty(); ++i) {
            settleScreen(driver_, options_);
            auto alert = driver_.presentedAlert();
            if (!alert || alert->actions.empty()) return;
            if (looksLikeRawReply(alert->message)) {
                breaks("an alert shows a raw reply: \"" + alert->message + "\"");
                return;
            }
            if (last && !faults_ && last->title == alert->title && last->message == alert->message) {
                breaks("the alert \"" + alert->title + "\" (" + alert->message + ") was shown twice");
                return;
            }
            for (const auto& stale : settledWaits)
                if (alert->message == stale)
                    breaks("after \"" + last->title + "\" the alert \"" + alert->title + "\" (" + alert->message +
                           ") of the same action still shows");
            if (!broken_.empty()) return;
            using trevalyne::Unconfirmed;
            const bool booked = alert->title.find("Enjoy your Workout!") != std::string::npos ||
                                alert->message.find("Enjoy your Workout!") != std::string::npos;
            if (booked) {
                ++confirmations_;
                ++confirmedBy_[accountOf(signedIn_)];
            }
            if (booked || alert->title == "Not Booked") {
                settledWaits.push_back(trevalyne::unconfirmedText(Unconfirmed::Booking));
                if (booked) settledWaits.push_back(trevalyne::accountUnreadMessage);
            } else if (alert->title == "Passport Purchased" || alert->title == "Passport Not Purchased") {
                settledWaits.push_back(trevalyne::unconfirmedText(Unconfirmed::Purchase));
            } else if (alert->title == "This workout is cancelled" || alert->title == "Not Cancelled") {
                settledWaits.push_back(trevalyne::unconfirmedText(Unconfirmed::Cancel));
            }
            if (alert->title == "Passport Purchased") planTold_ = true;
            last = alert;
            const bool closing = alert->actions.front() == "Nevermind" || alert->actions.front() == "Cancel";
            if (closing) closed_ = true;
            if (!play("tap " + alert->actions.front())) return;
        }
    }

    // --- what must always hold ------------------------------------------------

    void breaks(const std::string& what) {
        if (std::find(broken_.begin(), broken_.end(), what) == broken_.end()) broken_.push_back(what);
    }

    void check(bool atRest, bool last = false) {
        noteLags();
        checkAlertsKept();
        checkBookings();
        for (const auto& p : noticeProblems(false)) breaks(p);
        if (!atRest) return;
        // A screen at rest may still wait for a reload's reply: it has until
        // two replies' time to agree with the sandbox.
        auto problems = screenProblems();
        if (!problems.empty())
            driver_.runUntil([&] { return (problems = screenProblems()).empty(); }, 2 * latency() + 2);
        for (const auto& p : problems) breaks(p);
        if (planTold_ && !driver_.presentedAlert())
            for (auto* panel : driver_.findViews<trevalyne::ConfirmPurchase>())
                if (panel->confirmButton && panel->confirmButton->isEnabled() && onScreen(*panel->confirmButton))
                    breaks("\"Passport Purchased\" was told, and the Confirm Purchase panel stays with Confirm on: it "
                           "would buy the plan again");
        // Signed in to an account after a restart, at rest on home or My
        // Workouts: the app has read it (what waited is settled by now).
        if (!unreadSinceRestart_.empty() && !driver_.presentedAlert() &&
            (atHome() || driver_.showsText("My workouts")))
            unreadSinceRestart_.erase(accountOf(signedIn_));
        if (closed_ && broken_.empty()) {
            closed_ = false;
            if (!driver_.runUntil([&] { return actionable(); }, 2 * latency() + 2))
                breaks("after a close or back the screen shows nothing to act on (" + screenTexts(driver_) + ")");
        }
        // Notices and sessions follow their replies: checked at rest every
        // few steps, and at the end with time for the last ones to land.
        if (!last && ++restChecks_ % 6 != 0) return;
        auto kept = stateProblems();
        // An action whose outcome waits is read again a few seconds on, and
        // a read that fails a few times more: it has until those reads.
        const double readsBack =
            trevalyne::ReadBack::pending() > 0 ? 3 * (trevalyne::ReadBack::secondReadDelay + latency()) : 0;
        if (!kept.empty())
            driver_.runUntil([&] { return (kept = stateProblems()).empty(); }, 3 * latency() + 3 + readsBack);
        for (const auto& p : kept) breaks(p);
    }

    // Something on screen below the bar: a text or a control that is on.
    bool actionable() const {
        if (driver_.presentedAlert()) return true;
        for (ui::View* v : driver_.visibleViews()) {
            const ui::Rect r = v->convertRect(v->bounds(), nullptr);
            if (r.midY() < 66 || r.width() < 1 || r.height() < 1) continue;
            if (auto* c = dynamic_cast<ui::Control*>(v); c && c->isEnabled()) return true;
            if (!v->accessibilityText().empty()) return true;
        }
        return false;
    }

    // A presentation refused while another shows: an alert that no one saw.
    void checkAlertsKept() {
        const auto lines = foundation::Console::shared().lines();
        for (std::size_t i = consoleSeen_; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (storageFull_ && line.find("they are settled in this run only") != std::string::npos) unkeptSaid_ = true;
            const auto at = line.find("Warning: Attempt to present <");
            if (at == std::string::npos) continue;
            const auto end = line.find('>', at);
            const std::string presented = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (presented.find("Alert") != std::string::npos) breaks("an alert was lost: " + line);
        }
        consoleSeen_ = lines.size();
    }

    void checkBookings() {
        const auto rows = ours(state_.query(
            "SELECT w.id, w.trainer_id, w.class_type, w.location, a.email, w.account_id FROM workouts w JOIN accounts a "
            "ON a.id = w.account_id WHERE w.id > CAST(? AS INTEGER)",
            {baseWorkout_}));
        const int made = static_cast<int>(rows.size());
        // "Enjoy your Workout!" told to an account only for a booking stored
        // for it.
        std::map<std::string, int> madeBy;
        for (const auto& r : rows) ++madeBy[r[5]];
        for (const auto& [account, told] : confirmedBy_)
            if (!account.empty() && told > madeBy[account])
                breaks(std::to_string(told) + " booking confirmations shown to account " + account + " for " +
                       std::to_string(madeBy[account]) + " of its bookings stored");
        if (made > attempts_)
            breaks(std::to_string(made) + " bookings stored for " + std::to_string(attempts_) + " tapped confirmations");
        if (confirmations_ > made)
            breaks(std::to_string(confirmations_) + " booking confirmations shown for " + std::to_string(made) +
                   " bookings stored");
        checkPaidAsShown();
        for (const auto& r : rows) {
            const TrainerInfo* t = Seed::shared().byId(r[1]);
            if (!t) continue;
            if (std::find(t->specialities.begin(), t->specialities.end(), r[2]) == t->specialities.end())
                breaks("booking " + r[0] + " of " + r[4] + ": " + t->firstname + " (" + t->id + ") does not teach " + r[2]);
            const std::string city = Seed::shared().cityOfZip(zipIn(r[3]));
            if (!city.empty() && city != t->city)
                breaks("booking " + r[0] + " of " + r[4] + ": " + t->firstname + " of " + t->city + " booked at " +
                       r[3]);
        }
    }

    // --- what the review showed at Confirm, and what was charged ---------

    static std::string described(const std::string& payment) {
        if (payment == "plan") return "from the plan";
        return payment.empty() ? "with no way shown" : "by the card ending in " + payment.substr(5);
    }
    // The account followed as signed in; empty when none is known.
    std::string accountOf(const std::string& email) {
        if (email.empty() || email == "?") return {};
        const auto rows = state_.query("SELECT id FROM accounts WHERE email = ? COLLATE NOCASE", {email});
        return rows.empty() ? accountId_ : rows[0][0];
    }
    // The review's payment row as Confirm is tapped.
    void noteTap() {
        auto* review = top<trevalyne::BookingReview>();
        if (!review || !review->reviewInfo || driver_.presentedAlert()) return;
        const std::string account = accountOf(signedIn_);
        if (account.empty()) return;
        taps_.push_back({account, review->reviewInfo->payment->text(),
                         review->reviewInfo->paymentButton->isHidden() ? "" : review->reviewInfo->paymentButton->currentTitle()});
        if (review->question)
            slot_ = {review->trainerID, review->question->date, review->question->time, review->question->classType,
                     review->question->location, review->question->classSize};
    }
    // How a stored booking was paid: "plan" or "card NNNN" (the card on file).
    std::string paidWith(const std::string& onPassport, const std::string& account) {
        if (onPassport != "0") return "plan";
        const auto card = state_.query("SELECT last4 FROM cards WHERE account_id = CAST(? AS INTEGER)", {account});
        return "card " + (card.empty() ? std::string("none") : card[0][0]);
    }

    // Each booking is paid as a review of its account showed at a tap of
    // Confirm since the last booking (a tap that booked nothing, Confirm
    // being off, leaves the one before it standing).
    void checkPaidAsShown() {
        const auto rows = ours(state_.query(
            "SELECT w.id, w.account_id, w.on_passport, a.email, w.promo FROM workouts w JOIN accounts a ON a.id = w.account_id "
            "WHERE w.id > CAST(? AS INTEGER) ORDER BY w.id",
            {baseWorkout_}));
        for (const auto& r : rows) {
            if (!paymentChecked_.insert(r[0]).second) continue;
            const std::string paid = paidWith(r[2], r[1]);
            // By card, the price is the code's: the review's promo button
            // named the code the booking used ("+ Promo Code?" for none).
            const std::string price = paid == "plan" ? "" : codeTitle(r[4]);
            int matched = -1, latest = -1, paidSo = -1;
            for (int i = 0; i < static_cast<int>(taps_.size()); ++i) {
                if (taps_[i].account != r[1]) continue;
                latest = i;
                if (paymentOf(taps_[i].shown) != paid) continue;
                paidSo = i;
                if (price.empty() || trimmed(taps_[i].code) == price) matched = i;
            }
            if (latest < 0) continue;
            if (paidSo < 0)
                breaks("booking " + r[0] + " of " + r[3] + " was paid " + described(paid) +
                       "; the review showed \"" + taps_[latest].shown + "\" at Confirm");
            else if (matched < 0)
                breaks("booking " + r[0] + " of " + r[3] + " was charged " +
                       (r[4].empty() ? std::string("in full (no code)") : "with " + r[4] + " (\"" + price + "\")") +
                       "; the review showed \"" + taps_[paidSo].code + "\" at Confirm");
            if (matched < 0) matched = paidSo;
            const int upTo = matched < 0 ? latest : matched;
            for (int i = upTo; i >= 0; --i)
                if (taps_[i].account == r[1]) taps_.erase(taps_.begin() + i);
        }
    }

    // Rows whose first column is a booking id, without the bookings other
    // clients made.
    std::vector<StateFile::Row> ours(std::vector<StateFile::Row> rows) const {
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const auto& r) { return others_.count(r[0]) > 0; }),
                   rows.end());
        return rows;
    }
    static std::string trimmed(std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        while (!text.empty() && text.front() == ' ') text.erase(text.begin());
        return text;
    }
    // The promo button's title for a session holding `code` ("$ 10 Off"
    // for TENOFF, "+ Promo Code?" for none).
    static std::string codeTitle(const std::string& code) {
        if (code.empty()) return "+ Promo Code?";
        std::ifstream in(TREVALYNE_SANDBOX_SEED);
        const auto raw = nlohmann::json::parse(in, nullptr, false);
        if (!raw.is_discarded())
            for (const auto& promo : raw.value("promoCodes", nlohmann::json::array()))
                if (promo.value("code", "") == code) {
                    std::string message = promo.value("message", "");
                    const auto cut = message.find("sucessfully applied.");
                    return trimmed(cut == std::string::npos ? message : message.substr(0, cut));
                }
        return code;
    }

    // --- what the team was told against what is stored --------------------

    // The stored booking a "Session Booked" notice tells of: its client,
    // trainer, class and time (the payment is compared apart; the place is
    // told as the form wrote it).
    static bool tellsOf(const ChatLog::Notice& n, const StateFile::Row& r) {
        // r: id, trainer_id, date, start, location, class_type, on_passport, firstname, account_id, promo
        const TrainerInfo* t = Seed::shared().byId(r[1]);
        const std::string trainer = n.field("Trainer");
        if (trainer != kPickName && (!t || t->firstname != trainer)) return false;
        if (n.field("Client") != r[7] || n.field("Class Type") != r[5]) return false;
        return timeTold(n.field("Date/Time"), r[2], r[3]);
    }
    // Each notice the team got tells of something stored, once; `atRest`:
    // and each booking, cancel and plan purchase stored was told (save as
    // many as the chat lost on the way).
    std::vector<std::string> noticeProblems(bool atRest) {
        std::vector<std::string> found;
        if (!chat_.available()) return found;
        const auto notices = chat_.notices();
        for (const auto& r : state_.query("SELECT email, id FROM accounts")) knownEmails_[r[0]] = r[1];
        std::vector<std::string> untold;
        // An action of an account the app ended on is told once the
        // restarted app has read that account: not before.
        // The same for an account whose reads lag behind a cut reply, until a
        // read after the lag.
        auto unread = [&](const std::string& account) {
            return unreadSinceRestart_.count(account) > 0 || lagged_.count(account) > 0;
        };
        int waiting = 0;

        // Bookings.
        const auto booked = ours(state_.query(
            "SELECT w.id, w.trainer_id, w.date, w.start, w.location, w.class_type, w.on_passport, a.firstname, "
            "w.account_id, w.promo FROM workouts w JOIN accounts a ON a.id = w.account_id WHERE w.id > CAST(? AS INTEGER) "
            "ORDER BY w.id",
            {baseWorkout_}));
        std::set<std::string> told;
        for (const auto& n : notices) {
            if (n.title != "Session Booked" && n.title != "Session Booked (Rebook)") continue;
            const std::string what = "\"" + n.title + "\" (" + n.field("Trainer") + ", " + n.field("Date/Time") +
                                     ", payment \"" + n.field("Payment") + "\")";
            const StateFile::Row* same = nullptr;
            const StateFile::Row* sameButPaid = nullptr;
            bool twice = false;
            for (const auto& r : booked) {
                if (!tellsOf(n, r)) continue;
                const std::string shown = paymentOf(n.field("Payment"));
                const bool paidSo = shown.empty() || shown == paidWith(r[6], r[8]);
                if (told.count(r[0])) {
                    twice = twice || paidSo;
                    continue;
                }
                if (paidSo) {
                    same = &r;
                    break;
                }
                if (!sameButPaid) sameButPaid = &r;
            }
            if (same) {
                told.insert((*same)[0]);
                // The code the booking used, as the sandbox kept it (none on
                // the plan), is the one the team is told.
                std::string code = n.field("Promo Code");
                std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
                if (n.body.find("Promo Code - ") != std::string::npos && code != (*same)[9])
                    found.push_back("the team was told " + what + " with the promo code \"" + n.field("Promo Code") +
                                    "\"; booking " + (*same)[0] + " used " +
                                    ((*same)[9].empty() ? std::string("none") : "\"" + (*same)[9] + "\""));
            } else if (sameButPaid) {
                told.insert((*sameButPaid)[0]);
                found.push_back("the team was told " + what + "; booking " + (*sameButPaid)[0] + " was paid " +
                                described(paidWith((*sameButPaid)[6], (*sameButPaid)[8])));
            } else if (twice) {
                found.push_back("the team was told " + what + ": a second notice of one booking");
            } else {
                std::string stored;
                for (const auto& r : booked) {
                    const TrainerInfo* t = Seed::shared().byId(r[1]);
                    stored += (stored.empty() ? "" : "; ") + r[0] + " " + (t ? t->firstname : r[1]) + " " + r[2] + " " +
                              r[3] + " " + r[5] + " of " + r[7] + " paid " + described(paidWith(r[6], r[8]));
                }
                found.push_back("the team was told " + what + ", which matches no stored booking (stored: " +
                                (stored.empty() ? "none" : stored) + ")");
            }
        }
        for (const auto& r : booked)
            if (!told.count(r[0]) && unread(r[8])) {
                ++waiting;
            } else if (!told.count(r[0]) && !unkept_.count("booking " + r[0])) {
                const TrainerInfo* t = Seed::shared().byId(r[1]);
                // Told it failed, while it stands?
                std::string failed;
                for (const auto& n : notices)
                    if ((n.title == "Error Booking" || n.title == "Error Booking (Rebook)") && tellsOf(n, r))
                        failed = " (told \"" + n.title + "\" of it)";
                untold.push_back("booking " + r[0] + " (" + (t ? t->firstname : r[1]) + ", " + r[2] + " " + r[3] +
                                 ") stored, no \"Session Booked\" notice to the team" + failed);
            }

        // Cancels: of a session cancelled since the start, once, a late one
        // told as charged.
        std::map<std::string, int> cancelNotices;
        for (const auto& n : notices) {
            if (n.title != "Session Cancelled") continue;
            std::string id = n.field("Session ID");
            id.erase(std::find_if(id.begin(), id.end(), [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); }),
                     id.end());
            if (++cancelNotices[id] == 2) found.push_back("two \"Session Cancelled\" notices for session " + id);
            const auto r = state_.query("SELECT status FROM workouts WHERE id = CAST(? AS INTEGER)", {id});
            const std::string status = r.empty() ? "" : r[0][0];
            const auto was = statusAtStart_.find(id);
            if ((status != "-1" && status != "2") || (was != statusAtStart_.end() && was->second == status)) {
                found.push_back("a \"Session Cancelled\" notice for session " + id + ", which is not cancelled");
                continue;
            }
            const bool toldLate = n.field("Message").find("within 12 hours") != std::string::npos;
            if (toldLate != (status == "2"))
                found.push_back("the team was told session " + id + " was cancelled " +
                                (toldLate ? "late (charged)" : "in time") + "; it is stored as cancelled " +
                                (status == "2" ? "late (charged)" : "in time"));
        }
        for (const auto& r : state_.query("SELECT id, status, account_id FROM workouts WHERE status IN (-1, 2)")) {
            const auto was = statusAtStart_.find(r[0]);
            if (was != statusAtStart_.end() && was->second == r[1]) continue;
            if (!cancelNotices.count(r[0]) && unread(r[2])) ++waiting;
            else if (!cancelNotices.count(r[0]) && !unkept_.count("cancel " + r[0]))
                untold.push_back("session " + r[0] + " cancelled on the backend, no \"Session Cancelled\" notice to the team");
        }

        // Plan purchases: of an account whose plan was bought, once.
        std::set<std::string> bought;
        for (const auto& r :
             state_.query("SELECT id, passport || '/' || passport_start || '/' || billing_end FROM accounts")) {
            const auto was = planAtStart_.find(r[0]);
            if (was == planAtStart_.end() ? r[1].rfind("0/", 0) != 0 : was->second != r[1]) bought.insert(r[0]);
        }
        std::map<std::string, int> purchaseNotices;
        int purchased = 0;
        for (const auto& n : notices) {
            if (n.title != "Passport Purchased") continue;
            ++purchased;
            const std::string email = n.field("Email");
            const auto who = knownEmails_.find(email);
            const std::string id = who == knownEmails_.end() ? "" : who->second;
            if (!bought.count(id))
                found.push_back("a \"Passport Purchased\" notice for " + email + ", who bought no plan");
            else if (++purchaseNotices[id] == 2)
                found.push_back("two \"Passport Purchased\" notices for " + email);
        }
        for (const auto& id : bought)
            if (!purchaseNotices.count(id) && unread(id)) ++waiting;
            else if (!purchaseNotices.count(id))
                untold.push_back("account " + id + " bought a plan, no \"Passport Purchased\" notice to the team");
        if (purchased > purchases_)
            found.push_back(std::to_string(purchased) + " \"Passport Purchased\" notices for " +
                            std::to_string(purchases_) + " confirmed purchases");

        // The chat's losses may be of the actions still waiting.
        if (atRest && static_cast<int>(untold.size()) + waiting > chat_.lostPosts())
            for (const auto& u : untold) found.push_back(u);
        return found;
    }

    // The sandbox's stored results against what the team was told and what
    // devices hold.
    std::vector<std::string> stateProblems() {
        std::vector<std::string> found = noticeProblems(true);
        // A log-in whose reply was lost leaves a token no device holds.
        if (faults_) return found;
        // Tokens: the device holds at most one, the signed-in account's.
        const auto tokens = state_.query(
            "SELECT a.email, COUNT(*) FROM tokens t JOIN accounts a ON a.id = t.account_id GROUP BY a.email");
        const bool known = signedIn_.empty() || signedIn_ != "?";
        int live = 0;
        std::string whose;
        for (const auto& r : tokens) {
            live += std::atoi(r[1].c_str());
            whose += (whose.empty() ? " (" : ", ") + r[1] + " of " + r[0];
        }
        if (!whose.empty()) whose += ")";
        const bool startScreen = driver_.showsText("Get Started") && driver_.showsText("Log In");
        if (startScreen && live > 0)
            found.push_back(std::to_string(live) + " backend token(s) live while no one is signed in on the device" +
                            whose);
        else if (known && live > 1)
            found.push_back(std::to_string(live) + " backend tokens live for one signed-in device" + whose);
        return found;
    }

    std::vector<std::string> screenProblems() {
        std::vector<std::string> found;
        auto breaks = [&](const std::string& what) { found.push_back(what); };
        if (driver_.presentedAlert()) return found;
        // The trainer list answers the form's question: its place's city and
        // its class types.
        if (top<trevalyne::Trainers>() && !form_.types.empty()) {
            const auto allowed = Seed::shared().near(form_.zip, form_.types);
            std::string asked;
            for (const auto& t : form_.types) asked += (asked.empty() ? "" : ",") + t;
            for (auto* cell : driver_.findViews<trevalyne::TrainersCell>()) {
                const std::string name = cell->trainerName->text();
                if (name.empty() || name == kPickName) continue;
                if (!allowed.count(name))
                    breaks("the list for " + asked + " near " + form_.zip + " shows " + name);
                for (const auto& type : splitTypes(cell->trainerSkills->text()))
                    if (std::find(form_.types.begin(), form_.types.end(), type) == form_.types.end())
                        breaks("the list for " + asked + " near " + form_.zip + " labels " + name + " \"" +
                               cell->trainerSkills->text() + "\"");
            }
        }
        // A trainer's profile or booking shows the trainer last tapped.
        if (!trainer_.empty()) {
            std::string shown;
            if (auto* profile = top<trevalyne::TrainerDetailsScreen>()) shown = profile->trainerHeader->name->text();
            if (auto* review = top<trevalyne::BookingReview>()) shown = review->reviewHeader->name->text();
            if (!shown.empty() && shown != trainer_ && shown != kPickName && trainer_ != kPickName)
                breaks("the trainer tapped was " + trainer_ + ", the screen shows " + shown);
        }
        if (signedIn_.empty() || signedIn_ == "?") return found;
        const auto me = state_.query("SELECT id, email FROM accounts WHERE email = ? COLLATE NOCASE OR id = "
                                     "(SELECT id FROM accounts WHERE email = ?)",
                                     {signedIn_, signedIn_});
        // The signed-in account's current e-mail (it may have been changed).
        std::string id = me.empty() ? "" : me[0][0];
        if (id.empty()) {
            const auto changed = state_.query("SELECT id, email FROM accounts WHERE id = CAST(? AS INTEGER)", {accountId_});
            if (!changed.empty()) id = changed[0][0];
        }
        if (id.empty()) return found;
        accountId_ = id;
        const auto account = state_.query("SELECT email FROM accounts WHERE id = CAST(? AS INTEGER)", {id});
        const std::string email = account.empty() ? "" : account[0][0];
        if (!email.empty() && email != signedIn_) {
            // A changed e-mail: the account logs in with it from now on.
            for (auto& client : clients_)
                if (client.first == signedIn_) client.first = email;
            formerEmails_[id].insert(signedIn_);
            signedIn_ = email;
        }
        // What reads lagging behind a cut reply still answered is what the
        // app can show until a read after the lag.
        const bool lagging = lagged_.count(id) > 0;
        // Nothing of another account: its e-mail, its workouts. A lagging
        // read may still give the account's e-mail from before a change.
        for (const std::string& text : driver_.visibleTexts()) {
            if (text.find("@sandbox.test") == std::string::npos || text.find(' ') != std::string::npos) continue;
            if (driver_.showsText("Change Email") || top<ui::ViewController>() == nullptr) continue;
            if (lagging && formerEmails_[id].count(text)) continue;
            if (text != email && driver_.showsText("Billing Information"))
                breaks("My Account shows " + text + "; the account's e-mail is " + email);
        }
        std::set<std::string> mine;
        for (const auto& row : state_.query("SELECT id FROM workouts WHERE account_id = CAST(? AS INTEGER)", {id}))
            mine.insert(row[0]);
        for (auto* cell : driver_.findViews<trevalyne::WorkoutCell>())
            if (!cell->shownSessionId.empty() && !mine.count(cell->shownSessionId))
                breaks("My Workouts of " + email + " shows session " + cell->shownSessionId + " of another account");
        // No session whose cancel was made listed as upcoming.
        for (auto* cell : driver_.findViews<trevalyne::UpcomingWorkoutsCell>()) {
            if (lagging) break;
            if (cell->shownSessionId.empty()) continue;
            const auto r = state_.query("SELECT status FROM workouts WHERE id = CAST(? AS INTEGER)", {cell->shownSessionId});
            if (!r.empty() && (r[0][0] == "-1" || r[0][0] == "2"))
                breaks("My Workouts lists session " + cell->shownSessionId + " as upcoming; its cancel was made");
        }
        // Account details shown as stored: My Account's number (its e-mail
        // is checked above), the review's way of paying.
        const auto stored = state_.query(
            "SELECT mobile, passport, order_placed, billing_end FROM accounts WHERE id = CAST(? AS INTEGER)", {id});
        if (auto* screen = top<trevalyne::MyAccount>(); screen && !stored.empty()) {
            const std::string shownPhone = screen->phoneNumberView->info->text();
            if (!shownPhone.empty() && shownPhone != stored[0][0])
                breaks("My Account shows the number " + shownPhone + "; the account's number is " + stored[0][0]);
        }
        if (auto* review = top<trevalyne::BookingReview>(); review && review->reviewInfo && !stored.empty() && !lagging) {
            const std::string shown = review->reviewInfo->payment->text();
            const long passport = std::atol(stored[0][1].c_str());
            const bool renews = !stored[0][3].empty() && stored[0][3] < today();
            const bool planPays = passport > 0 && (std::atol(stored[0][2].c_str()) < passport || renews);
            const std::string way = paymentOf(shown);
            if (way == "plan" && !planPays)
                breaks("the review shows \"Payment: " + shown + "\"; " + email + " has no plan session left");
            if (way.rfind("card", 0) == 0 && planPays)
                breaks("the review shows \"" + shown + "\"; the plan of " + email + " pays (" + stored[0][2] + " of " +
                       stored[0][1] + " sessions used)");
        }
        // A stored card shown as stored.
        const auto card = state_.query("SELECT brand, last4 FROM cards WHERE account_id = CAST(? AS INTEGER)", {id});
        for (const std::string& text : driver_.visibleTexts()) {
            const auto at = text.find(" ending in ");
            if (at == std::string::npos && text != "ending in" && text.rfind("ending in", 0) != 0) continue;
            const std::string last4 = at == std::string::npos ? "" : text.substr(at + 11);
            if (card.empty() || last4 != card[0][1])
                breaks("the payment row reads \"" + text + "\"; the card stored is " +
                       (card.empty() ? std::string("none") : card[0][0] + " " + card[0][1]));
        }
        return found;
    }

    // Today's date as the sandbox writes dates (local time).
    static std::string today() {
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        localtime_r(&now, &parts);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
        return text;
    }

    struct SearchAsked {
        std::string zip;
        std::vector<std::string> types;
        bool valid = false;
    };

    testing::Driver& driver_;
    const Options& options_;
    std::mt19937 random_;
    std::mt19937 extra_;
    StateFile state_;
    unsigned seed_ = 0;
    int flow_ = 0;
    bool resumed_ = false;
    int restarts_ = 0;
    // The next hurried booking, cancel or purchase ends the app as it goes;
    // the next one (hurried or not) is left by a log-out while it waits.
    bool restartNext_ = false;
    bool logOutNext_ = false;
    // Accounts whose reads may lag behind a cut reply, until when (seconds
    // on the steady clock; a read after that tells what they did), the
    // sandbox's lag lines seen, and the account signed out last.
    std::map<std::string, double> lagged_;
    std::size_t lagsSeen_ = 0;
    std::string lastSignedOut_;
    // "Passport Purchased" was told since Purchase Passport was last tapped.
    bool planTold_ = false;
    // Accounts the app ended on, or left while an action waited, not read
    // since.
    std::set<std::string> unreadSinceRestart_;
    ChatLog chat_;
    bool faults_ = false;
    // Outcomes may be unknown: faults, or replies cut for the lag.
    bool unsure_ = false;
    std::string baseWorkout_;
    std::map<std::string, std::string> statusAtStart_;
    std::map<std::string, std::string> planAtStart_;
    std::size_t consoleSeen_ = 0;
    std::vector<std::string> script_;
    std::vector<std::string> broken_;
    std::chrono::steady_clock::time_point lastEnd_;
    int moves_ = 0;
    int restChecks_ = 0;
    // What the screens said: who is signed in ("?" when home shows for an
    // account not followed), the newest search, what the form asks now, the
    // trainer last opened, bookings confirmed and tapped.
    std::string signedIn_;
    std::string accountId_;
    std::vector<std::pair<std::string, std::string>> clients_;
    SearchAsked search_;
    SearchAsked form_;
    std::vector<std::string> chosenTypes_;
    std::string trainer_;
    bool closed_ = false;
    int confirmations_ = 0;
    int attempts_ = 0;
    int purchases_ = 0;
    // The review's payment row at each Confirm not yet matched to a booking
    // (account id, the row's text), the bookings whose payment was checked,
    // and every e-mail an account was seen with.
    struct Tap {
        // The payment row and the promo code's button as Confirm was tapped.
        std::string account, shown, code;
    };
    std::vector<Tap> taps_;
    // What the last Confirm asked for: another client may take it.
    Slot slot_;
    // Bookings other clients made straight on the sandbox: the app neither
    // asked for nor tells them.
    std::set<std::string> others_;
    // "Enjoy your Workout!" shown while each account was signed in.
    std::map<std::string, int> confirmedBy_;
    // The code last accepted on a review, and whether the data folder is
    // full (the next writes fail).
    std::string lastCode_;
    bool storageFull_ = false;
    // With the folder full since the newest booking `filledAfter_` and the
    // cancels `cancelledAtFill_`, the app said what waits was kept in memory
    // only (`unkeptSaid_`): what the app ended with then no run can tell.
    std::string filledAfter_;
    std::set<std::string> cancelledAtFill_;
    bool unkeptSaid_ = false;
    std::set<std::string> unkept_;
    std::set<std::string> paymentChecked_;
    std::map<std::string, std::string> knownEmails_;
    // The e-mails each account (by id) had before a change.
    std::map<std::string, std::set<std::string>> formerEmails_;
    int emails_ = 0;
    int signUps_ = 0;
    std::map<std::string, int> codes_;
    std::vector<std::string> walked_;
};

}  // namespace

bool parseExplore(const std::string& text, unsigned& seed, int& runs) {
    const auto colon = text.find(':');
    const std::string seedPart = text.substr(0, colon);
    const std::string runsPart = colon == std::string::npos ? "1" : text.substr(colon + 1);
    auto digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(seedPart) || !digits(runsPart)) return false;
    seed = static_cast<unsigned>(std::stoul(seedPart));
    runs = std::stoi(runsPart);
    return runs >= 1 && runs <= 100000;
}

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int exploreRun(const Options& options, unsigned seed, const std::string& databaseFile, const std::string& reportFile) {
    Rest launched;
    launched.quiet = 0;
    settle(launched);
    ui::Window* window = ui::Application::shared().keyWindow();
    if (!window) {
        std::cerr << "the app made no key window\n";
        return 2;
    }
    testing::Driver driver(std::static_pointer_cast<ui::Window>(window->sharedSelf()));
    // The app's first frame is up: the web view's spare process may start.
    ui::WebView::keepSpareProcess();
    // A screen that needs several replies in a row (the trainer's dashboard
    // page and what it loads) has six replies' time before it counts as
    // frozen, whatever shorter time-out was given.
    Options timed = options;
    timed.timeout = std::max(options.timeout, 6 * options.sandboxLatencyMs / 1000.0 + 2);
    Explorer explorer(driver, timed, seed, databaseFile);
    explorer.run(options.exploreFlows);
    std::ofstream out(reportFile);
    out << "moves " << explorer.moves() << " broken " << explorer.broken().size() << "\n";
    for (const auto& what : explorer.broken()) out << "broken: " << what << "\n";
    for (const auto& line : explorer.ending()) out << "end: " << line << "\n";
    out << "flows: " << explorer.flows() << "\n";
    out << "script:\n";
    for (const auto& line : explorer.script()) out << line << "\n";
    if (!explorer.broken().empty()) {
        for (const auto& what : explorer.broken()) std::cerr << "broken: " << what << "\n";
        std::cerr << "  on screen: " << screenTexts(driver) << "\n";
        snapshotTo(driver, options, "explore-" + std::to_string(seed));
    }
    return explorer.broken().empty() ? 0 : 1;
}

int explore(const Options& options, unsigned seed, int runs, const std::string& self,
            const std::vector<std::string>& passed) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string outDir = options.outDir;
    fs::create_directories(outDir, ec);
    int totalMoves = 0, totalBroken = 0, failedRuns = 0;
    std::vector<std::string> failures;
    const auto started = std::chrono::steady_clock::now();
    for (int r = 0; r < runs; ++r) {
        const unsigned runSeed = seed + static_cast<unsigned>(r);
        const std::string name = "explore-" + std::to_string(runSeed);
        const std::string report = (fs::path(outDir) / (name + ".report")).string();
        const std::string log = (fs::path(outDir) / (name + ".log")).string();
        fs::remove(report, ec);
        std::vector<std::string> args = {self, "--headless", "--explore-run", std::to_string(runSeed),
                                         "--explore-report", report, "--out", outDir};
        args.insert(args.end(), passed.begin(), passed.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            std::cerr << "cannot start a run: " << self << "\n";
            return 2;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const std::string text = readFile(report);
        fs::remove(report, ec);
        int moves = 0;
        std::istringstream in(text);
        std::string line, script, flows;
        std::vector<std::string> broken, ending;
        bool inScript = false;
        while (std::getline(in, line)) {
            if (inScript) script += line + "\n";
            else if (line.rfind("moves ", 0) == 0) moves = std::atoi(line.c_str() + 6);
            else if (line.rfind("broken: ", 0) == 0) broken.push_back(line.substr(8));
            else if (line.rfind("end: ", 0) == 0) ending.push_back(line.substr(5));
            else if (line.rfind("flows: ", 0) == 0) flows = line.substr(7);
            else if (line == "script:") inScript = true;
        }
        // Where the run ended: a replay must get there too.
        if (!ending.empty()) {
            script += "# where the run ended\n";
            for (const auto& step : ending) script += step + "\n";
        }
        if (code != 0 && broken.empty())
            broken.push_back(text.empty() ? "the run ended with status " + std::to_string(code) + " (see " + log + ")"
                                          : "the run ended with status " + std::to_string(code));
        totalMoves += moves;
        std::cout << "run " << runSeed << ": " << moves << " moves, "
                  << (broken.empty() ? "every invariant held" : std::to_string(broken.size()) + " broken") << std::endl;
        if (!flows.empty()) std::cout << "  flows: " << flows << std::endl;
        const std::string scriptFile = (fs::path(outDir) / (name + ".txt")).string();
        if (broken.empty()) {
            if (!options.exploreKeepScripts) fs::remove(log, ec);
            if (options.exploreKeepScripts) {
                std::ofstream saved(scriptFile);
                saved << "# Race explorer, seed " << runSeed << ": every invariant held\n" << script;
            }
            continue;
        }
        ++failedRuns;
        totalBroken += static_cast<int>(broken.size());
        std::ofstream saved(scriptFile);
        saved << "# Race explorer, seed " << runSeed << "; replay: trevalyne-sim --headless";
        for (const auto& a : passed) saved << " " << a;
        saved << " --script " << name << ".txt\n";
        for (const auto& what : broken) saved << "# broken: " << what << "\n";
        saved << script;
        saved.close();
        for (const auto& what : broken) std::cout << "  broken: " << what << "\n";
        std::cout << "  script (" << scriptFile << ", log " << log << "):\n";
        std::istringstream lines(script);
        while (std::getline(lines, line)) std::cout << "    " << line << "\n";
        failures.push_back(scriptFile);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "explored " << runs << " run(s), " << totalMoves << " moves, " << totalBroken
              << " invariant(s) broken in " << failedRuns << " run(s), " << static_cast<int>(seconds) << " s\n";
    return failedRuns ? 1 : 0;
}

}  // namespace sim
