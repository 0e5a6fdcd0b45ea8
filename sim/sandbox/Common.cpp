/*
 * Shared helpers for the sandbox server. A JSON seed file is loaded into trainer records, and the
 * file must hold a fixed set of other sections. Each request is wrapped in a Call that gathers
 * query and url-encoded form parameters and checks them. Call::account resolves an access token by
 * its digest in the tokens table, then loads the account row. Date and time helpers work in local
 * time, and libsodium (started lazily on the first secret call) hashes passwords and makes tokens,
 * digests and codes.
 */
#include <sodium.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "Context.h"
#include "foundation/Text.h"

namespace sandbox {

// Seed -------------------------------------------------------------------------

const TrainerSeed* Seed::trainer(const std::string& id) const {
    // Linear scan returning the first trainer with a matching id, as a pointer into trainers; it
    // stays valid only while that vector is left unchanged.
    for (const auto& t : trainers)
        if (t.id == id) return &t;
    return nullptr;
}

Seed Seed::load(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the seed file " + path);
    Seed seed;
    try {
        // The whole parsed document is kept in raw so other sections can be read from it later.
        seed.raw = JSON::parse(in);
        // Required fields use at(), which throws when absent; optional ones use value() with an
        // empty or false default.
        for (const auto& t : seed.raw.at("trainers")) {
            TrainerSeed trainer;
            trainer.id = t.at("id").get<std::string>();
            trainer.firstname = t.at("firstname").get<std::string>();
            trainer.lastname = t.at("lastname").get<std::string>();
            trainer.username = t.value("username", "");
            trainer.zip = t.at("zip").get<std::string>();
            trainer.city = t.value("city", "");
            trainer.specialities = t.at("specialities").get<std::vector<std::string>>();
            trainer.experience = t.value("experience", "");
            trainer.accolades = t.value("accolades", "");
            trainer.certification = t.value("certification", "");
            trainer.past = t.value("past", "");
            trainer.fullyBooked = t.value("fullyBooked", false);
            trainer.placeholderPhoto = t.value("placeholderPhoto", false);
            // The index is the trainer's position in the file order, so the third trainer gets 2.
            trainer.index = seed.trainers.size();
            seed.trainers.push_back(std::move(trainer));
        }
        // These sections are only checked for presence; their contents are not validated here.
        for (const char* key : {"accounts", "classTypes", "prices", "copy", "promoCodes", "cities", "reviews",
                                "workouts", "places", "cards"})
            if (!seed.raw.contains(key)) throw std::runtime_error(std::string("no \"") + key + "\"");
    } catch (const std::exception& e) {
        // Every parse, missing-key or type error is rewrapped with the path, so callers see a
        // single runtime_error kind.
        throw std::runtime_error("the seed file " + path + " is not usable: " + e.what());
    }
    return seed;
}

Refusal refusal(const std::string& message, int status) {
    // The same message appears both as message and as the only entry of errors, while status
    // travels beside the body.
    return Refusal{status, JSON{{"result", "error"}, {"message", message}, {"errors", JSON::array({message})}}};
}

// Parameters -------------------------------------------------------------------

Call::Call(const httplib::Request& request, Context& context) : request_(request), context_(context) {
    for (const auto& [key, value] : request.params) params_.emplace(key, value);
    // Only a form is read as parameters: a body of another type is bytes.
    std::string type = request.get_header_value("Content-Type");
    // Lower-casing lets any casing match, and the prefix test (rfind at 0) accepts a trailing ";
    // charset=utf-8".
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    if (request.method == "POST" && type.rfind("application/x-www-form-urlencoded", 0) == 0) {
        httplib::Params form;
        httplib::detail::parse_query_text(request.body, form);
        for (const auto& [key, value] : form) params_.emplace(key, value);
    }
}

// Returns a copy of the value stored under the name, or nullopt when the name is absent.
std::optional<std::string> Call::param(const std::string& name) const {
    auto it = params_.find(name);
    if (it == params_.end()) return std::nullopt;
    return it->second;
}

// An empty value counts as missing. The limit is in bytes, not characters.
std::string Call::need(const std::string& name, std::size_t max) const {
    auto value = param(name);
    if (!value || value->empty()) throw refusal("Missing " + name, 400);
    if (value->size() > max) throw refusal("The " + name + " is too long", 400);
    if (!isValidUTF8(*value)) throw refusal("The " + name + " is not readable text", 400);
    return *value;
}

// An absent parameter yields an empty string, and a present but empty one is returned without
// error.
std::string Call::optional(const std::string& name, std::size_t max) const {
    auto value = param(name);
    if (!value) return {};
    if (value->size() > max) throw refusal("The " + name + " is too long", 400);
    if (!isValidUTF8(*value)) throw refusal("The " + name + " is not readable text", 400);
    return *value;
}

Account Call::account() {
    auto token = param("access_token");
    if (!token || token->empty()) throw refusal("Please log in again", 401);
    // Oversized tokens are refused before hashing. Every token failure gives the same message and
    // status 401.
    if (token->size() > 128) throw refusal("Please log in again", 401);
    // Only the digest is queried and stored, kept in tokenDigest_ for later use in this call.
    tokenDigest_ = digest(*token);
    auto rows = db().query("SELECT account_id, last_used FROM tokens WHERE digest = ?", {tokenDigest_});
    if (rows.empty()) throw refusal("Please log in again", 401);
    const std::time_t now = context_.now();
    const std::time_t lastUsed = rows[0].integer(1);
    // A token last used exactly kSessionIdleSeconds ago already counts as expired, and it is
    // deleted before refusing.
    if (lastUsed <= now - kSessionIdleSeconds) {
        db().run("DELETE FROM tokens WHERE digest = ?", {tokenDigest_});
        throw refusal("Please log in again", 401);
    }
    // Written at most once a minute: most requests only read.
    if (lastUsed < now - 60)
        db().run("UPDATE tokens SET last_used = ? WHERE digest = ?", {std::int64_t(now), tokenDigest_});
    // The token row gives the account id, and a token whose account row is gone is still refused.
    auto account = loadAccount(db(), rows[0].integer(0));
    if (!account) throw refusal("Please log in again", 401);
    return *account;
}

// The column order in this query must match the indices read below.
std::optional<Account> loadAccount(Db& db, std::int64_t id) {
    auto rows = db.query(
        "SELECT id, email, firstname, lastname, mobile, type, location, passport, passport_start, order_placed, "
        "billing_end, customer, trainer_id FROM accounts WHERE id = ?",
        {id});
    if (rows.empty()) return std::nullopt;
    const DbRow& r = rows[0];
    Account a;
    a.id = r.integer(0);
    a.email = r.text(1);
    a.firstname = r.text(2);
    a.lastname = r.text(3);
    a.mobile = r.text(4);
    a.type = r.text(5);
    a.location = r.text(6);
    a.passport = r.integer(7);
    a.passportStart = r.text(8);
    a.orderPlaced = r.integer(9);
    a.billingEnd = r.text(10);
    a.customer = r.text(11);
    a.trainerId = r.text(12);
    return a;
}

// Dates ------------------------------------------------------------------------

std::string localText(std::time_t t, const char* pattern) {
    // Formats in the process's local time zone into a 64-byte buffer.
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, pattern, &tm);
    return buffer;
}

std::string dateText(std::time_t t) { return localText(t, "%Y-%m-%d"); }

// Seconds are always written as 00.
std::string timeText(std::time_t t) { return localText(t, "%H:%M:00"); }

namespace {

// A position past the end of the string counts as a non-digit.
bool digitsAt(const std::string& s, std::initializer_list<std::size_t> positions) {
    for (std::size_t p : positions)
        if (p >= s.size() || !std::isdigit(static_cast<unsigned char>(s[p]))) return false;
    return true;
}

}  // namespace

// The shape is checked first, so every stoi below sees two or four digits and cannot throw.
bool isDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digitsAt(text, {0, 1, 2, 3, 5, 6, 8, 9}))
        return false;
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    std::tm tm{};
    tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Noon keeps a daylight-saving shift near midnight from moving the day. mktime normalises, so
    // 2023-02-31 becomes 3 March, and tm_mday 3 differs from 31.
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    std::mktime(&tm);
    return tm.tm_mday == day;  // 31 February rolls over
}

bool isTime(const std::string& text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':' || !digitsAt(text, {0, 1, 3, 4, 6, 7})) return false;
    // 23:59:59 passes, while 24:00:00 and a seconds field of 60 are refused.
    return std::stoi(text.substr(0, 2)) < 24 && std::stoi(text.substr(3, 2)) < 60 && std::stoi(text.substr(6, 2)) < 60;
}

// Both parts are validated first, and tm_isdst -1 lets mktime decide whether daylight saving
// applies.
std::optional<std::time_t> parseDateTime(const std::string& date, const std::string& time) {
    if (!isDate(date) || !isTime(time)) return std::nullopt;
    std::tm tm{};
    tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(date.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(date.substr(8, 2));
    tm.tm_hour = std::stoi(time.substr(0, 2));
    tm.tm_min = std::stoi(time.substr(3, 2));
    tm.tm_sec = std::stoi(time.substr(6, 2));
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Adding to tm_mday and normalising keeps the wall-clock time across daylight-saving changes and
// month ends: 31 January plus 1 gives 1 February at the same hour.
std::time_t addDays(std::time_t t, int days) {
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_mday += days;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Secrets ----------------------------------------------------------------------

namespace {

void needSodium() {
    // The static is initialised once. sodium_init returns 1 when already started, so any
    // non-negative result counts as ready.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium cannot start");
}

std::string hex(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex writes a terminating NUL, so one extra byte is reserved and then popped. 32
    // bytes give 64 characters.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

// Argon2id at a cost that keeps a log-in well under a tenth of a second here.
constexpr unsigned long long kHashOps = 2;
// 8 MiB of memory per hash.
constexpr std::size_t kHashMemory = 8u << 20;

}  // namespace

std::string hashPassword(const std::string& password) {
    needSodium();
    char out[crypto_pwhash_STRBYTES];
    // The output string encodes the algorithm, cost and salt, so verification needs nothing else.
    if (crypto_pwhash_str(out, password.data(), password.size(), kHashOps, kHashMemory) != 0)
        throw std::runtime_error("out of memory hashing a password");
    return out;
}

bool verifyPassword(const std::string& hash, const std::string& password) {
    needSodium();
    // A stored hash plus its terminator must fit in crypto_pwhash_STRBYTES. Anything else is
    // rejected without calling libsodium.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string newToken() {
    needSodium();
    unsigned char bytes[32];
    // 32 random bytes become a 64-character hex token.
    randombytes_buf(bytes, sizeof bytes);
    return hex(bytes, sizeof bytes);
}

std::string digest(const std::string& text) {
    needSodium();
    unsigned char out[crypto_generichash_BYTES];
    // An unkeyed generic hash is deterministic, so the same token always finds the same tokens
    // row.
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    return hex(out, sizeof out);
}

std::string sixDigitCode() {
    needSodium();
    char buffer[8];
    // randombytes_uniform gives 0 to 999999 without modulo bias, and zero padding turns 42 into
    // "000042". Eight bytes hold six digits and the NUL.
    std::snprintf(buffer, sizeof buffer, "%06u", static_cast<unsigned>(randombytes_uniform(1000000)));
    return buffer;
}

bool isEmailAddress(const std::string& text) {
    const auto at = text.find('@');
    // Requires exactly one '@', and it must not be the first character.
    if (at == std::string::npos || at == 0 || text.find('@', at + 1) != std::string::npos) return false;
    const auto dot = text.find('.', at);
    if (dot == std::string::npos || dot == at + 1 || dot + 1 >= text.size()) return false;
    for (char c : text)
        if (std::isspace(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// Well-formed UTF-8 as Unicode defines it (ICU): no overlong forms, no
// surrogates, nothing past U+10FFFF, no cut sequence.
bool isValidUTF8(const std::string& text) {
    // NUL never belongs in a parameter.
    return text.find('\0') == std::string::npos && foundation::isValidUTF8(text);
}

}  // namespace sandbox
