// The sandbox's tables, the seed that fills them, and the free-slot rule.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "Context.h"

namespace sandbox {

namespace {

const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  firstname TEXT NOT NULL DEFAULT '', lastname TEXT NOT NULL DEFAULT '',
  mobile TEXT NOT NULL DEFAULT '', mobile_digits TEXT NOT NULL DEFAULT '',
  type TEXT NOT NULL DEFAULT 'User', location TEXT NOT NULL DEFAULT '',
  passport INTEGER NOT NULL DEFAULT 0, passport_start TEXT NOT NULL DEFAULT '',
  order_placed INTEGER NOT NULL DEFAULT 0, billing_end TEXT NOT NULL DEFAULT '',
  customer TEXT NOT NULL DEFAULT '', trainer_id TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS tokens(
  digest TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created INTEGER NOT NULL,
  dashboard TEXT NOT NULL DEFAULT '',
  card_seen TEXT NOT NULL DEFAULT '',
  last_used INTEGER NOT NULL DEFAULT 0,
  promo TEXT NOT NULL DEFAULT '',
  plan_seen INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sms_misses(mobile_digits TEXT NOT NULL, caller TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sms_misses_by_number ON sms_misses(mobile_digits, at);
CREATE INDEX IF NOT EXISTS sms_misses_by_caller ON sms_misses(caller, at);
CREATE TABLE IF NOT EXISTS caller_uses(kind TEXT NOT NULL, caller TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS caller_uses_by_caller ON caller_uses(kind, caller, at);
CREATE TABLE IF NOT EXISTS sms_asks(
  caller TEXT NOT NULL, mobile_digits TEXT NOT NULL, at INTEGER NOT NULL, sent INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS sms_asks_by_caller ON sms_asks(caller, at);
CREATE TABLE IF NOT EXISTS login_misses(
  key TEXT PRIMARY KEY, window_start INTEGER NOT NULL, misses INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS cards(
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  brand TEXT NOT NULL, last4 TEXT NOT NULL, declines INTEGER NOT NULL DEFAULT 0,
  ref TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS card_tokens(
  id TEXT PRIMARY KEY, brand TEXT NOT NULL, last4 TEXT NOT NULL, declines INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL, caller TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS workouts(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  trainer_id TEXT NOT NULL, date TEXT NOT NULL, start TEXT NOT NULL,
  location TEXT NOT NULL DEFAULT '', class_type TEXT NOT NULL DEFAULT '', size TEXT NOT NULL DEFAULT '1-On-1',
  comments TEXT NOT NULL DEFAULT '', status INTEGER NOT NULL DEFAULT 1,
  rating INTEGER NOT NULL DEFAULT 0, rating_comments TEXT NOT NULL DEFAULT '',
  on_passport INTEGER NOT NULL DEFAULT 0, promo TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS workouts_by_trainer ON workouts(trainer_id, date, start);
CREATE INDEX IF NOT EXISTS workouts_by_account ON workouts(account_id);
CREATE TABLE IF NOT EXISTS reviews(
  id INTEGER PRIMARY KEY, trainer_id TEXT NOT NULL, firstname TEXT NOT NULL, lastname TEXT NOT NULL,
  rating INTEGER NOT NULL, comments TEXT NOT NULL DEFAULT '', workout_id INTEGER);
CREATE INDEX IF NOT EXISTS reviews_by_trainer ON reviews(trainer_id);
)SQL";

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return text;
}

// A cart belongs to the session that filled it and ends with it.
const char* kCarts = R"SQL(
CREATE TABLE IF NOT EXISTS carts(
  token_digest TEXT PRIMARY KEY REFERENCES tokens(digest) ON DELETE CASCADE,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  trainer_id TEXT NOT NULL, date TEXT NOT NULL, start TEXT NOT NULL, class_type TEXT NOT NULL,
  location TEXT NOT NULL, comments TEXT NOT NULL DEFAULT '');
)SQL";

// A texted code belongs to the number and to the caller that asked for it.
const char* kCodes = R"SQL(
CREATE TABLE IF NOT EXISTS sms_codes(
  mobile_digits TEXT NOT NULL, caller TEXT NOT NULL, digest TEXT NOT NULL, expires INTEGER NOT NULL,
  tries INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(mobile_digits, caller));
)SQL";

bool hasColumn(Db& db, const char* table, const char* column) {
    for (const auto& row : db.query(std::string("SELECT name FROM pragma_table_info('") + table + "')"))
        if (row.text(0) == column) return true;
    return false;
}

// State files of earlier builds: dashboard keys lived, one per account and
// for good, in the accounts table; now they belong to sessions.
void migrate(Db& db) {
    if (hasColumn(db, "accounts", "dashboard_key")) {
        // Freed pages are zeroed, so the old keys do not linger in the file.
        db.script("PRAGMA secure_delete = ON; UPDATE accounts SET dashboard_key = ''; "
                  "ALTER TABLE accounts DROP COLUMN dashboard_key; PRAGMA secure_delete = OFF;");
    }
    if (!hasColumn(db, "tokens", "dashboard"))
        db.script("ALTER TABLE tokens ADD COLUMN dashboard TEXT NOT NULL DEFAULT ''");
    db.script("CREATE INDEX IF NOT EXISTS tokens_by_dashboard ON tokens(dashboard)");
    // Carts were kept one per account, so two sessions of an account booked
    // each other's choice. A cart lives only between "cart" and "book", and
    // which session filled an old one is not known: they go.
    if (hasColumn(db, "carts", "account_id") && !hasColumn(db, "carts", "token_digest"))
        db.script("DROP TABLE carts");
    db.script(kCarts);
    // Wrong codes now count per code, sends per number (sms_asks).
    db.script("DROP TABLE IF EXISTS sms_limits");
    // Each card stored has a reference of its own, and each session the
    // card it last saw: for the sessions already open, the card on file.
    if (!hasColumn(db, "cards", "ref")) {
        db.script("ALTER TABLE cards ADD COLUMN ref TEXT NOT NULL DEFAULT ''");
        db.script("UPDATE cards SET ref = 'card_' || account_id WHERE ref = ''");
    }
    if (!hasColumn(db, "tokens", "card_seen")) {
        db.script("ALTER TABLE tokens ADD COLUMN card_seen TEXT NOT NULL DEFAULT ''");
        db.script(
            "UPDATE tokens SET card_seen = COALESCE((SELECT ref FROM cards WHERE cards.account_id = "
            "tokens.account_id), '')");
    }
    // Sessions end when idle: the open ones count from their log-in.
    if (!hasColumn(db, "tokens", "last_used")) {
        db.script("ALTER TABLE tokens ADD COLUMN last_used INTEGER NOT NULL DEFAULT 0");
        db.script("UPDATE tokens SET last_used = created");
    }
    db.script("CREATE INDEX IF NOT EXISTS tokens_by_use ON tokens(last_used)");
    // A promo code belonged to the account, so one phone's code paid for
    // another's booking; now it belongs to the session that applied it.
    // Which one applied an old code is not known: they go.
    if (!hasColumn(db, "tokens", "promo")) db.script("ALTER TABLE tokens ADD COLUMN promo TEXT NOT NULL DEFAULT ''");
    if (hasColumn(db, "accounts", "promo")) db.script("ALTER TABLE accounts DROP COLUMN promo");
    // Each session is also charged the way it last saw the plan: for the
    // sessions already open, the plan as it is.
    if (!hasColumn(db, "tokens", "plan_seen")) {
        db.script("ALTER TABLE tokens ADD COLUMN plan_seen INTEGER NOT NULL DEFAULT 0");
        db.script(
            "UPDATE tokens SET plan_seen = COALESCE((SELECT passport > 0 AND order_placed < passport FROM accounts "
            "WHERE accounts.id = tokens.account_id), 0)");
    }
    // Codes were one per number, so a stranger's ask replaced the holder's
    // code and a stranger's wrong tries ended it. They last minutes: the
    // old ones go.
    if (hasColumn(db, "sms_codes", "digest") && !hasColumn(db, "sms_codes", "caller"))
        db.script("DROP TABLE sms_codes");
    db.script(kCodes);
    if (!hasColumn(db, "card_tokens", "caller"))
        db.script("ALTER TABLE card_tokens ADD COLUMN caller TEXT NOT NULL DEFAULT ''");
    db.script("CREATE INDEX IF NOT EXISTS card_tokens_by_caller ON card_tokens(caller, created)");
}

// Numbers were once kept as their ASCII digits, so that "+1 555 400 0601"
// and "555 400 0601" were two numbers: such keys are read again into the
// canonical form (then giveEachNumberOneAccount leaves each with one
// account). A number that cannot be read is dropped, and said.
void canonicalNumbers(Context& c) {
    const auto old =
        c.db.query("SELECT id, mobile, email FROM accounts WHERE mobile_digits <> '' AND mobile_digits NOT LIKE '+%'");
    if (old.empty()) return;
    c.db.script("DROP INDEX IF EXISTS accounts_by_mobile");
    for (const auto& row : old) {
        if (const auto phone = readPhone(row.text(1))) {
            c.db.run("UPDATE accounts SET mobile_digits = ? WHERE id = ?", {phone->key, row.integer(0)});
            continue;
        }
        c.db.run("UPDATE accounts SET mobile = '', mobile_digits = '' WHERE id = ?", {row.integer(0)});
        c.console("[sandbox] " + row.text(2) + " had a phone number that cannot be read and no longer has one");
    }
}

// A phone number opens an account by text, so it belongs to one account.
// Files of earlier builds may hold a number on several: it stays with the
// account the seed gave it, else with the oldest account, and the others
// lose it (their profile shows no number until they enter one of their
// own). Said on the console, so that whoever runs the sandbox knows.
void giveEachNumberOneAccount(Context& c) {
    const auto shared = c.db.query(
        "SELECT mobile_digits FROM accounts WHERE mobile_digits <> '' GROUP BY mobile_digits HAVING COUNT(*) > 1");
    std::map<std::string, std::string> seeded;  // key -> e-mail
    if (!shared.empty())
        for (const auto& a : c.seed.raw.at("accounts"))
            if (const auto phone = readPhone(a.value("mobile", ""))) seeded[phone->key] = a.at("email").get<std::string>();
    for (const auto& row : shared) {
        const std::string digits = row.text(0);
        auto holders = c.db.query("SELECT id, email FROM accounts WHERE mobile_digits = ? ORDER BY id", {digits});
        std::int64_t keeper = holders[0].integer(0);
        if (auto it = seeded.find(digits); it != seeded.end())
            for (const auto& h : holders)
                if (lowered(h.text(1)) == lowered(it->second)) keeper = h.integer(0);
        for (const auto& h : holders) {
            if (h.integer(0) == keeper) continue;
            c.db.run("UPDATE accounts SET mobile = '', mobile_digits = '' WHERE id = ?", {h.integer(0)});
            c.console("[sandbox] " + h.text(1) + " shared its phone number with another account and no longer has one");
        }
    }
    c.db.script("CREATE UNIQUE INDEX IF NOT EXISTS accounts_by_mobile ON accounts(mobile_digits) WHERE mobile_digits <> ''");
}

void seedAccounts(Context& c) {
    for (const auto& a : c.seed.raw.at("accounts")) {
        const std::string mobile = a.value("mobile", "");
        const auto phone = readPhone(mobile);
        c.db.run(
            "INSERT INTO accounts(email, password_hash, firstname, lastname, mobile, mobile_digits, type, location, "
            "trainer_id) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
            // The seed holds hashes only (its passwords are in README.md), which
            // also keeps a fresh start quick.
            {a.at("email").get<std::string>(), a.at("passwordHash").get<std::string>(), a.value("firstname", ""),
             a.value("lastname", ""), mobile, phone ? phone->key : std::string(), a.value("type", "User"),
             a.value("location", ""), a.value("trainer", "")});
        const std::int64_t id = c.db.lastInsertId();
        if (a.contains("card")) {
            c.db.run("INSERT INTO cards(account_id, brand, last4, ref) VALUES(?, ?, ?, ?)",
                     {id, a["card"].at("brand").get<std::string>(), a["card"].at("last4").get<std::string>(),
                      "card_" + std::to_string(id)});
            c.db.run("UPDATE accounts SET customer = ? WHERE id = ?", {"cus_" + std::to_string(id), id});
        }
        if (a.contains("passport")) {
            const std::time_t now = c.now();
            c.db.run("UPDATE accounts SET passport = ?, passport_start = ?, billing_end = ?, order_placed = ? WHERE id = ?",
                     {std::int64_t(a["passport"].get<int>()), dateText(addDays(now, -7)), dateText(addDays(now, 23)),
                      std::int64_t(a.value("orderPlaced", 0)), id});
        }
    }
}

void seedWorkouts(Context& c) {
    // Seeded sessions belong to the account their "client" names, else to the
    // first client account.
    auto clients = c.db.query("SELECT id FROM accounts WHERE type = 'User' ORDER BY id LIMIT 1");
    if (clients.empty()) return;
    const std::time_t now = c.now();
    for (const auto& w : c.seed.raw.at("workouts")) {
        std::int64_t client = clients[0].integer(0);
        if (w.contains("client")) {
            auto named = c.db.query("SELECT id FROM accounts WHERE email = ?", {w["client"].get<std::string>()});
            if (named.empty()) throw std::runtime_error("a seeded workout names an unknown client");
            client = named[0].integer(0);
        }
        std::string date, start;
        if (w.contains("hourOffset")) {
            std::time_t at = now + w["hourOffset"].get<int>() * 3600;
            at -= at % 3600;  // on the hour
            date = dateText(at);
            start = timeText(at);
        } else {
            date = dateText(addDays(now, w.at("dayOffset").get<int>()));
            start = w.at("start").get<std::string>();
        }
        c.db.run(
            "INSERT INTO workouts(account_id, trainer_id, date, start, location, class_type, size, comments, status, "
            "rating, rating_comments) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
            {client, w.at("trainer").get<std::string>(), date, start, w.value("location", ""), w.value("type", ""),
             w.value("size", "1-On-1"), w.value("comments", ""), std::int64_t(w.value("rating", 0)),
             w.value("ratingComments", "")});
    }
}

void seedReviews(Context& c) {
    for (const auto& r : c.seed.raw.at("reviews"))
        c.db.run("INSERT INTO reviews(trainer_id, firstname, lastname, rating, comments) VALUES(?, ?, ?, ?, ?)",
                 {r.at("trainer").get<std::string>(), r.value("firstname", ""), r.value("lastname", ""),
                  std::int64_t(r.value("rating", 5)), r.value("comments", "")});
}

}  // namespace

void prepareState(Context& c, bool reset) {
    std::lock_guard<std::recursive_mutex> lock(c.db.mutex());
    if (reset) {
        c.db.script(
            "DROP TABLE IF EXISTS reviews; DROP TABLE IF EXISTS workouts; DROP TABLE IF EXISTS carts; "
            "DROP TABLE IF EXISTS card_tokens; DROP TABLE IF EXISTS cards; DROP TABLE IF EXISTS sms_codes; "
            "DROP TABLE IF EXISTS sms_limits; DROP TABLE IF EXISTS sms_asks; DROP TABLE IF EXISTS login_misses; "
            "DROP TABLE IF EXISTS sms_misses; DROP TABLE IF EXISTS caller_uses; "
            "DROP TABLE IF EXISTS tokens; DROP TABLE IF EXISTS accounts; DROP TABLE IF EXISTS meta;");
    }
    // One transaction for the schema and the seed: a fresh start writes once.
    // IMMEDIATE takes the write lock now: a state that cannot be written
    // fails here, at start, rather than at the first log-in.
    c.db.script("BEGIN IMMEDIATE");
    try {
        c.db.script(kSchema);
        migrate(c.db);
        if (c.db.query("SELECT value FROM meta WHERE key = 'seeded'").empty()) {
            seedAccounts(c);
            seedWorkouts(c);
            seedReviews(c);
            c.db.run("INSERT INTO meta(key, value) VALUES('seeded', ?)", {dateText(c.now())});
        }
        canonicalNumbers(c);
        giveEachNumberOneAccount(c);
        c.db.script("COMMIT");
    } catch (...) {
        c.db.script("ROLLBACK");
        throw;
    }
}

namespace {

// Sessions last an hour and start on the hour or the half hour (the app's
// picker steps by 30 minutes), from 06:00 to 22:00, on the next three weeks.
constexpr int kSessionMinutes = 60;
constexpr int kStepMinutes = 30;
constexpr int kFirstStart = 6 * 60;
constexpr int kLastStart = 22 * 60;
constexpr int kOfferDays = 21;

// Minutes after midnight of an "HH:mm:ss" text, when it is one.
std::optional<int> minutesOf(const std::string& time) {
    if (!isTime(time)) return std::nullopt;
    return std::stoi(time.substr(0, 2)) * 60 + std::stoi(time.substr(3, 2));
}

bool offeredStart(const std::string& time) {
    const auto m = minutesOf(time);
    return m && time.compare(6, 2, "00") == 0 && *m % kStepMinutes == 0 && *m >= kFirstStart && *m <= kLastStart;
}

// Starts of the trainer's sessions on `date` that still take place.
std::vector<int> bookedStarts(Context& c, const TrainerSeed& trainer, const std::string& date) {
    std::vector<int> starts;
    for (const auto& row : c.db.query("SELECT start FROM workouts WHERE trainer_id = ? AND date = ? AND status IN (0, 1)",
                                      {trainer.id, date}))
        if (auto m = minutesOf(row.text(0))) starts.push_back(*m);
    return starts;
}

bool overlaps(const std::vector<int>& booked, int start) {
    return std::any_of(booked.begin(), booked.end(),
                       [&](int b) { return b < start + kSessionMinutes && start < b + kSessionMinutes; });
}

std::string startText(int minutes) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:00", minutes / 60, minutes % 60);
    return text;
}

// The last run of exactly five digits: the ZIP code of an address.
std::string zipIn(const std::string& text) {
    std::string zip;
    for (std::size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        if (j - i == 5) zip = text.substr(i, 5);
        i = j;
    }
    return zip;
}

}  // namespace

std::map<std::string, std::vector<std::string>> freeSlots(Context& c, const TrainerSeed& trainer) {
    std::map<std::string, std::vector<std::string>> slots;
    if (trainer.fullyBooked) return slots;
    const std::time_t now = c.now();
    const std::time_t earliest = now + c.seed.raw.value("advanceHour", 0) * 3600;
    for (int day = 0; day < kOfferDays; ++day) {
        const std::string date = dateText(addDays(now, day));
        const auto booked = bookedStarts(c, trainer, date);
        for (int m = kFirstStart; m <= kLastStart; m += kStepMinutes) {
            const std::string start = startText(m);
            auto at = parseDateTime(date, start);
            if (!at || *at < earliest || overlaps(booked, m)) continue;
            slots[date].push_back(start);
        }
    }
    return slots;
}

std::optional<std::string> unavailable(Context& c, const TrainerSeed& trainer, const std::string& date,
                                       const std::string& start) {
    if (trainer.fullyBooked) return "This trainer has no free times; please choose another.";
    const std::time_t now = c.now();
    if (!isDate(date) || !offeredStart(start) || date < dateText(now) || date > dateText(addDays(now, kOfferDays - 1)))
        return "This trainer does not offer that time; please choose another.";
    if (overlaps(bookedStarts(c, trainer, date), *minutesOf(start)))
        return "That time was just taken; please choose another.";
    return std::nullopt;
}

std::string cityOfZip(const Seed& seed, const std::string& zip) {
    if (zip.empty()) return {};
    for (const auto& city : seed.raw.at("cities"))
        for (const auto& prefix : city.at("zipPrefixes"))
            if (zip.rfind(prefix.get<std::string>(), 0) == 0) return city.at("name").get<std::string>();
    for (const auto& t : seed.trainers)
        if (t.zip == zip) return t.city;
    return {};
}

std::string cityOfPlace(const Seed& seed, const std::string& place) {
    if (const std::string zip = zipIn(place); !zip.empty()) return cityOfZip(seed, zip);
    // An address without its code: the city by name.
    const std::string text = lowered(place);
    for (const auto& city : seed.raw.at("cities")) {
        const std::string name = city.at("name").get<std::string>();
        if (text.find(lowered(name)) != std::string::npos) return name;
    }
    return {};
}

}  // namespace sandbox
