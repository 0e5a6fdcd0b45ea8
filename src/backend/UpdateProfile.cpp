#include "backend/UpdateProfile.h"

#include "backend/AppState.h"
#include "backend/Password.h"
#include "backend/Reply.h"
#include "backend/User.h"

namespace trevalyne {

namespace {

void postAccount(const char* name, const std::string& value, UpdateProfile::Completion completion) {
    Reply::sendAction(net::Method::POST, "account", net::Parameters{{"access_token", user()->accessToken}, {name, value}},
                [completion](const auto& reply, const auto& error, int status) {
                    Password::readResult(reply, error, completion, status);
                });
}

}  // namespace

void UpdateProfile::changeEmail(const std::string& email, Completion completion) {
    postAccount("email", email, std::move(completion));
}

void UpdateProfile::changePassword(const std::string& password, Completion completion) {
    postAccount("password", password, std::move(completion));
}

void UpdateProfile::changeMobile(const std::string& mobile, Completion completion) {
    postAccount("mobile", mobile, std::move(completion));
}

}  // namespace trevalyne
