/*
 * Runs an HTTP server on a loopback port that records every request and answers it from scripts
 * the test sets up. GET, POST, PUT and DELETE all go to State::handle, which logs a decoded copy
 * and picks a reply (photo, queued, standing or 404) under the shared mutex, and may then hold,
 * delay or drop that reply. A held reply parks its handler thread on the condition variable until
 * the release count moves on, the server stops, or its list node is marked in `freed`. The release
 * methods and the quiet hooks drive those wake-ups, and the same condition variable wakes
 * waitForRequests whenever a request is logged.
 */
#include "support/FakeBackend.h"


#include <chrono>
#include <condition_variable>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <list>
#include <set>
#include <map>
#include <mutex>

#include "backend/AppState.h"
#include "foundation/Settings.h"
#include "support/LoopbackServer.h"
#include "support/Quiet.h"

namespace {

// Turns '+' into a space and "%XY" into the byte with hex value XY. A '%' without two hex digits
// after it is copied as is, so "a%20b+c" gives "a b c" and "50%" stays "50%".
std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
                   std::isxdigit((unsigned char)text[i + 2])) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits on '&', then splits each piece at its first '='. A piece with no '=' gets an empty value,
// and empty pieces (from "&&" or a trailing '&') are skipped. Order and repeats are kept, so
// "a=1&&b&a=2" gives (a,1), (b,""), (a,2).
std::vector<std::pair<std::string, std::string>> decodeForm(const std::string& form) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t at = 0;
    while (at <= form.size() && !form.empty()) {
        std::size_t end = form.find('&', at);
        if (end == std::string::npos) end = form.size();
        std::string pair = form.substr(at, end - at);
        if (!pair.empty()) {
            std::size_t eq = pair.find('=');
            if (eq == std::string::npos)
                out.emplace_back(percentDecode(pair), "");
            else
                out.emplace_back(percentDecode(pair.substr(0, eq)), percentDecode(pair.substr(eq + 1)));
        }
        at = end + 1;
    }
    return out;
}

}  // namespace

// Kept in a shared_ptr so the quiet hooks can hold it weakly. Every field below the mutex is read
// and written only under it.
struct FakeBackend::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    // A hold ends once this differs from the value the request arrived with. One bump therefore
    // lets go of every reply held so far, while a request arriving later carries the new value and
    // stays held.
    unsigned long releases = 0;
    // Keyed by (method, endpoint), e.g. ("GET", "login").
    std::map<std::pair<std::string, std::string>, Response> standing;
    std::map<std::pair<std::string, std::string>, std::deque<Response>> queued;
    std::map<std::string, Response> photos;
    std::vector<Request> log;
    // Held replies waiting now: (method, endpoint) and the release count they came in.
    std::list<std::pair<std::pair<std::string, std::string>, unsigned long>> holding;
    // Held replies let go on their own (releaseHeldOnly), by their place in `holding`.
    std::set<const void*> freed;
    LoopbackServer server;

    void handle(const httplib::Request& req, httplib::Response& res);
    // Held replies not yet let go.
    std::size_t heldNow() const {
        std::lock_guard<std::mutex> lock(mutex);
        std::size_t n = 0;
        for (const auto& entry : holding)
            if (entry.second == releases && !freed.count(&entry)) ++n;
        return n;
    }
    void releaseAll() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Bumped under the lock and notified after unlocking, so woken handlers can take the
            // mutex at once.
            ++releases;
        }
        changed.notify_all();
    }
};

// Runs on a server worker thread for each request. The reply is chosen and the request logged in
// one locked step. Holding and delaying happen afterwards, so other requests and the test keep
// running while this one waits.
void FakeBackend::State::handle(const httplib::Request& req, httplib::Response& res) {
    Request record;
    record.method = req.method;
    record.target = req.target;
    record.body = req.body;
    for (const auto& [name, value] : req.headers) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A header sent more than once, or in two letter cases, keeps only the value met last in
        // iteration.
        record.headers[lower] = value;
    }
    const bool api = req.path.rfind("/api/", 0) == 0;
    // "/api/login" becomes "login". Any other path, such as "/photos/a.png", is kept whole and
    // looked up among the photos.
    record.endpoint = api ? req.path.substr(5) : req.path;
    std::size_t question = req.target.find('?');
    if (question != std::string::npos) record.parameters = decodeForm(req.target.substr(question + 1));
    // Query parameters come first and POST form fields after them, so value() returns a query
    // parameter before a body field of the same name.
    if (req.method == "POST") {
        auto form = decodeForm(req.body);
        record.parameters.insert(record.parameters.end(), form.begin(), form.end());
    }

    Response response = raw("<html><body>Not Found</body></html>", "text/html", 404);
    unsigned long ticket = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The ticket is taken in the same locked step that logs the request. A releaseHeld()
        // issued after the test sees this request in the log therefore lets it go.
        ticket = releases;
        log.push_back(record);
        auto key = std::make_pair(record.method, record.endpoint);
        // Photos are matched only outside "/api/" and scripts only inside it. A queued reply is
        // used up before falling back to the standing one.
        if (!api) {
            auto photo = photos.find(req.path);
            if (photo != photos.end()) response = photo->second;
        } else if (auto q = queued.find(key); q != queued.end() && !q->second.empty()) {
            response = q->second.front();
            q->second.pop_front();
        } else if (auto s = standing.find(key); s != standing.end()) {
            response = s->second;
        }
    }
    // Wakes waitForRequests and any release call waiting for this request.
    changed.notify_all();

    if (response.held) {
        std::unique_lock<std::mutex> lock(mutex);
        // The entry stores the key and the ticket. Its address is the mark that releaseHeldOnly
        // and releaseOneHeld put into `freed`.
        auto waiting = holding.insert(holding.end(), {{record.method, record.endpoint}, ticket});
        const void* mark = &*waiting;
        // Lets a release call that is already waiting for this key see the new hold.
        changed.notify_all();
        // Three ways out: the destructor's `stopping`, any release-all after arrival, or this node
        // being marked freed.
        changed.wait(lock, [this, ticket, mark] { return stopping || releases != ticket || freed.count(mark) != 0; });
        freed.erase(mark);
        holding.erase(waiting);
    }
    // The delay starts only after any hold ends, so a reply that is both held and delayed still
    // waits the full delay after its release. `stopping` cuts the delay short.
    if (response.delay > 0) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::duration<double>(response.delay), [this] { return stopping; });
    }
    // Returns with `res` untouched once the connection is shut, so no reply is written.
    if (response.kind == Response::Kind::Drop) {
        shutDownConnection(req.local_port, req.remote_port);
        return;
    }
    res.status = response.status;
    res.set_content(response.body, response.contentType.c_str());
}

FakeBackend::Response FakeBackend::json(const nlohmann::ordered_json& body, int status) {
    Response r;
    r.status = status;
    r.body = body.dump();
    r.contentType = "application/json";
    return r;
}

FakeBackend::Response FakeBackend::raw(std::string body, std::string contentType, int status) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

FakeBackend::Response FakeBackend::drop() {
    Response r;
    r.kind = Response::Kind::Drop;
    return r;
}

std::optional<std::string> FakeBackend::Request::value(const std::string& name) const {
    for (const auto& [key, v] : parameters)
        if (key == name) return v;
    return std::nullopt;
}

std::vector<std::string> FakeBackend::Request::names() const {
    std::vector<std::string> out;
    for (const auto& [key, v] : parameters) out.push_back(key);
    return out;
}

// Every route funnels into State::handle through a raw State pointer. The destructor stops the
// server before the shared_ptr lets State go.
FakeBackend::FakeBackend(bool pointSettings) : state_(std::make_shared<State>()) {
    // A dropped connection makes the server write to a closed socket.
    std::signal(SIGPIPE, SIG_IGN);
    auto& server = state_->server.server();
    State* state = state_.get();
    auto handler = [state](const httplib::Request& req, httplib::Response& res) { state->handle(req, res); };
    server.Get(".*", handler);
    // Bodies are read here: the server's own reading refuses forms over
    // 8 KB, fewer than a comment of 500 emoji takes.
    server.Post(".*", [state](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
        httplib::Request whole = req;
        read([&](const char* data, std::size_t size) {
            whole.body.append(data, size);
            return true;
        });
        state->handle(whole, res);
    });
    server.Put(".*", handler);
    server.Delete(".*", handler);
    // One request per connection: the client never reuses a connection, so a
    // dropped one is never retried behind the test's back.
    server.set_keep_alive_max_count(1);
    state_->server.start();
    // The hooks hold State weakly: if called after it is gone they report 0 held and release
    // nothing.
    std::weak_ptr<State> weak = state_;
    quiet::addHolder(state_.get(), {[weak] {
                                        auto s = weak.lock();
                                        return s ? s->heldNow() : 0;
                                    },
                                    [weak] {
                                        if (auto s = weak.lock()) s->releaseAll();
                                    }});
    if (pointSettings) {
        foundation::Settings::shared().set("backendURL", baseURL());
        trevalyne::url() = baseURL();
    }
}

// The order matters. The hooks are removed first so nothing new calls in. Then `stopping` is set
// and broadcast so held or delayed handlers stop waiting. Only then is the server stopped.
FakeBackend::~FakeBackend() {
    quiet::removeHolder(state_.get());
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    state_->server.stop();
}

// Replaces any earlier standing reply for the key. It is used each time no queued reply is left.
void FakeBackend::on(const std::string& method, const std::string& endpoint, Response response) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->standing[{method, endpoint}] = std::move(response);
}

// Appends, so replies for one key are handed out first in, first out.
void FakeBackend::queue(const std::string& method, const std::string& endpoint, Response response) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queued[{method, endpoint}].push_back(std::move(response));
}

void FakeBackend::releaseHeld() { state_->releaseAll(); }

std::size_t FakeBackend::held() const { return state_->heldNow(); }

bool FakeBackend::releaseHeld(const std::string& method, const std::string& endpoint) {
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        const auto key = std::make_pair(method, endpoint);
        // Waits for a reply to the key that is held in the current release round. One from an
        // earlier round that has not yet woken does not count. If such a hold is found, every held
        // reply is then released.
        const bool seen = state_->changed.wait_for(lock, std::chrono::duration<double>(quiet::kWait), [&] {
            for (const auto& [held, ticket] : state_->holding)
                if (held == key && ticket == state_->releases) return true;
            return false;
        });
        if (!seen) return false;
    }
    // The lock is dropped first because releaseAll takes the same mutex.
    releaseHeld();
    return true;
}

bool FakeBackend::releaseHeldOnly(const std::string& method, const std::string& endpoint) {
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        const auto key = std::make_pair(method, endpoint);
        // The predicate marks entries as it checks them. wait_for runs it under the lock on each
        // wake-up, so it marks every matching reply present the first time any is found, and the
        // wait ends there.
        auto waitingFor = [&] {
            bool any = false;
            for (const auto& entry : state_->holding)
                if (entry.first == key && entry.second == state_->releases && !state_->freed.count(&entry)) {
                    state_->freed.insert(&entry);
                    any = true;
                }
            return any;
        };
        if (!state_->changed.wait_for(lock, std::chrono::duration<double>(quiet::kWait), waitingFor)) return false;
    }
    // Each freed handler sees its mark, erases it and replies. Replies to other keys stay held
    // because their ticket still equals `releases`.
    state_->changed.notify_all();
    return true;
}

bool FakeBackend::releaseOneHeld(const std::string& method, const std::string& endpoint) {
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        const auto key = std::make_pair(method, endpoint);
        // Stops at the first match in list order. Holds are appended on arrival, so this frees the
        // reply held longest; e.g. two held GETs on "workouts" need two calls.
        auto first = [&] {
            for (const auto& entry : state_->holding)
                if (entry.first == key && entry.second == state_->releases && !state_->freed.count(&entry)) {
                    state_->freed.insert(&entry);
                    return true;
                }
            return false;
        };
        if (!state_->changed.wait_for(lock, std::chrono::duration<double>(quiet::kWait), first)) return false;
    }
    state_->changed.notify_all();
    return true;
}

void FakeBackend::servePhoto(const std::string& path, std::string bytes, std::string contentType) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Sent with status 200, and replaces any earlier photo at the same path.
    state_->photos[path] = raw(std::move(bytes), std::move(contentType), 200);
}

void FakeBackend::servePhoto(const std::string& path, Response response) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->photos[path] = std::move(response);
}

std::vector<FakeBackend::Request> FakeBackend::requests() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Returns a copy, so the caller can read it while requests keep arriving.
    return state_->log;
}

std::vector<FakeBackend::Request> FakeBackend::requests(const std::string& method, const std::string& endpoint) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<Request> out;
    for (const auto& r : state_->log)
        if (r.method == method && r.endpoint == endpoint) out.push_back(r);
    return out;
}

std::size_t FakeBackend::requestCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->log.size();
}

// Sends no notify. waitForRequests compares against the log's size, so after clearing, `n` counts
// from zero again.
void FakeBackend::clearRequests() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->log.clear();
}

// The predicate is checked again on each notify from handle. With n = 0 it returns true at once.
bool FakeBackend::waitForRequests(std::size_t n, double seconds) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                    [&] { return state_->log.size() >= n; });
}

std::string FakeBackend::baseURL() const { return origin() + "/api/"; }

std::string FakeBackend::origin() const { return state_->server.baseURL(); }

int FakeBackend::port() const { return state_->server.port(); }
