#pragma once
// Changes of the account's e-mail, password and mobile number.
#include <functional>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "net/HTTPClient.h"

namespace trevalyne {

class UpdateProfile : public foundation::Object {
public:
    using Completion = std::function<void(const std::optional<std::string>& result,
                                          const std::optional<net::Error>& error)>;

    // POST "account" with one changed value and the signed-in user's token;
    // sent as an action: its outcome comes even after a log-out.
    static void changeEmail(const std::string& email, Completion completion);
    static void changePassword(const std::string& password, Completion completion);
    static void changeMobile(const std::string& mobile, Completion completion);
};

}  // namespace trevalyne
