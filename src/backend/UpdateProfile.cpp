#include "backend/UpdateProfile.h"

#include <cctype>

#include "backend/AppState.h"
#include "backend/Password.h"
#include "backend/ReadBack.h"
#include "backend/Reply.h"
#include "backend/User.h"
#include "foundation/NotificationCenter.h"

namespace trevalyne {

namespace {

// How an account change whose reply said neither yes nor no is told: by
// what the profile read back holds, where it can tell.
using Holds = std::function<bool(const User&)>;

// `keep` stores an accepted change into the account at once: the profile
// reload that follows may be lost, and the account must not go on showing
// the old value meanwhile.
void postAccount(const char* name, const std::string& value, Holds holds, std::function<void(User&)> keep,
                 UpdateProfile::Completion completion) {
    auto account = user();
    Reply::sendAction(net::Method::POST, "account", net::Parameters{{"access_token", account->accessToken}, {name, value}},
                [completion, holds, keep, account](const auto& reply, const auto& error, int status) {
                    const auto outcome = Reply::outcomeOf(reply, error, status);
                    if (outcome.accepted() && !outcome.error && keep) {
                        keep(*account);
                        // The screens that show it follow at once, the form left or not.
                        if (account == user())
                            foundation::NotificationCenter::defaultCenter().post(AccountReloadedNotification);
                    }
                    if (!holds || !outcome.unknown()) return Password::readChange(reply, error, completion, status);
                    ReadBack::profile(account, holds, [completion](ReadBack::Shows shows) {
                        if (shows == ReadBack::Shows::Done) return completion(std::string("success"), std::nullopt);
                        // The old value read back: the change never reached what
                        // the backend keeps, which says nothing of what was typed.
                        if (shows == ReadBack::Shows::NotDone) return completion(std::nullopt, Reply::notMade());
                        completion(std::nullopt, Reply::unconfirmed());
                    });
                });
}

// Compared as the backend keeps them: an e-mail without regard to case or
// blanks around it, a number by its digits.
std::string canonical(const std::string& text, bool digitsOnly) {
    std::string out;
    for (unsigned char c : text) {
        if (digitsOnly ? !std::isdigit(c) : std::isspace(c)) continue;
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

}  // namespace

void UpdateProfile::changeEmail(const std::string& email, Completion completion) {
    postAccount("email", email, [wanted = canonical(email, false)](const User& read) {
        return canonical(read.email, false) == wanted;
    }, [email](User& account) { account.email = email; }, std::move(completion));
}

void UpdateProfile::changePassword(const std::string& password, Completion completion) {
    // No read shows a password: an unknown outcome stays unconfirmed.
    postAccount("password", password, nullptr, nullptr, std::move(completion));
}

void UpdateProfile::changeMobile(const std::string& mobile, Completion completion) {
    postAccount("mobile", mobile, [wanted = canonical(mobile, true)](const User& read) {
        const std::string held = canonical(read.mobile, true);
        // A number kept with its country code still ends in the one typed.
        return !wanted.empty() && held.size() >= wanted.size() && held.compare(held.size() - wanted.size(), wanted.size(), wanted) == 0;
    }, [mobile](User& account) { account.mobile = mobile; }, std::move(completion));
}

}  // namespace trevalyne
