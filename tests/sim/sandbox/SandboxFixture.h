#pragma once
// A sandbox backend in a fresh folder, with the app's backend client pointed
// at it and the device clock agreeing with the sandbox's.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "backend/AppState.h"
#include "backend/User.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "sandbox/Sandbox.h"
#include "support/Quiet.h"

namespace sandboxtest {

using JSON = nlohmann::ordered_json;

constexpr const char* kClient = "client@sandbox.test";
constexpr const char* kClientPassword = "sandbox-client";
constexpr const char* kGold = "gold@sandbox.test";
constexpr const char* kGoldPassword = "sandbox-gold";
constexpr const char* kTrainer = "trainer@sandbox.test";
constexpr const char* kTrainerPassword = "sandbox-trainer";
constexpr const char* kNew = "new@sandbox.test";
constexpr const char* kNewPassword = "sandbox-new";
// Places as the app writes them, in the two cities the trainers work in.
constexpr const char* kNewYorkPlace = "75 9th Ave, New York, NY 10011, USA";
constexpr const char* kLosAngelesPlace = "633 W 5th St, Los Angeles, CA 90071, USA";

struct HTTPReply {
    int status = 0;  // 0: no answer
    std::string body;
    JSON json() const { return JSON::parse(body, nullptr, false); }
};

class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/trevalyne-sandboxtest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Today just after 08:00: on the hour, so seeded sessions fall where
        // the tables expect them, and early, so that the hours ahead the
        // tests book fall within the trainers' day (06:00 to 22:00).
        now = [] {
            std::time_t t = std::time(nullptr);
            std::tm tm{};
            localtime_r(&t, &tm);
            tm.tm_hour = 8;
            tm.tm_min = 1;
            tm.tm_sec = 0;
            tm.tm_isdst = -1;
            return std::mktime(&tm);
        }();
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(static_cast<double>(now.load()));
        foundation::Console::shared().setEcho(false);
        startSandbox();
        trevalyne::resetAppState();
    }

    void TearDown() override {
        // None of this test's replies may reach the next one.
        EXPECT_TRUE(quiet::untilAllAnswered()) << "requests still on their way at the end of the test";
        trevalyne::resetAppState();
        box.reset();
        foundation::RunLoop::main().reset();
        foundation::Settings::shared().resetOverrides();
        std::filesystem::remove_all(dir);
    }

    // Starts the sandbox, or restarts it once the app's requests to the one
    // before have their answers.
    void startSandbox(bool reset = false) {
        if (box) {
            EXPECT_TRUE(quiet::untilAllAnswered()) << "requests still on their way to the sandbox";
        }
        box.reset();
        sandbox::Options options;
        options.dataDir = dir;
        options.reset = reset;
        options.latencyMs = latencyMs;
        options.faultRate = faultRate;
        options.faultSeed = faultSeed;
        options.lagMs = lagMs;
        options.lagMaxMs = lagMaxMs;
        options.cutReply = cutReply;
        options.placesKey = "places-key";
        options.paymentKey = "pk_test";
        options.console = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(consoleMutex);
            consoleLines.push_back(line);
        };
        options.smsCode = [this](const std::string& mobile, const std::string& code) {
            std::lock_guard<std::mutex> lock(consoleMutex);
            smsCodes.emplace_back(mobile, code);
        };
        options.now = [this] { return now.load(); };
        options.passwordWork = passwordWork;
        options.afterWrite = afterWrite;
        box = std::make_unique<sandbox::Sandbox>(options);
        std::string error;
        ASSERT_TRUE(box->start(error)) << error;
        for (const auto& [key, value] : box->settings()) foundation::Settings::shared().set(key, value);
        trevalyne::url() = box->origin() + "/api/";
    }

    // Moves both clocks.
    void advance(std::time_t seconds) {
        now += seconds;
        foundation::clock().setManual(static_cast<double>(now.load()));
    }

    bool pump(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, quiet::kWait); }

    std::vector<std::string> console() {
        std::lock_guard<std::mutex> lock(consoleMutex);
        return consoleLines;
    }

    // Plain HTTP to the sandbox, for what the app never sends. It waits as
    // long as pump() does: a log-in hashes its password, which is slow on a
    // loaded machine.
    httplib::Client plainClient() const {
        httplib::Client client(box->origin());
        const auto wait = static_cast<time_t>(quiet::kWait);
        client.set_connection_timeout(wait, 0);
        client.set_read_timeout(wait, 0);
        client.set_write_timeout(wait, 0);
        return client;
    }
    HTTPReply get(const std::string& path, const httplib::Params& params = {}) {
        auto client = plainClient();
        auto res = client.Get(path.c_str(), params, httplib::Headers{});
        return res ? HTTPReply{res->status, res->body} : HTTPReply{};
    }
    HTTPReply post(const std::string& path, const httplib::Params& params) {
        auto client = plainClient();
        auto res = client.Post(path.c_str(), params);
        return res ? HTTPReply{res->status, res->body} : HTTPReply{};
    }
    HTTPReply postJSON(const std::string& path, const JSON& body, const std::string& bearer) {
        auto client = plainClient();
        httplib::Headers headers;
        if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
        auto res = client.Post(path.c_str(), headers, body.dump(), "application/json");
        return res ? HTTPReply{res->status, res->body} : HTTPReply{};
    }

    // A request from the loopback address `from` (another caller), as the
    // sandbox tells callers apart by their address. `head`: more header
    // lines, each ending in CRLF.
    HTTPReply requestFrom(const std::string& from, const std::string& method, const std::string& target,
                          const std::string& body = "", const std::string& head = "") {
        const std::string origin = box->origin();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1))));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return {};
        if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return {};
        }
        const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                    head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string bytes;
        char buffer[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(quiet::kWait * 1000)) <= 0) break;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        HTTPReply reply;
        if (bytes.rfind("HTTP/1.1 ", 0) == 0 && bytes.size() >= 12)
            reply.status = std::atoi(bytes.substr(9, 3).c_str());
        if (const auto at = bytes.find("\r\n\r\n"); at != std::string::npos) reply.body = bytes.substr(at + 4);
        return reply;
    }
    static std::string encoded(const httplib::Params& params) {
        std::string out;
        for (const auto& [key, value] : params)
            out += (out.empty() ? "" : "&") + key + "=" + httplib::detail::encode_query_param(value);
        return out;
    }
    HTTPReply getFrom(const std::string& from, const std::string& path, const httplib::Params& params) {
        return requestFrom(from, "GET", params.empty() ? path : path + "?" + encoded(params));
    }
    HTTPReply postFrom(const std::string& from, const std::string& path, const httplib::Params& params) {
        return requestFrom(from, "POST", path, encoded(params), "Content-Type: application/x-www-form-urlencoded\r\n");
    }

    // A card token from the sandbox's payment service; "" when refused.
    std::string cardToken(const std::string& number) {
        return postJSON("/payments/tokens", {{"number", number}, {"cvc", "123"}, {"expMonth", 12}, {"expYear", 2099}},
                        "pk_test")
            .json()
            .value("id", "");
    }

    // Local date and start time `hours` from now, on the hour.
    std::pair<std::string, std::string> slotIn(int hours) {
        std::time_t at = now.load() / 3600 * 3600 + hours * 3600;
        std::tm tm{};
        localtime_r(&at, &tm);
        char date[16], start[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
        std::strftime(start, sizeof start, "%H:00:00", &tm);
        return {date, start};
    }

    // Local date `days` from today, with `start` ("HH:mm:00").
    std::pair<std::string, std::string> dayAt(int days, const std::string& start) {
        std::time_t at = now.load() + days * 86400;
        std::tm tm{};
        localtime_r(&at, &tm);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
        return {date, start};
    }

    // A place in the city where the seed's trainer `id` works (the pick:
    // New York); trainers come in threes, Los Angeles first.
    static std::string placeFor(const std::string& id) {
        if (id.size() < 2 || id[0] != 't') return kNewYorkPlace;
        return (std::stoi(id.substr(1)) - 1) / 3 % 2 == 0 ? kLosAngelesPlace : kNewYorkPlace;
    }

    // Logs in through the app's own request; the token, or "" when refused.
    std::string logIn(const std::string& email, const std::string& password) {
        bool done = false;
        std::optional<std::string> result;
        trevalyne::user()->login(email, password, [&](const auto& r, const auto&) {
            result = r;
            done = true;
        });
        EXPECT_TRUE(pump([&] { return done; }));
        return result == std::optional<std::string>("success") ? trevalyne::user()->accessToken : "";
    }
    // A token without touching the app's account object.
    std::string tokenFor(const std::string& email, const std::string& password) {
        auto reply = get("/api/login", {{"email", email}, {"password", password}}).json();
        return reply.value("access_token", "");
    }

    std::string dir;
    // For startSandbox().
    int latencyMs = 0;
    double faultRate = 0;
    unsigned faultSeed = 1;
    int lagMs = 0;
    int lagMaxMs = 0;
    std::function<bool(const std::string&, const std::string&, const std::string&)> cutReply;
    std::function<void()> passwordWork;
    std::function<void()> afterWrite;
    std::atomic<std::time_t> now{0};
    std::unique_ptr<sandbox::Sandbox> box;
    std::mutex consoleMutex;
    std::vector<std::string> consoleLines;
    // (number as sent, code) of every SMS code the sandbox delivered.
    std::vector<std::pair<std::string, std::string>> smsCodes;
};

}  // namespace sandboxtest
