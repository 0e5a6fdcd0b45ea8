#include "backend/HeldPromoCode.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "backend/AppState.h"
#include "backend/KeptRecords.h"
#include "backend/User.h"
#include "foundation/NotificationCenter.h"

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
    std::string token;    // in memory only; empty for one read from the data folder
    HeldPromoCode::Held held;
};

using HeldRecords = std::vector<HeldRecord>;

HeldRecords& heldRecords() {
    return keptState<HeldRecords>([](HeldRecords& list) {
        for (const auto& entry : keptRecords(heldKey)) {
            try {
                HeldRecord r;
                r.account = entry.at("account").get<std::string>();
                r.held.code = entry.at("code").get<std::string>();
                r.held.discount = entry.at("discount").get<std::string>();
                r.held.unsure = entry.at("unsure").get<std::vector<std::string>>();
                r.held.waiting = entry.value("waiting", std::string());
                r.held.waitingDiscount = entry.value("waitingDiscount", std::string());
                if (!r.account.empty() && list.size() < maxHeldRecords) list.push_back(std::move(r));
            } catch (const JSON::exception&) {
                // A record of another version, or spoilt: the code is not known.
            }
        }
    });
}

bool holdsNothing(const HeldPromoCode::Held& held) { return !held.holds() && held.decided(); }

// Written whole after every change; the token never is.
void storeHeld() {
    auto& records = heldRecords();
    std::erase_if(records, [](const HeldRecord& r) { return holdsNothing(r.held); });
    JSON list = JSON::array();
    for (const auto& r : records)
        if (!r.account.empty())
            list.push_back({{"account", r.account},
                            {"code", r.held.code},
                            {"discount", r.held.discount},
                            {"unsure", r.held.unsure},
                            {"waiting", r.held.waiting},
                            {"waitingDiscount", r.held.waitingDiscount}});
    keepRecords(heldKey, list);
    foundation::NotificationCenter::defaultCenter().post(HeldPromoCodeChangedNotification);
}

// The record of the session `token`, made when `make` is set. A record of
// the account kept from before a restart is the session the app resumed;
// one of another session of the account (an earlier log-in) is over.
HeldRecord* heldRecordOf(const std::string& token, bool make) {
    if (token.empty()) return nullptr;
    auto& records = heldRecords();
    const auto& signedIn = *user();
    const std::string account = signedIn.accessToken == token ? signedIn.user_id : std::string();
    for (auto& r : records)
        if (r.token == token) {
            if (r.account.empty() && !account.empty()) {
                r.account = account;
                storeHeld();
            }
            return &r;
        }
    if (!account.empty()) {
        auto it = std::find_if(records.begin(), records.end(),
                               [&](const HeldRecord& r) { return r.account == account; });
        if (it != records.end() && it->token.empty()) {
            it->token = token;
            return &*it;
        }
        if (it != records.end()) {
            records.erase(it);
            storeHeld();
        }
    }
    if (!make) return nullptr;
    if (records.size() >= maxHeldRecords) records.erase(records.begin());
    records.push_back(HeldRecord{account, token, {}});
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
    return r ? r->held : Held{};
}

void HeldPromoCode::accepted(const std::string& token, const std::string& code, const std::string& message) {
    // Accepted, it is what the session holds, whatever was sent before.
    changeHeld(token, [&](Held& held) { held = Held{code, discountOf(message), {}, {}, {}}; });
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

void HeldPromoCode::maybeUsed(const std::string& token) {
    if (!heldRecordOf(token, false)) return;
    changeHeld(token, [](Held& held) {
        if (!held.holds()) return;
        addUnsureCode(held, held.code);
        held.waiting = held.code;
        held.waitingDiscount = held.discount;
        held.code.clear();
        held.discount.clear();
    });
}

void HeldPromoCode::settled(const std::string& token, bool used) {
    const auto* r = heldRecordOf(token, false);
    // Still as the request of unknown outcome left it: no code accepted since.
    if (!r || r->held.holds() || (r->held.waiting.empty() && r->held.waitingDiscount.empty()) ||
        std::find(r->held.unsure.begin(), r->held.unsure.end(), r->held.waiting) == r->held.unsure.end())
        return;
    changeHeld(token, [used](Held& held) {
        if (used) {
            held = Held{};
            return;
        }
        std::erase(held.unsure, held.waiting);
        held.code = std::exchange(held.waiting, {});
        held.discount = std::exchange(held.waitingDiscount, {});
    });
}

void HeldPromoCode::sessionEnded(const std::string& token, const std::string& account) {
    auto& records = heldRecords();
    const auto before = records.size();
    std::erase_if(records, [&](const HeldRecord& r) {
        return (!token.empty() && r.token == token) || (!account.empty() && r.account == account);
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
