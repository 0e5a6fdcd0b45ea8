#pragma once
// Crash-reporting stand-in: a kit started with a list of reporters, its key
// read from the bundle's settings ("crashReporterKey").
#include <memory>
#include <string>
#include <vector>

namespace sdk {

class CrashReporter {
public:
    std::string name() const { return "CrashReporter"; }
};

class CrashKit {
public:
    // Recorded as the kit names then the key (masked when printed).
    static void startWithKits(const std::vector<std::shared_ptr<CrashReporter>>& kits);
    static bool isStarted();
    static void reset();
};

}  // namespace sdk
