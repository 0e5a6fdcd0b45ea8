#pragma once
// The promo code a backend session holds. The backend keeps an accepted code
// on the session (its access token) until a booking paid by card or a plan
// bought uses it, whatever screen the client is on; so every review shows
// it and every notice names it, not only the screen that applied it. Kept
// in the data folder by account id and a digest of the session's token
// (never the token), so the app started again on that session shows it too.
// A session that ends (a log-out, the backend ending it) takes its code with
// it, and a new log-in is a session holding none.
//
// A booking or plan charged to the card carries the code the session held
// as it was sent, in its own waiting record (ReadBack): while it waits, the
// code is shown unconfirmed, and its settlement decides whether it was used.
#include <cstdint>
#include <string>
#include <vector>

namespace trevalyne {

// Posted on the main thread whenever what a session holds changes: the
// screens that show it show it anew.
inline constexpr const char* HeldPromoCodeChangedNotification = "HeldPromoCodeChanged";

class HeldPromoCode {
public:
    struct Held {
        // The last code the backend accepted, and the price its answer gave
        // ("$ 10 Off "); empty when none is held.
        std::string code;
        std::string discount;
        // Which acceptance it is, in order with the actions sent: an action
        // sent before it cannot have used it.
        std::uint64_t accepted = 0;
        // Codes whose answers were lost (or the code a booking or plan of
        // unknown outcome may have used): the session may hold any of them
        // in place of `code`. Nothing is charged until an answer decides.
        std::vector<std::string> unsure;
        bool decided() const { return unsure.empty(); }
        // Whether an accepted code is held (an empty one the backend took too).
        bool holds() const { return !code.empty() || !discount.empty(); }
    };
    // What the session `accessToken` holds; nothing for another session.
    static Held of(const std::string& accessToken);
    // What names the session `accessToken` in the records: a digest of the
    // token; empty for none.
    static std::string sessionKey(const std::string& accessToken);

    // Answers to POST "promocode" of the session `accessToken`.
    static void accepted(const std::string& accessToken, const std::string& code, const std::string& message);
    static void refused(const std::string& accessToken, const std::string& code);
    static void lost(const std::string& accessToken, const std::string& code);
    // A booking paid by card or a plan bought used the code.
    static void used(const std::string& accessToken);
    // An action of the session `sessionKey` sent while it held `code`
    // (its acceptance `accepted`) was made: the code is used, unless an
    // answer since put another in its place or accepted it again.
    static void usedBy(const std::string& sessionKey, const std::string& code, std::uint64_t accepted);
    // The client drops the code ("Remove code"): nothing is counted on from
    // it, and the booking goes as without one.
    static void dropped(const std::string& accessToken);
    // What is shown of a code changed elsewhere (an action carrying it sent
    // or settled).
    static void changed();
    // A kept record of what waited to be confirmed could not be read: it may
    // have used any code held, so each is shown unconfirmed until an answer
    // decides it.
    static void mayBeUsed();
    // The session ended: what it held goes.
    static void sessionEnded(const std::string& accessToken, const std::string& account);

    // The price an accepted code's message gives: the message without its
    // "sucessfully applied.".
    static std::string discountOf(const std::string& message);
};

}  // namespace trevalyne
