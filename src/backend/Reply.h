#pragma once
// Sending backend requests and reading their replies, shared by every request
// function of the backend models.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "net/HTTPClient.h"

namespace trevalyne {

class Reply {
public:
    using Handler = std::function<void(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error)>;

    // Sends `method` to url() + endpoint with the parameters (none: no query
    // string / empty body). `handler` runs once on the main thread with the
    // decoded body (absent when missing or not JSON) and the client's error,
    // unless resetAppState() ran meanwhile, in which case nothing runs. A
    // request that carries an "access_token" belongs to the session it was
    // sent in: when the account has signed out since, the handler gets no
    // reply and a stale() error, so it writes nothing.
    static void send(net::Method method, const std::string& endpoint,
                     const std::optional<net::Parameters>& parameters, Handler handler);
    // Like send(), for an action whose outcome matters whatever the session
    // (a booking, a cancel, a purchase: the team is told of it): after a
    // log-out the handler gets the decoded reply all the same, with a stale()
    // error; a reply that never came whole gets the client's own error, so
    // its outcome stays unknown. Its reader must store nothing; only a request's part that runs
    // whatever the session (Request::anyway) may act on it.
    static void sendAction(net::Method method, const std::string& endpoint,
                           const std::optional<net::Parameters>& parameters, Handler handler);
    // The same, for readers that tell a refusal from a server's fault: the
    // handler also gets the reply's HTTP status (0 when none came).
    using StatusHandler = std::function<void(const std::optional<net::JSON>& reply,
                                             const std::optional<net::Error>& error, int status)>;
    static void send(net::Method method, const std::string& endpoint,
                     const std::optional<net::Parameters>& parameters, StatusHandler handler);
    static void sendAction(net::Method method, const std::string& endpoint,
                           const std::optional<net::Parameters>& parameters, StatusHandler handler);

    // A reply saying the signed-in account's session has ended (HTTP 401 to
    // a request that carried the account's token: its password changed on
    // another phone, the backend ended it) ends the session here too, once:
    // the session is over (every reply of it is stale() from then on, this
    // one included) and `handler` runs on the main thread, which signs the
    // app out and tells the client. Replaces the handler set before.
    static void onSessionEnded(std::function<void()> handler);
    // The HTTP status that says so.
    static constexpr int sessionEndedStatus = 401;

    // Error domain of replies that arrived but cannot be used.
    static constexpr const char* errorDomain = "reply";
    enum Code { Unusable = 1, Refused = 2, Stale = 3, Superseded = 4, Unconfirmed = 5, NotMade = 6 };
    // A reply that lacks a required field or is not an object.
    static net::Error unusable(const std::string& why);
    // A reply whose backend said no where the caller would not otherwise know.
    static net::Error refused(const std::string& why);
    // A reply that came after its account signed out.
    static net::Error stale();
    // An action whose reply said neither yes nor no, and whose outcome no
    // read of what the backend holds could tell.
    static net::Error unconfirmed();
    static bool isUnconfirmed(const std::optional<net::Error>& error) {
        return error && error->domain == errorDomain && error->code == Unconfirmed;
    }
    // An action whose reply was lost and whose read back shows it was not
    // made: nothing of it reached what the backend keeps.
    static net::Error notMade();
    // Whether `error` says the action surely left nothing behind: notMade(),
    // or a request that never reached the backend (no connection). What the
    // client asked can be sent again as it stands; it was neither refused
    // nor judged.
    static bool wasNotMade(const std::optional<net::Error>& error);
    // A reply to a call that a newer call of the same kind replaced: it
    // stored nothing, and there is nothing of it to show.
    static net::Error superseded();
    // Whether `error` is stale() or superseded(): the reply belongs to
    // nothing current.
    static bool belongsToNothing(const std::optional<net::Error>& error);
    // The client's error when there is one, else unusable(why).
    static net::Error failure(const std::optional<net::Error>& error, const std::string& why);
    // A status saying the server itself failed (500 or more): whatever its
    // body says, the request was not judged.
    static bool isServerFault(int status) { return status >= 500; }
    // The client's error when there is one, else an error of the "server"
    // domain carrying `status`: a reader that tells no answer from a
    // refusal by the domain takes it as no answer.
    static net::Error serverFault(const std::optional<net::Error>& error, int status);
    static constexpr const char* serverErrorDomain = "server";

    // What a reply to a request that asks the backend to do something (a
    // sign-in, a code, a booking, a cancel, a rating, a purchase, a card, an
    // account change) means: every such reader, and through it every screen,
    // goes by this one reading.
    struct Outcome {
        // "success" only for an acceptance; for a refusal the reply's own
        // "result" when it is another text, else none; none for a failure.
        std::optional<std::string> result;
        // A failure: the client's error, or unusable(). A refusal:
        // refused() with the words reasonToShow() lets through, else "". An
        // acceptance: the client's error (stale() after a log-out), else none.
        std::optional<net::Error> error;
        // The backend's own words of a refusal, as it sent them (its
        // "message", else the first of its "errors"); never shown as they
        // stand, only through reasonToShow().
        std::optional<std::string> words;
        // An object came: the backend answered yes or no.
        bool answered = false;
        // No yes or no came, yet the request may have reached the backend
        // (the reply was lost, cut, unreadable, empty, or said "success" in
        // another spelling): what it did is known only by reading it back.
        bool unsure = false;
        bool accepted() const { return answered && isSuccess(result); }
        bool refused() const { return answered && !isSuccess(result); }
        // No answer came that says yes or no.
        bool failed() const { return !answered; }
        bool unknown() const { return !answered && unsure; }
    };
    // An acceptance only when the reply is an object whose "result" is the
    // text "success" and its status is below 400; a refusal when it is an
    // object saying anything else, with no text "result" (missing, null,
    // false, a number) or with a status of 400 or more; a failure when no
    // object came (no reply, not JSON, another kind of JSON: a gateway's
    // page is no answer of the backend's, whatever its status). An object
    // below 400 that says success in another spelling ("Success",
    // "success.", "result": true, "success": true) with no sign of refusal
    // is no answer either. A failure is unknown() unless the request surely
    // never reached the backend (no connection, offline, a signed-out
    // session).
    static Outcome outcomeOf(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error, int status);
    // Whether a request that got no usable answer (`error`) may have reached
    // the backend all the same: what it did is then known only by a read.
    static bool mayHaveArrived(const std::optional<net::Error>& error);
    // For a request whose reply the backend may leave without words (a card
    // stored, which the reads that follow it confirm): it goes on (accepted, result "success") unless the reply shows
    // a sign of refusal: a status of 400 or more, a "result" other than the
    // text "success", or "errors" that hold something. What is no object
    // fails as in outcomeOf().
    static Outcome goesOnUnlessRefused(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                                       int status);
    // Whether `object` shows a sign of refusal beside its result: "errors"
    // or "error" that hold something, or "success": false.
    static bool showsRefusal(const net::JSON& object);
    // Whether `result` says success in a spelling other than the contract's
    // exact "success" (letter case, blanks, punctuation, "successful").
    static bool spellsSuccessOtherwise(const std::optional<std::string>& result);
    // The error a refusal carries: refused() with `words` when reasonToShow()
    // lets them through, else with "".
    static net::Error refusal(const std::optional<std::string>& words, int status);
    static bool isRefused(const std::optional<net::Error>& error) {
        return error && error->domain == errorDomain && error->code == Refused;
    }

    // The reply when it is a JSON object, else nullptr.
    static const net::JSON* object(const std::optional<net::JSON>& reply);
    // For requests without a required field: the decoded reply when it is an
    // object, else an empty object (JSON of another kind carries no field and
    // is no failure); nullptr when nothing decoded.
    static const net::JSON* fields(const std::optional<net::JSON>& reply);
    // Member `key` of `object` when it is of that kind (numbers exclude
    // booleans), else nullopt / nullptr.
    static std::optional<std::string> text(const net::JSON& object, const char* key);
    static std::optional<double> number(const net::JSON& object, const char* key);
    // `value` when it is a number, or a whole number written as text in
    // digits alone ("2", "-1"), as some backends send counts and states;
    // nothing for any other text or kind.
    static std::optional<double> wholeNumber(const net::JSON& value);
    static const net::JSON* childObject(const net::JSON& object, const char* key);
    static const net::JSON* childList(const net::JSON& object, const char* key);
    // The first entry of the "errors" list when it is a text.
    static std::optional<std::string> firstError(const net::JSON& object);
    // What a reply says in words: its "message", else the first of its
    // "errors"; none when it says nothing in words.
    static std::optional<std::string> refusalMessage(const std::optional<net::JSON>& reply);
    // The backend's own words carried by a refused() error, if any: a
    // refusal without them carries an empty description.
    static std::optional<std::string> toldWhy(const std::optional<net::Error>& error);
    // The one rule for what of a refusal's words people are shown: `words`
    // (HTML entities decoded) when the backend refused in a plain sentence
    // of reasonable length, on one line or two; none for a server's fault
    // (an HTTP status of 500 or more), markup, JSON, a trace, a code name
    // (one word, snake_case, CAPITALS, a developer's phrase such as
    // "Invalid token"), control, format or direction characters, text that
    // is not UTF-8 (or was not, read as U+FFFD), or anything too long: the
    // screen shows its own line.
    static std::optional<std::string> reasonToShow(const std::optional<std::string>& words, int status);
    // The most characters a reason shown as it stands may have.
    static constexpr std::size_t maxReasonLength = 200;
    static bool isSuccess(const std::optional<std::string>& result) { return result && *result == "success"; }

    // Printed form of a reply for console lines, with the values of secret
    // members ("access_token", "token", passwords, codes) masked at any
    // depth; "nil" when there is no reply.
    static std::string printable(const std::optional<net::JSON>& reply);
    static net::JSON masked(const net::JSON& value);
    static constexpr const char* mask = "***";

    // Sets the text or number member named `key` of `object` when `value`
    // has that member's kind (a number also as wholeNumber() reads it);
    // false for an unknown name or another kind. A
    // text given as an rvalue is moved out of `value`.
    template <class T, class J>
    static bool setNamedField(T& object, const std::string& key, J&& value,
                              std::span<const std::pair<const char*, std::string T::*>> texts,
                              std::span<const std::pair<const char*, double T::*>> numbers = {}) {
        for (const auto& [name, field] : texts)
            if (key == name) {
                if (!value.is_string()) return false;
                if constexpr (std::is_const_v<std::remove_reference_t<J>> || std::is_lvalue_reference_v<J>)
                    object.*field = value.template get<std::string>();
                else
                    object.*field = std::move(value.template get_ref<std::string&>());
                return true;
            }
        for (const auto& [name, field] : numbers)
            if (key == name) {
                auto read = wholeNumber(value);
                if (!read) return false;
                object.*field = *read;
                return true;
            }
        return false;
    }

    // Like send(), for a reply read off the main thread: `read` gets the body
    // on a background queue (a large reply is read while its bytes are still
    // fresh, never whole as a JSON value) and returns what is to run on the
    // main thread; `failed` runs there instead when no body came (with the
    // client's error) or the session went stale. Same rules as send().
    using BodyReader = std::function<std::function<void()>(const std::string& body)>;
    using FailureHandler = std::function<void(const std::optional<net::Error>& error)>;
    static void sendReading(net::Method method, const std::string& endpoint,
                            const std::optional<net::Parameters>& parameters, BodyReader read, FailureHandler failed);
    // Whether a reply this many containers deep is refused (send() hands its
    // handler no reply and tooDeep() instead).
    static bool nestsTooDeep(std::size_t depth);
    // The deepest a reply may nest: readers that decode bodies themselves
    // stop there (net::decodeJSONMembers' bound).
    static constexpr std::size_t maxDepth = 256;
    static net::Error tooDeep();

private:
    static void send(net::Method method, const std::string& endpoint, const std::optional<net::Parameters>& parameters,
                     StatusHandler handler, bool outcomeAfterSignOut);
    // For a reply to a request of `session` that carried the account's
    // token: true when it says the session ended (which then ends it).
    static bool endsSession(const std::optional<net::HTTPResponse>& response, bool accountToken, std::uint64_t session);
};

// Calls that fill one list from their replies (a search, a trainer's reviews
// or free times, the account), numbered as they are sent, so that the list
// keeps only the newest call's reply. Main thread only.
class NewestCall {
public:
    // A new call, from now on the newest.
    std::uint64_t next() { return ++sent_; }
    // Only the newest call's reply may fill the list (lists that grow from
    // their reply): an older one is superseded whenever it comes.
    bool isNewest(std::uint64_t call) const { return call == sent_; }
    // For replies that replace what they fill: true, and from now on kept,
    // unless the reply of a newer call has been kept already.
    bool keep(std::uint64_t call) {
        if (call < kept_) return false;
        kept_ = call;
        return true;
    }

private:
    std::uint64_t sent_ = 0;
    std::uint64_t kept_ = 0;
};

}  // namespace trevalyne
