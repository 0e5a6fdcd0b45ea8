// What the sandbox backend adds to the simulator's start: opening (and, in a
// fresh data folder, seeding) its state and listening on a port.
#include <stdlib.h>

#include <filesystem>
#include <string>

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

const bool registered = [] {
    benchmark::RegisterBenchmark("launch/sandbox-start", sandboxStart)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10);
    addRow({"sandbox backend start, fresh data folder", "launch/sandbox-start", "", 20, "ms"});
    return true;
}();

}  // namespace

}  // namespace bench
