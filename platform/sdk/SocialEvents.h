#pragma once
// Social-network app-events stand-in: the launch and open-URL hooks of its
// application delegate, and app events.
#include <mutex>
#include <optional>
#include <string>

#include "sdk/CallLog.h"

namespace sdk {

class SocialApplicationDelegate {
public:
    static SocialApplicationDelegate& shared();

    bool didFinishLaunching(const std::optional<Dictionary>& launchOptions);
    bool openURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                 const std::optional<Dictionary>& annotation);

    // Tests: what the hooks answer (launch: true, open URL: false at first).
    void setLaunchAnswer(bool answer);
    void setOpenURLAnswer(bool answer);
    void reset();

private:
    std::mutex mutex_;
    bool launchAnswer_ = true;
    bool openURLAnswer_ = false;
};

class SocialAppEvents {
public:
    static void activateApp();
    static void logEvent(const std::string& name);
};

}  // namespace sdk
