// What the sandbox backend adds to the simulator's start: opening (and, in a
// fresh data folder, seeding) its state and listening on a port; how close
// its latency comes to the one asked when a screen asks for many photos at
// once; and whether many clients booking at once, some on one account, are
// each told what is stored.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "Bench.h"
#include "sandbox/Db.h"
#include "sandbox/Sandbox.h"

namespace bench {

namespace {

void sandboxStart(benchmark::State& state) {
    char pattern[] = "/tmp/trevalyne-bench-sandbox-XXXXXX";
    const std::string root = ::mkdtemp(pattern) ? pattern : "/tmp";
    int run = 0;
    for (auto _ : state) {
        // A fresh data folder each time: the seeding start, the slower one.
        sandbox::Options options;
        options.dataDir = root + "/" + std::to_string(run++);
        options.console = [](const std::string&) {};
        sandbox::Sandbox box(options);
        std::string error;
        if (!box.start(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.PauseTiming();
        box.stop();
        state.ResumeTiming();
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

// 48 photo requests at once under a latency of 2,000 ms (200 ms when
// quick): the slowest reply's time as a multiple of the latency.
void sandboxLatencyBurst(benchmark::State& state) {
    constexpr int kAtOnce = 48;
    const int latencyMs = quick() ? 200 : 2000;
    char pattern[] = "/tmp/trevalyne-bench-latency-XXXXXX";
    const std::string root = ::mkdtemp(pattern) ? pattern : "/tmp/trevalyne-bench-latency";
    sandbox::Options options;
    options.dataDir = root;
    options.latencyMs = latencyMs;
    options.console = [](const std::string&) {};
    sandbox::Sandbox box(options);
    std::string error;
    if (!box.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        std::vector<double> ms(kAtOnce, 0);
        std::vector<std::thread> callers;
        for (int i = 0; i < kAtOnce; ++i) {
            callers.emplace_back([&, i] {
                const auto start = std::chrono::steady_clock::now();
                httplib::Client client(box.origin());
                client.set_read_timeout(60, 0);
                auto res = client.Get("/photos/t" + std::string(i % 20 < 9 ? "0" : "") + std::to_string(i % 20 + 1) +
                                      ".png");
                ms[i] = res && res->status == 200
                            ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()
                            : 1e9;
            });
        }
        for (auto& caller : callers) caller.join();
        worst = std::max(worst, *std::max_element(ms.begin(), ms.end()));
    }
    state.counters["x latency"] = worst / latencyMs;
    box.stop();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

// Many clients booking at once, several of them on one account (a phone
// and a tablet): every booking a client is told of is stored once, as the
// client chose it. Counters: bookings acknowledged, stored, missing (told
// but not stored), doubled (stored twice), wrong (stored with another
// session's choice), taken (refused: the time was gone meanwhile) and
// failed (an account that could not be made or used, a request without a
// reply, or a run that booked nothing at all: then the row tested nothing).
// Loopback only; bounded by a time and a count.
void sandboxSharedAccounts(benchmark::State& state) {
    const int kAccounts = quick() ? 6 : 12;
    const int kClients = kAccounts * 3;  // three sessions an account
    const auto kFor = std::chrono::seconds(quick() ? 3 : 15);
    const int kMaxBookings = quick() ? 8 : 40;  // per client
    char pattern[] = "/tmp/trevalyne-bench-shared-XXXXXX";
    const std::string root = ::mkdtemp(pattern) ? pattern : "/tmp/trevalyne-bench-shared";
    sandbox::Options options;
    options.dataDir = root;
    options.paymentKey = "pk_bench";
    options.console = [](const std::string&) {};
    sandbox::Sandbox box(options);
    std::string error;
    if (!box.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    using JSON = nlohmann::json;
    auto parse = [](const httplib::Result& res) { return res ? JSON::parse(res->body, nullptr, false) : JSON(); };
    auto succeeded = [](const JSON& reply) { return reply.is_object() && reply.value("result", "") == "success"; };
    std::atomic<int> taken{0}, failed{0};
    // Accounts with a card each, on New York numbers (212 400 1000 on) that
    // the numbering plan has.
    for (int a = 0; a < kAccounts; ++a) {
        httplib::Client client(box.origin());
        const std::string email = "load" + std::to_string(a) + "@sandbox.test";
        const JSON signup =
            parse(client.Post("/api/signup", httplib::Params{{"firstname", "Load"}, {"lastname", std::to_string(a)},
                                                             {"mobile", "212400" + std::to_string(1000 + a)},
                                                             {"type", "User"}, {"email", email}, {"password", "load-pass"}}));
        const JSON login = parse(client.Get("/api/login", httplib::Params{{"email", email}, {"password", "load-pass"}},
                                            httplib::Headers{}));
        const JSON card =
            parse(client.Post("/payments/tokens", httplib::Headers{{"Authorization", "Bearer pk_bench"}},
                              JSON{{"number", "4242424242424242"}, {"cvc", "123"}, {"expMonth", 12}, {"expYear", 2099}}.dump(),
                              "application/json"));
        const JSON stored = parse(client.Post("/api/cards", httplib::Params{{"access_token", login.value("access_token", "")},
                                                                           {"stripeToken", card.is_object() ? card.value("id", "") : ""}}));
        if (!succeeded(signup) || !succeeded(login) || !succeeded(stored)) ++failed;
    }
    // New York's trainers (the pick's city) with a class each teaches.
    const std::vector<std::pair<std::string, std::string>> trainers = {
        {"t04", "Yoga"}, {"t05", "Boxing"}, {"t06", "Yoga"}, {"t10", "Running"}, {"t11", "HIIT"}, {"t12", "Pilates"},
        {"t16", "Stretching"}, {"t17", "Boxing"}, {"t18", "HIIT"}, {"t22", "Running"}, {"t23", "Pilates"},
        {"t24", "Yoga"}, {"t28", "HIIT"}, {"t29", "Yoga"}, {"t30", "Boxing"}, {"t34", "Yoga"}, {"t35", "Pilates"},
        {"t36", "Running"}};
    const std::string place = "75 9th Ave, New York, NY 10011, USA";
    struct Told {
        std::string account, trainer, date, start;
    };
    std::mutex mutex;
    std::map<std::string, Told> acknowledged;  // by the booking's comment
    for (auto _ : state) {
        const auto until = std::chrono::steady_clock::now() + kFor;
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1);
                httplib::Client client(box.origin());
                client.set_read_timeout(30, 0);
                const std::string account = "load" + std::to_string(c % kAccounts) + "@sandbox.test";
                const std::string token =
                    parse(client.Get("/api/login", httplib::Params{{"email", account}, {"password", "load-pass"}},
                                     httplib::Headers{}))
                        .value("access_token", "");
                if (token.empty()) {
                    ++failed;
                    return;
                }
                for (int n = 0; n < kMaxBookings && std::chrono::steady_clock::now() < until; ++n) {
                    const auto& [trainer, type] = trainers[random() % trainers.size()];
                    const JSON info = parse(
                        client.Get("/api/trainersInfo", httplib::Params{{"id", trainer}}, httplib::Headers{}));
                    const JSON slots = info.is_object() ? info.value("slots-available", JSON::object()) : JSON();
                    if (!slots.is_object() || slots.empty()) continue;
                    auto day = slots.begin();
                    std::advance(day, static_cast<long>(random() % slots.size()));
                    if (!day->is_array() || day->empty()) continue;
                    const std::string date = day.key();
                    const std::string start = (*day)[random() % day->size()].get<std::string>();
                    const std::string comment = "c" + std::to_string(c) + "-" + std::to_string(n);
                    const JSON carted = parse(client.Post(
                        "/api/cart", httplib::Params{{"access_token", token}, {"trainer_id", trainer}, {"date", date},
                                                     {"time", start}, {"session_class_type", type},
                                                     {"location", place}, {"comments", comment}}));
                    if (carted.value("result", "") != "success") {
                        ++taken;
                        continue;
                    }
                    const JSON booked = parse(client.Post(
                        "/api/book", httplib::Params{{"access_token", token}, {"workout_size", "1-On-1"}}));
                    if (booked.value("result", "") == "success") {
                        std::lock_guard<std::mutex> lock(mutex);
                        acknowledged[comment] = Told{account, trainer, date, start};
                    } else if (booked.is_object() && booked.contains("message")) {
                        ++taken;
                    } else {
                        ++failed;
                    }
                }
            });
        }
        for (auto& client : clients) client.join();
    }
    box.stop();
    // What is stored, against what each client was told.
    int stored = 0, missing = 0, doubled = 0, wrong = 0;
    {
        sandbox::Db db(box.databasePath());
        const auto rows = db.query(
            "SELECT w.comments, a.email, w.trainer_id, w.date, w.start FROM workouts w JOIN accounts a ON a.id = "
            "w.account_id WHERE a.email LIKE 'load%'");
        std::map<std::string, int> copies;
        stored = static_cast<int>(rows.size());
        for (const auto& r : rows) {
            ++copies[r.text(0)];
            auto told = acknowledged.find(r.text(0));
            if (told == acknowledged.end() || told->second.account != r.text(1) || told->second.trainer != r.text(2) ||
                told->second.date != r.text(3) || told->second.start != r.text(4))
                ++wrong;
        }
        for (const auto& [comment, told] : acknowledged) {
            const int n = copies.count(comment) ? copies[comment] : 0;
            missing += n == 0;
            doubled += n > 1;
        }
    }
    if (acknowledged.empty()) ++failed;
    state.counters["clients"] = kClients;
    state.counters["accounts"] = kAccounts;
    state.counters["acknowledged"] = static_cast<double>(acknowledged.size());
    state.counters["stored"] = stored;
    state.counters["missing"] = missing;
    state.counters["doubled"] = doubled;
    state.counters["wrong"] = wrong;
    state.counters["taken"] = taken.load();
    state.counters["failed"] = failed.load();
    state.counters["lost or wrong"] = missing + doubled + wrong + failed.load();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("launch/sandbox-start", sandboxStart)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10);
    addRow({"sandbox backend start, fresh data folder", "launch/sandbox-start", "", 20, "ms"});
    benchmark::RegisterBenchmark("sandbox/latency-burst", sandboxLatencyBurst)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    addRow({"sandbox latency, slowest of 48 photo requests at once vs the latency asked", "sandbox/latency-burst", "",
            1.5, "x latency"});
    benchmark::RegisterBenchmark("sandbox/shared-accounts", sandboxSharedAccounts)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    addRow({"sandbox load, clients sharing accounts: bookings lost, doubled or stored wrong, requests failed",
            "sandbox/shared-accounts", "", 0, "lost or wrong", "", true});
    return true;
}();

}  // namespace

}  // namespace bench
