#pragma once
// A sandbox backend in a fresh folder, with the app's backend client pointed
// at it and the device clock agreeing with the sandbox's.
#include <gtest/gtest.h>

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

namespace sandboxtest {

using JSON = nlohmann::ordered_json;

constexpr const char* kClient = "client@sandbox.test";
constexpr const char* kClientPassword = "sandbox-client";
constexpr const char* kGold = "gold@sandbox.test";
constexpr const char* kGoldPassword = "sandbox-gold";
constexpr const char* kTrainer = "trainer@sandbox.test";
constexpr const char* kTrainerPassword = "sandbox-trainer";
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
        trevalyne::resetAppState();
        box.reset();
        foundation::RunLoop::main().reset();
        foundation::Settings::shared().resetOverrides();
        std::filesystem::remove_all(dir);
    }

    void startSandbox(bool reset = false) {
        box.reset();
        sandbox::Options options;
        options.dataDir = dir;
        options.reset = reset;
        options.latencyMs = latencyMs;
        options.faultRate = faultRate;
        options.faultSeed = faultSeed;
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

    bool pump(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, 20); }

    std::vector<std::string> console() {
        std::lock_guard<std::mutex> lock(consoleMutex);
        return consoleLines;
    }

    // Plain HTTP to the sandbox, for what the app never sends.
    HTTPReply get(const std::string& path, const httplib::Params& params = {}) {
        httplib::Client client(box->origin());
        auto res = client.Get(path.c_str(), params, httplib::Headers{});
        return res ? HTTPReply{res->status, res->body} : HTTPReply{};
    }
    HTTPReply post(const std::string& path, const httplib::Params& params) {
        httplib::Client client(box->origin());
        auto res = client.Post(path.c_str(), params);
        return res ? HTTPReply{res->status, res->body} : HTTPReply{};
    }
    HTTPReply postJSON(const std::string& path, const JSON& body, const std::string& bearer) {
        httplib::Client client(box->origin());
        httplib::Headers headers;
        if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
        auto res = client.Post(path.c_str(), headers, body.dump(), "application/json");
        return res ? HTTPReply{res->status, res->body} : HTTPReply{};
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
    std::function<void()> passwordWork;
    std::atomic<std::time_t> now{0};
    std::unique_ptr<sandbox::Sandbox> box;
    std::mutex consoleMutex;
    std::vector<std::string> consoleLines;
    // (number as sent, code) of every SMS code the sandbox delivered.
    std::vector<std::pair<std::string, std::string>> smsCodes;
};

}  // namespace sandboxtest
