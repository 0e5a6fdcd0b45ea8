#pragma once
// The backend a simulator run talks to: the sandbox unless --backend names
// a real one.
#include <memory>

#include "Host.h"
#include "sandbox/Sandbox.h"

namespace sim {

// Starts the sandbox with its state in the run's data folder and points the
// app's settings (backend, webhook, places, photos, pages, payment service)
// at it, and gives `options` the sandbox's last SMS code for "typecode".
// nullptr, with the reason printed, when it cannot start.
std::unique_ptr<sandbox::Sandbox> startSandbox(Options& options);

}  // namespace sim
