#include "Backend.h"

#include <iostream>

#include "foundation/Settings.h"

namespace sim {

std::unique_ptr<sandbox::Sandbox> startSandbox(const Options& options) {
    auto& settings = foundation::Settings::shared();
    sandbox::Options config;
    config.dataDir = options.dataDir;
    config.reset = options.resetSandbox;
    config.latencyMs = options.sandboxLatencyMs;
    config.faultRate = options.sandboxFaultRate;
    config.faultSeed = options.sandboxFaultSeed;
    config.placesKey = settings.string("placesAPIKey");
    config.paymentKey = settings.string("stripePublishableKey");
    auto box = std::make_unique<sandbox::Sandbox>(config);
    std::string error;
    if (!box->start(error)) {
        std::cerr << "the sandbox backend cannot start: " << error << "\n";
        return nullptr;
    }
    for (const auto& [key, value] : box->settings()) settings.set(key, value);
    std::cout << "sandbox backend: " << box->origin() << "/api/ (state in " << box->databasePath() << ")\n";
    return box;
}

}  // namespace sim
