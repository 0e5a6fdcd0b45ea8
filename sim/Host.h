#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Script.h"
#include "ui/Geometry.h"

namespace sim {

struct Options {
    ui::Size screen{375, 667};
    std::string backend;
    bool headless = false;
    std::vector<Step> steps;
    std::string outDir;
    std::string dataDir;
    // The sandbox backend, started when `backend` is empty.
    bool resetSandbox = false;
    int sandboxLatencyMs = 0;
    double sandboxFaultRate = 0;
    unsigned sandboxFaultSeed = 1;
    // Seconds that an expect step, or a busy screen, may take.
    double timeout = 15;
    // With faults on: a step that cannot complete is reported and the road
    // goes on; the run fails only when the screen stays busy (a spinner that
    // never stops, a tapped button that stays off) or the app dies.
    bool keepGoing = false;
    // The last SMS code the backend delivered to the phone, for "typecode";
    // nullopt when none came (or no sandbox runs).
    std::function<std::optional<std::string>()> lastSMSCode;
};

// Runs the steps against the app's key window; 0 when every step worked.
int runHeadless(const Options& options);
// Shows the key window until the person closes it.
int runWindowed(const Options& options);

}  // namespace sim
