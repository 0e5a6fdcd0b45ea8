#include "backend/User.h"

#include <cstdlib>
#include <set>
#include <utility>

#include "backend/AppState.h"
#include "backend/HeldPromoCode.h"
#include "backend/ReadBack.h"
#include "backend/Reply.h"
#include "backend/Workouts.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

namespace trevalyne {

namespace {

void ignoreResult(const std::optional<std::string>&, const std::optional<net::Error>&) {}

// Ratings whose reply was lost (by token and session), until an answer or a
// read tells: a refusal of the same session saying it is rated already then
// says that one was kept. Main thread only.
std::set<std::pair<std::string, std::string>>& ratingsUnsure() {
    static auto* kept = [] {
        auto* made = new std::set<std::pair<std::string, std::string>>();
        addAppStateResetHook([made] { made->clear(); });
        return made;
    }();
    return *kept;
}

}  // namespace

bool User::setValue(const std::string& key, const net::JSON& value) {
    static const std::pair<const char*, std::string User::*> texts[] = {
        {"user_id", &User::user_id},
        {"accessToken", &User::accessToken},
        {"firstname", &User::firstname},
        {"lastname", &User::lastname},
        {"email", &User::email},
        {"mobile", &User::mobile},
        {"location", &User::location},
        {"passport_start", &User::passport_start},
        {"billingMonthEndDate", &User::billingMonthEndDate},
        {"stripeCustomer", &User::stripeCustomer},
        {"ccBrand", &User::ccBrand},
        {"ccLast4", &User::ccLast4},
        {"type", &User::type},
        {"trainerDashboardURL", &User::trainerDashboardURL},
    };
    static const std::pair<const char*, double User::*> numbers[] = {
        {"passport", &User::passport},
        {"orderPlaced", &User::orderPlaced},
        {"remainingWorkouts", &User::remainingWorkouts},
    };
    return Reply::setNamedField<User>(*this, key, value, texts, numbers);
}

std::string User::lastFourDigits(const std::string& reported) {
    std::string digits;
    for (auto it = reported.rbegin(); it != reported.rend() && digits.size() < 4; ++it)
        if (*it >= '0' && *it <= '9') digits.insert(digits.begin(), *it);
    return digits;
}

void User::resetSignedOut() {
    // The session is over: the code it held goes with it.
    HeldPromoCode::sessionEnded(accessToken, user_id);
    std::string keptType = type;
    *this = User();
    type = keptType;
}

namespace {

// The object a request stores into: this one when a shared pointer owns it,
// else a throwaway copy so that the reply still has somewhere to go.
template <class T>
std::shared_ptr<T> owner(T* object) {
    if (auto self = object->weak_from_this().lock()) return self;
    return std::make_shared<T>(*object);
}

// What an answer to a promo code tells of the code the session holds.
void keepHeld(const std::string& token, const std::string& promocode, const Reply::Outcome& outcome,
              const std::optional<std::string>& result, const std::optional<std::string>& message,
              const std::optional<net::Error>& failure) {
    if (Reply::isSuccess(result) && message && !failure) return HeldPromoCode::accepted(token, promocode, *message);
    // Lost, or accepted without the price it brings: the session may hold it.
    if (Reply::isUnconfirmed(failure) || outcome.accepted()) return HeldPromoCode::lost(token, promocode);
    if (outcome.refused()) HeldPromoCode::refused(token, promocode);
}

NewestCall& profileCalls() {
    static NewestCall calls;
    return calls;
}

}  // namespace

void User::login(const std::string& email, const std::string& password, Completion completion) {
    auto self = owner(this);
    const auto attempt = sessionGeneration();
    Reply::send(net::Method::GET, "login", net::Parameters{{"email", email}, {"password", password}},
                [self, attempt, completion](const auto& reply, const auto& error, int status) {
                    if (attemptEnded(attempt, reply)) return completion(std::nullopt, Reply::stale());
                    self->readLogin(reply, error, completion, status);
                });
}

bool User::attemptEnded(std::uint64_t attempt, const std::optional<net::JSON>& reply) {
    if (isCurrentSession(attempt)) return false;
    const net::JSON* body = Reply::object(reply);
    if (auto token = body ? Reply::text(*body, "access_token") : std::nullopt) revoke(*token);
    return true;
}

void User::revoke(const std::string& token) {
    Reply::send(net::Method::GET, "logout", net::Parameters{{"access_token", token}}, [](const auto&, const auto&) {});
}

void User::readLogin(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                     const Completion& completion, int status) {
    const auto outcome = Reply::outcomeOf(reply, error, status);
    if (outcome.failed()) return completion(std::nullopt, outcome.error);
    // The server failed: the password was not judged.
    if (!outcome.accepted() && Reply::isServerFault(status))
        return completion(std::nullopt, Reply::serverFault(error, status));
    const net::JSON& body = *Reply::object(reply);
    auto token = Reply::text(body, "access_token");
    if (outcome.accepted() && !token)
        return completion(std::nullopt, Reply::failure(error, "log-in reply without a token"));
    if (auto dashboard = Reply::text(body, "url")) trainerDashboardURL = *dashboard;
    if (outcome.accepted()) accessToken = *token;
    completion(outcome.result, outcome.error);
}

void User::logout(const std::string& token, Completion completion) {
    // From here on, replies to what the account sent write nothing.
    endSession();
    auto self = owner(this);
    Reply::send(net::Method::GET, "logout", net::Parameters{{"access_token", token}},
                [self, token, completion](const auto& reply, const auto& error, int status) {
                    self->readLogout(token, reply, error, completion, status);
                });
}

void User::signOutLocally() { resetSignedOut(); }

void User::readLogout(const std::string& sentToken, const std::optional<net::JSON>& reply,
                      const std::optional<net::Error>& error, const Completion& completion, int status) {
    const auto outcome = Reply::outcomeOf(reply, error, status);
    // A reply that comes after another account signed in must leave it be.
    if (outcome.accepted() && accessToken == sentToken) resetSignedOut();
    completion(outcome.result, outcome.error);
}

void User::signup(const std::string& first, const std::string& last, const std::string& phone,
                  const std::string& mail, const std::string& password, MessageCompletion completion) {
    auto self = owner(this);
    const auto attempt = sessionGeneration();
    Reply::send(net::Method::POST, "signup",
                net::Parameters{{"firstname", first},
                                {"lastname", last},
                                {"mobile", phone},
                                {"type", "User"},
                                {"email", mail},
                                {"password", password}},
                [self, attempt, completion](const auto& reply, const auto& error, int status) {
                    if (attemptEnded(attempt, reply)) {
                        // The account exists all the same: the completion hears so.
                        const auto outcome = Reply::outcomeOf(reply, std::nullopt, status);
                        return completion(outcome.accepted() ? outcome.result : std::nullopt, std::nullopt,
                                          Reply::stale());
                    }
                    self->readSignup(reply, error, completion, status);
                });
}

void User::readSignup(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                      const MessageCompletion& completion, int status) {
    const auto outcome = Reply::outcomeOf(reply, error, status);
    if (outcome.failed()) return completion(std::nullopt, std::nullopt, outcome.error);
    const net::JSON* body = Reply::object(reply);
    if (outcome.accepted()) {
        auto token = Reply::text(*body, "access_token");
        if (!token)
            return completion(std::nullopt, std::nullopt, Reply::failure(error, "sign-up reply without a token"));
        accessToken = *token;
        getUserProfile(accessToken, ignoreResult);
        return completion(outcome.result, std::string(), error);
    }
    // Its first error, else its message: as they came, and in the error
    // what of them may be shown.
    auto message = Reply::firstError(*body);
    if (!message) message = outcome.words;
    completion(outcome.result, message, error ? *error : Reply::refusal(message, status));
}

void User::getUserProfile(const std::string& token, Completion completion) {
    auto self = owner(this);
    const auto call = profileCalls().next();
    Reply::send(net::Method::GET, "profile", net::Parameters{{"access_token", token}},
                [self, call, completion, token, mark = ReadBack::mark()](const auto& reply, const auto& error,
                                                                         int status) {
                    // What is stored settles the actions still unconfirmed.
                    auto settling = [&](const User& read) {
                        return [&read, &completion, &token, mark](const auto& result, const auto& failure) {
                            if (Reply::isSuccess(result) && !failure) ReadBack::profileRead(read, token, mark);
                            else ReadBack::readFailed(token);
                            completion(result, failure);
                        };
                    };
                    // An older reload landing after a newer one stores nothing
                    // over it; what it says still goes to its caller. Only a
                    // reply that stores counts as newer: a lost one leaves
                    // an older success its place.
                    const net::JSON* body = Reply::object(reply);
                    const bool stores = body && Reply::isSuccess(Reply::text(*body, "result")) &&
                                        Reply::text(*body, "access_token") && Reply::childObject(*body, "data");
                    if (stores && !profileCalls().keep(call)) {
                        User ignored(*self);
                        return ignored.readProfile(reply, error, settling(ignored), status);
                    }
                    self->readProfile(reply, error, settling(*self), status);
                });
}

void User::readProfile(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                       const Completion& completion, int status) {
    foundation::print("Get User Profile: " + Reply::printable(reply));
    const net::JSON* body = Reply::object(reply);
    auto result = body ? Reply::text(*body, "result") : std::nullopt;
    if (!result) return completion(std::nullopt, Reply::failure(error, "profile reply without a result"));
    // The server failed: the token was not judged, so it is no refusal.
    if (!Reply::isSuccess(result) && Reply::isServerFault(status))
        return completion(std::nullopt, Reply::serverFault(error, status));
    if (!Reply::isSuccess(result)) return completion(result, error);
    auto token = Reply::text(*body, "access_token");
    const net::JSON* data = Reply::childObject(*body, "data");
    if (!token || !data)
        return completion(std::nullopt, Reply::failure(error, "profile reply lacks its token or data"));
    accessToken = *token;
    // A field that is null, missing or of another kind costs that field
    // only. A kind not read is a client's, never the one read before.
    type.clear();
    for (auto it = data->begin(); it != data->end(); ++it) setValue(it.key(), it.value());
    // The plan counts decide how a booking is paid. Null or missing, a
    // count is none: no plan, or no session used of it. Of another kind it
    // is not guessed, and costs only what needs it: without the plan how a
    // booking is paid is not known, without the sessions used only a plan
    // holder's is not; the account then waits for a read that brings them.
    auto count = [data](const char* key) -> std::optional<double> {
        auto it = data->find(key);
        if (it == data->end() || it->is_null()) return 0.0;
        return Reply::wholeNumber(*it);
    };
    const auto plan = count("passport");
    const auto ordered = count("orderPlaced");
    countsRead_ = plan && (ordered || *plan == 0);
    if (countsRead_) {
        passport = *plan;
        orderPlaced = ordered.value_or(0);
        remainingWorkouts = passport - orderPlaced;
    } else if (!reread_ && accountRead_ != AccountRead::Failed) {
        accountRead_ = AccountRead::Failed;
        postAccountRead();
    }
    postReloaded();
    completion(result, error);
}

void User::addPassport(const std::string& token, const std::string& plan, MessageCompletion completion,
                       std::optional<TeamNotice> notice) {
    auto self = owner(this);
    auto asked = ReadBack::plan(token, std::strtod(plan.c_str(), nullptr));
    asked.notice = std::move(notice);
    auto send = [=]() mutable {
        // Nothing is bought whose record the data folder cannot take.
        if (!ReadBack::sending(asked))
            return completion(std::nullopt, std::nullopt, ReadBack::storageFull("Passport purchase"));
        Reply::sendAction(
            net::Method::POST, "passport", net::Parameters{{"access_token", token}, {"plan", plan}},
            [self, completion, token, asked](const auto& reply, const auto& error, int status) {
                const auto outcome = Reply::outcomeOf(reply, error, status);
                if (!outcome.unknown()) {
                    // Bought or not, the account may now be charged otherwise.
                    self->readAfterChange(token);
                    // Bought, but the data folder still holds it as waiting: a
                    // read tells it once, when the folder takes that.
                    if (outcome.accepted() && !ReadBack::made(asked))
                        return completion(std::nullopt, std::nullopt, Reply::unconfirmed());
                    if (!outcome.accepted()) ReadBack::answered(asked);
                    // The same purchase still waiting: the read the refusal asks for decides.
                    if (Reply::isRefused(outcome.error) && ReadBack::refused(asked, [=](ReadBack::Change shows) {
                            if (shows == ReadBack::Change::Made)
                                return completion(std::nullopt, std::nullopt,
                                                  ReadBack::madeBefore("This Passport is on your account"));
                            if (shows == ReadBack::Change::Unknown)
                                return completion(std::nullopt, std::nullopt, Reply::unconfirmed());
                            self->readPassportPurchase(reply, error, completion, status);
                        }))
                        return;
                    return self->readPassportPurchase(reply, error, completion, status);
                }
                foundation::print("addPassport JSON: " + Reply::printable(reply));
                // Bought or not, only the change in the plan the account
                // holds can tell.
                ReadBack::settle(asked, [completion](ReadBack::Change shows, const std::string&) {
                    if (shows == ReadBack::Change::Made)
                        return completion(std::string("success"), std::string(), std::nullopt);
                    if (shows == ReadBack::Change::Held)
                        return completion(std::nullopt, std::nullopt,
                                          ReadBack::held("This Passport is on your account"));
                    completion(std::nullopt, std::nullopt, Reply::unconfirmed());
                });
            });
    };
    // A plan bought again while the first purchase waits: the first decides.
    const bool held = ReadBack::repeat(asked, send, [completion](ReadBack::Change shows) {
        if (shows == ReadBack::Change::Made)
            return completion(std::nullopt, std::nullopt, ReadBack::madeBefore("This Passport is on your account"));
        if (shows == ReadBack::Change::Unchanged)
            return completion(std::nullopt, std::nullopt, ReadBack::checking(ReadBack::Kind::Plan));
        completion(std::nullopt, std::nullopt, Reply::unconfirmed());
    });
    if (!held) send();
}

void User::readPassportPurchase(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                                const MessageCompletion& completion, int status) {
    foundation::print("addPassport JSON: " + Reply::printable(reply));
    const auto outcome = Reply::outcomeOf(reply, error, status);
    if (outcome.failed()) return completion(std::nullopt, std::nullopt, outcome.error);
    if (outcome.accepted()) return completion(outcome.result, std::string(), error);
    // The first of "errors", else a refusal's "message".
    auto message = Reply::firstError(*Reply::object(reply));
    if (!message) message = outcome.words;
    completion(outcome.result, message, error ? *error : Reply::refusal(message, status));
}

void User::getCreditCard(const std::string& token, Completion completion) {
    getCreditCard(token, std::move(completion), nullptr);
}

void User::getCreditCard(const std::string& token, Completion completion, const std::shared_ptr<CardSave>& save) {
    auto self = owner(this);
    Reply::send(net::Method::GET, "cards", net::Parameters{{"access_token", token}},
                [self, completion, save](const auto& reply, const auto& error) {
                    self->readCreditCard(reply, error, completion, save);
                });
}

void User::readCreditCard(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                          const Completion& completion) {
    readCreditCard(reply, error, completion, nullptr);
}

void User::readCreditCard(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                          const Completion& completion, const std::shared_ptr<CardSave>& save) {
    const net::JSON* body = Reply::object(reply);
    auto result = body ? Reply::text(*body, "result") : std::nullopt;
    if (!result) return completion(std::nullopt, Reply::failure(error, "card reply without a result"));
    auto data = body->find("data");
    bool hasCard = data != body->end() && (data->is_array() || data->is_object()) && !data->empty();
    if (!hasCard) return completion(result, error);
    if (!data->is_object()) return completion(std::nullopt, Reply::failure(error, "card data is a list"));
    if (!Reply::isSuccess(result)) return completion(result, error);
    auto brand = Reply::text(*data, "brand");
    auto last4 = Reply::text(*data, "last4");
    if (!brand || !last4) return completion(std::nullopt, Reply::failure(error, "card data lacks brand or last4"));
    ccBrand = *brand;
    // Kept as the card's four digits however the backend masks or spaces
    // them: they are compared with a typed card and shown as its identity.
    ccLast4 = lastFourDigits(*last4);
    storedCardUnknown_ = false;
    if (save) save->cardRead = true;
    postReloaded();
    completion(result, error);
}

void User::addCreditCard(const std::string& stripeToken, Completion completion) {
    auto self = owner(this);
    auto save = std::make_shared<CardSave>();
    self->cardSave_ = save;
    Reply::send(net::Method::POST, "cards", net::Parameters{{"access_token", accessToken}, {"stripeToken", stripeToken}},
                [self, save, completion](const auto& reply, const auto& error, int status) {
                    self->readAddCreditCard(reply, error, completion, save, status);
                });
}

void User::readAddCreditCard(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                             const Completion& completion, int status) {
    readAddCreditCard(reply, error, completion, nullptr, status);
}

void User::readAddCreditCard(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                             const Completion& completion, const std::shared_ptr<CardSave>& save, int status) {
    // Its content is left unread: only a sign of refusal stops it.
    const auto outcome = Reply::goesOnUnlessRefused(reply, error, status);
    if (save) save->refused = Reply::isRefused(outcome.error);
    completion(std::nullopt, outcome.error);
    if (error && error->domain == Reply::errorDomain && error->code == Reply::Stale) {  // signed out since
        endCardSave(save, true);
        return;
    }
    // Refresh what the card change may have touched, whatever came back:
    // the account is read again, and the store has ended once both reads
    // have answered.
    owner(this)->readAccount(save);
}

void User::afterCardStored(std::function<void(bool cardRead)> then) {
    if (!then) return;
    if (cardSave_) cardSave_->waiters.push_back(std::move(then));
    else then(true);
}

void User::endCardSave(const std::shared_ptr<CardSave>& save, bool signedOut) {
    if (!save) return;
    if (cardSave_ == save) cardSave_.reset();
    if (!signedOut && !save->refused && !save->cardRead && accountRead_ != AccountRead::Current)
        storedCardUnknown_ = true;
    auto waiters = std::move(save->waiters);
    save->waiters.clear();
    if (!signedOut) postReloaded();
    // The waiters decide themselves whether they still belong to anything.
    for (auto& waiter : waiters) waiter(save->cardRead);
}

void User::readAccountAgain(ProfileRead profileRead) { readAccount(nullptr, std::move(profileRead)); }

void User::readAfterChange(const std::string& sentToken) {
    if (sentToken.empty() || accessToken != sentToken) return;
    readAccountAgain();
}

void User::readAccount(const std::shared_ptr<CardSave>& save, ProfileRead profileRead) {
    auto self = owner(this);
    auto reread = std::make_shared<AccountReread>();
    self->reread_ = reread;
    self->accountRead_ = AccountRead::Reading;
    self->postAccountRead();
    auto landed = [self, reread, save](const std::optional<std::string>& result,
                                       const std::optional<net::Error>& error) {
        if (!Reply::isSuccess(result) || error) reread->failed = true;
        if (--reread->pending > 0) return;
        if (self->reread_ == reread) {
            self->reread_.reset();
            const bool read = !reread->failed && self->countsRead_;
            self->accountRead_ = read ? AccountRead::Current : AccountRead::Failed;
            self->postAccountRead();
        }
        // Those waiting for the store go on with the account as read.
        if (save) self->endCardSave(save, false);
    };
    getUserProfile(accessToken, [landed, profileRead](const std::optional<std::string>& result,
                                                      const std::optional<net::Error>& error) {
        landed(result, error);
        if (profileRead) profileRead(Reply::isSuccess(result) && !error);
    });
    getCreditCard(accessToken, landed, save);
}

void User::postAccountRead() {
    if (this != user().get()) return;
    foundation::NotificationCenter::defaultCenter().post(AccountReadNotification);
}

void User::postReloaded() {
    if (this != user().get()) return;
    foundation::NotificationCenter::defaultCenter().post(AccountReloadedNotification);
}

void User::enterPromoCode(const std::string& token, const std::string& promocode, MessageCompletion completion) {
    sendPromoCode(token, promocode, std::move(completion), true);
}

void User::sendPromoCode(const std::string& token, const std::string& promocode, MessageCompletion completion,
                         bool askAgain) {
    auto self = owner(this);
    Reply::send(net::Method::POST, "promocode", net::Parameters{{"access_token", token}, {"promocode", promocode}},
                [self, token, promocode, completion, askAgain](const auto& reply, const auto& error, int status) {
                    if (askAgain && Reply::outcomeOf(reply, error, status).unknown())
                        return self->sendPromoCode(token, promocode, completion, false);
                    // What the session holds is kept for the session that sent it only.
                    const bool ours = !token.empty() && self->accessToken == token;
                    const auto outcome = Reply::outcomeOf(reply, error, status);
                    readPromoCode(reply, error,
                                  [&](const auto& result, const auto& message, const auto& failure) {
                                      if (ours) keepHeld(token, promocode, outcome, result, message, failure);
                                      completion(result, message, failure);
                                  },
                                  status);
                });
}

User::HeldCode User::promoCodeHeld(const std::string& token) const {
    const auto held = HeldPromoCode::of(token);
    if (!held.decided()) return {held.unsure.back(), false};
    return {held.code, true};
}

void User::promoCodeUsed(const std::string& token) { HeldPromoCode::used(token); }

void User::readPromoCode(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                         const MessageCompletion& completion, int status) {
    const auto outcome = Reply::outcomeOf(reply, error, status);
    // No read shows a code applied: an unknown outcome stays unconfirmed.
    if (outcome.unknown()) return completion(std::nullopt, std::nullopt, Reply::unconfirmed());
    if (outcome.failed()) return completion(std::nullopt, std::nullopt, outcome.error);
    // The price it brings is its "message": without it the reply is of no use.
    auto message = Reply::text(*Reply::object(reply), "message");
    if (!message)
        return completion(std::nullopt, std::nullopt, Reply::failure(error, "promo-code reply lacks its message"));
    completion(outcome.result, message, outcome.error);
}

void User::getReview(const std::string& token, ReviewCompletion completion) {
    Reply::send(net::Method::GET, "review", net::Parameters{{"access_token", token}},
                [completion](const auto& reply, const auto& error) { readReview(reply, error, completion); });
}

void User::readReview(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                      const ReviewCompletion& completion) {
    const net::JSON* body = Reply::fields(reply);
    if (!body) return completion(std::nullopt, std::nullopt, Reply::failure(error, "review reply is not JSON"));
    const net::JSON* data = Reply::childObject(*body, "data");
    completion(std::nullopt, data ? std::optional<net::JSON>(*data) : std::nullopt, error);
}

void User::saveReview(const std::string& token, const std::string& eventId, const std::string& comments,
                      const std::string& rating, Completion completion) {
    Reply::send(net::Method::POST, "review",
                net::Parameters{{"access_token", token}, {"eventId", eventId}, {"comments", comments}, {"rating", rating}},
                [completion, token, eventId, rating, comments](const auto& reply, const auto& error, int status) {
                    const auto outcome = Reply::outcomeOf(reply, error, status);
                    const auto asked = std::make_pair(token, eventId);
                    if (!outcome.unknown() && !outcome.refused()) {
                        ratingsUnsure().erase(asked);
                        return readSaveReview(reply, error, completion, status);
                    }
                    // A refusal of this session as rated already, after a send of
                    // it whose reply was lost: that one was kept, whatever a read
                    // (failed, or behind the write) shows.
                    const bool keptBefore = outcome.refused() && ratingsUnsure().contains(asked) &&
                                            outcome.words && ReadBack::saysRatedAlready(*outcome.words);
                    if (outcome.unknown()) ratingsUnsure().insert(asked);
                    // A lost reply, kept or not; or a refusal, which may be of a
                    // second send after the first was kept unseen ("rated
                    // already"): only the session's rating as stored can tell.
                    // Rated with other stars or words, it was rated elsewhere
                    // (another phone): this one was not kept.
                    ReadBack::workouts(token, [eventId, rating, comments] {
                        for (const auto* list : {&pastWorkouts(), &upcomingWorkouts()})
                            for (const auto& w : *list)
                                if (w && w->id == eventId)
                                    return w->rating > 0 && std::to_string(int(w->rating)) == rating &&
                                           w->rating_comments == comments;
                        return false;
                    }, [completion, asked, keptBefore,
                        refusal = outcome.refused() ? outcome.error : std::nullopt](ReadBack::Shows shows) {
                        if (shows == ReadBack::Shows::Done || keptBefore || refusal) ratingsUnsure().erase(asked);
                        if (shows == ReadBack::Shows::Done || keptBefore) return completion(std::nullopt, std::nullopt);
                        if (refusal) return completion(std::nullopt, refusal);
                        completion(std::nullopt, shows == ReadBack::Shows::NotDone ? Reply::notMade()
                                                                                   : Reply::unconfirmed());
                    });
                });
}

void User::readSaveReview(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                          const Completion& completion, int status) {
    // A rating is kept only when the backend says so: a refusal says why in
    // its own words or not at all (its bare result text is no message).
    completion(std::nullopt, Reply::outcomeOf(reply, error, status).error);
}

void User::getPassport(Completion completion) {
    Reply::send(net::Method::GET, "passport", std::nullopt,
                [completion](const auto& reply, const auto& error) { readPassportPrices(reply, error, completion); });
}

void User::readPassportPrices(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                              const Completion& completion) {
    const net::JSON* body = Reply::object(reply);
    const net::JSON* data = body ? Reply::childObject(*body, "data") : nullptr;
    const net::JSON* plans = data ? Reply::childObject(*data, "plans") : nullptr;
    const net::JSON* monthly = plans ? Reply::childObject(*plans, "subscriptionPrice") : nullptr;
    const net::JSON* perSession = plans ? Reply::childObject(*plans, "persession") : nullptr;
    if (!monthly || !perSession) return completion(std::nullopt, Reply::failure(error, "prices reply lacks its plans"));
    auto single = Reply::number(*perSession, "1");
    auto per4 = Reply::number(*perSession, "4");
    auto per8 = Reply::number(*perSession, "8");
    auto month1 = Reply::number(*monthly, "1");
    auto month2 = Reply::number(*monthly, "2");
    auto month4 = Reply::number(*monthly, "4");
    auto month8 = Reply::number(*monthly, "8");
    if (!single || !per4 || !per8 || !month1 || !month2 || !month4 || !month8)
        return completion(std::nullopt, Reply::failure(error, "prices reply lacks a price"));
    singleSession() = *single;
    passport4Session() = *per4;
    passport8Session() = *per8;
    passport1() = *month1;
    passport2() = *month2;
    passport4() = *month4;
    passport8() = *month8;
    pricesLoaded() = true;
    completion(std::nullopt, error);
}

}  // namespace trevalyne
