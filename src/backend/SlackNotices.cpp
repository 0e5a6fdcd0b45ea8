/*
 * Keeps one webhook client and nine fixed attachments as process-wide singletons. The client is
 * made lazily under a mutex from the "webhookURL" setting. Each attachment is a function-local
 * static, filled by whoever posts it. resetSlackNotices puts the attachments back to their first
 * state in place and retires the client, so the next postToSlack builds a fresh one.
 */
#include "backend/SlackNotices.h"

#include <memory>
#include <mutex>
#include <vector>

#include "foundation/Settings.h"

namespace trevalyne {

namespace {

// The mutex guards both client and retired.
struct Notices {
    std::mutex mutex;
    std::shared_ptr<SlackWebhookClient> client;
    // Clients replaced by resetSlackNotices() stay alive so that references
    // taken before the reset never dangle.
    std::vector<std::shared_ptr<SlackWebhookClient>> retired;
};

Notices& notices() {
    static Notices value;
    return value;
}

struct Fixed {
    SlackAttachment& (*which)();
    const char* title;
};

// Pairs each accessor with the title its macro used, so the reset rebuilds the same first state;
// it must list the same notices as the macros below.
const Fixed kFixed[] = {
    {booked, "Session Booked"},
    {rebooked, "Session Booked (Rebook)"},
    {cancelled, "Session Cancelled"},
    {error, "Error Booking"},
    {rebookError, "Error Booking (Rebook)"},
    {passportPurchased, "Passport Purchased"},
    {passportError, "Passport Error"},
    {stripeError, "Stripe Credit Card Error"},
    {invite, "Invite Friends"},
};

}  // namespace

SlackWebhookClient& postToSlack() {
    auto& n = notices();
    std::lock_guard<std::mutex> lock(n.mutex);
    // The setting is read once, on first use; a later change only takes effect after a reset.
    if (!n.client) n.client = std::make_shared<SlackWebhookClient>(foundation::Settings::shared().string("webhookURL"));
    // The reference outlives the lock; the retired list keeps it valid across resets.
    return *n.client;
}

// Fallback and title are both the notice's name, and the body starts empty.
#define TREVALYNE_NOTICE(name, text)                 \
    SlackAttachment& name() {                        \
        static SlackAttachment value(text, text, ""); \
        return value;                                \
    }

TREVALYNE_NOTICE(booked, "Session Booked")
TREVALYNE_NOTICE(rebooked, "Session Booked (Rebook)")
TREVALYNE_NOTICE(cancelled, "Session Cancelled")
TREVALYNE_NOTICE(error, "Error Booking")
TREVALYNE_NOTICE(rebookError, "Error Booking (Rebook)")
TREVALYNE_NOTICE(passportPurchased, "Passport Purchased")
TREVALYNE_NOTICE(passportError, "Passport Error")
TREVALYNE_NOTICE(stripeError, "Stripe Credit Card Error")
TREVALYNE_NOTICE(invite, "Invite Friends")

#undef TREVALYNE_NOTICE

ui::Color cancelledColor() { return ui::Color::rgba(0.87, 0.88, 0.05, 1); }

void resetSlackNotices() {
    // Assigned in place, so references already handed out see the reset values.
    for (const auto& fixed : kFixed) fixed.which() = SlackAttachment(fixed.title, fixed.title, "");
    auto& n = notices();
    std::lock_guard<std::mutex> lock(n.mutex);
    if (n.client) n.retired.push_back(std::move(n.client));
    n.client.reset();
}

}  // namespace trevalyne
