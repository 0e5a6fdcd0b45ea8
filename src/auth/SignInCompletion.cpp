#include "auth/SignInCompletion.h"

#include "backend/AppState.h"
#include "foundation/SecureStore.h"

namespace trevalyne {

std::optional<std::string> storedToken() { return foundation::SecureStore::shared().get(storedTokenKey); }

void storeToken(const std::string& token) { foundation::SecureStore::shared().set(storedTokenKey, token); }

void removeStoredToken() { foundation::SecureStore::shared().remove(storedTokenKey); }

void completeSignIn(SignInVariant, ui::ViewController&, const std::optional<std::string>&,
                    const std::optional<net::Error>&, const std::string&) {}

User::Completion signInCompletion(SignInVariant variant, std::shared_ptr<ui::ViewController> from,
                                  std::string smsToken) {
    return [variant, from, smsToken](const std::optional<std::string>& result,
                                     const std::optional<net::Error>& error) {
        if (from) completeSignIn(variant, *from, result, error, smsToken);
    };
}

bool resumeStoredSignIn(std::shared_ptr<ui::ViewController> startScreen) {
    auto token = storedToken();
    if (!token) return false;
    user()->getUserProfile(*token, signInCompletion(SignInVariant::Resume, std::move(startScreen)));
    return true;
}

}  // namespace trevalyne
