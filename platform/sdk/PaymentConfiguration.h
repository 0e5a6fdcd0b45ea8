#pragma once
// The payment SDK's process-wide default publishable key.
#include <string>

namespace sdk {

class PaymentConfiguration {
public:
    // Recorded (masked when printed).
    static void setDefaultPublishableKey(const std::string& key);
    static std::string defaultPublishableKey();
    static void reset();
};

}  // namespace sdk
