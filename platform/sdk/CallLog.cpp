#include "sdk/CallLog.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundation/RunLoop.h"
#include "sdk/Analytics.h"
#include "sdk/Attribution.h"
#include "sdk/CrashReporter.h"
#include "sdk/PaymentConfiguration.h"
#include "sdk/SocialEvents.h"

namespace sdk {

// Example: sdk "Payment", method "createToken", args {"pk"} and secretArgs {0} give
// "Payment.createToken(<redacted>)".
std::string Call::describe() const {
    std::string line = sdk + "." + method + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) line += ", ";
        bool secret = std::find(secretArgs.begin(), secretArgs.end(), i) != secretArgs.end();
        line += secret ? "<redacted>" : args[i];
    }
    return line + ")";
}

CallLog& CallLog::shared() {
    static CallLog log;
    return log;
}

// The call is appended and the echo flag is read under the lock. Printing happens after the lock
// is released, so console output never holds up other threads that are recording.
void CallLog::record(std::string sdk, std::string method, std::vector<std::string> args,
                     std::vector<std::size_t> secretArgs) {
    Call call{std::move(sdk), std::move(method), std::move(args), std::move(secretArgs)};
    bool echo;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
        echo = echo_;
    }
    if (echo) foundation::print("[sdk] " + call.describe());
}

// Returns a copy, so callers can read it while other threads keep recording.
std::vector<Call> CallLog::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<Call> CallLog::calls(const std::string& sdk) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Call> out;
    for (const auto& call : calls_)
        if (call.sdk == sdk) out.push_back(call);
    return out;
}

void CallLog::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

void CallLog::setEcho(bool echo) {
    std::lock_guard<std::mutex> lock(mutex_);
    echo_ = echo;
}

// Compact JSON with no indent; invalid UTF-8 is replaced instead of throwing.
std::string describe(const std::optional<Dictionary>& dictionary) {
    if (!dictionary) return "nil";
    return dictionary->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// to_chars writes the shortest text that reads back to the same double, so 169.0 gives "169". NaN
// and the infinities are spelled out before it is called.
std::string describe(double number) {
    if (!std::isfinite(number)) return std::isnan(number) ? "nan" : (number > 0 ? "inf" : "-inf");
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, number);
    return std::string(text, result.ptr);
}

void resetAll() {
    Analytics::shared().reset();
    AttributionTracker::shared().reset();
    SocialApplicationDelegate::shared().reset();
    CrashKit::reset();
    PaymentConfiguration::reset();
    CallLog::shared().clear();
}

}  // namespace sdk
