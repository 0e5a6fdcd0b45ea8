#pragma once
// The signed-in account and its backend requests. The app has one User, the
// global user(); make others only with std::make_shared (requests on an object
// that no shared pointer owns store nothing).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/TeamNotice.h"
#include "foundation/Object.h"
#include "net/HTTPClient.h"

namespace trevalyne {

// Posted on the main thread when a reply changed the signed-in account (its
// profile or card on file), and when a card store has ended: screens that
// show the account show it anew.
inline constexpr const char* AccountReloadedNotification = "AccountReloaded";
// Posted on the main thread when a read of the account again (User::
// readAccountAgain) starts and when it ends.
inline constexpr const char* AccountReadNotification = "AccountRead";

class User : public foundation::Object, public std::enable_shared_from_this<User> {
public:
    using Completion = std::function<void(const std::optional<std::string>& result,
                                          const std::optional<net::Error>& error)>;
    using MessageCompletion = std::function<void(const std::optional<std::string>& result,
                                                 const std::optional<std::string>& message,
                                                 const std::optional<net::Error>& error)>;
    using ReviewCompletion = std::function<void(const std::optional<std::string>& result,
                                                const std::optional<net::JSON>& session,
                                                const std::optional<net::Error>& error)>;

    std::string user_id;
    std::string accessToken;
    std::string firstname;
    std::string lastname;
    std::string email;
    std::string mobile;
    std::string location;
    double passport = 0;
    std::string passport_start;
    double orderPlaced = 0;
    std::string billingMonthEndDate;
    std::string stripeCustomer;
    double remainingWorkouts = 0;
    std::string ccBrand;
    std::string ccLast4;
    std::string type;
    std::string trainerDashboardURL;

    User() = default;

    // Sets the field named `key` when `value` has the field's kind (text or
    // number); returns false, changing nothing, otherwise.
    bool setValue(const std::string& key, const net::JSON& value);

    // GET "login"; stores "url" (also on a refusal) and, on success, the token.
    // The log-in belongs to the session current when it is sent (a sign-in
    // attempt begins one first, beginSession()): when that session is over by
    // the reply, the token it brings is revoked, nothing is stored and the
    // completion gets Reply::stale(). Sign-up alike.
    void login(const std::string& email, const std::string& password, Completion completion);
    // GET "logout"; on success resets every field but `type`, unless the
    // account holds another token by then.
    void logout(const std::string& accessToken, Completion completion);
    // GET "logout" for a token that nothing here holds any more (an
    // abandoned sign-in's): the backend forgets it; no session ends here.
    static void revoke(const std::string& token);
    // The last four digits of a card number as a backend or a form gives it
    // (" 4242", "•••• 4242", "xxxx-xxxx-xxxx-4242"): what identifies the
    // card; fewer when it holds fewer, empty when it holds none.
    static std::string lastFourDigits(const std::string& reported);
    // For a sign-in reply (one that may bring an "access_token") of the
    // attempt whose session is `attempt`: true when that session is over, in
    // which case the token it brings, if any, is revoked.
    static bool attemptEnded(std::uint64_t attempt, const std::optional<net::JSON>& reply);
    // What a successful log-out reply does, done at once: every field but
    // `type` reset. The app signs out locally whether or not the reply comes.
    void signOutLocally();
    // POST "signup"; on success stores the token and reloads the profile.
    // When its attempt is over by the reply, a sign-up that made the account
    // still gets result "success", with Reply::stale() (nothing stored).
    // The message is "" on success, the first of "errors" on a refusal
    // (else its "message"); the error of a refusal is Reply::refusal().
    void signup(const std::string& firstname, const std::string& lastname, const std::string& mobile,
                const std::string& email, const std::string& password, MessageCompletion completion);
    // GET "profile"; on success stores the token and the profile fields. A
    // reply older than one already stored stores nothing.
    void getUserProfile(const std::string& accessToken, Completion completion);

    // POST "passport": buys a plan. Message "" on success, else the first of "errors" (a refusal with none: its "message").
    // When its reply says neither yes nor no, the profile read back tells:
    // the plan's period or sessions renewed is bought (its size changed or
    // not); the plan held with sessions left before it was sent is a
    // ReadBack::held() error; else it is not confirmed, and `notice` is posted
    // once if a later read shows it bought (ReadBack::settle).
    void addPassport(const std::string& accessToken, const std::string& plan, MessageCompletion completion,
                     std::optional<TeamNotice> notice = std::nullopt);
    // GET "cards": stores the card's brand and last four digits when one is on file.
    void getCreditCard(const std::string& accessToken, Completion completion);
    // POST "cards" with a card token. The result is always absent; the error
    // also reports a refusal. Then reloads the profile and the card.
    void addCreditCard(const std::string& stripeToken, Completion completion);
    // True from addCreditCard until its reply and the profile and card
    // reloads that follow it have answered: the way to pay is about to change.
    bool isStoringCard() const { return cardSave_ != nullptr; }
    // Runs `then` once no card store is on its way (at once when none is),
    // also when the store's session ended first. `cardRead` is false when the
    // card read after the store brought no card (it failed): ccLast4 may then
    // still be the card held before.
    void afterCardStored(std::function<void(bool cardRead)> then);
    // A card store not refused whose read after it failed and brought no
    // card: the backend may charge a card the app does not know, so "no
    // card on file" is not known either. Until a read brings a card.
    bool storedCardUnknown() const { return storedCardUnknown_; }
    // Whether the account is known as the backend now charges it. After any
    // change (a booking, a refusal, a plan, a cancel, a card) the backend
    // charges the way the next read of the profile and card shows (even one
    // whose reply was lost), so nothing that charges may go on until such a
    // read has succeeded. Held here, for
    // the whole app: a review opened afresh waits for a read already on its way.
    enum class AccountRead { Current, Reading, Failed };
    AccountRead accountRead() const { return accountRead_; }
    // Reads the profile and the card again: Reading until both have
    // answered, then Current when both succeeded with the plan counts read,
    // else Failed. A newer call decides in place of one still on its way.
    // `profileRead`, when given, learns whether this read's profile came.
    using ProfileRead = std::function<void(bool read)>;
    void readAccountAgain(ProfileRead profileRead = {});
    // Reads the account again after a change of it that `sentToken` sent
    // (a booking, a cart refused, a plan purchase, a cancel): whatever its
    // outcome the backend may now charge otherwise, so it is not current
    // until that read has succeeded. Nothing when the account holds another
    // token by then.
    void readAfterChange(const std::string& sentToken);
    // Whether the account's plan counts (sessions on the plan, sessions
    // used) were read by the last profile load: without them how a booking
    // is paid is not known, and the account is not current.
    bool countsRead() const { return countsRead_; }
    // A trainer's account; any other kind, or none read, is a client's.
    bool isTrainer() const { return type == "Trainer"; }
    // A card on file, as the cards read (or the profile's customer) says.
    bool hasCardOnFile() const { return !ccLast4.empty() || !stripeCustomer.empty(); }
    // POST "promocode"; message is the reply's "message". A reply that says
    // neither yes nor no may follow a code the session now holds: the same
    // code is sent once more (holding it twice is holding it once), and only
    // when that answer is lost too is the outcome unconfirmed.
    void enterPromoCode(const std::string& accessToken, const std::string& promocode, MessageCompletion completion);
    // The promo code the session `accessToken` holds as far as its answers
    // tell (HeldPromoCode): the last one the backend accepted (a refused one
    // replaces nothing), until promoCodeUsed(). Empty when none is known.
    // `sure` is false for a code whose answers were lost, which the session
    // may hold.
    struct HeldCode {
        std::string code;
        bool sure = true;
    };
    HeldCode promoCodeHeld(const std::string& accessToken) const;
    // A booking paid by card or a plan bought of that session used the code.
    void promoCodeUsed(const std::string& accessToken);

    // GET "review": the finished session awaiting a rating, if any.
    static void getReview(const std::string& accessToken, ReviewCompletion completion);
    // POST "review". The result is always absent; the error also reports a
    // refusal, Reply::notMade() for a lost reply of a rating not kept, and
    // Reply::unconfirmed() when nothing could tell. A session the backend
    // shows rated (a lost reply, or a refusal after one) is no error, nor a
    // refusal saying it is rated already after a send of it whose reply was lost.
    static void saveReview(const std::string& accessToken, const std::string& eventId, const std::string& comments,
                           const std::string& rating, Completion completion);
    // GET "passport": fills the seven price globals, all or none.
    static void getPassport(Completion completion);

    // Reply handling of each request, given what the HTTP client delivered.
    // The request functions call these; they are public so that any reply
    // can be fed to them directly.
    void readLogin(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                   const Completion& completion, int status = 200);
    void readLogout(const std::string& sentToken, const std::optional<net::JSON>& reply,
                    const std::optional<net::Error>& error, const Completion& completion, int status = 200);
    void readSignup(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                    const MessageCompletion& completion, int status = 200);
    // A fault of the server (a status of 500 or more) is no answer about the
    // credentials or the token: the completion gets no result.
    void readProfile(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                     const Completion& completion, int status = 200);
    // A refusal hands on its words as they came (for the team) and, as a
    // Reply::refused() error, what of them the client may be shown.
    void readPassportPurchase(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                              const MessageCompletion& completion, int status = 200);
    void readCreditCard(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                        const Completion& completion);
    void readAddCreditCard(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                           const Completion& completion, int status = 200);
    static void readPromoCode(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                              const MessageCompletion& completion, int status = 200);
    static void readReview(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                           const ReviewCompletion& completion);
    static void readSaveReview(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                               const Completion& completion, int status = 200);
    static void readPassportPrices(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                                   const Completion& completion);

private:
    struct CardSave {
        std::vector<std::function<void(bool)>> waiters;
        bool cardRead = false;
        bool refused = false;
    };
    void resetSignedOut();
    void readAddCreditCard(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                           const Completion& completion, const std::shared_ptr<CardSave>& save, int status);
    void endCardSave(const std::shared_ptr<CardSave>& save, bool signedOut);
    void getCreditCard(const std::string& accessToken, Completion completion, const std::shared_ptr<CardSave>& save);
    void readCreditCard(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                        const Completion& completion, const std::shared_ptr<CardSave>& save);
    void postReloaded();
    void postAccountRead();
    // The read of readAccountAgain; a card store's passes its own record.
    void readAccount(const std::shared_ptr<CardSave>& save, ProfileRead profileRead = {});

    void sendPromoCode(const std::string& accessToken, const std::string& promocode, MessageCompletion completion,
                       bool askAgain);
    // The newest card store on its way, if any.
    std::shared_ptr<CardSave> cardSave_;
    struct AccountReread {
        int pending = 2;
        bool failed = false;
    };
    AccountRead accountRead_ = AccountRead::Current;
    bool storedCardUnknown_ = false;
    bool countsRead_ = true;
    // The newest read of the account again, while it is on its way.
    std::shared_ptr<AccountReread> reread_;
};

}  // namespace trevalyne
