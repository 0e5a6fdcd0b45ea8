#include "BuildPaths.h"
#include "Sandbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "Context.h"
#include "Door.h"

#ifndef TREVALYNE_SANDBOX_SEED
#define TREVALYNE_SANDBOX_SEED "seed.json"
#endif

namespace sandbox {

namespace {

constexpr const char* kFaultHeader = "X-Sandbox-Fault";

// 64-bit FNV-1a, then a final mix: the same input, the same number.
std::uint64_t mix(const std::string& text, std::uint64_t seed) {
    std::uint64_t h = 1469598103934665603ull ^ (seed * 0x9E3779B97F4A7C15ull);
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

// Whether a file can be made in `dir` (SQLite also keeps its journal
// beside the state file).
bool folderIsWritable(const std::string& dir) {
    const std::string probe = (dir.empty() ? std::string(".") : dir) + "/.sandbox-write-check-" + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

void sendJSON(httplib::Response& res, const JSON& body, int status) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, JSON::error_handler_t::replace), "application/json");
}

}  // namespace

struct Sandbox::Impl {
    Options options;
    std::unique_ptr<Db> db;
    Seed seed;
    std::unique_ptr<Context> context;
    Door server;
    std::thread thread;
    int port = -1;
    std::mutex consoleMutex;
    std::mutex faultMutex;
    std::map<std::string, std::uint64_t> faultCounts;
    // For the lag: each caller's last reads (token digest and target to the
    // body answered), and the callers whose reads answer those until a time.
    std::mutex lagMutex;
    std::map<std::string, std::string> lastReads;
    std::map<std::string, long long> laggingUntil;
    std::uint64_t lagDraws = 0;

    // Milliseconds on the sandbox's clock (tests move it), else a steady one.
    long long lagClock() const {
        if (options.now) return static_cast<long long>(options.now()) * 1000;
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void console(const std::string& entry) {
        const std::string line = consoleText(entry);
        if (options.console) return options.console(line);
        std::lock_guard<std::mutex> lock(consoleMutex);
        std::cout << line << std::endl;
    }

    // What goes wrong with this reply, if anything: "", "drop", "500", "html"
    // or "cut". Counted per method and path so that the same requests get
    // the same faults whatever else runs alongside.
    std::string faultFor(const httplib::Request& req) {
        // With the lag, half the bookings, plan purchases and cancels (or
        // the fault rate's share, when higher) are made and their reply
        // lost, so that reads lagging behind them follow.
        const bool lagged = options.lagMs > 0 && req.method == "POST" &&
                            (req.path == "/api/book" || req.path == "/api/passport" || req.path == "/api/workouts");
        if (options.faultRate <= 0 && !lagged) return {};
        const std::string key = req.method + " " + req.path;
        std::uint64_t count;
        {
            std::lock_guard<std::mutex> lock(faultMutex);
            count = faultCounts[key]++;
        }
        const std::uint64_t h = mix(key + "#" + std::to_string(count), options.faultSeed);
        const double draw = static_cast<double>(h >> 11) / static_cast<double>(1ull << 53);
        if (lagged) return draw < std::max(options.faultRate, 0.5) ? "cut" : "";
        if (draw >= options.faultRate) return {};
        static const char* kinds[] = {"drop", "500", "html", "cut"};
        return kinds[(h & 0xff) % 4];
    }

    // The reads that lag, and the writes they lag behind.
    static bool lagsRead(const Endpoint& endpoint) {
        const std::string name = endpoint.name;
        return std::string(endpoint.method) == "GET" && (name == "workouts" || name == "profile");
    }
    static bool lagsWrite(const Endpoint& endpoint) {
        const std::string name = endpoint.name;
        return std::string(endpoint.method) == "POST" && (name == "book" || name == "passport" || name == "workouts");
    }

    // A read of a caller whose reads lag, answered as it last was; false
    // when it is to be answered from the state.
    bool answerLagging(const Endpoint& endpoint, const std::string& key, const std::string& caller,
                       const httplib::Request& req, httplib::Response& res) {
        if (options.lagMs <= 0 || caller.empty() || !lagsRead(endpoint)) return false;
        std::string body;
        {
            std::lock_guard<std::mutex> lock(lagMutex);
            auto until = laggingUntil.find(caller);
            if (until == laggingUntil.end() || lagClock() >= until->second) return false;
            auto kept = lastReads.find(key);
            if (kept == lastReads.end()) return false;
            body = kept->second;
        }
        console("[sandbox] fault \"lag\" for " + req.method + " " + req.path);
        res.status = 200;
        res.set_content(body, "application/json");
        return true;
    }

    // How long this cut's reads lag: lagMs, or a draw up to lagMaxMs that
    // the same requests get again with the same seed. Under lagMutex.
    long long lagFor() {
        if (options.lagMaxMs <= options.lagMs) return options.lagMs;
        const std::uint64_t h = mix("lag#" + std::to_string(lagDraws++), options.faultSeed);
        return options.lagMs + static_cast<long long>(h % static_cast<std::uint64_t>(options.lagMaxMs - options.lagMs + 1));
    }

    void noteForLag(const Endpoint& endpoint, const std::string& key, const std::string& caller,
                    const httplib::Response& res, bool cut) {
        if (options.lagMs <= 0 || caller.empty()) return;
        long long lag = 0;
        {
            std::lock_guard<std::mutex> lock(lagMutex);
            if (lagsRead(endpoint) && res.status == 200) lastReads[key] = res.body;
            if (lagsWrite(endpoint) && cut) laggingUntil[caller] = lagClock() + (lag = lagFor());
        }
        // Said, so that a run knows how long what it reads may be behind.
        if (lag > 0) console("[sandbox] reads lag " + std::to_string(lag) + " ms after POST /api/" + endpoint.name);
    }

    void dispatch(const Endpoint& endpoint, const httplib::Request& req, httplib::Response& res) {
        if (options.arriving) options.arriving(endpoint.name);
        Call call(req, *context);
        // The caller, by its token's digest, as the lag goes by account.
        const auto token = options.lagMs > 0 ? call.param("access_token") : std::nullopt;
        const std::string caller = token && !token->empty() ? digest(*token) : "";
        const std::string lagKey = caller + " " + req.path;
        if (answerLagging(endpoint, lagKey, caller, req, res)) return;
        {
            std::lock_guard<std::recursive_mutex> lock(db->mutex());
            // One transaction: an answer, refusals included (they keep the tries
            // they counted), stores what the request wrote; a failure anywhere
            // stores none of it.
            DbTransaction transaction(*db);
            JSON body;
            int status = 200;
            try {
                body = endpoint.handler(call);
            } catch (const Refusal& refused) {
                body = refused.body;
                status = refused.status;
            }
            transaction.commit();
            sendJSON(res, body, status);
        }
        bool cut = res.has_header(kFaultHeader);
        if (options.cutReply && options.cutReply(endpoint.name, call.tokenDigest(), res.body)) {
            console("[sandbox] fault \"cut\" for " + req.method + " " + req.path);
            res.set_header(kFaultHeader, "cut");
            cut = true;
        }
        noteForLag(endpoint, lagKey, caller, res, cut);
    }

    void route() {
        for (const Endpoint& endpoint : backendEndpoints()) {
            const std::string path = std::string("/api/") + endpoint.name;
            auto handler = [this, &endpoint](const httplib::Request& req, httplib::Response& res) {
                dispatch(endpoint, req, res);
            };
            if (std::string(endpoint.method) == "GET") {
                // The server answers HEAD with the GET handler; a log-in or a
                // code asked for that way would act for a caller who never
                // reads the reply.
                server.Get(path, [handler](const httplib::Request& req, httplib::Response& res) {
                    if (req.method != "HEAD") return handler(req, res);
                    res.set_header("Allow", "GET");
                    sendJSON(res, JSON{{"result", "error"}, {"message", "Only GET is answered here"}}, 405);
                });
                continue;
            }
            // Forms are read here, not by the server: its own reading refuses
            // forms over 8 KB, fewer than the 500 characters of a comment
            // take when they are emoji.
            server.Post(path, [this, &endpoint](const httplib::Request& req, httplib::Response& res,
                                                const httplib::ContentReader& read) {
                if (req.is_multipart_form_data()) {
                    sendJSON(res, JSON{{"result", "error"}, {"message", "Forms are read URL-encoded only"}}, 415);
                    return;
                }
                httplib::Request whole = req;
                const bool complete = read([&](const char* data, std::size_t size) {
                    if (whole.body.size() + size > kMaxForm) return false;
                    whole.body.append(data, size);
                    return true;
                });
                // The door hands on only bodies it has read whole, plain.
                if (!complete) {
                    sendJSON(res, JSON{{"result", "error"}, {"message", "The request is too large"}}, 413);
                    return;
                }
                dispatch(endpoint, whole, res);
            });
        }
        addServices(server, *context);

        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            const std::string fault = faultFor(req);
            if (fault.empty()) return httplib::Server::HandlerResponse::Unhandled;
            console("[sandbox] fault \"" + fault + "\" for " + req.method + " " + req.path);
            if (fault == "500") {
                sendJSON(res, JSON{{"result", "error"}, {"message", "The server had a problem. Please try again."}}, 500);
            } else if (fault == "html") {
                res.status = 502;
                res.set_content("<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
            } else if (fault == "drop") {
                // Headers promise a body that never comes.
                res.set_content_provider(64, "application/json",
                                         [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            } else {
                res.set_header(kFaultHeader, fault);
                return httplib::Server::HandlerResponse::Unhandled;
            }
            return httplib::Server::HandlerResponse::Handled;
        });
        server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
            auto mark = res.headers.find(kFaultHeader);
            if (mark == res.headers.end()) return;
            res.headers.erase(mark);
            // Half the body, then the connection closes.
            auto body = std::make_shared<std::string>(std::move(res.body));
            res.body.clear();
            const std::string type = res.get_header_value("Content-Type");
            res.headers.erase("Content-Type");
            res.set_content_provider(body->size() + 1, type.empty() ? "application/json" : type,
                                     [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;
                                         sink.write(body->data(), body->size() / 2);
                                         return true;
                                     });
        });
        server.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
            console("[sandbox] failed to answer " + req.method + " " + req.path);
            sendJSON(res, JSON{{"result", "error"}, {"message", "The server had a problem. Please try again."}}, 500);
        });
        server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return;
            const int status = res.status;
            sendJSON(res,
                     JSON{{"result", "error"},
                          {"message", status == 404 ? "Unknown endpoint" : "The request could not be read"}},
                     status);
        });
        server.set_payload_max_length(1 << 20);
        server.setDelay(std::chrono::milliseconds(options.latencyMs));
    }
};

Sandbox::Sandbox(Options options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

Sandbox::~Sandbox() { stop(); }

bool Sandbox::start(std::string& error) {
    if (running()) return true;
    Impl& m = *impl_;
    try {
        std::filesystem::create_directories(m.options.dataDir);
        // Said at once: a state that cannot be written would only show as
        // every log-in failing.
        const std::string unwritable = "the data folder " + m.options.dataDir + " cannot be written";
        if (!folderIsWritable(m.options.dataDir)) throw std::runtime_error(unwritable);
        const std::string path = databasePath();
        if (m.options.reset)
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
        m.seed = Seed::load(m.options.seedFile.empty() ? TREVALYNE_SANDBOX_SEED : m.options.seedFile);
        m.db = std::make_unique<Db>(path);
        if (m.db->readOnly()) throw std::runtime_error(unwritable);
        m.context.reset(new Context{*m.db, m.seed, m.options, "", [&m](const std::string& line) { m.console(line); }});
        prepareState(*m.context, false);
        if (m.options.afterWrite) m.db->setAfterWrite(m.options.afterWrite);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // A client that hangs up makes the server write to a closed socket.
    std::signal(SIGPIPE, SIG_IGN);
    m.route();
    m.port = m.options.listener >= 0 ? m.server.listenOn(m.options.listener) : m.server.bindLoopback();
    if (m.port <= 0) {
        error = "cannot listen on 127.0.0.1";
        return false;
    }
    m.context->origin = origin();
    m.thread = std::thread([&m] { m.server.listen_after_bind(); });
    while (!m.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void Sandbox::stop() {
    if (!impl_ || !impl_->thread.joinable()) return;
    impl_->server.stop();
    impl_->thread.join();
    impl_->server.close();
}

std::size_t Sandbox::delayedRequests() const { return impl_->server.delayed(); }

bool Sandbox::waitForDelayedRequests(std::size_t count, double seconds) const {
    return impl_->server.waitForDelayed(
        count, std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
}

bool Sandbox::running() const { return impl_->thread.joinable() && impl_->server.is_running(); }

std::string Sandbox::origin() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<std::pair<std::string, std::string>> Sandbox::settings() const { return appSettings(origin()); }

std::string Sandbox::databasePath() const {
    return sandbox::databasePath(impl_->options.dataDir);
}

}  // namespace sandbox
