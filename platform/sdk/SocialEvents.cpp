/*
 * Records the social SDK's delegate hooks and app events under "Social" in the shared call log.
 * Each delegate hook returns an answer that tests can set. The answer is read under the mutex
 * before the call is recorded.
 */
#include "sdk/SocialEvents.h"

namespace sdk {

namespace {
const char* kSDK = "Social";
}

SocialApplicationDelegate& SocialApplicationDelegate::shared() {
    static SocialApplicationDelegate delegate;
    return delegate;
}

bool SocialApplicationDelegate::didFinishLaunching(const std::optional<Dictionary>& launchOptions) {
    bool answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = launchAnswer_;
    }
    CallLog::shared().record(kSDK, "didFinishLaunching", {describe(launchOptions)});
    return answer;
}

bool SocialApplicationDelegate::openURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                                        const std::optional<Dictionary>& annotation) {
    bool answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = openURLAnswer_;
    }
    // A missing source application records as "nil", and the annotation goes through describe.
    CallLog::shared().record(kSDK, "openURL", {url, sourceApplication.value_or("nil"), describe(annotation)});
    return answer;
}

void SocialApplicationDelegate::setLaunchAnswer(bool answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    launchAnswer_ = answer;
}

void SocialApplicationDelegate::setOpenURLAnswer(bool answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    openURLAnswer_ = answer;
}

// Restores the values the members start with: launch answers true, open URL answers false.
void SocialApplicationDelegate::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    launchAnswer_ = true;
    openURLAnswer_ = false;
}

void SocialAppEvents::activateApp() { CallLog::shared().record(kSDK, "activateApp"); }

void SocialAppEvents::logEvent(const std::string& name) { CallLog::shared().record(kSDK, "logEvent", {name}); }

}  // namespace sdk
