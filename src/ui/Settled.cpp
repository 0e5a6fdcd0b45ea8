/*
 * Turns a ReadBack settlement into the title and text a client sees and, from launch on, tells
 * settlements that no screen claimed. The observer registered by tellSettlementsLeftUntold defers
 * each settlement by one run-loop turn, so a screen that asked can claim it first. It then shows
 * the settlement over the front window only when it belongs to the signed-in account and
 * ReadBack::claim accepts it.
 */
#include "ui/Settled.h"

#include <memory>

#include "backend/AppState.h"
#include "backend/ReadBack.h"
#include "backend/User.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/DateExtension.h"
#include "ui/Presentation.h"

namespace trevalyne {

std::string settledTitle(const ReadBack::Settlement& settled) {
    switch (settled.action.kind) {
    case ReadBack::Kind::Booking: return settled.made ? "Enjoy your Workout!" : "Not Booked";
    case ReadBack::Kind::Plan: return settled.made ? "Passport Purchased" : "Passport Not Purchased";
    case ReadBack::Kind::Cancel: return settled.made ? "This workout is cancelled" : "Not Cancelled";
    }
    return "";
}

std::string settledText(const ReadBack::Settlement& settled) {
    // Paid and told by reads that may still lag: a repeat is not sent yet.
    const bool waits = !settled.made && ReadBack::repeatWaits(settled.action);
    // One read can settle several waiting actions: each names its session's
    // hour, so no two of them read alike.
    const std::string when = sessionTimeText(settled.action.date, settled.action.time);
    // Empty when sessionTimeText gives nothing, so the sentences read "Your session was not
    // booked" without a dangling " on ".
    const std::string on = when.empty() ? "" : " on " + when;
    switch (settled.action.kind) {
    case ReadBack::Kind::Booking:
        if (waits)
            return "Your session" + on +
                   " does not show as booked yet. It is still being checked with Trevalyne; you can confirm it "
                   "again in a minute.";
        if (settled.made)
            return when.empty() ? "Trainer successfully booked" : "Trainer successfully booked for " + when + ".";
        // Reached for a booking not made whose repeat does not wait, so the client may confirm at
        // once.
        return "Your session" + on + " was not booked. You can confirm it again.";
    case ReadBack::Kind::Plan:
        if (waits)
            return "Your Passport does not show as purchased yet. It is still being checked with Trevalyne; you "
                   "can confirm it again in a minute.";
        return settled.made ? "Your Passport is on your account."
                            : "Your Passport was not purchased. You can confirm it again.";
    case ReadBack::Kind::Cancel:
        // The Cancel branch does not look at `waits`; it only tells made or not made.
        if (settled.made)
            return when.empty() ? "Please check My Workouts."
                                : "Your workout" + on + " is cancelled. Please check My Workouts.";
        return "Your workout" + on + " was not cancelled. You can cancel it again.";
    }
    return "";
}

const ReadBack::Settlement* settlementOf(const foundation::Notification& notification) {
    return notification.value<ReadBack::Settlement>(ReadBack::settlementKey);
}

bool ofSignedInAccount(const ReadBack::Settlement& settled) {
    const auto& signedIn = *user();
    const auto& a = settled.action;
    // Matches on the access token or on the account id, each only when the action carries it; an
    // action with both empty never matches.
    return (!a.token.empty() && a.token == signedIn.accessToken) || (!a.account.empty() && a.account == signedIn.user_id);
}

namespace {

struct Teller : foundation::Object {};

}  // namespace

void tellSettlementsLeftUntold() {
    // Allocated once and never freed, so the same observer lives for the rest of the program and
    // is reused on every call.
    static auto* teller = new std::shared_ptr<Teller>(std::make_shared<Teller>());
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Removing first keeps a second call from registering the observer twice.
    center.removeObserver(teller->get());
    center.addObserver(teller->get(), ReadBackSettledNotification, [](const foundation::Notification& n) {
        const auto* settled = settlementOf(n);
        if (!settled) return;
        // After the screens: one that asked takes it first.
        foundation::RunLoop::main().schedule(0, [s = *settled] {
            // claim is asked only for the signed-in account's settlements, and a refused claim
            // leaves the settlement untold here.
            if (!ofSignedInAccount(s) || !ReadBack::claim(s)) return;
            showAlertInFront(settledTitle(s), settledText(s));
        });
    });
}

}  // namespace trevalyne
