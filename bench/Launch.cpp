// Launch to the first drawn frame: the simulator, headless, from start to
// its first PNG, beside a bare program (trevalyne-bare-launch: cairo and
// Pango only) that loads the same fonts and writes a PNG of the same size
// with the same encoder, launched in turns with it.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Bench.h"

extern char** environ;

namespace bench {

namespace {

// Runs a program to its end; its peak resident memory in MB goes to `peakMB`.
bool run(const std::vector<std::string>& argv, double* peakMB = nullptr) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    if (!peakMB) {
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // The child's own high-water mark, read while it runs: the exit's
    // resource usage would also count this process, whose memory the
    // child shared until it started the simulator.
    double peak = 0;
    const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
    while (waitpid(pid, &status, WNOHANG) == 0) {
        std::ifstream in(statusFile);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0) peak = std::max(peak, std::stod(line.substr(6)) / 1024.0);
        ::usleep(2000);
    }
    *peakMB = peak;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string scratch() {
    static const std::string folder = [] {
        char tmpl[] = "/tmp/trevalyne-launch-XXXXXX";
        std::string path = ::mkdtemp(tmpl) ? tmpl : "/tmp";
        // The introduction pages were seen: the app opens on its start screen.
        std::filesystem::create_directories(path + "/data");
        std::ofstream(path + "/data/defaults.json") << "{\"onboarding\":\"seen\"}";
        return path;
    }();
    return folder;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The simulator and the bare program launched in turns (each first in every
// other pair), so that both meet the same load of a shared machine; each
// repetition reports the median launch of either. One untimed launch of
// each comes first: both then start with their files read before, as every
// later launch does (the simulator's kept pictures among them).
void firstFrame(benchmark::State& state) {
    const std::string dir = scratch();
    const std::vector<std::string> simulator = {TREVALYNE_SIM, "--headless", "--backend", "http://127.0.0.1:9/",
                                                "--data", dir + "/data", "--out", dir, "--step", "snapshot first"};
    const std::vector<std::string> reference = {TREVALYNE_BARE_LAUNCH, dir + "/reference.png"};
    if (!run(simulator) || !run(reference)) {
        state.SkipWithError("the simulator or the reference program failed");
        return;
    }
    std::vector<double> simulatorMs, referenceMs;
    bool simulatorFirst = true, failed = false;
    for (auto _ : state) {
        for (const bool isSimulator : {simulatorFirst, !simulatorFirst}) {
            const auto start = std::chrono::steady_clock::now();
            failed = !run(isSimulator ? simulator : reference);
            if (failed) {
                state.SkipWithError(isSimulator ? "the simulator failed" : "the reference program failed");
                break;
            }
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            (isSimulator ? simulatorMs : referenceMs).push_back(took.count());
        }
        if (failed) break;
        simulatorFirst = !simulatorFirst;
    }
    state.counters["sim ms"] = median(simulatorMs);
    state.counters["bare ms"] = median(referenceMs);
}

// The simulator's default road (its own script, its sandbox backend), for
// the peak memory of the app's process. The sandbox backend runs as a
// program of its own beside it, as a phone's backend does, and is not
// counted.
void defaultRoad(benchmark::State& state) {
    const std::string dir = scratch();
    double peak = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(dir + "/road");
        if (!run({TREVALYNE_SIM, "--headless", "--data", dir + "/road", "--out", dir + "/road-out"}, &peak)) {
            state.SkipWithError("the simulator's default road failed");
            break;
        }
    }
    state.counters["MB"] = peak;
}

}  // namespace

void registerLaunchBenchmarks(const char*) {
    // A quick run too takes the median of a few pairs: one pair of launches
    // on a busy machine reads anywhere from 0.8x to 1.5x.
    benchmark::RegisterBenchmark("launch/first-frame", firstFrame)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(quick() ? 5 : 10);
    addRow({"launch to first frame (simulator vs bare program)", "launch/first-frame", "launch/first-frame", 1.3,
            "sim ms", "bare ms"});
    benchmark::RegisterBenchmark("memory/default-road", defaultRoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    addRow({"peak resident memory, default road (app's process)", "memory/default-road", "", 60, "MB"});
}

}  // namespace bench
