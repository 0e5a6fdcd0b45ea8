#include "backend/HeldPromoCode.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "backend/AppState.h"
#include "backend/KeptRecords.h"
#include "backend/ReadBack.h"
#include "backend/User.h"
#include "foundation/Digest.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

namespace trevalyne {

namespace {

using JSON = nlohmann::json;

constexpr const char* heldKey = "promoCode.held";
constexpr const char* appliedWords = "sucessfully applied.";
// Bounds: a few accounts signed in on one phone, a few lost answers each.
constexpr std::size_t maxHeldRecords = 8;
constexpr std::size_t maxUnsureCodes = 4;

struct HeldRecord {
    std::string account;  // empty while the account's id is not known: kept in memory only
    std::string session;  // HeldPromoCode::sessionKey() of its token
    HeldPromoCode::Held held;
};

using HeldRecords = std::vector<HeldRecord>;

HeldRecords& heldRecords() {
    // What waits is read first: a record of it lost puts the codes in doubt.
    ReadBack::pending();
    return keptState<HeldRecords>([](HeldRecords& list) {
        std::size_t spoilt = 0;
        for (const auto& entry : keptRecords(heldKey)) {
            try {
                HeldRecord r;
                r.account = entry.at("account").get<std::string>();
                r.session = entry.at("session").get<std::string>();
                r.held.code = entry.at("code").get<std::string>();
                r.held.discount = entry.at("discount").get<std::string>();
                r.held.unsure = entry.at("unsure").get<std::vector<std::string>>();
                r.held.accepted = entry.value("accepted", std::uint64_t{0});
                if (r.session.empty()) ++spoilt;
                else if (list.size() < maxHeldRecords) list.push_back(std::move(r));
            } catch (const JSON::exception&) {
                // Of another version, or spoilt: which session it was and
                // what it held are not known, so nothing of it is shown.
                ++spoilt;
            }
        }
        if (spoilt > 0)
            foundation::print("A promo code record in the data folder could not be read (" + std::to_string(spoilt) +
                              "): no code is shown for it.");
    });
}

bool holdsNothing(const HeldPromoCode::Held& held) { return !held.holds() && held.decided(); }

// Written whole after every change; the token never is.
void storeHeld(bool tell = true) {
    auto& records = heldRecords();
    std::erase_if(records, [](const HeldRecord& r) { return holdsNothing(r.held); });
    JSON list = JSON::array();
    for (const auto& r : records)
        if (!r.account.empty())
            list.push_back({{"account", r.account},
                            {"session", r.session},
                            {"code", r.held.code},
                            {"discount", r.held.discount},
                            {"unsure", r.held.unsure},
                            {"accepted", r.held.accepted}});
    if (!keepRecords(heldKey, list))
        foundation::print("The data folder did not take the promo code record; it holds in this run only.");
    if (tell) HeldPromoCode::changed();
}

// The record of the session `token`, made when `make` is set. A record of
// another session of the signed-in account (an earlier log-in) is over.
HeldRecord* heldRecordOf(const std::string& token, bool make) {
    const auto session = HeldPromoCode::sessionKey(token);
    if (session.empty()) return nullptr;
    auto& records = heldRecords();
    const auto& signedIn = *user();
    const std::string account = signedIn.accessToken == token ? signedIn.user_id : std::string();
    if (!account.empty() && std::erase_if(records, [&](const HeldRecord& r) {
            return r.account == account && r.session != session;
        }) > 0)
        storeHeld(false);
    auto it = std::find_if(records.begin(), records.end(), [&](const HeldRecord& r) { return r.session == session; });
    if (it != records.end()) {
        if (it->account.empty() && !account.empty()) {
            it->account = account;
            storeHeld(false);
        }
        return &*it;
    }
    if (!make) return nullptr;
    if (records.size() >= maxHeldRecords) records.erase(records.begin());
    records.push_back(HeldRecord{account, session, {}});
    return &records.back();
}

template <class Change>
void changeHeld(const std::string& token, Change apply) {
    if (auto* r = heldRecordOf(token, true)) {
        apply(r->held);
        storeHeld();
    }
}

void addUnsureCode(HeldPromoCode::Held& held, const std::string& code) {
    if (std::find(held.unsure.begin(), held.unsure.end(), code) != held.unsure.end()) return;
    if (held.unsure.size() >= maxUnsureCodes) held.unsure.erase(held.unsure.begin());
    held.unsure.push_back(code);
}

}  // namespace

HeldPromoCode::Held HeldPromoCode::of(const std::string& token) {
    const auto* r = heldRecordOf(token, false);
    if (!r) return Held{};
    Held held = r->held;
    // Sent with a booking or plan whose outcome is not known yet: it may be
    // used.
    if (held.holds() && ReadBack::codeAtStake(r->session, held.code, held.accepted)) {
        addUnsureCode(held, held.code);
        held.code.clear();
        held.discount.clear();
    }
    return held;
}

std::string HeldPromoCode::sessionKey(const std::string& token) {
    return token.empty() ? std::string() : foundation::sha256Hex("trevalyne session " + token);
}

namespace {

// Acceptances are numbered across sessions and runs: one after an action
// was sent always numbers above the one it carried.
std::uint64_t nextAcceptance() {
    constexpr const char* key = "promoCode.acceptances";
    const auto kept = keptRecords(key);
    std::uint64_t last = kept.size() == 1 && kept[0].is_number_unsigned() ? kept[0].get<std::uint64_t>() : 0;
    for (const auto& r : heldRecords()) last = std::max(last, r.held.accepted);
    keepRecords(key, JSON::array({last + 1}));
    return last + 1;
}

}  // namespace

void HeldPromoCode::accepted(const std::string& token, const std::string& code, const std::string& message) {
    // Accepted, it is what the session holds, whatever was sent before.
    const auto number = nextAcceptance();
    changeHeld(token, [&](Held& held) { held = Held{code, discountOf(message), number, {}}; });
}

void HeldPromoCode::refused(const std::string& token, const std::string& code) {
    // A refused code replaces nothing; it is not one the session may hold.
    if (!heldRecordOf(token, false)) return;
    changeHeld(token, [&](Held& held) { std::erase(held.unsure, code); });
}

void HeldPromoCode::lost(const std::string& token, const std::string& code) {
    changeHeld(token, [&](Held& held) { addUnsureCode(held, code); });
}

void HeldPromoCode::used(const std::string& token) {
    if (!heldRecordOf(token, false)) return;
    changeHeld(token, [](Held& held) { held = Held{}; });
}

void HeldPromoCode::usedBy(const std::string& session, const std::string& code, std::uint64_t accepted) {
    auto& records = heldRecords();
    auto it = std::find_if(records.begin(), records.end(), [&](const HeldRecord& r) { return r.session == session; });
    // Another code accepted since replaced it, or the same accepted again
    // after the action went: that one is held.
    if (it == records.end() || !it->held.holds() || it->held.code != code ||
        (accepted != 0 && it->held.accepted != 0 && it->held.accepted != accepted))
        return changed();
    it->held = Held{};
    storeHeld();
}

void HeldPromoCode::dropped(const std::string& token) {
    if (!heldRecordOf(token, false)) return changed();
    changeHeld(token, [](Held& held) { held = Held{}; });
}

void HeldPromoCode::changed() {
    foundation::NotificationCenter::defaultCenter().post(HeldPromoCodeChangedNotification);
}

void HeldPromoCode::mayBeUsed() {
    auto& records = heldRecords();
    bool doubted = false;
    for (auto& r : records)
        if (!r.held.code.empty()) {
            addUnsureCode(r.held, r.held.code);
            doubted = true;
        }
    if (doubted) storeHeld();
}

void HeldPromoCode::sessionEnded(const std::string& token, const std::string& account) {
    auto& records = heldRecords();
    const auto before = records.size();
    const auto session = sessionKey(token);
    std::erase_if(records, [&](const HeldRecord& r) {
        return (!session.empty() && r.session == session) || (!account.empty() && r.account == account);
    });
    if (records.size() != before) storeHeld();
}

std::string HeldPromoCode::discountOf(const std::string& message) {
    std::string text = message;
    const std::string what = appliedWords;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

}  // namespace trevalyne
