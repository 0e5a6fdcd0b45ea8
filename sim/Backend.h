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
// serves on a socket the simulator opened, so the app need not wait for it
// to start. It ends with `stop()`, or on its own when the simulator goes.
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
    // Waits until it has opened its state and answers (a minute at most);
    // false when it ended first (it says why on its standard error).
    bool waitUntilServing();
    // Whether it has ended without ever answering; does not wait.
    bool endedBeforeServing();
    // What the next launch of this program (the app restarted in the same
    // process slot) takes it over with: its ends are kept open across the
    // launch. See adoptSandbox.
    std::string handOver();

private:
    friend std::unique_ptr<SandboxProcess> startSandbox(Options& options);
// The sandbox a launch before this one started and handed over
// (SandboxProcess::handOver), pointed at as startSandbox does; nullptr when
// `handed` is malformed.
std::unique_ptr<SandboxProcess> adoptSandbox(const std::string& handed, Options& options);
    friend std::unique_ptr<SandboxProcess> adoptSandbox(const std::string& handed, Options& options);
    SandboxProcess() = default;
    void readReports(bool untilServing);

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
// Returns as soon as the program is started, before it answers; nullptr,
// with the reason printed, when it cannot be started.
std::unique_ptr<SandboxProcess> startSandbox(Options& options);
// The sandbox a launch before this one started and handed over
// (SandboxProcess::handOver), pointed at as startSandbox does; nullptr when
// `handed` is malformed.
std::unique_ptr<SandboxProcess> adoptSandbox(const std::string& handed, Options& options);

}  // namespace sim
