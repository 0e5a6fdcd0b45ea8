// Runs every benchmark and prints the summary table: each figure beside the
// reference measured in the same run, the ratio, the target and whether it
// holds. `--quick` runs each benchmark briefly (CI: no timing is asserted
// there). The exit status is 1 when a row could not run or a row counting
// what went wrong does not hold, full run or quick.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Bench.h"

namespace bench {

namespace {

std::vector<Row>& rowList() {
    static std::vector<Row> list;
    return list;
}

bool quickRun = false;

struct Samples {
    std::vector<double> ms, cpuMs;                // real and CPU time per iteration
    std::map<std::string, std::vector<double>> counters;
    double medianMs = -1, medianCpuMs = -1;       // from the median aggregate
    std::map<std::string, double> medianCounters;
};

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Passes runs on to the console and keeps their figures for the table.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The name as registered: without "/real_time" and the like.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            if (run.error_occurred) {
                errors[name] = run.error_message;
                continue;
            }
            Samples& s = samples[name];
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const double ms = run.GetAdjustedRealTime() / unit * 1e3;
            const double cpuMs = run.GetAdjustedCPUTime() / unit * 1e3;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name != "median") continue;
                s.medianMs = ms;
                s.medianCpuMs = cpuMs;
                for (const auto& [name, c] : run.counters) s.medianCounters[name] = c.value;
            } else {
                s.ms.push_back(ms);
                s.cpuMs.push_back(cpuMs);
                for (const auto& [name, c] : run.counters) s.counters[name].push_back(c.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // NaN when the benchmark did not run.
    double value(const std::string& name, const std::string& unit) const {
        auto it = samples.find(name);
        if (it == samples.end()) return NAN;
        const Samples& s = it->second;
        if (unit == "ms") return s.medianMs >= 0 ? s.medianMs : median(s.ms);
        if (unit == "cpu ms") return s.medianCpuMs >= 0 ? s.medianCpuMs : median(s.cpuMs);
        if (auto m = s.medianCounters.find(unit); m != s.medianCounters.end()) return m->second;
        auto c = s.counters.find(unit);
        return c == s.counters.end() ? NAN : median(c->second);
    }

    // True when `name` reported nothing: filtered out, or it failed.
    bool silent(const std::string& name) const { return !samples.count(name) && !errors.count(name); }

    std::map<std::string, Samples> samples;
    std::map<std::string, std::string> errors;  // by benchmark: why it stopped
};

std::string number(double v, const std::string& unit) {
    if (std::isnan(v)) return "-";
    char buf[64];
    if (unit == "ms" || unit == "cpu ms")
        std::snprintf(buf, sizeof buf, v < 0.1 ? "%.4f ms" : v < 10 ? "%.3f ms" : "%.1f ms", v);
    if (unit == "cpu ms") std::strncat(buf, " cpu", sizeof buf - std::strlen(buf) - 1);
    else
        std::snprintf(buf, sizeof buf, "%.1f %s", v, unit.c_str());
    return buf;
}

// Rows that did not hold, and those of them that fail the run: a
// correctness row over its target, or any row that could not run.
struct Outcome {
    int failing = 0;
    std::vector<std::string> broken;
};

// `filtered`: only some benchmarks were asked for; rows of the others are
// shown as not run without failing the run.
Outcome printTable(const Collector& collector, bool filtered) {
    struct Line {
        std::string measure, figure, reference, ratio, target, holds;
    };
    std::vector<Line> lines;
    lines.push_back({"measure", "figure", "reference", "ratio", "target", "holds"});
    Outcome outcome;
    for (const Row& row : rowList()) {
        const double fig = collector.value(row.figure, row.unit);
        Line line;
        line.measure = row.measure;
        line.figure = number(fig, row.unit);
        bool holds = false;
        // A comparison with a reference that did not run holds nothing.
        bool ran = !std::isnan(fig);
        char buf[64];
        if (row.reference.empty()) {
            line.reference = "-";
            line.ratio = "-";
            line.target = "<= " + number(row.target, row.unit);
            holds = fig <= row.target;
        } else {
            const std::string& refUnit = row.referenceUnit.empty() ? row.unit : row.referenceUnit;
            const double ref = collector.value(row.reference, refUnit);
            line.reference = number(ref, refUnit);
            const double ratio = fig / ref;
            std::snprintf(buf, sizeof buf, "%.2fx", ratio);
            line.ratio = std::isfinite(ratio) ? buf : "-";
            ran = ran && !std::isnan(ref);
            std::snprintf(buf, sizeof buf, "<= %.2fx", row.target);
            line.target = buf;
            holds = ratio <= row.target;
        }
        if (!ran) line.holds = "not run";
        else line.holds = holds ? "yes" : "no";
        if (line.holds != "yes") ++outcome.failing;
        const bool asked = !filtered || !collector.silent(row.figure) ||
                           (!row.reference.empty() && !collector.silent(row.reference));
        if (!ran && asked) {
            auto why = collector.errors.find(row.figure);
            if (why == collector.errors.end() && !row.reference.empty()) why = collector.errors.find(row.reference);
            outcome.broken.push_back(row.measure + ": not run" +
                                     (why != collector.errors.end() ? " (" + why->second + ")" : std::string()));
        } else if (ran && !holds && row.correctness) {
            outcome.broken.push_back(row.measure + ": " + line.figure);
        }
        lines.push_back(line);
    }
    std::size_t w[6] = {};
    for (const Line& l : lines) {
        const std::string* cells[6] = {&l.measure, &l.figure, &l.reference, &l.ratio, &l.target, &l.holds};
        for (int i = 0; i < 6; ++i) w[i] = std::max(w[i], cells[i]->size());
    }
    std::printf("\n");
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Line& l = lines[k];
        std::printf("| %-*s | %*s | %*s | %*s | %*s | %-*s |\n", int(w[0]), l.measure.c_str(), int(w[1]),
                    l.figure.c_str(), int(w[2]), l.reference.c_str(), int(w[3]), l.ratio.c_str(), int(w[4]),
                    l.target.c_str(), int(w[5]), l.holds.c_str());
        if (k == 0) {
            std::printf("|");
            for (int i = 0; i < 6; ++i) std::printf("%s|", std::string(w[i] + 2, '-').c_str());
            std::printf("\n");
        }
    }
    std::printf("\n%d of %zu rows hold\n", int(rowList().size()) - outcome.failing, rowList().size());
    return outcome;
}

}  // namespace

void addRow(Row row) { rowList().push_back(std::move(row)); }
const std::vector<Row>& rows() { return rowList(); }
bool quick() { return quickRun; }
void setQuick(bool q) { quickRun = q; }

void registerScreenBenchmarks();
void registerLaunchBenchmarks(const char* self);
void registerLayoutBenchmarks();
void registerRenderBenchmarks();
void registerJsonBenchmarks();
void registerNetBenchmarks();
int netServer();

}  // namespace bench

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--net-server") == 0) return bench::netServer();
    // Our own flags first; the rest go to the benchmark library.
    std::vector<char*> args;
    std::vector<std::string> extra;
    bool filtered = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) bench::setQuick(true);
        else args.push_back(argv[i]);
        if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0) filtered = true;
    }
    if (bench::quick()) {
        extra = {"--benchmark_min_time=0.01"};
    } else {
        extra = {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                 "--benchmark_min_time=0.1"};
    }
    // Flags given on the command line come later and win.
    std::vector<char*> all{args.front()};
    for (auto& e : extra) all.push_back(e.data());
    all.insert(all.end(), args.begin() + 1, args.end());
    int n = static_cast<int>(all.size());

    bench::prepareProcess();
    bench::registerScreenBenchmarks();
    bench::registerLaunchBenchmarks(argv[0]);
    bench::registerLayoutBenchmarks();
    bench::registerRenderBenchmarks();
    bench::registerJsonBenchmarks();
    bench::registerNetBenchmarks();
    benchmark::Initialize(&n, all.data());
    if (benchmark::ReportUnrecognizedArguments(n, all.data())) return 2;
    bench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    const bench::Outcome outcome = bench::printTable(collector, filtered);
    if (outcome.broken.empty()) return 0;
    std::printf("\n%zu rows could not run or counted something done wrong:\n", outcome.broken.size());
    for (const std::string& b : outcome.broken) std::printf("  %s\n", b.c_str());
    return 1;
}
