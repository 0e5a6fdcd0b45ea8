#include "auth/SignInCompletion.h"

#include "app/AppDelegate.h"
#include "app/TrainerDashboard.h"
#include "auth/ForgotPassword.h"
#include "auth/Login.h"
#include "auth/AuthSupport.h"
#include "auth/ResetPassword.h"
#include "backend/AppState.h"
#include "backend/Request.h"
#include "backend/Workouts.h"
#include "foundation/SecureStore.h"
#include "sdk/Analytics.h"
#include "sdk/Marketing.h"
#include "search/TrainerFilter.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

std::optional<std::string> storedToken() { return foundation::SecureStore::shared().get(storedTokenKey); }

void storeToken(const std::string& token) { foundation::SecureStore::shared().set(storedTokenKey, token); }

void removeStoredToken() { foundation::SecureStore::shared().remove(storedTokenKey); }

std::optional<std::string> storedTrainerURL() {
    auto& secure = foundation::SecureStore::shared();
    if (auto left = defaults().string(storedTrainerURLKey)) {
        if (!secure.get(storedTrainerURLKey)) secure.set(storedTrainerURLKey, *left);
        defaults().remove(storedTrainerURLKey);
    }
    return secure.get(storedTrainerURLKey);
}

void storeTrainerURL(const std::string& link) { foundation::SecureStore::shared().set(storedTrainerURLKey, link); }

void removeStoredTrainerURL() {
    foundation::SecureStore::shared().remove(storedTrainerURLKey);
    defaults().remove(storedTrainerURLKey);
}

namespace {

void push(ui::ViewController& from, std::shared_ptr<ui::ViewController> screen) {
    if (auto* navigation = from.navigationController()) navigation->pushViewController(std::move(screen), true);
}

void sendLoginEvent(const std::string& category) {
    tracker()->send(sdk::AnalyticsHit::event(category, "Login"));
}

// The profile load failed: nothing lands. The log-ins end their busy state
// and show their own sign-in error, or, when the profile got no answer, that
// the backend could not be reached: the log-in or code was already accepted.
void signInFailed(SignInVariant variant, ui::ViewController& from, const std::optional<std::string>& result,
                  const std::optional<net::Error>& error) {
    const bool unreached = failedWithoutAnswer(result, error);
    switch (variant) {
        case SignInVariant::Login:
            // The credentials were accepted: whatever the profile's reply
            // held, it says nothing of the password.
            if (auto* login = dynamic_cast<Login*>(&from)) login->showUnreachableError(error);
            break;
        case SignInVariant::SMSLogin:
            if (auto* sms = dynamic_cast<ForgotPassword*>(&from))
                unreached ? sms->showUnreachableError(error) : sms->showCodeError();
            break;
        case SignInVariant::Resume:
            // A reply with a result other than "success" is the backend
            // refusing the token; without one the backend was not reached.
            if (result) removeStoredToken();
            break;
    }
}

}  // namespace

void completeSignIn(SignInVariant variant, ui::ViewController& from, const std::optional<std::string>& result,
                    const std::optional<net::Error>& error, const std::string& smsToken) {
    if (!Reply::isSuccess(result)) return signInFailed(variant, from, result, error);

    auto& account = *user();
    const bool loggingIn = variant != SignInVariant::Resume;
    const std::string token = variant == SignInVariant::SMSLogin ? smsToken : account.accessToken;

    Workouts::getWorkouts(token, [](const auto&, const auto&) {});
    account.getCreditCard(token, [](const auto&, const auto&) {});

    if (loggingIn) storeToken(token);
    if (variant == SignInVariant::SMSLogin)
        if (auto* sms = dynamic_cast<ForgotPassword*>(&from)) sms->enterButton->setEnabled(true);

    if (!account.isTrainer()) {
        tracker()->setUserId(account.user_id);
        if (variant == SignInVariant::SMSLogin)
            push(from, std::make_shared<ResetPassword>());
        else
            push(from, std::make_shared<TrainerFilter>());
        sdk::MarketingTracker::launchWithKey(kahunaSecretKey(), account.firstname, account.email);
        if (loggingIn) sdk::MarketingTracker::setUserAttributes({{"user_id", account.user_id}, {"type", "user"}});
        sdk::MarketingTracker::trackEvent("login");
        sendLoginEvent("User");
    } else if (loggingIn) {
        auto dashboard = std::make_shared<TrainerDashboard>();
        sdk::MarketingTracker::launchWithKey(kahunaSecretKey(), account.firstname, account.email);
        sdk::MarketingTracker::setUserAttributes({{"type", "trainer"}});
        sdk::MarketingTracker::trackEvent("login");
        storeTrainerURL(account.trainerDashboardURL);
        dashboard->trainerURL = account.trainerDashboardURL;
        push(from, dashboard);
        sendLoginEvent("Trainer");
    } else if (auto link = storedTrainerURL()) {
        sdk::MarketingTracker::launchWithKey(kahunaSecretKey(), account.firstname, account.email);
        sdk::MarketingTracker::trackEvent("login");
        auto dashboard = std::make_shared<TrainerDashboard>();
        dashboard->trainerURL = *link;
        push(from, dashboard);
        sendLoginEvent("Trainer");
    }

    if (variant == SignInVariant::Login) {
        if (auto* login = dynamic_cast<Login*>(&from)) {
            login->email->setText("");
            login->password->setText("");
            login->password->resignFirstResponder();
        }
    }
}

void abandonSignIn(std::uint64_t attempt, const std::optional<std::string>& token) {
    // A newer attempt or a log-out came since: nothing here is this one's.
    if (!endSession(attempt)) return;
    if (token && !token->empty()) User::revoke(*token);
    user()->signOutLocally();
}

User::Completion signInCompletion(SignInVariant variant, std::shared_ptr<ui::ViewController> from,
                                  std::string smsToken) {
    if (!from) return [](const auto&, const auto&) {};
    const auto attempt = sessionGeneration();
    Request<> request(*from);
    // Whether the reply signed the account in here.
    auto signedIn = std::make_shared<bool>(false);
    if (variant == SignInVariant::Resume) {
        // The automatic check yields once the client acts: a resume whose
        // start screen is covered by a log-in or sign-up keeps nothing. The
        // stored token stays for the next launch.
        request.ifLeft([attempt, signedIn] {
            if (*signedIn) abandonSignIn(attempt, std::nullopt);
        });
    } else {
        // The client left the log-in before it was answered: the sign-in is
        // dropped (its own session ended, its token revoked, nothing stored,
        // nothing opened) rather than kept silently for the next launch.
        request.busy(*from->view());
        // The token the account holds by then (the profile reply's, once
        // stored) is the one to revoke.
        const std::string sent = variant == SignInVariant::SMSLogin ? smsToken : user()->accessToken;
        request.ifLeft([attempt, sent] {
            const std::string held = user()->accessToken;
            abandonSignIn(attempt, held.empty() ? sent : held);
        });
    }
    auto part = request.then([variant, smsToken](ui::ViewController& screen, const std::optional<std::string>& result,
                                                 const std::optional<net::Error>& error) {
        completeSignIn(variant, screen, result, error, smsToken);
    });
    return [part, signedIn](const std::optional<std::string>& result, const std::optional<net::Error>& error) {
        *signedIn = Reply::isSuccess(result);
        part(result, error);
    };
}

bool resumeStoredSignIn(std::shared_ptr<ui::ViewController> startScreen) {
    auto token = storedToken();
    if (!token || !startScreen) return false;
    // A resume is a sign-in attempt: it has a session of its own, which a
    // log-in the client starts meanwhile replaces.
    beginSession();
    user()->getUserProfile(*token, signInCompletion(SignInVariant::Resume, std::move(startScreen)));
    return true;
}

}  // namespace trevalyne
