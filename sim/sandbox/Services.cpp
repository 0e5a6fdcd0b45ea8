// Stand-ins for the services beside the backend: the places web API, the
// payment service's card tokens, the chat webhook, trainer photos and the
// web pages (Pages.cpp).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>

#include "Context.h"
#include "foundation/Text.h"

namespace sandbox {

namespace {

// Writes `body` as the JSON reply with the given status, 200 unless told otherwise.
void sendJSON(httplib::Response& res, const JSON& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// Lowers ASCII letters byte by byte. The cast to unsigned char keeps bytes above 0x7F from
// reaching `tolower` as negative values, and multibyte UTF-8 passes through unchanged.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Places -----------------------------------------------------------------------

bool placesKeyAccepted(Context& c, const httplib::Request& req, httplib::Response& res) {
    // An empty key is always refused. When no places key is configured, any non-empty key passes.
    // A refusal is still HTTP 200, with the outcome in the JSON "status", and returning false
    // tells the caller the reply is already written.
    const std::string key = req.get_param_value("key");
    if (key.empty() || (!c.options.placesKey.empty() && key != c.options.placesKey)) {
        sendJSON(res, JSON{{"status", "REQUEST_DENIED"}, {"error_message", "The provided API key is invalid."}});
        return false;
    }
    return true;
}

void autocomplete(Context& c, const httplib::Request& req, httplib::Response& res) {
    if (!placesKeyAccepted(c, req, res)) return;
    const std::string input = lower(req.get_param_value("input"));
    // Too long or empty input is INVALID_REQUEST. Input made only of spaces and commas yields no
    // words, so every place matches.
    if (input.empty() || input.size() > kMaxValue) {
        sendJSON(res, JSON{{"status", "INVALID_REQUEST"}, {"predictions", JSON::array()}});
        return;
    }
    std::vector<std::string> words;
    std::string word;
    // The trailing space flushes the last word. "Main St, Spring" gives "main", "st" and "spring",
    // and each must appear somewhere in the lowered description, in any order.
    for (char ch : input + " ") {
        if (ch == ' ' || ch == ',') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    JSON predictions = JSON::array();
    for (const auto& place : c.seed.raw.at("places")) {
        const std::string description = place.at("description").get<std::string>();
        const std::string text = lower(description);
        if (!std::all_of(words.begin(), words.end(), [&](const std::string& w) { return text.find(w) != std::string::npos; }))
            continue;
        predictions.push_back(JSON{{"description", description}, {"place_id", place.at("id")}});
        // Stops at five matches, taken in seed order.
        if (predictions.size() == 5) break;
    }
    sendJSON(res, JSON{{"predictions", predictions}, {"status", predictions.empty() ? "ZERO_RESULTS" : "OK"}});
}

void details(Context& c, const httplib::Request& req, httplib::Response& res) {
    if (!placesKeyAccepted(c, req, res)) return;
    const std::string id = req.get_param_value("placeid");
    for (const auto& place : c.seed.raw.at("places")) {
        if (place.at("id").get<std::string>() != id) continue;
        sendJSON(res, JSON{{"result",
                            {{"formatted_address", place.at("description")},
                             {"geometry", {{"location", {{"lat", place.at("lat")}, {"lng", place.at("lng")}}}}},
                             {"place_id", id}}},
                           {"status", "OK"}});
        return;
    }
    // An id that names no seeded place is NOT_FOUND; a missing or empty id is INVALID_REQUEST.
    sendJSON(res, JSON{{"status", id.empty() ? "INVALID_REQUEST" : "NOT_FOUND"}});
}

// Card tokens ------------------------------------------------------------------

constexpr int kCallerCardTokens = 100;

// Luhn check, starting from the rightmost digit and doubling every second digit, with 9 taken off
// any double above 9. "79927398713" sums to 70, so it passes. Expects digits only; `tokens` checks
// that first.
bool luhn(const std::string& digits) {
    int sum = 0;
    bool twice = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int d = *it - '0';
        if (twice) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

std::string brandOf(const std::string& n) {
    // Order matters: "4" is tested before the ranges, and "35" before the Diners prefixes. `stoi`
    // is fed only digits because `tokens` checked them. "2221…" has a first pair of 22, outside
    // 51–55, but its first four, 2221, make it MasterCard.
    auto starts = [&](const char* p) { return n.rfind(p, 0) == 0; };
    if (starts("4")) return "Visa";
    if (starts("34") || starts("37")) return "American Express";
    if (starts("6011") || starts("65")) return "Discover";
    if (starts("35")) return "JCB";
    if (starts("30") || starts("36") || starts("38")) return "Diners Club";
    if (n.size() >= 2) {
        const int two = std::stoi(n.substr(0, 2));
        const int four = n.size() >= 4 ? std::stoi(n.substr(0, 4)) : 0;
        if ((two >= 51 && two <= 55) || (four >= 2221 && four <= 2720)) return "MasterCard";
    }
    return "Unknown";
}

// A month or year as a number or as digits, or -1 when it is neither; one
// past four digits is none (2^32 + 1 is not January).
int wholeNumber(const JSON& value) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return n <= 9999 ? static_cast<int>(n) : -1;
    }
    // Negative integers are -1. Floats are neither kind of integer, so they fall through to -1.
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return n >= 0 && n <= 9999 ? static_cast<int>(n) : -1;
    }
    if (value.is_string()) {
        const std::string s = value.get<std::string>();
        // Only one to four ASCII digits: "0012" reads 12, while "+1" or " 1" is -1.
        if (s.empty() || s.size() > 4 || !std::all_of(s.begin(), s.end(), ::isdigit)) return -1;
        return std::stoi(s);
    }
    return -1;
}

void tokens(Context& c, const httplib::Request& req, httplib::Response& res) {
    // The key must follow "Bearer " exactly, case included. Nothing else is read before it is
    // accepted.
    const std::string authorization = req.get_header_value("Authorization");
    const std::string bearer = "Bearer ";
    const std::string key = authorization.rfind(bearer, 0) == 0 ? authorization.substr(bearer.size()) : "";
    if (key.empty() || (!c.options.paymentKey.empty() && key != c.options.paymentKey)) {
        sendJSON(res, JSON{{"message", "Invalid API Key provided."}}, 401);
        return;
    }
    // Parsing without exceptions turns a malformed body into a discarded value, which is not an
    // object and so answers 400.
    JSON card = JSON::parse(req.body, nullptr, false);
    if (!card.is_object() || !card.contains("number") || !card["number"].is_string()) {
        sendJSON(res, JSON{{"message", "Missing required param: number."}}, 400);
        return;
    }
    std::string number;
    for (char ch : card["number"].get<std::string>())
        if (ch != ' ' && ch != '-') number += ch;
    // The code may come as text or as a number.
    std::string cvc;
    // A signed, negative or fractional cvc leaves it empty, which is refused below.
    if (card.contains("cvc") && card["cvc"].is_string()) cvc = card["cvc"].get<std::string>();
    else if (card.contains("cvc") && card["cvc"].is_number_unsigned())
        cvc = std::to_string(card["cvc"].get<std::uint64_t>());
    const int month = card.contains("expMonth") ? wholeNumber(card["expMonth"]) : -1;
    const int year = card.contains("expYear") ? wholeNumber(card["expYear"]) : -1;
    auto refuse = [&](const std::string& message) { sendJSON(res, JSON{{"message", message}}, 402); };
    // Each check answers 402 with its own message and stops at the first failure, in this order:
    // number, month, expiry, code, then the seed's refused card.
    if (number.size() < 10 || number.size() > 19 || !std::all_of(number.begin(), number.end(), ::isdigit) || !luhn(number))
        return refuse("Your card number is incorrect.");
    if (month < 1 || month > 12) return refuse("Your card's expiration month is invalid.");
    std::tm today{};
    const std::time_t now = c.now();
    localtime_r(&now, &today);
    // Compared against `c.now()` in local time. A card is still valid through its expiry month: in
    // month 3 of year Y, 3/Y passes and 2/Y is expired.
    if (year < today.tm_year + 1900 || (year == today.tm_year + 1900 && month < today.tm_mon + 1))
        return refuse("Your card has expired.");
    if (cvc.size() < 3 || cvc.size() > 4 || !std::all_of(cvc.begin(), cvc.end(), ::isdigit))
        return refuse("Your card's security code is invalid.");
    const JSON& test = c.seed.raw.at("cards");
    // The seed's refused card is matched against the number with spaces and dashes removed.
    if (test.contains("refused") && number == test["refused"].value("number", ""))
        return refuse(test["refused"].value("message", "Your card was declined."));
    // The card itself is never kept: brand and last four only.
    const std::string id = "tok_" + newToken().substr(0, 24);
    const std::string brand = brandOf(number);
    // Safe because the number has at least ten digits here.
    const std::string last4 = number.substr(number.size() - 4);
    // The seed's "declined" card still gets a token; only a stored flag marks it.
    const bool declines = number == test.value("declined", "");
    // The state lock comes before the transaction, so the purge, the count and the insert run as
    // one step against other requests.
    std::lock_guard<std::recursive_mutex> lock(c.db.mutex());
    DbTransaction transaction(c.db);
    // A token lives an hour, and a caller gets so many within it: the state
    // stays bounded, and a caller past its bound holds no one else back.
    c.db.run("DELETE FROM card_tokens WHERE created <= ?", {std::int64_t(now - kCardTokenSeconds)});
    if (c.db.query("SELECT COUNT(*) FROM card_tokens WHERE caller = ?", {req.remote_addr})[0].integer(0) >=
        kCallerCardTokens) {
        // Committed even when refusing, so the purge above is kept.
        transaction.commit();
        sendJSON(res, JSON{{"message", "Too many cards were entered. Please try again later."}}, 429);
        return;
    }
    c.db.run("INSERT INTO card_tokens(id, brand, last4, declines, created, caller) VALUES(?, ?, ?, ?, ?, ?)",
             {id, brand, last4, std::int64_t(declines ? 1 : 0), std::int64_t(now), req.remote_addr});
    transaction.commit();
    sendJSON(res, JSON{{"id", id}, {"object", "token"}, {"card", {{"brand", brand}, {"last4", last4}}}});
}

// Chat webhook -----------------------------------------------------------------

// Bytes of a post printed to the console.
constexpr std::size_t kChatLine = 1000;

std::string textOf(const JSON& object, const char* key) {
    auto it = object.find(key);
    // Empty when the key is missing or not a string.
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void webhook(Context& c, const httplib::Request& req, httplib::Response& res) {
    JSON message = JSON::parse(req.body, nullptr, false);
    // Any JSON value other than an object answers 400 "invalid_payload".
    if (!message.is_object()) {
        res.status = 400;
        res.set_content("invalid_payload", "text/plain");
        return;
    }
    auto line = [&](const JSON& part) {
        // Joins the non-empty "pretext", "title" and "text" with " | ", then adds each field as "
        // | title: value". A part with only fields therefore starts with " | ".
        std::string out;
        for (const char* key : {"pretext", "title", "text"})
            if (part.contains(key) && part[key].is_string() && !part[key].get<std::string>().empty())
                out += (out.empty() ? "" : " | ") + part[key].get<std::string>();
        if (part.contains("fields") && part["fields"].is_array())
            for (const auto& field : part["fields"])
                if (field.is_object())
                    out += " | " + textOf(field, "title") + ": " + textOf(field, "value");
        return out;
    };
    std::string text = line(message);
    // Attachments are joined with " || ".
    // {"text":"Booked","attachments":[{"title":"Trainer","fields":[{"title":"Date","value":"Mon"}]}]}
    // prints "Booked || Trainer | Date: Mon".
    if (message.contains("attachments") && message["attachments"].is_array())
        for (const auto& attachment : message["attachments"])
            if (attachment.is_object()) text += (text.empty() ? "" : " || ") + line(attachment);
    // The app's notices are a few hundred bytes; a longer post is cut, on a
    // character's edge, and its size said.
    if (text.size() > kChatLine) {
        const std::size_t size = text.size();
        std::size_t cut = kChatLine;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
        text += " … (" + std::to_string(size) + " bytes in all)";
    }
    c.console("[chat] " + text);
    res.set_content("ok", "text/plain");
}

// Photos -----------------------------------------------------------------------

struct PhotoCache {
    // Shared by the photo and placeholder routes, and the lock guards `bytes`. Keys are "ID.jpg",
    // "ID.png" and "placeholder"; entries are never removed.
    std::mutex mutex;
    std::map<std::string, std::string> bytes;
};

void photo(Context& c, PhotoCache& cache, const httplib::Request& req, httplib::Response& res) {
    // Both groups come from the route pattern, so `id` is one to 32 characters of letters, digits,
    // "_" or "-", and the extension is "png" or "jpg".
    const std::string id = req.matches[1];
    const bool jpeg = std::string(req.matches[2]) == "jpg";
    std::string initials;
    std::size_t colour = 0;
    if (id == "pick") {
        initials = "TC";
        colour = 5;
    } else if (const TrainerSeed* t = c.seed.trainer(id)) {
        initials = foundation::firstGrapheme(t->firstname) + foundation::firstGrapheme(t->lastname);
        // Initials are the first grapheme of each name, so a name starting with a combined
        // character keeps it whole.
        colour = t->index;
    } else {
        res.status = 404;
        res.set_content("no such photo", "text/plain");
        return;
    }
    const std::string key = id + (jpeg ? ".jpg" : ".png");
    // The lock is held while a missing image is rendered, so concurrent first requests for one key
    // render it once. Each later request copies the cached bytes.
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.bytes.find(key);
    if (it == cache.bytes.end()) it = cache.bytes.emplace(key, trainerPhoto(initials, colour, jpeg)).first;
    res.set_content(it->second, jpeg ? "image/jpeg" : "image/png");
}

}  // namespace

void addServices(httplib::Server& server, Context& context) {
    // The routes keep a raw pointer, so `context` must outlive `server`. The cache lives as long
    // as the lambdas holding its shared pointer.
    Context* c = &context;
    auto cache = std::make_shared<PhotoCache>();
    server.Get("/maps/api/place/autocomplete/json",
               [c](const httplib::Request& req, httplib::Response& res) { autocomplete(*c, req, res); });
    server.Get("/maps/api/place/details/json",
               [c](const httplib::Request& req, httplib::Response& res) { details(*c, req, res); });
    server.Post("/payments/tokens", [c](const httplib::Request& req, httplib::Response& res) { tokens(*c, req, res); });
    server.Post("/hooks/.*", [c](const httplib::Request& req, httplib::Response& res) { webhook(*c, req, res); });
    server.Get(R"(/photos/([A-Za-z0-9_-]{1,32})\.(png|jpg))",
               [c, cache](const httplib::Request& req, httplib::Response& res) { photo(*c, *cache, req, res); });
    // The query the app appends ("?timestamp=…") is ignored: every placeholder request gets the
    // same cached "?" image.
    server.Get("/images/Profile-Picture.jpg", [cache](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(cache->mutex);
        auto it = cache->bytes.find("placeholder");
        if (it == cache->bytes.end()) it = cache->bytes.emplace("placeholder", trainerPhoto("?", 7, true)).first;
        res.set_content(it->second, "image/jpeg");
    });
    addPages(server, context);
}

}  // namespace sandbox
