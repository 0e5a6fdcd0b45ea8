#pragma once
// App-wide state shared by every screen. Each global is made on first use
// (thread-safe) and lives for the process; all of them are read and written on
// the main thread only. resetAppState() puts everything back to its initial
// value for tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Date.h"

namespace trevalyne {

class User;
class Search;
class Trainer;
class Workouts;
class Reviews;

// Base of every backend request URL ("https://.../api/"), read from the
// "backendURL" setting on first use and again by resetAppState().
std::string& url();

// The signed-in account. One object for the life of the process: screens may
// keep the shared pointer; signing out resets its fields in place.
std::shared_ptr<User>& user();
// The booking form being edited.
std::shared_ptr<Search>& search();

// Trainers of the last search, the backend's own pick last.
std::vector<std::shared_ptr<Trainer>>& trainers();
// The backend's own pick of the last search.
std::vector<std::shared_ptr<Trainer>>& trevalyneTrainer();
// Class types on offer.
std::vector<std::string>& classTypes();

std::vector<std::shared_ptr<Workouts>>& upcomingWorkouts();
std::vector<std::shared_ptr<Workouts>>& pastWorkouts();
// The moment against which workouts are split into upcoming and past: the
// clock's time at first use, never renewed.
foundation::Date& compareDate();
// compareDate as device-local "yyyy-MM-dd" and "HH:mm:00", rewritten at each
// workouts load.
std::string& todaysDate();
std::string& todaysTime();

// The client chose to pay per session with the card on file.
bool& paymentSelected();
// The plan chooser was dismissed.
bool& paymentDismissed();

// Per-session prices.
double& singleSession();
double& passport4Session();
double& passport8Session();
// Monthly plan prices.
double& passport1();
double& passport2();
double& passport4();
double& passport8();
// The prices above came from the backend (false until the start-up load
// answers; the price globals are 0 until then).
bool& pricesLoaded();

// Minimum hours between now and a bookable session.
int& advanceHour();
// Newest app version the backend knows of.
std::string& latestAppVersion();

// Up to ten reviews of the trainer on show (commented ones first), and that
// trainer's reviews without a comment.
std::vector<std::shared_ptr<Reviews>>& trainerReviews();
std::vector<std::shared_ptr<Reviews>>& trainerReviewsNoComment();

// Texts fetched from the backend at start.
std::string& sharePage();
std::string& shareSMS();
std::string& trainerSharePage();
std::string& trainerShareSMS();
std::string& goldDescription();
std::string& platinumDescription();

// Puts every global back to its initial value (new `user` and `search`
// objects, empty lists, zero prices, url re-read from the settings), runs the
// registered reset hooks, and makes replies of requests sent before the reset
// be ignored (no store, no completion).
void resetAppState();
// Registers work that resetAppState() also does (globals kept elsewhere).
void addAppStateResetHook(std::function<void()> hook);
// Bumped by every resetAppState(); requests compare it to drop stale replies.
std::uint64_t appStateGeneration();

// The current session: one account from the sign-in attempt that began it
// (beginSession()) to its log-out (endSession()). A reply to a request sent in
// an earlier session writes nothing: the account it belongs to has signed
// out, or the attempt was abandoned. Generations only grow.
std::uint64_t sessionGeneration();
// A sign-in attempt (log-in, sign-up, a stored sign-in resumed) starts a new
// session and returns its generation; whatever belonged to the one before
// is over.
std::uint64_t beginSession();
bool isCurrentSession(std::uint64_t session);
// Ends the current session, whichever it is (a log-out).
void endSession();
// Ends `session` only while it is still current: an abandoned attempt ends
// its own session, never a newer one. Returns whether it ended anything.
bool endSession(std::uint64_t session);

}  // namespace trevalyne
