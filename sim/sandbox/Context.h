#pragma once
// What every handler of the sandbox sees: the state, the seed, the request's
// parameters and the caller's account.
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "Db.h"
#include "Sandbox.h"

namespace sandbox {

using JSON = nlohmann::ordered_json;

struct TrainerSeed {
    std::string id;
    std::string firstname, lastname, username, zip, city;
    std::vector<std::string> specialities;
    std::string experience, accolades, certification, past;
    bool fullyBooked = false;
    bool placeholderPhoto = false;
    std::size_t index = 0;
};

struct Seed {
    JSON raw;
    std::vector<TrainerSeed> trainers;
    const TrainerSeed* trainer(const std::string& id) const;
    // Loads and checks the file; throws std::runtime_error with the reason.
    static Seed load(const std::string& path);
};

// A reply that says no: sent as it stands with its status.
struct Refusal {
    int status = 200;
    JSON body;
};
// {"result":"error","message":text,"errors":[text]}
Refusal refusal(const std::string& message, int status = 200);

struct Account {
    std::int64_t id = 0;
    std::string email, firstname, lastname, mobile, type, location;
    std::int64_t passport = 0;
    std::string passportStart;
    std::int64_t orderPlaced = 0;
    std::string billingEnd, customer, trainerId;
};

// A session ends after this long without a request: on the sandbox's own
// clock, which tests move.
constexpr std::time_t kSessionIdleSeconds = 30 * 86400;
// A card token is stored within this long of its making, or not at all.
constexpr std::time_t kCardTokenSeconds = 3600;

struct Context {
    Db& db;
    const Seed& seed;
    const Options& options;
    std::string origin;
    std::function<void(const std::string&)> console;
    std::time_t now() const { return options.now ? options.now() : std::time(nullptr); }
    // Log-ins whose password is being checked, per key of the bound on
    // wrong passwords; under the state lock. Told when one ends.
    std::map<std::string, int> loginsUnderWay{};
    std::condition_variable_any loginDone{};
};

// Longest text any parameter may hold.
constexpr std::size_t kMaxValue = 2000;
// A client's comment holds as many characters as the app lets one type,
// counted as people count them: one may take any number of bytes.
constexpr std::size_t kMaxCommentCharacters = 500;
// A whole form as it comes, its values percent-encoded: room for a comment
// of 500 emoji families (41 bytes each with skin tones, three bytes sent a
// byte) beside the other fields. Every other body is bounded by the door.
constexpr std::size_t kMaxForm = 80'000;

class Call {
public:
    Call(const httplib::Request& request, Context& context);
    const httplib::Request& request() const { return request_; }
    Context& context() { return context_; }
    Db& db() { return context_.db; }
    const Seed& seed() const { return context_.seed; }

    // The parameter as sent, when present.
    std::optional<std::string> param(const std::string& name) const;
    // A parameter that must be present, not empty and at most `max` bytes of
    // UTF-8; refuses the request otherwise.
    std::string need(const std::string& name, std::size_t max = kMaxValue) const;
    // A parameter that may be missing or empty; refuses it when too long.
    std::string optional(const std::string& name, std::size_t max = kMaxValue) const;
    // The account whose "access_token" came with the request; refuses the
    // request when the token is missing, unknown, logged out or idle past
    // kSessionIdleSeconds.
    Account account();
    // The token digest of this request (after account()).
    const std::string& tokenDigest() const { return tokenDigest_; }

private:
    const httplib::Request& request_;
    Context& context_;
    std::multimap<std::string, std::string> params_;
    std::string tokenDigest_;
};

using Handler = std::function<JSON(Call&)>;
struct Endpoint {
    const char* method;
    const char* name;  // after "/api/"
    Handler handler;
};
// The backend's endpoints, one handler each.
const std::vector<Endpoint>& backendEndpoints();

// Reads an account row by id; nullopt when gone.
std::optional<Account> loadAccount(Db& db, std::int64_t id);

// Creates the tables and, when empty, fills them from the seed.
void prepareState(Context& context, bool reset);

// Free times of a trainer from `advanceHour` hours on: day -> sorted
// "HH:mm:00" texts.
std::map<std::string, std::vector<std::string>> freeSlots(Context& context, const TrainerSeed& trainer);
// Why the trainer takes no session starting then (a time they do not offer,
// or one that overlaps a session they have), or nullopt when they take it.
// Whether the time has passed is the caller's to check.
std::optional<std::string> unavailable(Context& context, const TrainerSeed& trainer, const std::string& date,
                                       const std::string& start);
// The seed's city of a ZIP code, or of a place as the app writes it (an
// address, maybe after a name line): "" when it is in none of them.
std::string cityOfZip(const Seed& seed, const std::string& zip);
std::string cityOfPlace(const Seed& seed, const std::string& place);

// Dates and times in the device's zone.
std::string localText(std::time_t t, const char* pattern);  // strftime
std::string dateText(std::time_t t);           // yyyy-MM-dd
std::string timeText(std::time_t t);           // HH:mm:00
std::optional<std::time_t> parseDateTime(const std::string& date, const std::string& time);
bool isDate(const std::string& text);
bool isTime(const std::string& text);
std::time_t addDays(std::time_t t, int days);

// Secrets (libsodium).
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);
std::string newToken();                       // 64 hex characters
std::string digest(const std::string& text);  // hex of a keyed-free hash
std::string sixDigitCode();
// A phone number as the sandbox keeps it: `key`, its canonical form (E.164,
// the United States when no country is given), is the same however one
// line is written; `usable`: whether an account may take it.
struct Phone {
    std::string key;
    bool usable = false;
};
// Nullopt when the text cannot be read as a number.
std::optional<Phone> readPhone(const std::string& text);
bool isEmailAddress(const std::string& text);
// Well-formed UTF-8 without NUL characters.
bool isValidUTF8(const std::string& text);

// The key of a trainer's dashboard page for the session of `token`: it
// lives and ends with that session; the state keeps only its digest.
std::string dashboardKey(const std::string& token);
// The dashboard page's address for that session.
std::string dashboardURL(Context& context, std::int64_t account, const std::string& token);

// Stand-in services beside the backend (places, card tokens, webhook, pages,
// photos), registered on the server.
void addServices(httplib::Server& server, Context& context);

// The FAQ, terms and trainer dashboard pages with their style sheet.
void addPages(httplib::Server& server, Context& context);

// Trainer photos: initials on a colour, PNG or JPEG bytes.
std::string trainerPhoto(const std::string& initials, std::size_t colour, bool jpeg);

}  // namespace sandbox
