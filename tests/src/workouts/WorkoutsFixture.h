/*
 * Holds the shared test base for the workout screens. beforeWindow stubs the fake backend's
 * webhook and profile routes and fills in the signed-in user; subclasses call it first and then
 * add their own routes. item builds workout records, and load feeds them through the app's own
 * fetch. requested, events and notices then read back what the client sent. afterBackend undoes
 * the reachability injection.
 */
#pragma once
// Shared set-up for the workout screens: the navigation fixture, a
// signed-in client, the fake backend answering "workouts" and the webhook
// posting to it too.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "backend/AppState.h"
#include "backend/SlackNotices.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "foundation/Date.h"
#include "foundation/Settings.h"
#include "net/Reachability.h"
#include "sdk/CallLog.h"
#include "support/NavigationFixture.h"

namespace workoutstest {

using nlohmann::ordered_json;
using screentest::fixedNow;

inline const char pngBytes[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00"
    "\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x44\x0c\x10\x0a\x00\x1f"
    "\xee\x03\xfd\x8b\x5f\x14\xd4\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
// The length is sizeof minus one, so the literal's trailing null is dropped. Passing the length
// explicitly keeps the embedded zero bytes that a plain C-string constructor would stop at.
inline const std::string png(pngBytes, sizeof pngBytes - 1);

class WorkoutsTest : public screentest::NavigationTest {
protected:
    WorkoutsTest() : NavigationTest("/tmp/trevalyne-workouts-XXXXXX") {}

    // Reachability, time zone and locale are pinned so dates and network checks behave the same on
    // every machine. The webhook URL points at the fake backend so notices can be read back
    // through notices().
    void beforeWindow() override {
        net::Reachability::injectFlags(net::kReachabilityFlagsReachable);
        foundation::TimeZone::setCurrent("UTC");
        foundation::Locale::setCurrent("en_US");
        foundation::Settings::shared().set("webhookURL", backend->baseURL() + "webhook");
        trevalyne::resetSlackNotices();
        backend->on("POST", "webhook", FakeBackend::raw("ok", "text/plain"));
        backend->on("GET", "profile", FakeBackend::json({{"result", "success"}, {"access_token", "tok"},
                                                         {"data", {{"type", "User"}, {"orderPlaced", 0}}}}));
        // The account is filled in directly with token "tok", the same token load passes to
        // getWorkouts.
        auto& account = *trevalyne::user();
        account.accessToken = "tok";
        account.type = "User";
        account.firstname = "Dana";
        account.lastname = "Reyes";
        account.email = "dana@example.com";
        account.mobile = "4155550100";
    }
    // The locale is restored to en_US, since a test may change it.
    void afterBackend() override {
        net::Reachability::clearInjection();
        foundation::Locale::setCurrent("en_US");
    }

    // One workout of a "workouts" reply; the photos are served by the fake backend.
    ordered_json item(const std::string& id, const std::string& date, const std::string& start,
                      const std::string& trainer = "Sam") const {
        // Photo URLs are built from the workout id, for example "w1" gives /photos/w1.png and
        // /photos/w1-t.png, so each item gets distinct images.
        return {{"id", id},
                {"date", date},
                {"start", start},
                {"status", 1},
                {"user_id", "tr-" + trainer},
                {"session_location", "12 Pier St, Springfield"},
                {"session_type", "Yoga"},
                {"session_size", "1-On-1"},
                {"session_comments", ""},
                {"rating", 0},
                {"rating_comments", ""},
                {"trainer", {{"avatarUrl", backend->origin() + "/photos/" + id + ".png"},
                             {"thumbnailUrl", backend->origin() + "/photos/" + id + "-t.png"},
                             {"firstname", trainer}}}};
    }
    // Loads `items` into the global lists the way the app does.
    void load(const std::vector<ordered_json>& items) {
        backend->queue("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", items}}));
        bool done = false;
        trevalyne::Workouts::getWorkouts("tok", [&](const auto&, const auto&) { done = true; });
        // ASSERT_TRUE returns from load on a timeout, so a failed fetch stops the calling test's
        // step.
        ASSERT_TRUE(pump([&] { return done; }));
        // Clearing the request log means later checks see only requests made after the initial
        // load.
        backend->clearRequests();
    }

    // Until `n` requests to the endpoint came (photo downloads do not count).
    bool requested(const std::string& method, const std::string& endpoint, std::size_t n = 1) {
        return pump([&] { return backend->requests(method, endpoint).size() >= n; });
    }

    static std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const auto& c : sdk::CallLog::shared().calls("Analytics"))
            if (c.describe().rfind("Analytics.send(event", 0) == 0) out.push_back(c.describe());
        return out;
    }
    // The webhook posts received so far, as their first attachment.
    std::vector<ordered_json> notices() const {
        std::vector<ordered_json> out;
        for (const auto& r : backend->requests("POST", "webhook"))
            out.push_back(ordered_json::parse(r.body)["attachments"][0]);
        return out;
    }
    static ui::Rect frameOf(const ui::View& view) { return view.convertRect(view.bounds(), nullptr); }
};

}  // namespace workoutstest
