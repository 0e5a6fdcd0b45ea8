#pragma once
// Password recovery by SMS code, and the password change.
#include <functional>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "net/HTTPClient.h"

namespace trevalyne {

class Password : public foundation::Object {
public:
    using Completion = std::function<void(const std::optional<std::string>& result,
                                          const std::optional<net::Error>& error)>;
    using VerifyCompletion = std::function<void(const std::optional<std::string>& result,
                                                const std::optional<std::string>& accessToken,
                                                const std::optional<net::Error>& error)>;

    // GET "smscode" (action "generate").
    static void generateCode(const std::string& action, const std::string& mobile, Completion completion);
    // GET "smscode" (action "verify"); hands on "access_token" whatever the
    // result. As User::login, for the session it is sent in.
    static void verifyCode(const std::string& action, const std::string& mobile, const std::string& code,
                           VerifyCompletion completion);
    // POST "changepassword", with the signed-in user's token; sent as an
    // action: its outcome comes even after a log-out (Reply::sendAction).
    static void changePassword(const std::string& password, Completion completion);

    // Reply handling shared with UpdateProfile (Reply::outcomeOf): the result
    // "success" for an acceptance, a refusal's own result text if any, with
    // Reply::refusal() as its error.
    static void readResult(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                           const Completion& completion, int status = 200);
    // readResult() for an account change: where no read can tell what the
    // backend did with a reply that said neither yes nor no, the error is
    // Reply::unconfirmed().
    static void readChange(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                           const Completion& completion, int status = 200);
    static void readVerify(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                           const VerifyCompletion& completion, int status = 200);
};

}  // namespace trevalyne
