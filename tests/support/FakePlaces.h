#pragma once
// A scriptable stand-in for the places web API on 127.0.0.1, for tests.
//
//   FakePlaces places;   // starts; points "placesBaseURL" at itself
//   places.on("/maps/api/place/autocomplete/json", FakeBackend::json({{"status", "OK"}, {"predictions", ...}}));
//   places.queue(path, FakeBackend::raw("", "text/plain", 500).heldBack());  // one-shot, held
//   ... places.releaseHeld(path);
//   places.on(path, FakeBackend::drop());
//   ... places.requests()[0].query == "input=12%20Main%20St&key=...&types="
//
// A path without a script gets HTTP 404. Queued replies are used once each,
// in order, before the standing one. Every request is recorded with its raw
// query. Thread-safe.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "support/FakeBackend.h"

class FakePlaces {
public:
    using Response = FakeBackend::Response;

    struct Request {
        std::string path;
        std::string query;  // as it came on the wire, after "?"
        // The value of a query pair, decoded (%XX only).
        std::optional<std::string> value(const std::string& name) const;
    };

    FakePlaces();
    ~FakePlaces();
    FakePlaces(const FakePlaces&) = delete;
    FakePlaces& operator=(const FakePlaces&) = delete;

    void on(const std::string& path, Response response);
    void queue(const std::string& path, Response response);
    // Lets every held reply (Response::heldBack) to a request recorded so far go.
    void releaseHeld();
    // Waits (real time, at most 10 s) until a reply to `path` is held back and
    // not yet let go, then lets every held reply go; false when none came.
    bool releaseHeld(const std::string& path);

    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& path) const;
    bool waitForRequests(std::size_t n, double seconds = quiet::kWait) const;

    std::string origin() const;  // "http://127.0.0.1:PORT"

    // Ready-made replies.
    static nlohmann::ordered_json predictions(const std::vector<std::pair<std::string, std::string>>& idAndText);
    static nlohmann::ordered_json details(const std::string& address, double lat, double lng);

private:
    struct State;
    std::shared_ptr<State> state_;
};
