// The backend's endpoints, one handler each. A handler returns the reply of
// an accepted request and throws a Refusal for anything it turns down.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>

#include "Context.h"
#include "foundation/Text.h"

namespace sandbox {

namespace {

constexpr std::size_t kMaxWord = 100;
// Names count characters as people see them, the same for every script.
constexpr std::size_t kMaxNameCharacters = 100;
constexpr std::size_t kMaxEmail = 254;
constexpr std::size_t kMaxPassword = 1024;
// Bytes: digits of other scripts take up to four each.
constexpr std::size_t kMaxPhone = 128;
constexpr std::size_t kMaxId = 32;
constexpr int kLateCancelHours = 12;
constexpr int kCodeSeconds = 600;
// A code belongs to the number and to the caller (its address) that asked
// for it: another caller's ask never replaces it, nor do its wrong tries end
// it. Wrong codes a code takes: the last one ends it. Every count is the
// caller's own: codes asked for, per number (kCodeSends) and over all
// numbers, those without an account included (kCallerAsks), so that no one
// learns without bound which numbers have accounts and no one uses up
// another's codes; wrong codes over all numbers (kCallerMisses). Once a
// number has drawn kNumberMisses wrong codes within the window from all
// callers together, each caller has kSlips of its own on it: guessing from
// many addresses slows down, while the holder, asking and typing where it
// asked, still gets in after a slip or two.
constexpr int kCodeTries = 5;
constexpr int kCodeSends = 3;
constexpr int kCallerAsks = 10;
constexpr int kNumberMisses = 10;
constexpr int kCallerMisses = 30;
constexpr int kSlips = 3;
constexpr int kSmsWindowSeconds = 3600;
// Accounts made per caller within the hour: a stranger's sign-ups grow the
// state only so fast, and the rightful user, calling from elsewhere, is not
// held back by them. A load run from one address makes tens.
constexpr int kCallerSignups = 100;
constexpr int kCallerWindowSeconds = 3600;
// Wrong passwords within the window count per caller: thirty over all
// accounts refuse it. Once an account (by the e-mail tried) has drawn ten
// from all callers together, each caller has kSlips of its own on it: a
// caller past them is refused, its right password included, while the
// owner, calling from elsewhere, still gets in with the right one.
constexpr int kLoginMisses = 10;
constexpr int kCallerLoginMisses = 30;
constexpr int kLoginWindowSeconds = 3600;
const char* const kTooManyPasswords = "Too many wrong passwords. Please try again later.";
const char* const kNumberTaken = "That phone number belongs to another account.";
const char* const kNotANumber = "Please enter a valid phone number.";

const char* const kCancelled = "Workout successfully cancelled";

JSON success() { return JSON{{"result", "success"}}; }

std::string photoURL(Context& c, const std::string& id, bool jpeg) {
    return c.origin + "/photos/" + id + (jpeg ? ".jpg" : ".png");
}
std::string placeholderURL(Context& c) { return c.origin + "/images/Profile-Picture.jpg?timestamp="; }

std::string avatarOf(Context& c, const std::string& trainerId) { return photoURL(c, trainerId, true); }
std::string thumbnailOf(Context& c, const std::string& trainerId) {
    const TrainerSeed* t = c.seed.trainer(trainerId);
    if (t && t->placeholderPhoto) return placeholderURL(c);
    return photoURL(c, trainerId, false);
}
std::string firstNameOf(Context& c, const std::string& trainerId) {
    const TrainerSeed* t = c.seed.trainer(trainerId);
    return t ? t->firstname : "Your trainer";
}

std::string cardRef(Db& db, std::int64_t account) {
    auto rows = db.query("SELECT ref FROM cards WHERE account_id = ?", {account});
    return rows.empty() ? std::string() : rows[0].text(0);
}

void renewPlan(Context& c, Account& a);

// Whether a booking now is paid from the plan: one with a session left.
bool sessionsLeft(const Account& a) { return a.passport > 0 && a.orderPlaced < a.passport; }

std::string issueToken(Context& c, std::int64_t account) {
    Db& db = c.db;
    const std::time_t now = c.now();
    const std::string token = newToken();
    // A trainer's session carries the key of their dashboard page: a new one
    // at every log-in, ending with the session.
    auto kind = db.query("SELECT type FROM accounts WHERE id = ?", {account});
    const bool trainer = !kind.empty() && kind[0].text(0) != "User";
    // A new session has seen the card on file and the plan as it logs in:
    // it is charged that way until it reads (or another session makes)
    // something else.
    bool planSeen = false;
    if (auto a = loadAccount(db, account)) {
        renewPlan(c, *a);
        planSeen = sessionsLeft(*a);
    }
    db.run("INSERT INTO tokens(digest, account_id, created, dashboard, card_seen, last_used, plan_seen) "
           "VALUES(?, ?, ?, ?, ?, ?, ?)",
           {digest(token), account, std::int64_t(now), trainer ? digest(dashboardKey(token)) : std::string(),
            cardRef(db, account), std::int64_t(now), std::int64_t(planSeen ? 1 : 0)});
    // Sessions idle too long end here as well as when they are used, so
    // that the ones never used again do not pile up.
    db.run("DELETE FROM tokens WHERE last_used <= ?", {std::int64_t(now - kSessionIdleSeconds)});
    return token;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : separator) + p;
    return out;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string part;
    for (char ch : text) {
        if (ch == separator) {
            if (!part.empty()) out.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    if (!part.empty()) out.push_back(part);
    return out;
}

// Runs `work` (hashing a password, tens of milliseconds) without the state
// lock, which the request holds once, so that other requests go on meanwhile;
// the lock is held again afterwards, also when `work` throws. What the
// request wrote before (tries counted, old rows cleared) is stored first, as
// others' writes may follow; what it writes after is a transaction of its own.
template <typename Work>
auto outsideLock(Call& call, Work work) {
    Db& db = call.db();
    db.commit();
    db.mutex().unlock();
    std::optional<decltype(work())> result;
    std::exception_ptr failed;
    try {
        if (call.context().options.passwordWork) call.context().options.passwordWork();
        result.emplace(work());
    } catch (...) {
        failed = std::current_exception();
    }
    db.mutex().lock();
    db.begin();
    if (failed) std::rethrow_exception(failed);
    return std::move(*result);
}

void checkPassword(const std::string& password) {
    if (foundation::graphemeCount(password) < 6) throw refusal("The password must be at least 6 characters.");
}

// The number's key when an account may take it; refuses it otherwise.
std::string mobileKey(const std::string& mobile) {
    const auto phone = readPhone(mobile);
    if (!phone || !phone->usable) throw refusal(kNotANumber);
    return phone->key;
}

// A name as the sign-up form labels it.
std::string nameParam(Call& call, const std::string& param, const std::string& label) {
    const auto value = call.param(param);
    if (!value || value->empty()) throw refusal("Please enter your " + label + ".");
    if (!isValidUTF8(*value)) throw refusal("The " + label + " is not readable text", 400);
    if (foundation::graphemeCount(*value) > kMaxNameCharacters)
        throw refusal("The " + label + " can be at most " + std::to_string(kMaxNameCharacters) + " characters.");
    return *value;
}

// A comment bounded as the app's editors bound it, in characters.
std::string commentParam(Call& call, const std::string& param) {
    const std::string value = call.optional(param, kMaxForm);
    if (foundation::graphemeCount(value) > kMaxCommentCharacters)
        throw refusal("The " + param + " can be at most " + std::to_string(kMaxCommentCharacters) + " characters.", 400);
    return value;
}

// Uses of `kind` by the caller within the window.
std::int64_t callerUses(Db& db, const std::string& kind, const std::string& caller, std::time_t now) {
    db.run("DELETE FROM caller_uses WHERE at <= ?", {std::int64_t(now - kCallerWindowSeconds)});
    return db.query("SELECT COUNT(*) FROM caller_uses WHERE kind = ? AND caller = ?", {kind, caller})[0].integer(0);
}

// The caller's account when it is a client's: trainers neither pay nor book.
Account clientAccount(Call& call) {
    Account a = call.account();
    if (a.type != "User") throw refusal("This is for client accounts only.");
    return a;
}

// A monthly plan whose month ended starts its next month.
void renewPlan(Context& c, Account& a) {
    if (a.passport <= 0 || a.billingEnd.empty()) return;
    const std::string today = dateText(c.now());
    bool renewed = false;
    while (a.billingEnd < today) {
        auto end = parseDateTime(a.billingEnd, "12:00:00");
        if (!end) break;
        a.passportStart = a.billingEnd;
        a.billingEnd = dateText(addDays(*end, 30));
        a.orderPlaced = 0;
        renewed = true;
    }
    if (renewed)
        c.db.run("UPDATE accounts SET passport_start = ?, billing_end = ?, order_placed = 0 WHERE id = ?",
                 {a.passportStart, a.billingEnd, a.id});
}

struct Card {
    std::string brand, last4;
    bool declines = false;
    std::string ref;
};
std::optional<Card> cardOf(Db& db, std::int64_t account) {
    auto rows = db.query("SELECT brand, last4, declines, ref FROM cards WHERE account_id = ?", {account});
    if (rows.empty()) return std::nullopt;
    return Card{rows[0].text(0), rows[0].text(1), rows[0].integer(2) != 0, rows[0].text(3)};
}

const char* const kCardChanged = "The card on file has changed. Please check your payment.";
const char* const kPlanUsedUp = "Your Passport has no sessions left. Please check your payment.";
const char* const kPlanPaysNow = "Your Passport now has sessions left. Please check your payment.";

// A session is charged only on the card it last saw (read or stored): one
// another phone stored since then is refused until this session reads it.
void chargeable(Call& call, const Card& card) {
    auto rows = call.db().query("SELECT card_seen FROM tokens WHERE digest = ?", {call.tokenDigest()});
    if (rows.empty() || rows[0].text(0) != card.ref) throw refusal(kCardChanged);
    if (card.declines) throw refusal("Your card was declined.");
}

// What the session was last told of the plan (as it logged in, read in
// the profile, or bought): whether a session was left on it.
void planSeen(Call& call, bool left) {
    call.db().run("UPDATE tokens SET plan_seen = ? WHERE digest = ?",
                  {std::int64_t(left ? 1 : 0), call.tokenDigest()});
}

// A booking is paid the way its session was last shown: from the plan only
// when it was told of a session left, by card only when it was told of none
// (another phone may have used the last one, or bought a plan, since).
void paidAsShown(Call& call, bool onPassport) {
    auto rows = call.db().query("SELECT plan_seen FROM tokens WHERE digest = ?", {call.tokenDigest()});
    const bool shownPlan = !rows.empty() && rows[0].integer(0) != 0;
    if (shownPlan && !onPassport) throw refusal(kPlanUsedUp);
    if (!shownPlan && onPassport) throw refusal(kPlanPaysNow);
}

JSON workoutItem(Context& c, const DbRow& r) {
    // Columns: id, trainer_id, date, start, location, class_type, size, comments, status, rating, rating_comments
    const std::string trainer = r.text(1);
    return JSON{{"id", r.text(0)},
                {"date", r.text(2)},
                {"start", r.text(3)},
                {"user_id", trainer},
                {"session_location", r.text(4)},
                {"session_type", r.text(5)},
                {"session_size", r.text(6)},
                {"session_comments", r.text(7)},
                {"status", r.integer(8)},
                {"rating", r.integer(9)},
                {"rating_comments", r.text(10)},
                {"trainer",
                 {{"firstname", firstNameOf(c, trainer)},
                  {"avatarUrl", avatarOf(c, trainer)},
                  {"thumbnailUrl", thumbnailOf(c, trainer)}}}};
}

const char* kWorkoutColumns =
    "id, trainer_id, date, start, location, class_type, size, comments, status, rating, rating_comments";

// Accounts ---------------------------------------------------------------------

// Wrong passwords counted under `key` in the current window. Only misses
// write a row, so a caller refused outright adds none.
std::int64_t loginMisses(Db& db, const std::string& key, std::time_t now) {
    auto rows = db.query("SELECT misses FROM login_misses WHERE key = ? AND window_start > ?",
                         {key, std::int64_t(now - kLoginWindowSeconds)});
    return rows.empty() ? 0 : rows[0].integer(0);
}

void countLoginMiss(Db& db, const std::string& key, std::time_t now) {
    db.run("INSERT INTO login_misses(key, window_start, misses) VALUES(?, ?, 1) ON CONFLICT(key) DO UPDATE SET "
           "misses = CASE WHEN window_start > ? THEN misses + 1 ELSE 1 END, "
           "window_start = CASE WHEN window_start > ? THEN window_start ELSE excluded.window_start END",
           {key, std::int64_t(now), std::int64_t(now - kLoginWindowSeconds), std::int64_t(now - kLoginWindowSeconds)});
}

// The keys a log-in's wrong password counts under: the caller's, the
// account's and the caller's on that account.
struct LoginKeys {
    std::string caller, account, pair;
};

// What pair keys of one account begin with ("pair:<digest of the account
// key>:"), so that they go with the account's own.
std::string pairPrefix(const std::string& accountKey) { return "pair:" + digest(accountKey) + ":"; }

LoginKeys loginKeys(const std::string& email, const std::string& caller) {
    std::string folded = email;
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char ch) { return std::tolower(ch); });
    const std::string account = "account:" + folded;
    return {"caller:" + caller, account, pairPrefix(account) + caller};
}

bool tooManyPasswords(std::int64_t caller, std::int64_t account, std::int64_t pair) {
    return caller >= kCallerLoginMisses || (account >= kLoginMisses && pair >= kSlips);
}

// Whether a log-in under these keys may be checked now. Tries being checked
// could all turn out wrong: while they could reach a bound, a new one
// waits for them rather than being refused, so parallel guesses never pass
// the bounds and right passwords are refused only once the wrong ones have
// reached them. Called with the state lock held; the wait lets it go.
bool mayTryLogIn(Call& call, const LoginKeys& keys, std::time_t now) {
    Context& c = call.context();
    std::unique_lock<std::recursive_mutex> lock(call.db().mutex(), std::adopt_lock);
    struct Keep {
        std::unique_lock<std::recursive_mutex>& lock;
        ~Keep() { lock.release(); }  // the request's own hold stays
    } keep{lock};
    for (;;) {
        auto misses = [&](const std::string& key) { return loginMisses(call.db(), key, now); };
        auto checked = [&](const std::string& key) {
            auto under = c.loginsUnderWay.find(key);
            return under == c.loginsUnderWay.end() ? 0 : under->second;
        };
        const std::int64_t caller = misses(keys.caller), account = misses(keys.account), pair = misses(keys.pair);
        if (tooManyPasswords(caller, account, pair)) return false;
        if (!tooManyPasswords(caller + checked(keys.caller), account + checked(keys.account),
                              pair + checked(keys.pair)))
            return true;
        // Others write while this one waits: what it wrote is stored first.
        call.db().commit();
        c.loginDone.wait(lock);
        call.db().begin();
    }
}

JSON login(Call& call) {
    const std::string email = call.need("email", kMaxEmail);
    const std::string password = call.need("password", kMaxPassword);
    Db& db = call.db();
    Context& c = call.context();
    const std::time_t now = c.now();
    const LoginKeys keys = loginKeys(email, call.request().remote_addr);
    // Windows that have ended, so that names tried once do not pile up.
    db.run("DELETE FROM login_misses WHERE window_start <= ?", {std::int64_t(now - kLoginWindowSeconds)});
    // The caller first: one past its bound adds nothing for the names it tries.
    if (!mayTryLogIn(call, keys, now)) throw refusal(kTooManyPasswords);
    struct UnderWay {
        Context& c;
        std::vector<std::string> keys;
        UnderWay(Context& c, std::vector<std::string> k) : c(c), keys(std::move(k)) {
            for (const auto& key : keys) ++c.loginsUnderWay[key];
        }
        ~UnderWay() {  // with the state lock held again
            for (const auto& key : keys)
                if (--c.loginsUnderWay[key] == 0) c.loginsUnderWay.erase(key);
            c.loginDone.notify_all();
        }
    } underWay(c, {keys.caller, keys.account, keys.pair});
    const char* const byEmail = "SELECT id, password_hash, type FROM accounts WHERE email = ?";
    auto rows = db.query(byEmail, {email});
    const std::string hash = rows.empty() ? std::string() : rows[0].text(1);
    const bool right = !hash.empty() && outsideLock(call, [&] { return verifyPassword(hash, password); });
    // The password may have changed while it was checked.
    rows = db.query(byEmail, {email});
    if (!right || rows.empty() || rows[0].text(1) != hash) {
        for (const std::string* key : {&keys.caller, &keys.account, &keys.pair}) countLoginMiss(db, *key, now);
        throw refusal("Username or Password is invalid");
    }
    const std::int64_t id = rows[0].integer(0);
    const std::string token = issueToken(c, id);
    JSON reply = success();
    reply["access_token"] = token;
    if (rows[0].text(2) != "User") reply["url"] = dashboardURL(c, id, token);
    return reply;
}

JSON logout(Call& call) {
    call.account();
    call.db().run("DELETE FROM tokens WHERE digest = ?", {call.tokenDigest()});
    return success();
}

// The account that holds the number, if any.
std::optional<std::int64_t> numberHolder(Db& db, const std::string& key) {
    auto rows = db.query("SELECT id FROM accounts WHERE mobile_digits = ? AND mobile_digits <> ''", {key});
    if (rows.empty()) return std::nullopt;
    return rows[0].integer(0);
}

JSON signup(Call& call) {
    const std::string first = nameParam(call, "firstname", "First Name");
    const std::string last = nameParam(call, "lastname", "Last Name");
    const std::string mobile = call.need("mobile", kMaxPhone);
    const std::string type = call.need("type", kMaxWord);
    const std::string email = call.need("email", kMaxEmail);
    const std::string password = call.need("password", kMaxPassword);
    if (type != "User") throw refusal("Only clients can sign up in the app.");
    if (!isEmailAddress(email)) throw refusal("The email must be a valid email address.");
    const std::string key = mobileKey(mobile);
    checkPassword(password);
    const std::string& caller = call.request().remote_addr;
    auto refuseTaken = [&] {
        if (!call.db().query("SELECT id FROM accounts WHERE email = ?", {email}).empty())
            throw refusal("The email has already been taken.");
        if (numberHolder(call.db(), key)) throw refusal(kNumberTaken);
        if (callerUses(call.db(), "signup", caller, call.context().now()) >= kCallerSignups)
            throw refusal("Too many accounts were made from here. Please try again later.");
    };
    refuseTaken();
    const std::string hash = outsideLock(call, [&] { return hashPassword(password); });
    refuseTaken();
    call.db().run(
        "INSERT INTO accounts(email, password_hash, firstname, lastname, mobile, mobile_digits, type) "
        "VALUES(?, ?, ?, ?, ?, ?, 'User')",
        {email, hash, first, last, mobile, key});
    const std::int64_t id = call.db().lastInsertId();
    call.db().run("INSERT INTO caller_uses(kind, caller, at) VALUES('signup', ?, ?)",
                  {caller, std::int64_t(call.context().now())});
    JSON reply = success();
    reply["access_token"] = issueToken(call.context(), id);
    return reply;
}

JSON profile(Call& call) {
    Account a = call.account();
    renewPlan(call.context(), a);
    planSeen(call, sessionsLeft(a));
    JSON reply = success();
    reply["access_token"] = *call.param("access_token");
    reply["data"] = JSON{{"user_id", std::to_string(a.id)},
                         {"firstname", a.firstname},
                         {"lastname", a.lastname},
                         {"email", a.email},
                         {"mobile", a.mobile},
                         {"location", a.location},
                         {"passport", a.passport},
                         {"passport_start", a.passportStart},
                         {"orderPlaced", a.orderPlaced},
                         {"billingMonthEndDate", a.billingEnd},
                         {"stripeCustomer", a.customer},
                         {"type", a.type}};
    // A trainer's session whose dashboard key has not ended: the page's
    // address, for the log-ins that get no "url" (the SMS code).
    if (a.type != "User" &&
        !call.db().query("SELECT 1 FROM tokens WHERE digest = ? AND dashboard <> ''", {call.tokenDigest()}).empty())
        reply["data"]["trainerDashboardURL"] = dashboardURL(call.context(), a.id, *call.param("access_token"));
    return reply;
}

// Counts the caller's ask within the last hour: its row, or 0 when the
// caller has asked too often already (that ask is not counted).
std::int64_t countAsk(Db& db, const std::string& caller, const std::string& key, std::time_t now) {
    db.run("DELETE FROM sms_asks WHERE at <= ?", {std::int64_t(now - kSmsWindowSeconds)});
    if (db.query("SELECT COUNT(*) FROM sms_asks WHERE caller = ?", {caller})[0].integer(0) >= kCallerAsks) return 0;
    db.run("INSERT INTO sms_asks(caller, mobile_digits, at) VALUES(?, ?, ?)", {caller, key, std::int64_t(now)});
    return db.lastInsertId();
}

JSON smscode(Call& call) {
    const std::string action = call.need("action", kMaxWord);
    const std::string mobile = call.need("mobile", kMaxPhone);
    const auto phone = readPhone(mobile);
    const std::string key = phone ? phone->key : std::string();
    const std::time_t now = call.context().now();
    const std::string& caller = call.request().remote_addr;
    Db& db = call.db();
    if (action == "generate") {
        const std::int64_t ask = countAsk(db, caller, key, now);
        if (ask == 0) throw refusal("Too many codes were asked. Please try again later.");
        if (!phone) throw refusal(kNotANumber);
        if (!numberHolder(db, key)) throw refusal("No account uses that phone number.");
        auto sent = [&] {
            return db.query("SELECT COUNT(*) FROM sms_asks WHERE mobile_digits = ? AND sent = 1 AND caller = ?",
                            {key, caller})[0]
                .integer(0);
        };
        if (sent() >= kCodeSends)
            throw refusal("Too many codes were asked for this number. Please try again later.");
        // A new code replaces the caller's last one, with its own tries;
        // other callers' codes stay as they are.
        const std::string code = sixDigitCode();
        db.run("DELETE FROM sms_codes WHERE expires < ?", {std::int64_t(now)});
        db.run("INSERT OR REPLACE INTO sms_codes(mobile_digits, caller, digest, expires, tries) VALUES(?, ?, ?, ?, 0)",
               {key, caller, digest(key + ":" + code), std::int64_t(now + kCodeSeconds)});
        db.run("UPDATE sms_asks SET sent = 1 WHERE rowid = ?", {ask});
        // The number as it is stored, one form however it was typed.
        call.context().console("[sms to " + phone->key + "] Your code is " + code);
        if (call.context().options.smsCode) call.context().options.smsCode(mobile, code);
        return success();
    }
    if (action != "verify") throw refusal("Unknown action", 400);
    const std::string code = call.need("code", 16);
    if (!phone) throw refusal(kNotANumber);
    db.run("DELETE FROM sms_misses WHERE at <= ?", {std::int64_t(now - kSmsWindowSeconds)});
    auto misses = [&](const char* sql, std::initializer_list<DbValue> args) {
        return db.query(sql, args)[0].integer(0);
    };
    // Refused before the code is looked at, and not counted: a caller
    // past its bound adds no state.
    if (misses("SELECT COUNT(*) FROM sms_misses WHERE caller = ?", {caller}) >= kCallerMisses ||
        (misses("SELECT COUNT(*) FROM sms_misses WHERE mobile_digits = ?", {key}) >= kNumberMisses &&
         misses("SELECT COUNT(*) FROM sms_misses WHERE mobile_digits = ? AND caller = ?", {key, caller}) >= kSlips))
        throw refusal("Too many wrong codes. Please try again later.");
    auto miss = [&] {
        db.run("INSERT INTO sms_misses(mobile_digits, caller, at) VALUES(?, ?, ?)", {key, caller, std::int64_t(now)});
    };
    // Without a code of its own a caller has nothing to guess: not counted,
    // so that typing where one did not ask costs the holder nothing.
    auto rows = db.query("SELECT digest, expires FROM sms_codes WHERE mobile_digits = ? AND caller = ?", {key, caller});
    if (rows.empty()) throw refusal("Please ask for a new code.");
    if (rows[0].integer(1) < now) {
        db.run("DELETE FROM sms_codes WHERE mobile_digits = ? AND caller = ?", {key, caller});
        throw refusal("That code has expired. Please ask for a new one.");
    }
    if (rows[0].text(0) != digest(key + ":" + code)) {
        miss();
        db.run("UPDATE sms_codes SET tries = tries + 1 WHERE mobile_digits = ? AND caller = ?", {key, caller});
        // The last wrong try ends the code; a new one can be asked for.
        if (db.run("DELETE FROM sms_codes WHERE mobile_digits = ? AND caller = ? AND tries >= ?",
                   {key, caller, std::int64_t(kCodeTries)}) > 0)
            throw refusal("Too many wrong codes. Please ask for a new code.");
        throw refusal("That code is not right.");
    }
    // One use only.
    db.run("DELETE FROM sms_codes WHERE mobile_digits = ? AND caller = ?", {key, caller});
    const auto holder = numberHolder(db, key);
    if (!holder) throw refusal("No account uses that phone number.");
    JSON reply = success();
    reply["access_token"] = issueToken(call.context(), *holder);
    return reply;
}

void setPassword(Call& call, const Account& a, const std::string& password) {
    checkPassword(password);
    const std::string hash = outsideLock(call, [&] { return hashPassword(password); });
    // The session may have ended while the password was hashed.
    if (call.db().query("SELECT 1 FROM tokens WHERE digest = ? AND account_id = ?", {call.tokenDigest(), a.id}).empty())
        throw refusal("Please log in again", 401);
    call.db().run("UPDATE accounts SET password_hash = ? WHERE id = ?", {hash, a.id});
    // Other sessions of the account end with the old password, and every
    // dashboard key with it.
    call.db().run("DELETE FROM tokens WHERE account_id = ? AND digest <> ?", {a.id, call.tokenDigest()});
    call.db().run("UPDATE tokens SET dashboard = '' WHERE account_id = ?", {a.id});
    // Wrong guesses at the old password say nothing of the new one: the
    // owner, back in by a texted code, can log in with it at once.
    const std::string account = loginKeys(a.email, "").account;
    const std::string pairs = pairPrefix(account);
    call.db().run("DELETE FROM login_misses WHERE key = ? OR substr(key, 1, ?) = ?",
                  {account, std::int64_t(pairs.size()), pairs});
}

JSON changepassword(Call& call) {
    Account a = call.account();
    setPassword(call, a, call.need("password", kMaxPassword));
    return success();
}

JSON account(Call& call) {
    Account a = call.account();
    if (call.param("email")) {
        const std::string email = call.need("email", kMaxEmail);
        if (!isEmailAddress(email)) throw refusal("The email must be a valid email address.");
        auto taken = call.db().query("SELECT id FROM accounts WHERE email = ? AND id <> ?", {email, a.id});
        if (!taken.empty()) throw refusal("The email has already been taken.");
        call.db().run("UPDATE accounts SET email = ? WHERE id = ?", {email, a.id});
    } else if (call.param("mobile")) {
        const std::string mobile = call.need("mobile", kMaxPhone);
        const std::string key = mobileKey(mobile);
        if (auto holder = numberHolder(call.db(), key); holder && *holder != a.id) throw refusal(kNumberTaken);
        // A code sent to the old number no longer opens this account.
        const std::string old = call.db().query("SELECT mobile_digits FROM accounts WHERE id = ?", {a.id})[0].text(0);
        if (old != key) call.db().run("DELETE FROM sms_codes WHERE mobile_digits = ?", {old});
        call.db().run("UPDATE accounts SET mobile = ?, mobile_digits = ? WHERE id = ?", {mobile, key, a.id});
    } else if (call.param("password")) {
        setPassword(call, a, call.need("password", kMaxPassword));
    } else {
        throw refusal("Nothing to change", 400);
    }
    return success();
}

// Plans, cards, promo codes ---------------------------------------------------

JSON passportPrices(Call& call) {
    const JSON& prices = call.seed().raw.at("prices");
    return JSON{{"result", "success"},
                {"data",
                 {{"plans",
                   {{"subscriptionPrice", prices.at("subscriptionPrice")}, {"persession", prices.at("persession")}}}}}};
}

JSON passportPurchase(Call& call) {
    Account a = clientAccount(call);
    const std::string plan = call.need("plan", 4);
    if (!call.seed().raw.at("prices").at("subscriptionPrice").contains(plan)) throw refusal("There is no such plan.");
    // Decided under the state lock: of two phones buying a plan at once
    // (the same one or not), the second is told what the account holds. A
    // plan renews each month, so one held is never bought over.
    renewPlan(call.context(), a);
    if (a.passport == std::stoll(plan)) throw refusal("You already have this plan for this month.");
    if (a.passport > 0)
        throw refusal("You already have the " + std::to_string(a.passport) + "-session Passport for this month.");
    auto card = cardOf(call.db(), a.id);
    if (!card) throw refusal("Please add a card before buying a passport.");
    chargeable(call, *card);
    const std::time_t now = call.context().now();
    call.db().run(
        "UPDATE accounts SET passport = ?, passport_start = ?, billing_end = ?, order_placed = 0 WHERE id = ?",
        {std::int64_t(std::stoi(plan)), dateText(now), dateText(addDays(now, 30)), a.id});
    call.db().run("UPDATE tokens SET promo = '' WHERE digest = ?", {call.tokenDigest()});
    // The buyer knows of its plan, as a phone that stored a card knows it.
    planSeen(call, true);
    return success();
}

JSON cards(Call& call) {
    Account a = call.account();
    JSON reply = success();
    auto card = cardOf(call.db(), a.id);
    reply["data"] = card ? JSON{{"brand", card->brand}, {"last4", card->last4}} : JSON::array();
    call.db().run("UPDATE tokens SET card_seen = ? WHERE digest = ?",
                  {card ? card->ref : std::string(), call.tokenDigest()});
    return reply;
}

JSON addCard(Call& call) {
    Account a = clientAccount(call);
    const std::string token = call.need("stripeToken", 128);
    const std::time_t now = call.context().now();
    auto rows =
        call.db().query("SELECT brand, last4, declines FROM card_tokens WHERE id = ? AND used = 0 AND created > ?",
                        {token, std::int64_t(now - kCardTokenSeconds)});
    if (rows.empty()) throw refusal("That card could not be saved; please enter it again.");
    call.db().run("UPDATE card_tokens SET used = 1 WHERE id = ?", {token});
    const std::string ref = "card_" + newToken().substr(0, 24);
    call.db().run("INSERT OR REPLACE INTO cards(account_id, brand, last4, declines, ref) VALUES(?, ?, ?, ?, ?)",
                  {a.id, rows[0].text(0), rows[0].text(1), rows[0].integer(2), ref});
    call.db().run("UPDATE tokens SET card_seen = ? WHERE digest = ?", {ref, call.tokenDigest()});
    if (a.customer.empty())
        call.db().run("UPDATE accounts SET customer = ? WHERE id = ?", {"cus_" + std::to_string(a.id), a.id});
    return success();
}

JSON promocode(Call& call) {
    clientAccount(call);
    const std::string code = call.optional("promocode", 64);
    std::string upper = code;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
    for (const auto& promo : call.seed().raw.at("promoCodes")) {
        if (promo.at("code").get<std::string>() != upper) continue;
        // The session's own: only its next booking or purchase uses it.
        call.db().run("UPDATE tokens SET promo = ? WHERE digest = ?", {upper, call.tokenDigest()});
        return JSON{{"result", "success"}, {"message", promo.at("message")}};
    }
    return JSON{{"result", "error"}, {"message", "Promo Code doesn't exists"}};
}

// Ratings ----------------------------------------------------------------------

JSON pendingReview(Call& call) {
    Account a = call.account();
    // Finished: an hour after its start.
    const std::time_t finished = call.context().now() - 3600;
    auto rows = call.db().query(std::string("SELECT ") + kWorkoutColumns +
                                    " FROM workouts WHERE account_id = ? AND status = 1 AND rating = 0 AND "
                                    "(date < ? OR (date = ? AND start <= ?)) ORDER BY date DESC, start DESC LIMIT 1",
                                {a.id, dateText(finished), dateText(finished), timeText(finished)});
    JSON reply = success();
    if (rows.empty()) return reply;
    const std::string trainer = rows[0].text(1);
    reply["data"] = JSON{{"id", rows[0].text(0)},
                         {"firstname", firstNameOf(call.context(), trainer)},
                         {"avatarUrl", avatarOf(call.context(), trainer)},
                         {"thumbnailUrl", thumbnailOf(call.context(), trainer)},
                         {"date", rows[0].text(2)},
                         {"start", rows[0].text(3)},
                         {"session_type", rows[0].text(5)}};
    return reply;
}

JSON saveReview(Call& call) {
    Account a = clientAccount(call);
    const std::string eventId = call.need("eventId", kMaxId);
    const std::string ratingText = call.need("rating", 8);
    const std::string comments = commentParam(call, "comments");
    double rating = 0;
    try {
        std::size_t used = 0;
        rating = std::stod(ratingText, &used);
        if (used != ratingText.size()) rating = 0;
    } catch (const std::exception&) {
        rating = 0;
    }
    if (!(rating >= 1 && rating <= 5)) throw refusal("The rating must be between 1 and 5.", 400);
    auto rows = call.db().query("SELECT trainer_id, date, start, rating, status FROM workouts WHERE id = ? AND account_id = ?",
                                {eventId, a.id});
    if (rows.empty()) throw refusal("There is no such workout.");
    auto start = parseDateTime(rows[0].text(1), rows[0].text(2));
    if (!start || *start > call.context().now()) throw refusal("This workout has not taken place yet.");
    if (rows[0].integer(4) != 1) throw refusal("This workout was cancelled.");
    if (rows[0].integer(3) != 0) throw refusal("This workout is rated already.");
    const std::int64_t stars = std::llround(rating);
    call.db().run("UPDATE workouts SET rating = ?, rating_comments = ? WHERE id = ?", {stars, comments, eventId});
    call.db().run("INSERT INTO reviews(trainer_id, firstname, lastname, rating, comments, workout_id) VALUES(?, ?, ?, ?, ?, ?)",
                  {rows[0].text(0), a.firstname, a.lastname, stars, comments, eventId});
    return success();
}

// Settings and texts ----------------------------------------------------------

JSON globalTrainersInfo(Call& call) {
    const JSON& raw = call.seed().raw;
    return JSON{{"result", "success"},
                {"classType", raw.at("classTypes")},
                {"advanceHour", raw.value("advanceHour", 0)},
                {"appVersion", raw.value("appVersion", "1.0")}};
}

JSON copy(Call& call) { return JSON{{"result", "success"}, {"data", call.seed().raw.at("copy")}}; }

// Trainers ---------------------------------------------------------------------

const char* const kPickName = "Trevalyne's Choice";
const char* const kPickId = "pick";
const char* const kNoOneFree = "No trainer is free then; please choose another time.";

JSON trainerEntry(Context& c, const TrainerSeed& t) {
    auto avg = c.db.query("SELECT AVG(rating) FROM reviews WHERE trainer_id = ?", {t.id});
    const double rating = avg.empty() || avg[0].isNull(0) ? 0 : std::round(avg[0].real(0) * 10) / 10;
    return JSON{{"host_id", t.id},
                {"firstname", t.firstname},
                {"username", t.username},
                {"specialities", joined(t.specialities, ",")},
                {"accolades", t.accolades},
                {"certification", t.certification},
                {"experience", t.experience},
                {"past", t.past},
                {"avatarUrl", avatarOf(c, t.id)},
                {"thumbnailUrl", thumbnailOf(c, t.id)},
                {"rating", rating}};
}

JSON pickEntry(Context& c, const std::string& goal) {
    return JSON{{"host_id", kPickId},
                {"firstname", kPickName},
                {"specialities", goal},
                {"accolades", "Tell us what you want and we pick the trainer who fits best."},
                {"avatarUrl", photoURL(c, kPickId, true)},
                {"thumbnailUrl", photoURL(c, kPickId, false)}};
}

JSON noTrainers(const std::string& why) {
    return JSON{{"pick", {{"host_id", kPickId}, {"firstname", "Let Us Choose"}, {"result", {{"error", why}}}}}};
}

// The search says no the way the app reads it: the pick with an error.
JSON trainerslist(Call& call) {
    std::string goal, zip, date, time;
    try {
        goal = call.optional("goal");
        zip = call.optional("zipcode", 16);
        date = call.optional("date", 16);
        // The app sends the time as a quoted range, "'HH:mm:00' and 'HH:mm:00'";
        // both ends are the start time.
        time = call.optional("time", 40);
    } catch (const Refusal& refused) {
        return noTrainers(refused.body.value("message", "Please check your search."));
    }
    if (time.size() > 2 && time.front() == '\'') time = time.substr(1, time.find('\'', 1) - 1);
    if (zip.empty()) return noTrainers("Please choose where you want to work out.");
    if ((!date.empty() && !isDate(date)) || (!time.empty() && !isTime(time)))
        return noTrainers("Please choose a valid date and time.");

    Context& c = call.context();
    const std::string city = cityOfZip(c.seed, zip);
    std::vector<const TrainerSeed*> near;
    for (const auto& t : c.seed.trainers)
        if (t.zip == zip) near.push_back(&t);
    // Nobody in that ZIP: the rest of its city.
    if (near.empty())
        for (const auto& t : c.seed.trainers)
            if (!city.empty() && t.city == city) near.push_back(&t);
    if (near.empty()) return noTrainers("Sorry, we don't have trainers near " + zip + " yet.");

    const auto wanted = split(goal, ',');
    const bool when = !date.empty() && !time.empty();
    // Who could take the session asked for: teaches one of the classes and,
    // when a time is asked, takes a session then.
    auto answers = [&](const TrainerSeed& t) {
        const bool teaches = wanted.empty() || std::any_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
                                 return std::find(t.specialities.begin(), t.specialities.end(), w) !=
                                        t.specialities.end();
                             });
        return teaches && (!when || !unavailable(c, t, date, time));
    };
    // Our pick chooses in the whole city; with no one there who could take
    // it, the search says so rather than offering a pick that books no one.
    if (std::none_of(c.seed.trainers.begin(), c.seed.trainers.end(),
                     [&](const TrainerSeed& t) { return t.city == city && answers(t); }))
        return noTrainers(kNoOneFree);
    JSON reply = JSON::object();
    for (const TrainerSeed* t : near)
        if (answers(*t)) reply[t->id] = trainerEntry(c, *t);
    reply[kPickId] = pickEntry(c, goal);
    return reply;
}

JSON reviews(Call& call) {
    const std::string id = call.need("id", kMaxId);
    JSON list = JSON::array();
    double average = 0;
    if (id == kPickId) {
        average = 5;
    } else {
        if (!call.seed().trainer(id)) throw refusal("There is no such trainer.");
        auto rows = call.db().query(
            "SELECT comments, firstname, lastname, rating FROM reviews WHERE trainer_id = ? ORDER BY id DESC", {id});
        double sum = 0;
        for (const auto& r : rows) {
            list.push_back(JSON{{"comments", r.text(0)},
                                {"firstname", r.text(1)},
                                {"lastname", r.text(2)},
                                {"rating", std::to_string(r.integer(3))}});
            sum += static_cast<double>(r.integer(3));
        }
        if (!rows.empty()) average = std::round(sum / static_cast<double>(rows.size()) * 10) / 10;
    }
    return JSON{{"result", "success"}, {"data", {{"avgRating", average}, {"reviews", list}}}};
}

JSON trainersInfo(Call& call) {
    const std::string id = call.need("id", kMaxId);
    const TrainerSeed* t = call.seed().trainer(id);
    if (!t) {
        Refusal r = refusal("There is no such trainer.");
        r.body["slots-available"] = JSON::array();
        r.body["classType"] = JSON::array();
        throw r;
    }
    JSON slots = JSON::object();
    for (const auto& [day, times] : freeSlots(call.context(), *t)) slots[day] = times;
    return JSON{{"result", "success"},
                {"slots-available", slots.empty() ? JSON::array() : slots},
                {"classType", t->specialities}};
}

// Booking ----------------------------------------------------------------------

bool teachesAny(const TrainerSeed& t, const std::string& types) {
    const auto wanted = split(types, ',');
    return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
        return std::find(t.specialities.begin(), t.specialities.end(), w) != t.specialities.end();
    });
}

// The trainer who takes the session asked for (ours picked when it is our
// pick), or a refusal: the place must be in a city we serve, the trainer
// must work in it, teach the class and take a session starting then.
std::string trainerFor(Call& call, const std::string& trainer, const std::string& date, const std::string& start,
                       const std::string& type, const std::string& location) {
    Context& c = call.context();
    auto at = parseDateTime(date, start);
    if (!at) throw refusal("Please choose a valid date and time.", 400);
    if (*at <= c.now()) throw refusal("That time has passed; please choose a later one.");
    const std::string city = cityOfPlace(c.seed, location);
    if (city.empty()) throw refusal("Sorry, we don't have trainers near that place yet.");
    if (trainer == kPickId) {
        // Our pick: the first trainer of the place's city who teaches it and
        // is free then.
        for (const auto& t : c.seed.trainers)
            if (t.city == city && teachesAny(t, type) && !unavailable(c, t, date, start)) return t.id;
        throw refusal(kNoOneFree);
    }
    const TrainerSeed* t = c.seed.trainer(trainer);
    if (!t) throw refusal("There is no such trainer.");
    if (t->city != city) throw refusal("This trainer does not work near that place; please choose one who does.");
    // A named trainer is booked for one class, and only for one they teach.
    if (std::find(t->specialities.begin(), t->specialities.end(), type) == t->specialities.end())
        throw refusal("This trainer does not teach that class; please choose one they do.");
    if (auto why = unavailable(c, *t, date, start)) throw refusal(*why);
    return t->id;
}

// A cart belongs to the session (access token) that filled it: two phones
// of one account each book their own choice. A cart refused leaves none
// behind: a booking sent after it anyway is refused too, and no earlier
// cart is booked in its place.
JSON cart(Call& call) {
    Account a = clientAccount(call);
    try {
        const std::string trainer = call.need("trainer_id", kMaxId);
        const std::string date = call.need("date", 16);
        const std::string time = call.need("time", 16);
        const std::string type = call.need("session_class_type", 200);
        const std::string location = call.need("location", 500);
        const std::string comments = commentParam(call, "comments");
        trainerFor(call, trainer, date, time, type, location);
        call.db().run(
            "INSERT OR REPLACE INTO carts(token_digest, account_id, trainer_id, date, start, class_type, location, "
            "comments) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
            {call.tokenDigest(), a.id, trainer, date, time, type, location, comments});
    } catch (const Refusal&) {
        call.db().run("DELETE FROM carts WHERE token_digest = ?", {call.tokenDigest()});
        throw;
    }
    return success();
}

JSON book(Call& call) {
    Account a = clientAccount(call);
    renewPlan(call.context(), a);
    const std::string size = call.need("workout_size", 32);
    if (size != "1-On-1" && size != "small-group") throw refusal("Please choose 1-On-1 or small-group.", 400);
    auto rows = call.db().query(
        "SELECT trainer_id, date, start, class_type, location, comments FROM carts WHERE token_digest = ?",
        {call.tokenDigest()});
    if (rows.empty()) throw refusal("Your cart is empty.");
    const std::string date = rows[0].text(1), start = rows[0].text(2), type = rows[0].text(3);
    // Checked again: others may have booked since the cart was filled.
    const std::string trainer = trainerFor(call, rows[0].text(0), date, start, type, rows[0].text(4));
    const bool onPassport = sessionsLeft(a);
    paidAsShown(call, onPassport);
    const std::string promo =
        call.db().query("SELECT promo FROM tokens WHERE digest = ?", {call.tokenDigest()})[0].text(0);
    if (!onPassport) {
        auto card = cardOf(call.db(), a.id);
        if (!card) throw refusal("Please add a card to book.");
        chargeable(call, *card);
    }
    call.db().run(
        "INSERT INTO workouts(account_id, trainer_id, date, start, location, class_type, size, comments, status, "
        "on_passport, promo) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
        {a.id, trainer, date, start, rows[0].text(4), type, size, rows[0].text(5), std::int64_t(onPassport ? 1 : 0),
         onPassport ? std::string() : promo});
    if (onPassport) call.db().run("UPDATE accounts SET order_placed = order_placed + 1 WHERE id = ?", {a.id});
    else call.db().run("UPDATE tokens SET promo = '' WHERE digest = ?", {call.tokenDigest()});
    call.db().run("DELETE FROM carts WHERE token_digest = ?", {call.tokenDigest()});
    return success();
}

// Workouts ---------------------------------------------------------------------

JSON workouts(Call& call) {
    Account a = call.account();
    JSON items = JSON::array();
    // Newest first: the app keeps the latest ten past sessions and turns the
    // upcoming ones round itself.
    for (const auto& r : call.db().query(std::string("SELECT ") + kWorkoutColumns +
                                             " FROM workouts WHERE account_id = ? ORDER BY date DESC, start DESC, id DESC",
                                         {a.id}))
        items.push_back(workoutItem(call.context(), r));
    return JSON{{"result", "success"}, {"data", items}};
}

JSON cancelWorkout(Call& call) {
    Account a = clientAccount(call);
    const std::string id = call.need("sessionId", kMaxId);
    const std::string force = call.optional("force", 4);
    if (!force.empty() && force != "1") throw refusal("force must be 1", 400);
    auto rows = call.db().query("SELECT date, start, status, on_passport FROM workouts WHERE id = ? AND account_id = ?",
                                {id, a.id});
    if (rows.empty()) throw refusal("There is no such workout.");
    if (rows[0].integer(2) != 0 && rows[0].integer(2) != 1) throw refusal("This workout is cancelled already.");
    auto start = parseDateTime(rows[0].text(0), rows[0].text(1));
    const std::time_t now = call.context().now();
    if (!start || *start <= now) throw refusal("This workout has already started.");
    const bool late = *start - now < kLateCancelHours * 3600;
    if (late && force.empty())
        return JSON{{"result", "success"},
                    {"message", "This session is within 12 hours and will be charged in full."}};
    if (late) {
        call.db().run("UPDATE workouts SET status = 2 WHERE id = ?", {id});
        return JSON{{"result", "success"}, {"message", "Workout cancelled; the session is charged in full."}};
    }
    call.db().run("UPDATE workouts SET status = -1 WHERE id = ?", {id});
    if (rows[0].integer(3) != 0)
        call.db().run("UPDATE accounts SET order_placed = MAX(order_placed - 1, 0) WHERE id = ?", {a.id});
    return JSON{{"result", "success"}, {"message", kCancelled}};
}

}  // namespace

const std::vector<Endpoint>& backendEndpoints() {
    static const std::vector<Endpoint> endpoints = {
        {"GET", "login", login},
        {"GET", "logout", logout},
        {"POST", "signup", signup},
        {"GET", "profile", profile},
        {"GET", "smscode", smscode},
        {"POST", "changepassword", changepassword},
        {"POST", "account", account},
        {"GET", "passport", passportPrices},
        {"POST", "passport", passportPurchase},
        {"GET", "cards", cards},
        {"POST", "cards", addCard},
        {"POST", "promocode", promocode},
        {"GET", "review", pendingReview},
        {"POST", "review", saveReview},
        {"GET", "globalTrainersInfo", globalTrainersInfo},
        {"GET", "copy", copy},
        {"GET", "trainerslist", trainerslist},
        {"GET", "reviews", reviews},
        {"GET", "trainersInfo", trainersInfo},
        {"POST", "cart", cart},
        {"POST", "book", book},
        {"GET", "workouts", workouts},
        {"POST", "workouts", cancelWorkout},
    };
    return endpoints;
}

}  // namespace sandbox
