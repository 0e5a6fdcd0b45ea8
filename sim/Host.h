#pragma once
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
};

// Runs the steps against the app's key window; 0 when every step worked.
int runHeadless(const Options& options);
// Shows the key window until the person closes it.
int runWindowed(const Options& options);

}  // namespace sim
