#include "backend/Reply.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>
#include <string_view>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "backend/AppState.h"
#include "backend/Prefetches.h"
#include "backend/User.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"

namespace trevalyne {

namespace {

constexpr int maxReplyDepth = static_cast<int>(Reply::maxDepth);

// Bounded: stops descending once the limit is passed.
bool nestsDeeperThan(const net::JSON& value, int limit) {
    if (!value.is_object() && !value.is_array()) return false;
    if (limit <= 0) return true;
    for (const auto& child : value)
        if (nestsDeeperThan(child, limit - 1)) return true;
    return false;
}

// Sends the request; one sent ahead of need (Prefetches::Scope) waits
// behind screens' requests and goes with its group.
std::shared_ptr<net::Request> sendRequest(net::Method method, const std::string& address,
                                          const std::optional<net::Parameters>& parameters) {
    net::URLRequest request = net::formRequest(method, address, parameters);
    const bool ahead = Prefetches::sendingAhead();
    if (ahead) request.priority = net::Priority::Low;
    auto sent = net::request(std::move(request));
    if (auto group = ahead ? Prefetches::current() : nullptr)
        group->add([weak = std::weak_ptr<net::Request>(sent)] {
            if (auto r = weak.lock()) r->cancel();
        });
    return sent;
}

Reply::StatusHandler withoutStatus(Reply::Handler handler) {
    return [handler = std::move(handler)](const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                                          int) { handler(reply, error); };
}

std::function<void()>& sessionEndedHandler() {
    static std::function<void()> handler;
    return handler;
}

// Whether the request carries the signed-in account's own token (not a
// sign-in attempt's, whose refusal the sign-in tells itself).
bool carriesAccountToken(const std::optional<net::Parameters>& parameters) {
    if (!parameters || !parameters->is_object()) return false;
    auto token = parameters->find("access_token");
    if (token == parameters->end() || !token->is_string()) return false;
    const std::string& held = user()->accessToken;
    return !held.empty() && token->get_ref<const std::string&>() == held;
}

}  // namespace

void Reply::onSessionEnded(std::function<void()> handler) { sessionEndedHandler() = std::move(handler); }

bool Reply::endsSession(const std::optional<net::HTTPResponse>& response, bool accountToken, std::uint64_t session) {
    if (!accountToken || !response || response->statusCode != sessionEndedStatus) return false;
    // Only the first such reply of the session ends it: the rest of a burst
    // find it over already and are stale.
    if (!endSession(session)) return false;
    if (auto& handler = sessionEndedHandler()) handler();
    return true;
}

void Reply::send(net::Method method, const std::string& endpoint, const std::optional<net::Parameters>& parameters,
                 Handler handler) {
    send(method, endpoint, parameters, withoutStatus(std::move(handler)), false);
}

void Reply::sendAction(net::Method method, const std::string& endpoint,
                       const std::optional<net::Parameters>& parameters, Handler handler) {
    send(method, endpoint, parameters, withoutStatus(std::move(handler)), true);
}

void Reply::send(net::Method method, const std::string& endpoint, const std::optional<net::Parameters>& parameters,
                 StatusHandler handler) {
    send(method, endpoint, parameters, std::move(handler), false);
}

void Reply::sendAction(net::Method method, const std::string& endpoint,
                       const std::optional<net::Parameters>& parameters, StatusHandler handler) {
    send(method, endpoint, parameters, std::move(handler), true);
}

void Reply::send(net::Method method, const std::string& endpoint, const std::optional<net::Parameters>& parameters,
                 StatusHandler handler, bool outcomeAfterSignOut) {
    const auto sentIn = appStateGeneration();
    const bool signedIn = parameters && parameters->is_object() && parameters->contains("access_token");
    const bool accountToken = carriesAccountToken(parameters);
    const auto session = sessionGeneration();
    sendRequest(method, url() + endpoint, parameters)
        ->responseJSON([sentIn, signedIn, accountToken, session, outcomeAfterSignOut, handler = std::move(handler)](
                           const net::URLRequest&, const std::optional<net::HTTPResponse>& response,
                           const std::optional<net::JSON>& json, const std::optional<net::Error>& error) {
            // A reply to a request made before the app state was reset belongs
            // to a state that no longer exists.
            if (sentIn != appStateGeneration()) return;
            endsSession(response, accountToken, session);
            const int status = response ? response->statusCode : 0;
            const bool signedOut = signedIn && session != sessionGeneration();
            if (signedOut && !outcomeAfterSignOut) return handler(std::nullopt, stale(), status);
            if (json && nestsDeeperThan(*json, maxReplyDepth)) {
                handler(std::nullopt, signedOut ? stale() : error ? *error : tooDeep(), status);
                return;
            }
            // What the backend did, marked as belonging to an ended session.
            // A reply that never came whole says nothing of it: its outcome
            // is unknown, settled by the account's next read.
            if (signedOut) return handler(json, object(json) ? std::optional<net::Error>(stale()) : error, status);
            handler(json, error, status);
        });
}

void Reply::sendReading(net::Method method, const std::string& endpoint,
                        const std::optional<net::Parameters>& parameters, BodyReader read, FailureHandler failed) {
    const auto sentIn = appStateGeneration();
    const bool signedIn = parameters && parameters->is_object() && parameters->contains("access_token");
    const bool accountToken = carriesAccountToken(parameters);
    const auto session = sessionGeneration();
    // Checked again on the main thread once the body is read: the state may
    // have moved on meanwhile.
    auto deliver = [sentIn, signedIn, session, failed](const std::function<void()>& then) {
        if (sentIn != appStateGeneration()) return;
        if (signedIn && session != sessionGeneration()) return failed(stale());
        then();
    };
    sendRequest(method, url() + endpoint, parameters)
        ->responseData([deliver, accountToken, session, sentIn, read = std::move(read), failed](
                           const net::URLRequest&, const std::optional<net::HTTPResponse>& response,
                           const std::optional<std::string>& body, const std::optional<net::Error>& error) {
            if (sentIn == appStateGeneration() && endsSession(response, accountToken, session))
                return failed(stale());
            if (!body) return deliver([&] { failed(error); });
            foundation::DispatchQueue::global()->async([deliver, read, body = *body] {
                auto then = read(body);
                foundation::RunLoop::main().post([deliver, then = std::move(then)] { deliver(then); });
            });
        });
}

bool Reply::nestsTooDeep(std::size_t depth) { return depth > static_cast<std::size_t>(maxReplyDepth); }

net::Error Reply::tooDeep() { return unusable("reply nests too deeply"); }

net::Error Reply::unusable(const std::string& why) { return net::Error{errorDomain, Unusable, why}; }

net::Error Reply::refused(const std::string& why) { return net::Error{errorDomain, Refused, why}; }

net::Error Reply::stale() { return net::Error{errorDomain, Stale, "reply of a session that has signed out"}; }

net::Error Reply::unconfirmed() {
    return net::Error{errorDomain, Unconfirmed, "the outcome of the action could not be confirmed"};
}

net::Error Reply::notMade() {
    return net::Error{errorDomain, NotMade, "the action's reply was lost and a read shows it was not made"};
}

bool Reply::wasNotMade(const std::optional<net::Error>& error) {
    if (!error) return false;
    if (error->domain == errorDomain) return error->code == NotMade;
    return !mayHaveArrived(error);
}

net::Error Reply::superseded() { return net::Error{errorDomain, Superseded, "a newer call of the same kind replaced this one"}; }

bool Reply::belongsToNothing(const std::optional<net::Error>& error) {
    return error && error->domain == errorDomain && (error->code == Stale || error->code == Superseded);
}

net::Error Reply::failure(const std::optional<net::Error>& error, const std::string& why) {
    return error ? *error : unusable(why);
}

namespace {

// A refusal's result (its own text, never "success"), words and error.
void refuse(Reply::Outcome& out, const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
            int status) {
    out.result = Reply::text(*Reply::object(reply), "result");
    if (Reply::isSuccess(out.result)) out.result.reset();
    out.words = Reply::refusalMessage(reply);
    // A reply of an ended session keeps saying so (stale()).
    out.error = error ? *error : Reply::refusal(out.words, status);
}

}  // namespace

// Whether a request that got no usable answer may have reached the
// backend: only a connection never made (or refused, or a session signed
// out, whose reply nobody may read back) says it surely did not.
bool Reply::mayHaveArrived(const std::optional<net::Error>& error) {
    if (!error) return true;
    if (error->domain == Reply::errorDomain) return error->code != Reply::Stale && error->code != Reply::Superseded;
    if (error->domain != "url") return true;
    switch (error->code) {
    case -999:   // cancelled before it went
    case -1000:  // bad address
    case -1002:  // unsupported address
    case -1003:  // host not found
    case -1004:  // cannot connect
    case -1009:  // offline
    case -1202:  // the server's certificate was refused
        return false;
    default:
        return true;
    }
}

net::Error Reply::serverFault(const std::optional<net::Error>& error, int status) {
    return error ? *error : net::Error{serverErrorDomain, status, "the server failed"};
}

Reply::Outcome Reply::outcomeOf(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                                int status) {
    Outcome out;
    const net::JSON* body = object(reply);
    if (!body) {
        out.error = failure(error, reply ? "reply is not an object" : "reply without a body");
        out.unsure = mayHaveArrived(error);
        return out;
    }
    auto result = text(*body, "result");
    if (isSuccess(result) && status < 400) {
        out.answered = true;
        out.result = std::move(result);
        out.error = error;
        return out;
    }
    const bool saysTrue = [&] {
        for (const char* key : {"result", "success"})
            if (auto it = body->find(key); it != body->end() && it->is_boolean() && it->get<bool>()) return true;
        return false;
    }();
    if (status < 400 && (spellsSuccessOtherwise(result) || (!result && saysTrue)) && !showsRefusal(*body)) {
        out.error = failure(error, "reply says success in another spelling");
        out.unsure = mayHaveArrived(error);
        return out;
    }
    out.answered = true;
    refuse(out, reply, error, status);
    return out;
}

bool Reply::showsRefusal(const net::JSON& object) {
    auto holds = [](const net::JSON& value) {
        return !value.is_null() && !(value.is_structured() && value.empty()) &&
               !(value.is_string() && value.get_ref<const std::string&>().empty()) && !(value.is_boolean() && !value.get<bool>());
    };
    if (!object.is_object()) return false;
    for (const char* key : {"errors", "error"})
        if (auto it = object.find(key); it != object.end() && holds(*it)) return true;
    auto success = object.find("success");
    return success != object.end() && success->is_boolean() && !success->get<bool>();
}

bool Reply::spellsSuccessOtherwise(const std::optional<std::string>& result) {
    if (!result || isSuccess(result)) return false;
    std::string letters;
    for (unsigned char c : *result) {
        if (std::isalpha(c)) letters += static_cast<char>(std::tolower(c));
        else if (!std::isspace(c) && !std::ispunct(c)) return false;
    }
    return letters == "success" || letters == "successful" || letters == "succeeded";
}

Reply::Outcome Reply::goesOnUnlessRefused(const std::optional<net::JSON>& reply,
                                          const std::optional<net::Error>& error, int status) {
    const net::JSON* body = object(reply);
    if (!body) {
        Outcome out;
        // Nothing decoded and nothing went wrong: an empty answer says no "no".
        if (!reply && !error && status < 400) {
            out.answered = true;
            out.result = "success";
        } else out.error = failure(error, reply ? "reply is not an object" : "reply without a body");
        return out;
    }
    bool refusedSign = status >= 400;
    if (auto it = body->find("result"); it != body->end() && !(it->is_string() && it->get_ref<const std::string&>() == "success"))
        refusedSign = true;
    if (auto it = body->find("errors"); it != body->end() && !it->is_null() && !(it->is_structured() && it->empty()) &&
                                        !(it->is_string() && it->get_ref<const std::string&>().empty()))
        refusedSign = true;
    Outcome out;
    out.answered = true;
    if (!refusedSign) {
        out.result = "success";
        out.error = error;
        return out;
    }
    refuse(out, reply, error, status);
    return out;
}

net::Error Reply::refusal(const std::optional<std::string>& words, int status) {
    return refused(reasonToShow(words, status).value_or(""));
}

const net::JSON* Reply::object(const std::optional<net::JSON>& reply) {
    return reply && reply->is_object() ? &*reply : nullptr;
}

const net::JSON* Reply::fields(const std::optional<net::JSON>& reply) {
    static const net::JSON none = net::JSON::object();
    if (!reply) return nullptr;
    return reply->is_object() ? &*reply : &none;
}

std::optional<std::string> Reply::text(const net::JSON& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<double> Reply::number(const net::JSON& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<double> Reply::wholeNumber(const net::JSON& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    const std::size_t digits = text.size() - (text.starts_with('-') ? 1 : 0);
    // Bounded so that the value is exact.
    if (digits == 0 || digits > 15) return std::nullopt;
    double read = 0;
    for (std::size_t i = text.size() - digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        read = read * 10 + (text[i] - '0');
    }
    return text.starts_with('-') ? -read : read;
}

const net::JSON* Reply::childObject(const net::JSON& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

const net::JSON* Reply::childList(const net::JSON& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

std::optional<std::string> Reply::firstError(const net::JSON& object) {
    const net::JSON* errors = childList(object, "errors");
    if (!errors || errors->empty() || !errors->front().is_string()) return std::nullopt;
    return errors->front().get<std::string>();
}

std::optional<std::string> Reply::refusalMessage(const std::optional<net::JSON>& reply) {
    const net::JSON* body = object(reply);
    if (!body) return std::nullopt;
    auto message = text(*body, "message");
    if (!message || message->empty()) message = firstError(*body);
    if (!message || message->empty()) return std::nullopt;
    return message;
}

std::optional<std::string> Reply::toldWhy(const std::optional<net::Error>& error) {
    if (!error || error->domain != errorDomain || error->code != Refused || error->description.empty())
        return std::nullopt;
    return error->description;
}

namespace {

// Signs of text written for machines or developers rather than people: a
// file and line, a frame of a stack, an address, a language's fault names.
const std::regex& traceSigns() {
    static const std::regex signs(
        R"(\.(java|py|js|ts|php|rb|go|cs|cpp|c|h|kt|swift)\b(:\d+)?|\w\.\w+\(|\b0x[0-9a-fA-F]{4,}|)"
        R"(Traceback|Exception|[Ss]tack trace|SQLSTATE|Segmentation fault|Fatal error|\n\s*at\s)",
        std::regex::ECMAScript | std::regex::optimize);
    return signs;
}

// The text with its HTML character references decoded; none when it holds
// one that is not known (then it is markup, not a sentence).
std::optional<std::string> decodedEntities(std::string_view text) {
    static const std::pair<std::string_view, char32_t> named[] = {
        {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U'\u00A0'},
        {"mdash", U'\u2014'}, {"ndash", U'\u2013'}, {"hellip", U'\u2026'}, {"rsquo", U'\u2019'}, {"lsquo", U'\u2018'},
        {"rdquo", U'\u201D'}, {"ldquo", U'\u201C'}, {"euro", U'\u20AC'}, {"pound", U'\u00A3'}};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(text.substr(i, amp - i));
        i = amp + 1;
        std::size_t end = i;
        while (end < text.size() && end - i < 12 && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '#'))
            ++end;
        if (end == i || end >= text.size() || text[end] != ';') {  // a plain "&"
            out += '&';
            continue;
        }
        const std::string_view name = text.substr(i, end - i);
        std::optional<char32_t> c;
        if (name[0] == '#') {
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t value = 0;
            bool ok = !digits.empty() && digits.size() <= 7;
            for (char d : digits) {
                const int v = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                              : hex && std::isxdigit(static_cast<unsigned char>(d))
                                  ? std::tolower(static_cast<unsigned char>(d)) - 'a' + 10
                                  : -1;
                if (v < 0) ok = false;
                else value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
            }
            if (ok && value > 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) c = value;
        } else {
            for (const auto& [known, value] : named)
                if (name == known) c = value;
        }
        if (!c) return std::nullopt;
        char buffer[4];
        std::size_t length = 0;
        UBool error = false;
        U8_APPEND(buffer, length, 4, static_cast<UChar32>(*c), error);
        if (error) return std::nullopt;
        out.append(buffer, length);
        i = end + 1;
    }
    if (i < text.size()) out.append(text.substr(i));
    return out;
}

bool isLineBreak(UChar32 c) { return c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Characters that hide, reorder or control text rather than write it: C0
// and C1 controls, format characters (direction overrides and isolates,
// invisible marks), and what is unassigned or private.
bool isHiddenOrControl(UChar32 c) {
    if (c == '\n' || c == ' ') return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return c != 0x85;
    // Joiners write emoji sequences and several scripts.
    if (c == 0x200C || c == 0x200D) return false;
    switch (u_charType(c)) {
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR:
    case U_UNASSIGNED:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
        return true;
    default:
        return false;
    }
}

bool isBlank(UChar32 c) { return isLineBreak(c) || u_isUWhiteSpace(c); }

// Words a developer writes to a developer: a reply saying them tells the
// client nothing they can act on.
bool isJargon(std::string word) {
    static const char* const jargon[] = {"token", "null", "nil", "undefined", "nan", "exception", "errno",
                                         "payload", "endpoint", "json", "http", "https", "sql", "api",
                                         "uuid", "csrf", "jwt", "oauth", "param", "params", "bearer", "stacktrace"};
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(std::begin(jargon), std::end(jargon), [&](const char* j) { return word == j; });
}

// A word written as code: camelCase, CAPITALS run into digits ("ERR42"),
// names joined by dots, slashes or "=" ("card.declined", "code=42").
bool isCodeWord(const std::u32string& word) {
    for (std::size_t i = 1; i < word.size(); ++i) {
        const UChar32 before = static_cast<UChar32>(word[i - 1]);
        const UChar32 c = static_cast<UChar32>(word[i]);
        if (u_islower(before) && u_isupper(c)) return true;
        if (u_isupper(before) && u_isdigit(c) && i >= 2 && u_isupper(static_cast<UChar32>(word[i - 2]))) return true;
        if ((c == '.' || c == '/' || c == '=') && i + 1 < word.size() && u_isalpha(before) &&
            u_isalnum(static_cast<UChar32>(word[i + 1])))
            return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> Reply::reasonToShow(const std::optional<std::string>& words, int status) {
    // A server's fault is no answer to the request: its text (whatever it
    // is) tells the client nothing they can act on.
    if (!words || status >= 500 || !foundation::isValidUTF8(*words)) return std::nullopt;
    const auto decoded = decodedEntities(*words);
    if (!decoded) return std::nullopt;

    // Read as characters; every kind of line break becomes "\n".
    std::u32string text;
    const std::string& bytes = *decoded;
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes.data(), i, length, c);
        // U+FFFD: bytes that were not UTF-8 when the reply was read.
        if (c < 0 || c == 0xFFFD) return std::nullopt;
        if (c == '\r' && i < length && bytes[static_cast<std::size_t>(i)] == '\n') continue;  // CR LF: one break
        if (isLineBreak(c)) c = '\n';
        text.push_back(static_cast<char32_t>(c));
    }
    while (!text.empty() && isBlank(static_cast<UChar32>(text.back()))) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && isBlank(static_cast<UChar32>(text[first]))) ++first;
    text.erase(0, first);
    if (text.empty()) return std::nullopt;

    std::size_t lineBreaks = 0;
    bool letters = false, lower = false, upper = false, cased = false;
    std::vector<std::u32string> wordsOf(1);
    for (char32_t ch : text) {
        const auto c = static_cast<UChar32>(ch);
        if (c == '\n') ++lineBreaks;
        if (isHiddenOrControl(c)) return std::nullopt;
        // Markup, JSON, code and code names.
        if (c < 0x80 && std::strchr("<>{}[]`\\|_", static_cast<int>(c))) return std::nullopt;
        if (u_isalpha(c)) letters = true;
        if (u_islower(c)) lower = true;
        if (u_isupper(c)) upper = true;
        if (u_hasBinaryProperty(c, UCHAR_CASED)) cased = true;
        if (isBlank(c)) {
            if (!wordsOf.back().empty()) wordsOf.emplace_back();
        } else {
            wordsOf.back().push_back(ch);
        }
    }
    if (!letters || lineBreaks > 1) return std::nullopt;
    // A sentence has words: a lone token ("No", "ERR42") or a text in
    // capitals ("CARD DECLINED") is a code. Scripts written without spaces
    // or case are judged by the other signs.
    if (cased && (wordsOf.size() < 2 || (upper && !lower))) return std::nullopt;
    for (const auto& word : wordsOf) {
        if (isCodeWord(word)) return std::nullopt;
        std::string ascii;
        for (char32_t ch : word)
            if (ch < 0x80 && std::isalnum(static_cast<int>(ch))) ascii += static_cast<char>(ch);
        if (isJargon(ascii)) return std::nullopt;
    }

    std::string reason;
    for (char32_t ch : text) {
        char buffer[4];
        std::size_t size = 0;
        UBool error = false;
        U8_APPEND(buffer, size, 4, static_cast<UChar32>(ch), error);
        if (!error) reason.append(buffer, size);
    }
    if (foundation::graphemeCount(reason) > maxReasonLength) return std::nullopt;
    if (std::regex_search(reason, traceSigns())) return std::nullopt;
    return reason;
}

namespace {

bool isSecretKey(const std::string& key) {
    std::string lower = key;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // A dashboard address carries the page's key.
    return lower.find("token") != std::string::npos || lower.find("password") != std::string::npos ||
           lower == "code" || lower == "trainerdashboardurl";
}

}  // namespace

namespace {

// Deeper nesting than any real reply is cut off, which also keeps printing
// from recursing without bound.
constexpr int maxPrintedDepth = 64;

net::JSON maskedAt(const net::JSON& value, int depth) {
    if ((value.is_object() || value.is_array()) && depth >= maxPrintedDepth) return net::JSON("...");
    if (value.is_object()) {
        net::JSON out = net::JSON::object();
        net::reserveMembers(out, value.size());
        for (auto it = value.begin(); it != value.end(); ++it)
            // Keys are unique already: appended without searching the copy.
            net::appendMember(out, it.key(), isSecretKey(it.key()) ? net::JSON(Reply::mask) : maskedAt(it.value(), depth + 1));
        return out;
    }
    if (value.is_array()) {
        net::JSON out = net::JSON::array();
        net::reserveMembers(out, value.size());
        for (const auto& entry : value) out.push_back(maskedAt(entry, depth + 1));
        return out;
    }
    return value;
}

// True when the masked copy would equal the value itself (no secret key,
// nothing cut off for depth): the value is then printed without copying it.
bool printsAsIs(const net::JSON& value, int depth) {
    if (!value.is_object() && !value.is_array()) return true;
    if (depth >= maxPrintedDepth) return false;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (isSecretKey(it.key()) || !printsAsIs(it.value(), depth + 1)) return false;
        return true;
    }
    for (const auto& entry : value)
        if (!printsAsIs(entry, depth + 1)) return false;
    return true;
}

}  // namespace

net::JSON Reply::masked(const net::JSON& value) { return maskedAt(value, 0); }

std::string Reply::printable(const std::optional<net::JSON>& reply) {
    if (!reply) return "nil";
    // Invalid UTF-8 in a reply must not stop the line from printing.
    if (printsAsIs(*reply, 0)) return reply->dump(-1, ' ', false, net::JSON::error_handler_t::replace);
    return masked(*reply).dump(-1, ' ', false, net::JSON::error_handler_t::replace);
}

}  // namespace trevalyne
