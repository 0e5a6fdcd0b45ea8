#include "Backend.h"

#include <iostream>
#include <mutex>

#include "foundation/Settings.h"

namespace sim {

namespace {

// The phone's text inbox: the sandbox's server threads deliver, the script
// reads.
struct CodeInbox {
    std::mutex mutex;
    std::optional<std::string> last;
};

}  // namespace

std::unique_ptr<sandbox::Sandbox> startSandbox(Options& options) {
    auto& settings = foundation::Settings::shared();
    sandbox::Options config;
    config.dataDir = options.dataDir;
    config.reset = options.resetSandbox;
    config.latencyMs = options.sandboxLatencyMs;
    config.faultRate = options.sandboxFaultRate;
    config.faultSeed = options.sandboxFaultSeed;
    config.placesKey = settings.string("placesAPIKey");
    config.paymentKey = settings.string("stripePublishableKey");
    auto inbox = std::make_shared<CodeInbox>();
    config.smsCode = [inbox](const std::string&, const std::string& code) {
        std::lock_guard<std::mutex> lock(inbox->mutex);
        inbox->last = code;
    };
    options.lastSMSCode = [inbox]() -> std::optional<std::string> {
        std::lock_guard<std::mutex> lock(inbox->mutex);
        return inbox->last;
    };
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
