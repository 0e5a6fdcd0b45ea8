#pragma once
// A scriptable stand-in for the app's backend on 127.0.0.1, for tests.
//
//   FakeBackend backend;                       // starts, points "backendURL" and
//                                              // trevalyne::url() at itself
//   backend.on("GET", "login", FakeBackend::json({{"result", "success"}, {"access_token", "t"}}));
//   backend.on("POST", "cart", FakeBackend::raw("<html>oops</html>"));
//   backend.on("GET", "profile", FakeBackend::drop());   // closes the socket, no reply
//   backend.queue("GET", "workouts", FakeBackend::json(...).heldBack());  // one-shot, held
//   ... look at the screen while the request runs ...
//   backend.releaseHeld("GET", "workouts");
//   ... call the app ...
//   backend.waitForRequests(1);
//   auto r = backend.requests()[0];  // r.method "GET", r.endpoint "login", r.value("email")
//
// Endpoints are the path after "/api/". A request to an endpoint with no
// script gets HTTP 404 with an HTML body. Replies queued with queue() are
// used once each, in order, before the standing reply set with on().
// Photos (servePhoto) are served at any path outside "/api/".
// Every request is recorded, in arrival order. Thread-safe.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include "support/Quiet.h"

class FakeBackend {
public:
    struct Response {
        enum class Kind { Body, Drop } kind = Kind::Body;
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        // Seconds of real time before replying: for a reply that must come
        // too late for the app's own time-out. To look at a screen while a
        // request runs, hold the reply instead (heldBack).
        double delay = 0;
        bool held = false;  // waits for releaseHeld()
        // The same response, sent after `seconds`.
        Response after(double seconds) const {
            Response r = *this;
            r.delay = seconds;
            return r;
        }
        // The same response, sent once the test calls releaseHeld(): orders a
        // reply after other events without racing a clock.
        Response heldBack() const {
            Response r = *this;
            r.held = true;
            return r;
        }
    };
    static Response json(const nlohmann::ordered_json& body, int status = 200);
    static Response raw(std::string body, std::string contentType = "text/html", int status = 200);
    // Closes the connection without sending anything.
    static Response drop();

    struct Request {
        std::string method;    // "GET", "POST"
        std::string endpoint;  // path after "/api/" (the full path for photos)
        std::string target;    // path and query as they came on the wire
        std::string body;
        // Header names lower-cased.
        std::map<std::string, std::string> headers;
        // From the query string (GET) or the form body (POST), decoded, in order.
        std::vector<std::pair<std::string, std::string>> parameters;
        std::optional<std::string> value(const std::string& name) const;
        std::vector<std::string> names() const;
    };

    // Starts serving; with `pointSettings` (the default) sets the "backendURL"
    // setting and trevalyne::url() to baseURL().
    explicit FakeBackend(bool pointSettings = true);
    ~FakeBackend();
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    void on(const std::string& method, const std::string& endpoint, Response response);
    void queue(const std::string& method, const std::string& endpoint, Response response);
    // Lets every held reply (Response::heldBack) to a request recorded so far go.
    void releaseHeld();
    // Waits (real time, at most 10 s) until a reply to the endpoint is held
    // back and not yet let go, then lets every held reply go; false when none
    // came. A test that looks at a screen while its request runs holds the
    // reply, looks, then calls this: no clock decides what it sees.
    bool releaseHeld(const std::string& method, const std::string& endpoint);
    // The same, but lets go only the replies to that endpoint: others held
    // stay held (to release held replies in a chosen order).
    bool releaseHeldOnly(const std::string& method, const std::string& endpoint);
    // The same for one reply only, the one held longest: frees one of the
    // client's connections at a time.
    bool releaseOneHeld(const std::string& method, const std::string& endpoint);
    // Serves `bytes` at `path` (e.g. "/photos/a b.png") for GET.
    void servePhoto(const std::string& path, std::string bytes, std::string contentType = "image/png");
    // The same with a scripted response: e.g. raw(bytes, "image/png").heldBack()
    // holds the photo until releaseHeld("GET", path).
    void servePhoto(const std::string& path, Response response);

    // Held replies (Response::heldBack) not yet let go.
    std::size_t held() const;

    std::vector<Request> requests() const;
    // Requests to one endpoint, in order.
    std::vector<Request> requests(const std::string& method, const std::string& endpoint) const;
    std::size_t requestCount() const;
    void clearRequests();
    // Waits (real time, without pumping the run loop) until at least `n`
    // requests were recorded; false on time-out.
    bool waitForRequests(std::size_t n, double seconds = quiet::kWait) const;

    std::string baseURL() const;  // "http://127.0.0.1:PORT/api/"
    std::string origin() const;   // "http://127.0.0.1:PORT"
    int port() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
