#pragma once
// A backend of the app's own contract on 127.0.0.1, for trying the app on a
// laptop: accounts, trainers, bookings and workouts kept in one SQLite file,
// plus stand-ins for the outside services the app talks to (places search,
// card tokens, the chat webhook, trainer photos, the FAQ, terms and dashboard
// pages).
//
//   sandbox::Sandbox box({.dataDir = dir});
//   box.start();                       // binds a free port, serves on its own threads
//   for (auto& [key, value] : box.settings()) Settings::shared().set(key, value);
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sandbox {

struct Options {
    // Folder of the state file (sandbox.db); created when missing.
    std::string dataDir;
    // Start from the seed again, dropping what earlier runs stored.
    bool reset = false;
    // Real time added before every reply, in milliseconds. Requests wait it
    // out side by side: each takes about this long however many come at once.
    int latencyMs = 0;
    // Share of replies (0..1) that go wrong: dropped, answered 500, answered
    // with an HTML page, or cut off mid-body. The same seed gives the same
    // faults for the same requests.
    double faultRate = 0;
    unsigned faultSeed = 1;
    // The seed data; empty: the file beside this source.
    std::string seedFile;
    // Keys the stand-in services accept (the app's settings).
    std::string placesKey;
    std::string paymentKey;
    // A socket already listening on 127.0.0.1, handed in by the program that
    // started this one (which pointed its app at the port at once); -1:
    // bind a free port.
    int listener = -1;
    // Where the simulated phone's console lines go (SMS codes, webhook
    // posts); empty: standard output.
    std::function<void(const std::string&)> console;
    // Told of every SMS code the sandbox delivers (the number as the app sent
    // it, the code), besides the console line; runs on a server thread. The
    // simulator's "typecode" step types the last one.
    std::function<void(const std::string& mobile, const std::string& code)> smsCode;
    // The current time; empty: the system clock. Tests move it.
    std::function<std::time_t()> now;
    // Called on a server thread as a password is about to be hashed or
    // checked, outside the state lock; tests hold it there.
    std::function<void()> passwordWork;
    // Called on a server thread with the endpoint's name (after "/api/") as
    // a backend request is about to be answered, before the state lock;
    // tests hold requests there to make them meet in a chosen order.
    std::function<void(const std::string& endpoint)> arriving;
    // Called on a server thread after each statement that may write the
    // state, the state lock held; what it throws stops the request there, as
    // a crash would (tests check that none of its writes stay).
    std::function<void()> afterWrite;
    // Called on a server thread as a backend request has been answered,
    // with the endpoint's name, the digest of the request's token (empty
    // when it had none) and the reply's body; true cuts that reply off
    // mid-body as the "cut" fault does. Tests lose one chosen reply so.
    std::function<bool(const std::string& endpoint, const std::string& tokenDigest, const std::string& body)>
        cutReply;
};

// Parses "RATE[:SEED]" (RATE in 0..1); false when malformed. Inline, like
// the two below, so that a program starting the sandbox as a process of its
// own needs none of its libraries.
inline bool parseFaults(const std::string& text, double& rate, unsigned& seed) {
    const auto colon = text.find(':');
    const std::string ratePart = text.substr(0, colon);
    try {
        std::size_t used = 0;
        double r = std::stod(ratePart, &used);
        if (used != ratePart.size() || !(r >= 0 && r <= 1)) return false;
        unsigned s = 1;
        if (colon != std::string::npos) {
            const std::string seedPart = text.substr(colon + 1);
            unsigned long v = std::stoul(seedPart, &used);
            if (used != seedPart.size() || seedPart.empty() || seedPart[0] == '-' || v > 0xFFFFFFFFul) return false;
            s = static_cast<unsigned>(v);
        }
        rate = r;
        seed = s;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The app settings that point at a sandbox serving at `origin`
// ("http://127.0.0.1:PORT"): "backendURL", "webhookURL", "placesBaseURL",
// "placeholderPhotoURL", "faqURL", "termsURL", "paymentServiceURL".
inline std::vector<std::pair<std::string, std::string>> appSettings(const std::string& origin) {
    return {{"backendURL", origin + "/api/"},
            {"webhookURL", origin + "/hooks/sandbox"},
            {"placesBaseURL", origin},
            {"placeholderPhotoURL", origin + "/images/Profile-Picture.jpg?timestamp="},
            {"faqURL", origin + "/faq"},
            {"termsURL", origin + "/terms"},
            {"paymentServiceURL", origin + "/payments/"}};
}

// The state file in a data folder.
inline std::string databasePath(const std::string& dataDir) {
    return dataDir.empty() || dataDir.back() == '/' ? dataDir + "sandbox.db" : dataDir + "/sandbox.db";
}

class Sandbox {
public:
    explicit Sandbox(Options options);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Opens the state, binds 127.0.0.1 on a free port (or takes the handed
    // listener) and serves. False with
    // `error` set when it cannot.
    bool start(std::string& error);
    void stop();
    bool running() const;

    std::string origin() const;  // "http://127.0.0.1:PORT"
    // The app settings that point at this sandbox (`appSettings`).
    std::vector<std::pair<std::string, std::string>> settings() const;

    // Requests waiting out the latency now.
    std::size_t delayedRequests() const;
    // Waits (real time, at most `seconds`) until `count` requests wait out
    // the latency at once.
    bool waitForDelayedRequests(std::size_t count, double seconds = 20) const;

    // Path of the state file.
    std::string databasePath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sandbox
