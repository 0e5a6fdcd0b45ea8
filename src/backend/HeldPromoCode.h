#pragma once
// The promo code a backend session holds. The backend keeps an accepted code
// on the session (its access token) until a booking paid by card or a plan
// bought uses it, whatever screen the client is on; so every review shows
// it and every notice names it, not only the screen that applied it. Kept
// in the data folder by account id (never the token), so the app started
// again shows it too. A session that ends (a log-out, the backend ending
// it) takes its code with it: a new log-in is a session holding none.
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
        // Codes whose answers were lost (or a booking or plan sent with the
        // code whose outcome is unknown): the session may hold any of them
        // in place of `code`. Nothing is charged until an answer decides.
        std::vector<std::string> unsure;
        // The code (and its price) held as a booking or plan went whose
        // outcome is unknown: its settlement tells whether it was used.
        std::string waiting;
        std::string waitingDiscount;
        bool decided() const { return unsure.empty(); }
        // Whether an accepted code is held (an empty one the backend took too).
        bool holds() const { return !code.empty() || !discount.empty(); }
    };
    // What the session `accessToken` holds; nothing for another session.
    static Held of(const std::string& accessToken);

    // Answers to POST "promocode" of the session `accessToken`.
    static void accepted(const std::string& accessToken, const std::string& code, const std::string& message);
    static void refused(const std::string& accessToken, const std::string& code);
    static void lost(const std::string& accessToken, const std::string& code);
    // A booking paid by card or a plan bought used the code.
    static void used(const std::string& accessToken);
    // One was sent and its outcome is unknown: the code may be used or not.
    static void maybeUsed(const std::string& accessToken);
    // That one settled: made, it used the code; not made, the session still
    // holds it. Nothing changes when an answer decided the code meanwhile.
    static void settled(const std::string& accessToken, bool used);
    // The session ended: what it held goes.
    static void sessionEnded(const std::string& accessToken, const std::string& account);

    // The price an accepted code's message gives: the message without its
    // "sucessfully applied.".
    static std::string discountOf(const std::string& message);
};

}  // namespace trevalyne
