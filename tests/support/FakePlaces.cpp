/*
 * Serves scripted JSON replies shaped like place search and place detail results over HTTP on a
 * loopback port, matched by path and for GET only. A single handler logs each request's path and
 * raw query, picks a queued reply, then a standing one, then a 404, and may then delay, hold or
 * drop it, all under one mutex and condition variable. Holds are tracked by release rounds alone,
 * so any release lets go of every reply held so far. The constructor points the "placesBaseURL"
 * setting at the server's origin and registers count and release hooks with quiet.
 */
#include "support/FakePlaces.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <list>
#include <map>
#include <mutex>

#include "foundation/Settings.h"
#include "support/LoopbackServer.h"
#include "support/Quiet.h"

// Kept in a shared_ptr so the quiet hooks can hold it weakly. All fields are guarded by the mutex.
struct FakePlaces::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    // Held replies wait until the release count passes the one they came in.
    int releases = 0;
    std::map<std::string, Response> standing;
    std::map<std::string, std::deque<Response>> queued;
    std::vector<Request> log;
    // Held replies waiting now: their path and the release count they came in.
    std::list<std::pair<std::string, int>> holding;
    LoopbackServer server;

    // Held replies not yet let go.
    std::size_t heldNow() const {
        std::lock_guard<std::mutex> lock(mutex);
        std::size_t n = 0;
        for (const auto& entry : holding)
            if (entry.second == releases) ++n;
        return n;
    }
    void releaseAll() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++releases;
        }
        changed.notify_all();
    }
};

// Scans the raw query for the first key equal to `name`. A pair without '=' gives an empty value.
// "%XY" is decoded but '+' is kept as is. E.g. with "input=a%2Cb&key=k", value("input") is "a,b"
// and value("x") is nullopt.
std::optional<std::string> FakePlaces::Request::value(const std::string& name) const {
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(at, end - at);
        const std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            std::string raw = eq == std::string::npos ? "" : pair.substr(eq + 1), out;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '%' && i + 2 < raw.size() + 0 && std::isxdigit((unsigned char)raw[i + 1]) &&
                    std::isxdigit((unsigned char)raw[i + 2])) {
                    out += static_cast<char>(std::strtol(raw.substr(i + 1, 2).c_str(), nullptr, 16));
                    i += 2;
                } else {
                    out += raw[i];
                }
            }
            return out;
        }
        at = end + 1;
    }
    return std::nullopt;
}

FakePlaces::FakePlaces() : state_(std::make_shared<State>()) {
    // Ignores SIGPIPE so that writing to a dropped connection does not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    State* state = state_.get();
    state->server.server().Get(".*", [state](const httplib::Request& req, httplib::Response& res) {
        Request record;
        record.path = req.path;
        const std::size_t question = req.target.find('?');
        if (question != std::string::npos) record.query = req.target.substr(question + 1);
        // A 404 HTML page, used when neither a queued nor a standing reply exists for the path.
        Response response = FakeBackend::raw("<html><body>Not Found</body></html>", "text/html", 404);
        int arrivedIn = 0;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->log.push_back(record);
            // The round is read in the same locked step that logs the request. A release issued
            // after the test sees the request in the log therefore frees it.
            arrivedIn = state->releases;
            if (auto q = state->queued.find(req.path); q != state->queued.end() && !q->second.empty()) {
                response = q->second.front();
                q->second.pop_front();
            } else if (auto s = state->standing.find(req.path); s != state->standing.end()) {
                response = s->second;
            }
        }
        state->changed.notify_all();
        // The delay runs before the hold, so a held reply joins `holding` only after its delay
        // ends. Until then releaseHeld(path) and the held count cannot see it.
        if (response.delay > 0) {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->changed.wait_for(lock, std::chrono::duration<double>(response.delay), [state] { return state->stopping; });
        }
        if (response.held) {
            std::unique_lock<std::mutex> lock(state->mutex);
            auto waiting = state->holding.insert(state->holding.end(), {req.path, arrivedIn});
            state->changed.notify_all();
            // Any release after arrival makes `releases` exceed `arrivedIn`, and stopping also
            // ends the wait.
            state->changed.wait(lock, [state, arrivedIn] { return state->stopping || state->releases > arrivedIn; });
            state->holding.erase(waiting);
        }
        // Returns with `res` untouched once the connection is shut, so no reply is written.
        if (response.kind == Response::Kind::Drop) {
            shutDownConnection(req.local_port, req.remote_port);
            return;
        }
        res.status = response.status;
        res.set_content(response.body, response.contentType.c_str());
    });
    // One request per connection, so a dropped connection is never reused for a retry.
    state->server.server().set_keep_alive_max_count(1);
    state->server.start();
    std::weak_ptr<State> weak = state_;
    quiet::addHolder(state, {[weak] {
                                 auto s = weak.lock();
                                 return s ? s->heldNow() : 0;
                             },
                             [weak] {
                                 if (auto s = weak.lock()) s->releaseAll();
                             }});
    foundation::Settings::shared().set("placesBaseURL", origin());
}

FakePlaces::~FakePlaces() {
    quiet::removeHolder(state_.get());
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    state_->server.stop();
}

// Replaces any earlier standing reply for the path.
void FakePlaces::on(const std::string& path, Response response) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->standing[path] = std::move(response);
}

void FakePlaces::releaseHeld() { state_->releaseAll(); }

// Waits up to quiet::kWait for a reply at `path` held in the current round. It then releases every
// held reply, not just the ones at that path, and returns false if none came.
bool FakePlaces::releaseHeld(const std::string& path) {
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        const bool seen = state_->changed.wait_for(lock, std::chrono::duration<double>(quiet::kWait), [&] {
            for (const auto& [held, arrivedIn] : state_->holding)
                if (held == path && arrivedIn == state_->releases) return true;
            return false;
        });
        if (!seen) return false;
    }
    releaseHeld();
    return true;
}

// Each queued reply is used once, first in, first out, before the standing reply.
void FakePlaces::queue(const std::string& path, Response response) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queued[path].push_back(std::move(response));
}

std::vector<FakePlaces::Request> FakePlaces::requests() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->log;
}

// Filters a copy taken under the lock, so the result keeps arrival order and needs no lock of its
// own.
std::vector<FakePlaces::Request> FakePlaces::requests(const std::string& path) const {
    std::vector<Request> out;
    for (const auto& r : requests())
        if (r.path == path) out.push_back(r);
    return out;
}

// The wait is woken by each logged request and returns false on time-out.
bool FakePlaces::waitForRequests(std::size_t n, double seconds) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                    [&] { return state_->log.size() >= n; });
}

std::string FakePlaces::origin() const { return state_->server.baseURL(); }

// E.g. {{"p1", "Main St"}} gives {"predictions":[{"description":"Main
// St","place_id":"p1"}],"status":"OK"}, with keys in this order because ordered_json keeps
// insertion order.
nlohmann::ordered_json FakePlaces::predictions(const std::vector<std::pair<std::string, std::string>>& idAndText) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& [id, text] : idAndText) list.push_back({{"description", text}, {"place_id", id}});
    return {{"predictions", list}, {"status", "OK"}};
}

// Nests the coordinates under result.geometry.location as "lat" and "lng", next to
// "formatted_address".
nlohmann::ordered_json FakePlaces::details(const std::string& address, double lat, double lng) {
    return {{"result", {{"formatted_address", address}, {"geometry", {{"location", {{"lat", lat}, {"lng", lng}}}}}}},
            {"status", "OK"}};
}
