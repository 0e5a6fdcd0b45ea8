#pragma once
// The backend a simulator run talks to: the sandbox unless --backend names
// a real one.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "Host.h"

namespace sim {

// The sandbox backend running as a program of its own (trevalyne-sandbox,
// beside the simulator), as a phone's backend runs apart from its app. It
// ends with `stop()`, or on its own when the simulator goes.
class SandboxProcess {
public:
    ~SandboxProcess();
    SandboxProcess(const SandboxProcess&) = delete;
    SandboxProcess& operator=(const SandboxProcess&) = delete;

    // Waits for the program to end; it is killed after a few seconds.
    void stop();
    const std::string& origin() const { return origin_; }
    // The last SMS code it delivered, if any.
    std::optional<std::string> lastSMSCode();

private:
    friend std::unique_ptr<SandboxProcess> startSandbox(Options& options);
    SandboxProcess() = default;
    void readReports(int timeoutMs);

    pid_t pid_ = -1;
    int input_ = -1;   // its standard input: closing it tells it to stop
    int reports_ = -1;  // its report lines
    std::string pending_;
    std::optional<std::string> port_;
    std::optional<std::string> lastCode_;
    std::string origin_;
};

// Starts the sandbox with its state in the run's data folder and points the
// app's settings (backend, webhook, places, photos, pages, payment service)
// at it, and gives `options` the sandbox's last SMS code for "typecode".
// nullptr, with the reason printed, when it cannot start.
std::unique_ptr<SandboxProcess> startSandbox(Options& options);

}  // namespace sim
