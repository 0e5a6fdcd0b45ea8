/*
 * Starts the crash kit by recording the kits' names followed by the key read from settings. It
 * also sets a process-wide started flag, which isStarted reads and reset clears.
 */
#include "sdk/CrashReporter.h"

#include <atomic>

#include "foundation/Settings.h"
#include "sdk/CallLog.h"

namespace sdk {

namespace {
std::atomic<bool> started{false};
}

void CrashKit::startWithKits(const std::vector<std::shared_ptr<CrashReporter>>& kits) {
    std::vector<std::string> args;
    // A null kit records as "nil".
    for (const auto& kit : kits) args.push_back(kit ? kit->name() : "nil");
    const std::string key = foundation::Settings::shared().string("crashReporterKey");
    args.push_back(key);
    // Without a key there is nothing to report under.
    started = !key.empty();
    // The key is appended after the kits, so with two kits it lands at index 2, the index marked
    // secret.
    CallLog::shared().record("CrashKit", "startWithKits", std::move(args), {kits.size()});
}

bool CrashKit::isStarted() { return started; }

void CrashKit::reset() { started = false; }

}  // namespace sdk
