#include "backend/Reply.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>
#include <string_view>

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
            if (signedOut) return handler(json, stale(), status);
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

net::Error Reply::superseded() { return net::Error{errorDomain, Superseded, "a newer call of the same kind replaced this one"}; }

bool Reply::belongsToNothing(const std::optional<net::Error>& error) {
    return error && error->domain == errorDomain && (error->code == Stale || error->code == Superseded);
}

net::Error Reply::failure(const std::optional<net::Error>& error, const std::string& why) {
    return error ? *error : unusable(why);
}

std::optional<net::Error> Reply::refusalOf(const std::optional<net::JSON>& reply,
                                          const std::optional<net::Error>& error) {
    if (error) return error;
    if (!reply) return std::nullopt;
    const net::JSON* reply_ = object(reply);
    if (!reply_) return unusable("reply is not an object");
    auto result = text(*reply_, "result");
    if (!result || *result == "success") return std::nullopt;
    if (auto first = firstError(*reply_)) return refused(*first);
    if (auto message = text(*reply_, "message")) return refused(*message);
    return refused(*result);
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
    if (!body || isSuccess(text(*body, "result"))) return std::nullopt;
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

std::string_view trimmedView(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> Reply::reasonToShow(const std::optional<std::string>& words, int status) {
    // A server's fault is no answer to the request: its text (whatever it
    // is) tells the client nothing they can act on.
    if (!words || status >= 500) return std::nullopt;
    const std::string_view text = trimmedView(*words);
    if (text.empty()) return std::nullopt;
    std::size_t lineBreaks = 0;
    bool letters = false;
    for (unsigned char c : text) {
        if (c == '\n') ++lineBreaks;
        else if (c < 0x20 || c == 0x7F) return std::nullopt;
        // Markup, JSON, code and code names.
        if (std::strchr("<>{}[]`\\|_", c)) return std::nullopt;
        if (std::isalpha(c) || c >= 0x80) letters = true;
    }
    if (!letters || lineBreaks > 1) return std::nullopt;
    // A sentence has words: a lone token ("No", "ERR42") tells no reason.
    if (text.find_first_of(" \n") == std::string_view::npos) return std::nullopt;
    const std::string reason(text);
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
