/*
 * Sends the SMS-code and password-change requests through Reply and hands each reply to one of
 * three readers, each of which turns Reply::outcomeOf into the arguments its completion takes.
 * generateCode and changePassword share the plain result and error shape, while verifyCode also
 * hands on a token and first checks that its sign-in attempt is still current.
 */
#include "backend/Password.h"

#include "backend/AppState.h"
#include "backend/Reply.h"
#include "backend/User.h"

namespace trevalyne {

void Password::generateCode(const std::string& action, const std::string& mobile, Completion completion) {
    Reply::send(net::Method::GET, "smscode", net::Parameters{{"action", action}, {"mobile", mobile}},
                [completion](const auto& reply, const auto& error, int status) {
                    readResult(reply, error, completion, status);
                });
}

// The session generation is taken before the send, so the check in the callback compares against
// the attempt that made this request, not against whatever is current when the reply lands.
void Password::verifyCode(const std::string& action, const std::string& mobile, const std::string& code,
                          VerifyCompletion completion) {
    // A code log-in is a sign-in attempt like any other.
    const auto attempt = sessionGeneration();
    Reply::send(net::Method::GET, "smscode", net::Parameters{{"action", action}, {"mobile", mobile}, {"code", code}},
                [completion, attempt](const auto& reply, const auto& error, int status) {
                    // Once User::attemptEnded reports this attempt over, the reply is not read at
                    // all: the completion gets neither result nor token, only Reply::stale().
                    if (User::attemptEnded(attempt, reply))
                        return completion(std::nullopt, std::nullopt, Reply::stale());
                    readVerify(reply, error, completion, status);
                });
}

// The token is read from the signed-in user when the call is made, not when the reply arrives.
void Password::changePassword(const std::string& password, Completion completion) {
    Reply::sendAction(net::Method::POST, "changepassword",
                net::Parameters{{"access_token", user()->accessToken}, {"password", password}},
                [completion](const auto& reply, const auto& error, int status) {
                    readChange(reply, error, completion, status);
                });
}

void Password::readResult(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                          const Completion& completion, int status) {
    const auto outcome = Reply::outcomeOf(reply, error, status);
    completion(outcome.result, outcome.error);
}

void Password::readChange(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                          const Completion& completion, int status) {
    const auto outcome = Reply::outcomeOf(reply, error, status);
    // Only the error changes here: an outcome that is unknown keeps its result but reports
    // Reply::unconfirmed() instead of its own error.
    completion(outcome.result, outcome.unknown() ? std::optional<net::Error>(Reply::unconfirmed()) : outcome.error);
}

void Password::readVerify(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                          const VerifyCompletion& completion, int status) {
    const auto outcome = Reply::outcomeOf(reply, error, status);
    // A failed outcome hands on no result and no token, only its error; otherwise the token comes
    // from the reply's "access_token" field beside the result.
    if (outcome.failed()) return completion(std::nullopt, std::nullopt, outcome.error);
    completion(outcome.result, Reply::text(*Reply::object(reply), "access_token"), outcome.error);
}

}  // namespace trevalyne
