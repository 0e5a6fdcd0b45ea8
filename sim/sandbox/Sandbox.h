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
#include <cstdio>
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
    // Milliseconds for which, after a booking, plan purchase or cancel whose
    // reply was cut, that caller's reads of its workouts and profile answer
    // as they last did before it (a lagging replica or cache); 0: never.
    // With it, half of those requests (or the fault rate's share, when
    // higher) are made and their reply cut.
    int lagMs = 0;
    // Above lagMs: each lag lasts from lagMs to this, drawn from the fault
    // seed (a backend whose copies catch up sooner or later).
    int lagMaxMs = 0;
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

// Parses "MS" or "MIN-MAX" (milliseconds, at most six digits each, MIN
// not above MAX); false when malformed.
inline bool parseLag(const std::string& text, int& minMs, int& maxMs) {
    const auto dash = text.find('-');
    const std::string low = text.substr(0, dash);
    const std::string high = dash == std::string::npos ? low : text.substr(dash + 1);
    auto number = [](const std::string& s) {
        return !s.empty() && s.size() <= 6 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!number(low) || !number(high) || std::stoi(low) > std::stoi(high)) return false;
    minMs = std::stoi(low);
    maxMs = std::stoi(high);
    return true;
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

// Begins each line of a console entry after its first: what a caller sent
// may hold line breaks, and a line it wrote must never pass for one of the
// sandbox's own, which all begin at the line's start.
constexpr const char* kConsoleContinued = "  | ";

// A console entry as printed: its lines after the first marked, and every
// control character but a line break (LF or CRLF), every other line break
// (U+2028, U+2029), every direction control, as well as bytes that are not
// UTF-8, written as escapes (\x1b, \u009b, \u202e), so that nothing a
// caller sends moves the cursor, retitles the terminal, overwrites or
// reorders a line or starts one of its own.
inline std::string consoleText(const std::string& entry) {
    std::string out;
    out.reserve(entry.size());
    auto hex = [&](const char* form, unsigned value) {
        char text[16];
        std::snprintf(text, sizeof text, form, value);
        out += text;
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(entry.data());
    const std::size_t size = entry.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char b = bytes[i];
        if (b == '\n' || (b == '\r' && i + 1 < size && bytes[i + 1] == '\n')) {
            out += '\n';
            out += kConsoleContinued;
            i += b == '\n' ? 1 : 2;
            continue;
        }
        if (b < 0x20 || b == 0x7F) {
            hex("\\x%02x", b);
            ++i;
            continue;
        }
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A well-formed sequence: its length, and the least and most its
        // second byte may be (no overlong form, surrogate or past U+10FFFF).
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) length = 2;
        else if (b >= 0xE0 && b <= 0xEF) length = 3, low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
        else if (b >= 0xF0 && b <= 0xF4) length = 4, low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
        bool whole = length > 0 && i + length <= size && bytes[i + 1] >= low && bytes[i + 1] <= high;
        for (std::size_t k = 2; whole && k < length; ++k) whole = (bytes[i + k] & 0xC0) == 0x80;
        if (!whole) {
            hex("\\x%02x", b);
            ++i;
            continue;
        }
        unsigned code = b & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (bytes[i + k] & 0x3F);
        // The controls from U+0080 to U+009F, which some terminals obey; the
        // line and paragraph separators, which some viewers break lines at;
        // and the marks, embeddings, overrides and isolates that reorder
        // what follows them.
        const bool hidden = (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 || code == 0x061C ||
                            code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
                            (code >= 0x2066 && code <= 0x2069);
        if (hidden) hex("\\u%04x", code);
        else out.append(entry, i, length);
        i += length;
    }
    return out;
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
