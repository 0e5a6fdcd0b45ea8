// What the sandbox backend adds to the simulator's start: opening (and, in a
// fresh data folder, seeding) its state and listening on a port; and how
// close its latency comes to the one asked when a screen asks for many
// photos at once.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "Bench.h"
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
    return true;
}();

}  // namespace

}  // namespace bench
