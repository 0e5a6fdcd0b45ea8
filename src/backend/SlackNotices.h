#pragma once
// The app's one webhook client and the nine notices that screens refill and
// post through it. Each is made once, on first use from any thread; screens
// fill and send them on the main thread.
#include "backend/SlackAttachment.h"
#include "backend/SlackWebhookClient.h"

namespace trevalyne {

// Posts to the "webhookURL" setting.
SlackWebhookClient& postToSlack();

SlackAttachment& booked();             // "Session Booked"
SlackAttachment& rebooked();           // "Session Booked (Rebook)"
SlackAttachment& cancelled();          // "Session Cancelled"
SlackAttachment& error();              // "Error Booking"
SlackAttachment& rebookError();        // "Error Booking (Rebook)"
SlackAttachment& passportPurchased();  // "Passport Purchased"
SlackAttachment& passportError();      // "Passport Error"
SlackAttachment& stripeError();        // "Stripe Credit Card Error"
SlackAttachment& invite();             // "Invite Friends"

// The yellow of cancellation notices (red 0.87, green 0.88, blue 0.05).
ui::Color cancelledColor();

// Tests: puts the nine notices back to their first state and makes a new
// client from the current "webhookURL" setting. References handed out
// earlier stay valid.
void resetSlackNotices();

}  // namespace trevalyne
