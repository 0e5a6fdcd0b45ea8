/*
 * Holds the process-wide publishable key in a function-local string guarded by one mutex. The
 * setter records the key masked, and reset clears it without recording anything.
 */
#include "sdk/PaymentConfiguration.h"

#include <mutex>

#include "sdk/CallLog.h"

namespace sdk {

namespace {

std::mutex mutex;
std::string& key() {
    static std::string value;
    return value;
}

}  // namespace

void PaymentConfiguration::setDefaultPublishableKey(const std::string& publishableKey) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        key() = publishableKey;
    }
    // The lock is released before the call is recorded.
    CallLog::shared().record("Payment", "setDefaultPublishableKey", {publishableKey}, {0});
}

std::string PaymentConfiguration::defaultPublishableKey() {
    std::lock_guard<std::mutex> lock(mutex);
    return key();
}

void PaymentConfiguration::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    key().clear();
}

}  // namespace sdk
