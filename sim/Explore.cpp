#include "Explore.h"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "BuildPaths.h"
#include "backend/AppState.h"
#include "backend/Search.h"
#include "booking/BookingReview.h"
#include "booking/ReviewDetailsHeader.h"
#include "foundation/RunLoop.h"
#include "profile/TrainerDetailsHeader.h"
#include "profile/TrainerDetailsScreen.h"
#include "search/TrainerFilter.h"
#include "search/Trainers.h"
#include "search/TrainersCell.h"
#include "testing/Driver.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/Label.h"
#include "ui/Window.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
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

class Explorer {
public:
    Explorer(testing::Driver& driver, const Options& options, unsigned seed, std::string databaseFile)
        : driver_(driver), options_(options), random_(seed), state_(std::move(databaseFile)) {
        faults_ = options.sandboxFaultRate > 0;
        auto rows = state_.query("SELECT IFNULL(MAX(id), 0) FROM workouts");
        baseWorkout_ = rows.empty() ? "0" : rows[0][0];
        consoleSeen_ = foundation::Console::shared().lines().size();
    }

    void run(int flows) {
        play("expect SKIP");
        play("tap SKIP");
        for (int i = 0; i < flows && broken_.empty(); ++i) {
            if (!toKnownScreen()) break;
            if (!broken_.empty()) break;
            if (signedIn_.empty()) {
                login(pick(3), chance(3));
                continue;
            }
            switch (pick(6)) {
            case 0:
            case 1:
                if (search(chance(2)) && broken_.empty()) book(chance(2));
                break;
            case 2:
                workouts(chance(2));
                break;
            case 3:
                changeEmail(chance(2));
                break;
            case 4:
                logOutAndIn(chance(2));
                break;
            default:
                menuDash();
                break;
            }
        }
        if (broken_.empty()) {
            settleScreen(driver_, options_);
            closeAlerts();
            check(true);
        }
    }

    int moves() const { return moves_; }
    const std::vector<std::string>& broken() const { return broken_; }
    const std::vector<std::string>& script() const { return script_; }

private:
    // --- moves -------------------------------------------------------------

    unsigned pick(unsigned n) { return static_cast<unsigned>(random_() % n); }
    bool chance(unsigned n) { return pick(n) == 0; }

    // Plays one step and keeps it in the script when it acted; a frozen
    // screen breaks the run.
    bool play(const std::string& line) {
        if (!broken_.empty()) return false;
        std::string error;
        auto step = parseStep(line, error);
        if (!step) return false;
        step->source = line;
        const bool onHome = top<trevalyne::TrainerFilter>() != nullptr;
        const StepResult result = playStep(driver_, *step, options_);
        if (result == StepResult::Failed) return false;
        // An Apply on home sends the form at once: that search is the newest
        // before anything is checked.
        if (onHome && step->kind == Step::Kind::Tap && step->argument == "Apply") applied();
        script_.push_back(line);
        ++moves_;
        if (result == StepResult::Frozen) {
            breaks("frozen screen after \"" + line + "\"");
            return false;
        }
        check(!step->nowait);
        return broken_.empty();
    }

    // Waits for `text` (an "expect" in the script) unless it shows already.
    bool ensure(const std::string& text) {
        if (!broken_.empty()) return false;
        if (driver_.showsText(text)) return true;
        if (!driver_.runUntil([&] { return driver_.showsText(text); }, options_.timeout)) return false;
        return play("expect " + text);
    }
    bool tap(const std::string& text) { return ensure(text) && play("tap " + text); }
    // A button that is off while a request runs (the picker's "Set
    // Location" while the place is looked up): waited for, and the wait kept
    // in the script as a "wait".
    bool tapWhenOn(const std::string& text) {
        if (!ensure(text)) return false;
        auto control = [&]() -> ui::Control* {
            for (ui::View* v = driver_.findText(text); v; v = v->superview())
                if (auto* c = dynamic_cast<ui::Control*>(v)) return c;
            return nullptr;
        };
        if (control() && !control()->isEnabled()) {
            const auto started = std::chrono::steady_clock::now();
            if (!driver_.runUntil([&] { auto* c = control(); return !c || c->isEnabled(); }, options_.timeout))
                return false;
            const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::ostringstream line;
            line.precision(2);
            line << std::fixed << "wait " << waited + 0.2;
            play(line.str());
        }
        return play("tap " + text);
    }
    // A hurried tap: only on what shows now.
    bool rush(const std::string& text) { return driver_.showsText(text) && play("nowait tap " + text); }
    bool tapAt(const std::string& point, bool nowait = false) {
        return play(std::string(nowait ? "nowait " : "") + "tapat " + point);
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
    template <class T>
    T* top() const {
        return dynamic_cast<T*>(driver_.topViewController());
    }
    bool atHome() const { return driver_.showsText("Find a Trainer") && driver_.showsText("Apply"); }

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

    // Log in from the start screen; `hurried`: leave the first log-in before
    // its reply (back) or tap it twice, then log in as another account.
    void login(unsigned account, bool hurried) {
        if (!tap("Log In") || !ensure("Forgot password?")) return;
        if (!fill(account)) return;
        std::string who = kAccounts[account].email;
        if (hurried) {
            if (chance(2)) {
                if (!rush("Log In") || !tapAt(kBackArrow, true)) return;
                account = (account + 1 + pick(2)) % 3;
                who = kAccounts[account].email;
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
        if (ensure("Find a Trainer")) signedIn_ = who;
        if (driver_.runUntil([&] { return driver_.showsText("Rate Session"); }, 1.5 * latency() + 1)) {
            ensure("Rate Session");
            tapAt("242 359");
            if (chance(2)) {
                rush("Done");
                menuDash();
            } else {
                tap("Done");
            }
        }
    }

    bool fill(unsigned account) {
        return tap("Email") && typeInto(kAccounts[account].email) && tap("Password") &&
               typeInto(kAccounts[account].password);
    }

    double latency() const { return options_.sandboxLatencyMs / 1000.0; }

    // Chooses a place, class types and a time on home; false when home did
    // not take them.
    bool chooseFilters(bool anotherCity) {
        auto* filter = top<trevalyne::TrainerFilter>();
        if (!filter || !atHome()) return false;
        unsigned choice = pick(5);
        if (anotherCity) {
            // A place in the other city than the last search's.
            const std::string city = Seed::shared().cityOfZip(search_.zip);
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
        filter = top<trevalyne::TrainerFilter>();
        if (!filter) return false;
        if (driver_.showsText("Date  /  Time") && !tap("Date  /  Time")) return false;
        // Class types: clear what was chosen, choose one to three others.
        if (!tapAt(pointOf(*filter->classButton)) || !ensure("Yoga")) return false;
        // What this home has chosen so far (a new home starts with none).
        const std::vector<std::string> chosen = *filter->specialties;
        for (const auto& type : chosen)
            if (!tap(type)) return false;
        chosenTypes_.clear();
        const unsigned count = 1 + pick(3);
        while (chosenTypes_.size() < count) {
            const std::string type = kClassTypes[pick(8)];
            if (std::find(chosenTypes_.begin(), chosenTypes_.end(), type) != chosenTypes_.end()) continue;
            if (!tap(type)) return false;
            chosenTypes_.push_back(type);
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

    // The trainers in the list on screen, with where to tap them.
    std::vector<std::pair<std::string, std::string>> listedTrainers() {
        std::vector<std::pair<std::string, std::string>> rows;
        for (auto* cell : driver_.findViews<trevalyne::TrainersCell>()) {
            const std::string name = cell->trainerName->text();
            if (name.empty() || name == kPickName) continue;
            const ui::Rect b = cell->bounds();
            const ui::Point p = cell->convertPoint({b.midX(), b.midY()}, nullptr);
            if (p.y < 80 || p.y > driver_.window().bounds().height() - 40) continue;
            rows.emplace_back(name, pointOf(*cell));
        }
        return rows;
    }

    // A trainer from the list, booked; `hurried`: another trainer opened at
    // once, a card form left mid-save, or Confirm tapped twice or left.
    void book(bool hurried) {
        auto rows = listedTrainers();
        if (rows.empty()) return;
        auto [name, point] = rows[pick(static_cast<unsigned>(rows.size()))];
        if (hurried && rows.size() > 1 && chance(2)) {
            if (!tapAt(point, true) || !tapAt(kBackArrow, true)) return;
            settleScreen(driver_, options_);
            rows = listedTrainers();
            if (rows.empty()) return;
            std::tie(name, point) = rows[pick(static_cast<unsigned>(rows.size()))];
        }
        trainer_ = name;
        if (!tapAt(point) || !tap("Start Booking")) return;
        driver_.runUntil([&] {
            return driver_.showsText("Confirm Booking") || driver_.showsText("Payment Options") ||
                   driver_.showsText("Add Credit Card") || driver_.presentedAlert();
        }, options_.timeout);
        if (driver_.showsText("Payment Options") && !tap("Quick Start")) return;
        if (driver_.runUntil([&] { return driver_.showsText("Add Credit Card") || driver_.showsText("Confirm Booking"); },
                             options_.timeout) &&
            driver_.showsText("Add Credit Card")) {
            if (!tap("Credit Card Number") || !typeInto("4242424242424242") || !tap("MM") || !typeInto("12") ||
                !tap("YYYY") || !typeInto("2031") || !tap("Security Code") || !typeInto("123") || !tapAt("52 332"))
                return;
            if (hurried && chance(2)) {
                // Left mid-save, by the cross or the back arrow.
                rush("Add Credit Card");
                tapAt(chance(2) ? kRightIcon : kBackArrow, true);
                return;
            }
            if (!tap("Add Credit Card")) return;
        }
        if (!ensure("Confirm Booking") || !tap("Edit Class Type")) return;
        const TrainerInfo* info = Seed::shared().byName(trainer_);
        if (!info || info->specialities.empty()) return;
        const std::string type = info->specialities[pick(static_cast<unsigned>(info->specialities.size()))];
        if (!tap(type)) return;
        settleScreen(driver_, options_);
        if (!driver_.showsText("Confirm Booking")) return;
        ++attempts_;
        if (!hurried) {
            if (tap("Confirm Booking")) ensure("Enjoy your Workout!");
            return;
        }
        if (!rush("Confirm Booking")) return;
        switch (pick(3)) {
        case 0:
            rush("Confirm Booking");
            break;
        case 1:
            tapAt(kBackArrow, true);
            break;
        default:
            menuDash();
            break;
        }
    }

    void openFromMenu(const char* entry) {
        if (!tapAt(kMenuIcon) || !tap(entry)) return;
    }

    // My Workouts, pulled; `hurried`: pulled again while it reloads, or left
    // for the menu, or a log-out while the reload runs.
    void workouts(bool hurried) {
        openFromMenu("My Workouts");
        if (!ensure("Upcoming Workouts") && !ensure("No Workout History")) return;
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
            if (tapAt(kMenuIcon, true) && rush("My Account")) {
                if (!tap("Log Out")) return;
                signedIn_.clear();
                if (ensure("Log In")) login(pick(3), false);
            }
            break;
        }
    }

    // A new e-mail saved from My Account; `hurried`: left before the reply.
    void changeEmail(bool hurried) {
        openFromMenu("My Account");
        if (!ensure("Billing Information") || !tapAt("330 364") || !ensure("Change Email")) return;
        const std::string email = "casey" + std::to_string(++emails_) + "." + std::to_string(pick(100000)) + "@sandbox.test";
        if (!typeInto(email)) return;
        if (!hurried) {
            if (tap("Save")) ensure(email);
            return;
        }
        if (!rush("Save")) return;
        if (chance(2)) tapAt(kBackArrow, true);
        else menuDash();
    }

    void logOutAndIn(bool hurried) {
        if (hurried) {
            // A reload on its way while the account goes.
            openFromMenu("My Workouts");
            if (!play("nowait pull") || !tapAt(kMenuIcon, true) || !rush("My Account") || !tap("Log Out")) return;
        } else {
            openFromMenu("My Account");
            if (!tap("Log Out")) return;
        }
        signedIn_.clear();
        if (!ensure("Log In")) return;
        unsigned next = pick(3);
        login(next, chance(3));
    }

    // Back to a screen a flow starts from: home signed in, or the start
    // screen; false when no way back was found.
    bool toKnownScreen() {
        for (int tries = 0; tries < 8 && broken_.empty(); ++tries) {
            settleScreen(driver_, options_);
            closeAlerts();
            if (!broken_.empty()) return false;
            if (atHome() && top<trevalyne::TrainerFilter>()) return true;
            if (driver_.showsText("Get Started") && driver_.showsText("Log In")) {
                signedIn_.clear();
                return true;
            }
            if (driver_.showsText("SKIP")) {
                play("tap SKIP");
            } else if (driver_.showsText("Logout")) {
                play("tap Logout");
                signedIn_.clear();
            } else if (tries % 3 == 0 && tapAt(kMenuIcon) && driver_.showsText("My Workouts")) {
                tap("Home");
            } else if (tries % 3 == 1) {
                tapAt(kBackArrow);
            } else {
                tapAt(kRightIcon);
            }
        }
        return false;
    }

    // Closes the alerts on screen with their first action; an alert that
    // comes again as soon as it was closed was shown twice.
    void closeAlerts() {
        std::optional<testing::AlertInfo> last;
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
            if (alert->title.find("Enjoy your Workout!") != std::string::npos ||
                alert->message.find("Enjoy your Workout!") != std::string::npos)
                ++confirmations_;
            last = alert;
            if (!play("tap " + alert->actions.front())) return;
        }
    }

    // --- what must always hold ------------------------------------------------

    void breaks(const std::string& what) {
        if (std::find(broken_.begin(), broken_.end(), what) == broken_.end()) broken_.push_back(what);
    }

    void check(bool atRest) {
        checkAlertsKept();
        checkBookings();
        if (!atRest) return;
        // A screen at rest may still wait for a reload's reply: it has until
        // two replies' time to agree with the sandbox.
        auto problems = screenProblems();
        if (!problems.empty())
            driver_.runUntil([&] { return (problems = screenProblems()).empty(); }, 2 * latency() + 2);
        for (const auto& p : problems) breaks(p);
    }

    // A presentation refused while another shows: an alert that no one saw.
    void checkAlertsKept() {
        const auto lines = foundation::Console::shared().lines();
        for (std::size_t i = consoleSeen_; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const auto at = line.find("Warning: Attempt to present <");
            if (at == std::string::npos) continue;
            const auto end = line.find('>', at);
            const std::string presented = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (presented.find("Alert") != std::string::npos) breaks("an alert was lost: " + line);
        }
        consoleSeen_ = lines.size();
    }

    void checkBookings() {
        const auto rows = state_.query(
            "SELECT w.id, w.trainer_id, w.class_type, w.location, a.email FROM workouts w JOIN accounts a "
            "ON a.id = w.account_id WHERE w.id > CAST(? AS INTEGER)",
            {baseWorkout_});
        const int made = static_cast<int>(rows.size());
        if (made > attempts_)
            breaks(std::to_string(made) + " bookings stored for " + std::to_string(attempts_) + " tapped confirmations");
        if (confirmations_ > made)
            breaks(std::to_string(confirmations_) + " booking confirmations shown for " + std::to_string(made) +
                   " bookings stored");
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

    std::vector<std::string> screenProblems() {
        std::vector<std::string> found;
        auto breaks = [&](const std::string& what) { found.push_back(what); };
        if (driver_.presentedAlert()) return found;
        // The trainer list shows the newest search's trainers only.
        if (top<trevalyne::Trainers>() && search_.valid) {
            const auto allowed = Seed::shared().near(search_.zip, search_.types);
            for (auto* cell : driver_.findViews<trevalyne::TrainersCell>()) {
                const std::string name = cell->trainerName->text();
                if (name.empty() || name == kPickName) continue;
                std::string asked;
                for (const auto& t : search_.types) asked += (asked.empty() ? "" : ",") + t;
                if (!allowed.count(name))
                    breaks("the list for " + asked + " near " + search_.zip + " shows " + name);
                for (const auto& type : splitTypes(cell->trainerSkills->text()))
                    if (std::find(search_.types.begin(), search_.types.end(), type) == search_.types.end())
                        breaks("the list for " + asked + " near " + search_.zip + " labels " + name + " \"" +
                               cell->trainerSkills->text() + "\"");
            }
        }
        // A trainer's profile or booking shows the trainer last tapped.
        if (!trainer_.empty()) {
            std::string shown;
            if (auto* profile = top<trevalyne::TrainerDetailsScreen>()) shown = profile->trainerHeader->name->text();
            if (auto* review = top<trevalyne::BookingReview>()) shown = review->reviewHeader->name->text();
            if (!shown.empty() && shown != trainer_ && shown != kPickName)
                breaks("the trainer tapped was " + trainer_ + ", the screen shows " + shown);
        }
        if (signedIn_.empty()) return found;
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
        signedIn_ = email.empty() ? signedIn_ : email;
        // Nothing of another account: its e-mail, its workouts.
        for (const std::string& text : driver_.visibleTexts()) {
            if (text.find("@sandbox.test") == std::string::npos || text.find(' ') != std::string::npos) continue;
            if (driver_.showsText("Change Email") || top<ui::ViewController>() == nullptr) continue;
            if (text != email && driver_.showsText("Billing Information"))
                breaks("My Account shows " + text + "; the account's e-mail is " + email);
        }
        std::set<std::string> mine;
        for (const auto& row : state_.query("SELECT id FROM workouts WHERE account_id = CAST(? AS INTEGER)", {id}))
            mine.insert(row[0]);
        for (auto* cell : driver_.findViews<trevalyne::WorkoutCell>())
            if (!cell->shownSessionId.empty() && !mine.count(cell->shownSessionId))
                breaks("My Workouts of " + email + " shows session " + cell->shownSessionId + " of another account");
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

    struct SearchAsked {
        std::string zip;
        std::vector<std::string> types;
        bool valid = false;
    };

    testing::Driver& driver_;
    const Options& options_;
    std::mt19937 random_;
    StateFile state_;
    bool faults_ = false;
    std::string baseWorkout_;
    std::size_t consoleSeen_ = 0;
    std::vector<std::string> script_;
    std::vector<std::string> broken_;
    int moves_ = 0;
    // What the screens said: who is signed in, the newest search, the
    // trainer last opened, bookings confirmed and tapped.
    std::string signedIn_;
    std::string accountId_;
    SearchAsked search_;
    std::vector<std::string> chosenTypes_;
    std::string trainer_;
    int confirmations_ = 0;
    int attempts_ = 0;
    int emails_ = 0;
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

// How many flows (a log-in, a search and booking, a reload, an e-mail change,
// a menu dash...) one run walks.
constexpr int kFlowsPerRun = 8;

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
    Explorer explorer(driver, options, seed, databaseFile);
    explorer.run(kFlowsPerRun);
    std::ofstream out(reportFile);
    out << "moves " << explorer.moves() << " broken " << explorer.broken().size() << "\n";
    for (const auto& what : explorer.broken()) out << "broken: " << what << "\n";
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
        std::string line, script;
        std::vector<std::string> broken;
        bool inScript = false;
        while (std::getline(in, line)) {
            if (inScript) script += line + "\n";
            else if (line.rfind("moves ", 0) == 0) moves = std::atoi(line.c_str() + 6);
            else if (line.rfind("broken: ", 0) == 0) broken.push_back(line.substr(8));
            else if (line == "script:") inScript = true;
        }
        if (code != 0 && broken.empty())
            broken.push_back(text.empty() ? "the run ended with status " + std::to_string(code) + " (see " + log + ")"
                                          : "the run ended with status " + std::to_string(code));
        totalMoves += moves;
        std::cout << "run " << runSeed << ": " << moves << " moves, "
                  << (broken.empty() ? "every invariant held" : std::to_string(broken.size()) + " broken") << std::endl;
        if (broken.empty()) {
            fs::remove(log, ec);
            continue;
        }
        ++failedRuns;
        totalBroken += static_cast<int>(broken.size());
        const std::string scriptFile = (fs::path(outDir) / (name + ".txt")).string();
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
