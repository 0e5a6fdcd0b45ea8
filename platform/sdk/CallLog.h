#pragma once
// Every call the app makes into an outside SDK is recorded here, in order,
// with its arguments as text, so tests can assert them and the simulator can
// print them. Nothing leaves the machine.
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sdk {

// Launch options, notification payloads and the like.
using Dictionary = nlohmann::ordered_json;

struct Call {
    std::string sdk;
    std::string method;
    std::vector<std::string> args;
    // Indices of args that hold keys; describe() masks them.
    std::vector<std::size_t> secretArgs;

    // "sdk.method(arg, arg)" with secrets shown as "<redacted>".
    std::string describe() const;
    bool operator==(const Call& other) const {
        return sdk == other.sdk && method == other.method && args == other.args;
    }
};

class CallLog {
public:
    static CallLog& shared();

    void record(std::string sdk, std::string method, std::vector<std::string> args = {},
                std::vector<std::size_t> secretArgs = {});
    std::vector<Call> calls() const;
    std::vector<Call> calls(const std::string& sdk) const;
    void clear();
    // Prints each call to the console as it is recorded (off by default).
    void setEcho(bool echo);

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    bool echo_ = false;
};

// Text forms used in recorded arguments.
std::string describe(const std::optional<Dictionary>& dictionary);  // JSON, or "nil"
std::string describe(double number);                                // shortest form: 169, 60.5

// Tests: clears the log and puts every SDK stand-in back to its first state.
void resetAll();

}  // namespace sdk
