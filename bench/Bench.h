#pragma once
// What the benchmarks share: the summary rows that scripts/bench
// prints, and the process set-up every benchmark relies on.
//
// A row compares a figure with a reference measured in the same run (the
// machines are shared and noisy: ratios hold where absolute times do not),
// or, where a budget is the point (a frame), with a fixed number. The
// program's exit status says whether every row ran and every correctness
// row held; timing rows that do not hold are shown, not failed.
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ui/Geometry.h"

namespace ui {
class ViewController;
class Window;
}  // namespace ui

namespace bench {

struct Row {
    std::string measure;    // what the row says, in words
    std::string figure;     // benchmark name
    std::string reference;  // benchmark name; empty: `target` is an absolute bound
    double target = 0;      // highest ratio, or highest value in `unit`
    // "cpu ms" (the process's CPU time per iteration: steadier than the wall
    // clock on a shared machine), "ms" (wall clock: where waiting counts),
    // or the name of a counter.
    std::string unit = "cpu ms";
    // The reference's own counter, when figure and reference are two
    // counters of one benchmark (measured in the same iterations); empty:
    // `unit`.
    std::string referenceUnit{};
    // The figure counts what went wrong (bookings lost, doubled, stored
    // wrong, requests failed) rather than time: the run fails when it is
    // over `target`, in a quick run too, where timing rows are only shown.
    bool correctness = false;
};

// Adds a row to the summary table (call from static initialisers or from
// registration functions before the benchmarks run).
void addRow(Row row);
const std::vector<Row>& rows();

// True for `scripts/bench --quick`: benchmarks may pick smaller inputs.
bool quick();
void setQuick(bool quick);

// Main run loop on this thread, a manual clock, a private data folder,
// quiet console, and a backend address nothing answers on. Idempotent.
void prepareProcess();

// A screen in the table of screens: name and how to make it.
struct Screen {
    std::string name;
    std::function<std::shared_ptr<ui::ViewController>()> make;
    bool inNavigation = true;
};
// Every screen that has a layout + draw row (bench/Screens.cpp).
const std::vector<Screen>& screens();

// A benchmark function and its name, for registering several in a loop.
struct Named {
    const char* name;
    void (*fn)(benchmark::State&);
};

// CPU time of the calling thread, for benchmarks that time two things
// side by side in the same iterations.
inline double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Keeps the optimiser from dropping a value.
template <class T>
void keep(T&& value) {
    benchmark::DoNotOptimize(value);
}

}  // namespace bench
