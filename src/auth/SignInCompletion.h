#pragma once
// What every sign-in with an existing account runs once its profile request
// returns: prefetch workouts and card, keep the token, report the sign-in and
// land the account on its home screen (a client on TrainerFilter, or on
// ResetPassword after an SMS log-in; any other account on TrainerDashboard).
//
// A failed profile load lands nowhere: the log-ins show their sign-in error
// and re-enable their button; the resume leaves the start screen as it is and
// forgets a stored token that the backend refused (a token that only met a
// transport failure is kept for the next try).
#include <memory>
#include <optional>
#include <string>

#include "backend/User.h"
#include "net/HTTPClient.h"
#include "ui/ViewController.h"

namespace trevalyne {

enum class SignInVariant {
    Login,     // e-mail and password on Login
    SMSLogin,  // SMS code on ForgotPassword
    Resume,    // stored token found by the start screen
};

// Secure-store key of the access token; the dashboard link "trainerURL"
// lives in the defaults.
inline constexpr const char* storedTokenKey = "token";
inline constexpr const char* storedTrainerURLKey = "trainerURL";

// The stored access token, if any (an empty text counts as stored).
std::optional<std::string> storedToken();
void storeToken(const std::string& token);
// Forgets the stored token (the log-outs call this).
void removeStoredToken();

// Runs the completion for `variant` on the screen `from` that started the
// sign-in. `smsToken` is the verify reply's token (SMS log-in only).
void completeSignIn(SignInVariant variant, ui::ViewController& from, const std::optional<std::string>& result,
                    const std::optional<net::Error>& error, const std::string& smsToken = {});

// The completion to hand to user()->getUserProfile; it keeps `from` alive
// until the reply has been handled.
User::Completion signInCompletion(SignInVariant variant, std::shared_ptr<ui::ViewController> from,
                                  std::string smsToken = {});

// The start screen's resume: when a token is stored, sends the profile
// request with it and the resume completion for `startScreen`. Returns
// whether a request went out.
bool resumeStoredSignIn(std::shared_ptr<ui::ViewController> startScreen);

}  // namespace trevalyne
