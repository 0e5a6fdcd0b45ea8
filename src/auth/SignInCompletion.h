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
#include <cstdint>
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

// Secure-store keys of the access token and of a trainer's dashboard link
// (the link carries the page's key, so it is a secret too).
inline constexpr const char* storedTokenKey = "token";
inline constexpr const char* storedTrainerURLKey = "trainerURL";

// The stored access token, if any (an empty text counts as stored).
std::optional<std::string> storedToken();
void storeToken(const std::string& token);
// Forgets the stored token (the log-outs call this).
void removeStoredToken();

// The stored dashboard link, if any. A link left in the defaults by an
// older build moves to the secure store on the way.
std::optional<std::string> storedTrainerURL();
void storeTrainerURL(const std::string& link);
// Forgets the stored link (the dashboard's log-out calls this).
void removeStoredTrainerURL();

// Runs the completion for `variant` on the screen `from` that started the
// sign-in. `smsToken` is the verify reply's token (SMS log-in only).
void completeSignIn(SignInVariant variant, ui::ViewController& from, const std::optional<std::string>& result,
                    const std::optional<net::Error>& error, const std::string& smsToken = {});

// The completion to hand to user()->getUserProfile, made when the request
// is sent: a request of `from` in the current session (the attempt's). It
// runs completeSignIn while `from` can be seen; when the client has left it
// meanwhile, the attempt is abandoned (abandonSignIn). The log-ins' spinner
// turns until the reply is in.
User::Completion signInCompletion(SignInVariant variant, std::shared_ptr<ui::ViewController> from,
                                  std::string smsToken = {});

// Ends the sign-in attempt whose session is `attempt`, only while that
// session is still current (never a newer one): revokes `token` at the
// backend and signs the account out here.
void abandonSignIn(std::uint64_t attempt, const std::optional<std::string>& token);

// The start screen's resume: when a token is stored, begins a session and
// sends the profile request with it and the resume completion for
// `startScreen`. Returns whether a request went out.
bool resumeStoredSignIn(std::shared_ptr<ui::ViewController> startScreen);

}  // namespace trevalyne
