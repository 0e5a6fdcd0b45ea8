#pragma once
// The transport: one libcurl multi handle that every client of the platform
// (HTTP client, URL sessions) sends through, driven by a network thread and,
// while it sleeps in its run loop, by the main thread. Only http and https;
// certificates are always verified; an in-memory cookie jar is shared.
// A request goes on the wire at most once: nothing is resent when a kept-alive
// connection dies under it. Replies may be gzip or deflate encoded, nothing
// else, and are capped in size as they arrive; an encoded body whose stream
// ends before its end fails as a dropped reply does. Connections are bounded per
// host and in all; easy handles and connections are reused.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace net {

enum class Method { GET, POST, PUT, DELETE_ };

// Which requests to a host take a connection first when one comes free:
// those a screen on show waits for before those sent ahead of need.
enum class Priority { Low, Normal };

std::string methodName(Method m);

// Where a request may be redirected to.
enum class Redirects {
    SameOrigin,  // same scheme, host and port only (backend calls)
    AnyWeb,      // any http or https address (public downloads such as photos)
};

struct HTTPResponse;

struct URLRequest {
    Method method = Method::GET;
    std::string url;
    std::map<std::string, std::string> headers;
    std::string body;
    double timeout = 60;  // seconds, the platform's default
    // When above 0, what bounds the transfer instead of `timeout`: this many
    // seconds with nothing arriving (connecting, or bytes of the reply); a
    // slow reply that keeps coming is not cut (its size stays bounded).
    double silenceTimeout = 0;
    Redirects redirects = Redirects::SameOrigin;
    // Most bytes of decoded body kept; a longer reply fails like a dropped one,
    // or with `keepBeginning` ends there (`TransferResult::cut`).
    std::size_t maxBodyBytes = kMaxReplyBytes;
    bool keepBeginning = false;
    // Called on the thread reading the reply with each piece of its body as
    // it arrives (decoded), and the reply's head; false stops the transfer
    // there and closes its connection (`TransferResult::stopped`).
    std::function<bool(const HTTPResponse& head, std::string_view piece)> onData;
    Priority priority = Priority::Normal;

    static constexpr std::size_t kMaxReplyBytes = 8u << 20;
    static constexpr std::size_t kMaxDownloadBytes = 12u << 20;
};

struct HTTPResponse {
    int statusCode = 0;
    std::string url;
    std::map<std::string, std::string> headers;  // names lower-cased
};

struct Error {
    // Codes follow the platform's URL error numbering where one applies
    // (-999 cancelled, -1001 timed out, -1002 unsupported URL, -1004 cannot connect,
    // -1005 connection lost, -1009 offline, -1011 bad server response or a
    // redirect that was refused, -1015 undecodable encoding, -1202 bad
    // certificate);
    // decoding errors use domain "json" or "image".
    std::string domain = "url";
    int code = 0;
    std::string description;
};

struct TransferResult {
    std::optional<HTTPResponse> response;  // absent when the transport failed
    std::string body;
    std::optional<Error> error;
    bool cut = false;  // the body is the reply's first maxBodyBytes only
    bool stopped = false;  // `onData` stopped it: the body is what came until then
};

class Transport {
public:
    // A phone's HTTP stack bounds connections: this many per host (more
    // requests to it wait: higher priority first, then in order), and this
    // many kept for reuse in all.
    static constexpr int kConnectionsPerHost = 6;
    static constexpr int kCachedConnections = 16;

    using TransferID = std::uint64_t;
    static constexpr int kCancelled = -999;

    static Transport& shared();
    // Starts the transfer at once, or as soon as a connection to its host is
    // free. `done` runs later, never inside this call, on whichever thread
    // reads the reply: the network thread, or the main thread while it
    // waits in its run loop. It only hands the result on.
    TransferID perform(URLRequest request, std::function<void(TransferResult)> done);
    // Drops a transfer that still waits for a connection: it never goes on
    // the wire and its `done` gets the error kCancelled. False (and nothing
    // changes) once it is on the wire or over.
    bool cancel(TransferID id);
    // Moves a transfer that still waits to another priority (behind those
    // already waiting with it).
    void setPriority(TransferID id, Priority priority);
    // Forgets every cookie (test isolation).
    void clearCookies();
    // Tests: sees every request on the caller's thread as it is handed over,
    // so the order in which an app sends is observable. Empty to stop.
    void setSendObserver(std::function<void(const URLRequest&)> observer);
    // Tests: transfers handed over whose `done` has not returned yet (on the
    // wire, waiting for a connection, or finished and not yet delivered), so
    // a test can wait until replies on their way have arrived.
    std::size_t underway() const;
};

// Whether `request` may follow a redirect to `target`: credentials and form
// bodies never leave the origin (scheme, host, port) they were meant for;
// only a body-less GET that allows it may go to any http(s) address.
bool redirectAllowed(const URLRequest& request, const std::string& target);

// application/x-www-form-urlencoded escaping of one key or value.
std::string formEscape(const std::string& text);

}  // namespace net
