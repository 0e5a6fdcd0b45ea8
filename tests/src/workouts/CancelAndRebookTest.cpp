// Cancelling an upcoming workout (plain, refused, forced) and starting the
// rebooking of a past one.
#include "WorkoutsFixture.h"
#include "account/MyAccount.h"
#include "backend/ReadBack.h"
#include "backend/Search.h"
#include "booking/RebookFilter.h"
#include "booking/RebookTrainer.h"
#include "support/RefusalReasons.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/TrevalyneAssets.h"
#include "workouts/ArchivedWorkoutsCell.h"
#include "workouts/MyWorkouts.h"
#include "workouts/UpcomingWorkoutsCell.h"

using namespace workoutstest;
using namespace trevalyne;
using ::testing::ElementsAre;

namespace {

// Fixture helpers over WorkoutsTest. Section 0 of the collection view holds upcoming sessions with
// a Cancel button, and section 1 holds archived ones with a Rebook button. Most tests queue
// backend replies first, then drive the UI through the shared driver, then pump until the expected
// state arrives.
class CancelAndRebookTest : public WorkoutsTest {
protected:
    // Lays the list out once after showing it, so its cells exist before any test asks the
    // collection view for them.
    std::shared_ptr<MyWorkouts> showList() {
        auto list = show(std::make_shared<MyWorkouts>());
        driver->layout();
        return list;
    }
    // Runs layout before the lookup so the cell at that row is realised. The dynamic cast yields
    // null if the item is missing or is not an upcoming cell, so callers that need a cell assert
    // on it.
    std::shared_ptr<UpcomingWorkoutsCell> upcomingRow(MyWorkouts& list, int row) {
        driver->layout();
        return std::dynamic_pointer_cast<UpcomingWorkoutsCell>(
            list.collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(row, 0)));
    }
    // Same as upcomingRow, but for section 1, where archived sessions live. Row 0 there is p1
    // after loadThree.
    std::shared_ptr<ArchivedWorkoutsCell> archivedRow(MyWorkouts& list, int row) {
        driver->layout();
        return std::dynamic_pointer_cast<ArchivedWorkoutsCell>(
            list.collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(row, 1)));
    }
    // "Cancel" on a row, then "Cancel Workout" in the confirmation.
    void confirmCancel(MyWorkouts& list, int row) {
        // The ASSERTs here only return from this helper, not from the test, so callers that go on
        // afterwards check HasFatalFailure before using the outcome.
        auto cell = upcomingRow(list, row);
        ASSERT_NE(cell, nullptr);
        driver->tap(*cell->cancelButton);
        driver->settle();
        auto alert = driver->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "Cancel Workout?");
        EXPECT_EQ(alert->message, "Are you sure you want to cancel this workout?");
        // The confirm action comes first and the dismiss action second. Tests later tap these
        // actions by title, so a renamed action breaks every cancel path.
        EXPECT_THAT(alert->actions, ElementsAre("Cancel Workout", "Nevermind"));
        driver->tapAlertAction("Cancel Workout");
        // Settling after the confirm lets the cancel request go out, so a reply queued beforehand
        // is taken by this POST.
        driver->settle();
    }
    // Session ids in upcomingWorkouts order. That order is the reverse of the reply's data order:
    // loadThree lists u1, u2, u3, so ids() gives u3, u2, u1, and row 0 is u3.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& w : upcomingWorkouts()) out.push_back(w->id);
        return out;
    }
    // Three upcoming sessions and one past one, p1, which carries a trainer name. p1 lies before
    // the fixture's fixed now, so it fills archived row 0, which every rebook test taps.
    void loadThree() {
        load({item("u1", "2024-03-11", "09:00:00"), item("u2", "2024-03-12", "17:30:00"),
              item("u3", "2024-03-13", "08:00:00"), item("p1", "2024-03-09", "10:00:00", "Alex")});
    }
    // True only while the indicator exists and is still attached to a view. An indicator that has
    // been removed from its superview counts as stopped.
    bool spinning() const { return loadingIndicator() && loadingIndicator()->superview(); }
    // The list as read back after a cancel that said neither yes nor no:
    // with every session standing, or without u3.
    void readBack(bool u3Standing = true) {
        // Same data order as loadThree, so u3, when present, shows at the top again. Without u3
        // the list reads back as u2, u1.
        std::vector<ordered_json> items = {item("u1", "2024-03-11", "09:00:00"), item("u2", "2024-03-12", "17:30:00"),
                                           item("p1", "2024-03-09", "10:00:00", "Alex")};
        // Index 2 puts u3 after u2 and before p1, matching loadThree's order exactly.
        if (u3Standing) items.insert(items.begin() + 2, item("u3", "2024-03-13", "08:00:00"));
        // Queues one reply for the list read that a cancel without a clear answer makes.
        backend->queue("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", items}}));
    }
};

// Dismissing the confirmation must send nothing and leave all three sessions listed.
TEST_F(CancelAndRebookTest, NevermindSendsNothing) {
    loadThree();
    auto list = showList();
    auto cell = upcomingRow(*list, 0);
    // The Cancel button's tap only opens the question. No request is made before the confirm
    // action.
    driver->tap(*cell->cancelButton);
    driver->settle();
    driver->tapAlertAction("Nevermind");
    driver->settle();
    EXPECT_TRUE(backend->requests("POST", "workouts").empty());
    EXPECT_EQ(ids().size(), 3u);
}

// The exact success message needs no read back: the row goes, and a notice, an analytics event and
// a social event follow.
TEST_F(CancelAndRebookTest, PlainSuccessRemovesThatSessionPostsAndReports) {
    loadThree();
    auto list = showList();
    backend->queue("POST", "workouts",
                   FakeBackend::json({{"result", "success"}, {"message", "Workout successfully cancelled"}}));
    // Row 1 is u2, because rows show u3, u2, u1.
    confirmCancel(*list, 1);  // u2
    auto cell = upcomingRow(*list, 1);
    // Removal comes after the reply, so the test pumps until the model shrinks rather than
    // checking right away.
    ASSERT_TRUE(pump([&] { return ids().size() == 2; }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"u3", "u1"}));
    auto post = backend->requests("POST", "workouts");
    ASSERT_EQ(post.size(), 1u);
    // The access token comes from the fixture's signed-in user, and the session id from the row
    // that was tapped.
    EXPECT_EQ(post[0].value("access_token"), std::optional<std::string>("tok"));
    EXPECT_EQ(post[0].value("sessionId"), std::optional<std::string>("u2"));
    // A plain cancel carries no force field; only the forced cancel after a 12-hour warning adds
    // it.
    EXPECT_EQ(post[0].value("force"), std::nullopt);
    // The notice and a profile read are both awaited, because both follow a confirmed cancel and
    // the notice text includes the client's details.
    ASSERT_TRUE(pump([&] { return !notices().empty() && !backend->requests("GET", "profile").empty(); }));
    auto notice = notices()[0];
    EXPECT_EQ(notice["title"], "Session Cancelled");
    // The time line renders u2's 17:30 start as 5:30 with a narrow no-break space (U+202F) before
    // PM, and the text ends with the session id.
    EXPECT_EQ(notice["text"], "Client - Dana\nEmail - dana@example.com\nDate/Time - Tuesday, March 12, 2024 at "
                              "5:30\u202fPM\nSession ID - u2");
    EXPECT_EQ(notice["color"], "#dde00c");
    EXPECT_THAT(events(), ElementsAre("Analytics.send(event, category=User, action=Cancelled Workout)"));
    EXPECT_THAT(calls("Social"), ElementsAre("Social.logEvent(Session Cancelled)"));
    EXPECT_FALSE(spinning());
    driver->layout();
    // After layout, the collection view's item count must match the model: two rows in section 0.
    EXPECT_EQ(list->collectionView()->numberOfItemsInSection(0), 2);
}

// Two replies must both count as refusals: an explicit error result, and a success message with no
// result field at all.
TEST_F(CancelAndRebookTest, RefusalsShowTheProblemAlertAndKeepTheRow) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
    };
    const Case cases[] = {
        {"refused", FakeBackend::json({{"result", "error"}, {"message", "No"}})},
        {"no result", FakeBackend::json({{"message", "Workout successfully cancelled"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // start resets the fixture and screen size, so each case begins with a fresh list and an
        // empty backend.
        start({375, 667});
        loadThree();
        auto list = showList();
        // A refusal reads the list again, so a read is queued. Leaving it out would let the reload
        // take whatever reply the next case queues.
        readBack();
        // The held reply keeps the cancel in flight, so the disabled button and the spinner can be
        // seen before the answer.
        backend->queue("POST", "workouts", c.reply.heldBack());
        confirmCancel(*list, 0);
        // A fatal failure inside confirmCancel only left the helper. Returning here stops the case
        // from using an alert that never appeared.
        if (HasFatalFailure()) return;
        auto cell = upcomingRow(*list, 0);
        ASSERT_NE(cell, nullptr);
        // While the cancel waits, its own button is off and the spinner shows, so the same session
        // cannot be sent twice.
        EXPECT_FALSE(cell->cancelButton->isEnabled());
        EXPECT_TRUE(spinning());
        // releaseHeld returns true only if a held reply existed, which proves the POST was really
        // made.
        ASSERT_TRUE(backend->releaseHeld("POST", "workouts"));
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        auto alert = driver->presentedAlert();
        EXPECT_EQ(alert->title, "There was a problem\nwhile cancelling this Workout");
        EXPECT_EQ(alert->message, "Please contact support@trevalyne.example\nfor more details.");
        // The reply re-enables the same cell's button and stops the spinner before the problem
        // alert is dismissed.
        EXPECT_TRUE(cell->cancelButton->isEnabled());
        EXPECT_FALSE(spinning());
        EXPECT_EQ(ids().size(), 3u);
        driver->tapAlertAction("OK");
        driver->settle();
        // A refusal cancelled nothing, so neither the team notice nor analytics fire, even after
        // OK.
        EXPECT_TRUE(notices().empty());
        EXPECT_TRUE(events().empty());
        // A refusal reads the list again; its reply must land before the
        // next case queues its own list, or it takes that one.
        ASSERT_TRUE(pump([] { return !Workouts::isReloading(); }));
    }
}

// A cancel refused in a plain sentence shows the backend's reason, like a
// refused booking or purchase; anything else (too long, JSON, markup, a
// trace, a server's fault) gets the support line. "OK" is on screen and
// closes the alert whatever the reason said.
TEST_F(CancelAndRebookTest, ARefusalShowsItsReasonOnlyWhenItIsAPlainSentence) {
    // refusalCases yields named replies, each with a reason and a flag saying whether that reason
    // is plain enough to show. Each case runs at both screen sizes.
    for (const auto& c : screentest::refusalCases("This workout is cancelled already."))
        for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
            SCOPED_TRACE(c.name + " " + screentest::sizeName(size));
            // Each size gets a fresh fixture, so a previous case's alert or pending reload cannot
            // leak into this one.
            start(size);
            loadThree();
            auto list = showList();
            backend->queue("POST", "workouts", c.reply);
            confirmCancel(*list, 0);
            if (HasFatalFailure()) return;
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            auto alert = driver->presentedAlert();
            EXPECT_EQ(alert->title, "There was a problem\nwhile cancelling this Workout");
            // Where the reason is not shown, the fixed support text stands in; the title never
            // changes.
            EXPECT_EQ(alert->message,
                      c.shown ? c.reason : "Please contact support@trevalyne.example\nfor more details.");
            // The first alert button must fit on screen at both sizes, including the 320 by 480
            // one, where long reasons could push it off.
            screentest::expectFirstAlertButtonOnScreen(*driver, size);
            // Only the small screen with a shown reason is captured for the gallery, under one
            // fixed name.
            if (size.height == 480 && c.shown) gallery("CancelRefused-reason");
            driver->tapAlertAction("OK");
            driver->settle();
            EXPECT_FALSE(driver->presentedAlert().has_value());
            EXPECT_TRUE(notices().empty());
            // The refusal's reload must finish before the next iteration queues its own list, or
            // that reload would take it.
            ASSERT_TRUE(pump([] { return !Workouts::isReloading(); }));
        }
}

// The account's other phone cancelled the session first: the refusal is
// shown, and the list is read again, so the session's row goes.
TEST_F(CancelAndRebookTest, ARefusedCancelReadsTheListAgainSoASessionCancelledElsewhereGoes) {
    // The refusal comes with a read back in which u3 is already gone, as if cancelled from another
    // device.
    loadThree();
    auto list = showList();
    backend->queue("POST", "workouts",
                   FakeBackend::json({{"result", "error"}, {"message", "This workout is cancelled already."}}));
    // This read omits u3, so the reload triggered by the refusal removes its row.
    backend->queue("GET", "workouts",
                   FakeBackend::json({{"result", "success"},
                                      {"data", {item("u1", "2024-03-11", "09:00:00"), item("u2", "2024-03-12", "17:30:00"),
                                                item("p1", "2024-03-09", "10:00:00", "Alex")}}}));
    confirmCancel(*list, 0);  // u3
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    EXPECT_EQ(driver->presentedAlert()->title, "There was a problem\nwhile cancelling this Workout");
    // The list shrinks while the problem alert is still up; the alert does not hold the reload
    // back.
    ASSERT_TRUE(pump([&] { return ids().size() == 2; }));
    driver->tapAlertAction("OK");
    driver->settle();
    EXPECT_EQ(list->collectionView()->numberOfItemsInSection(0), 2);
    // No remaining row's Cancel button may still carry u3's session id, so a stale button cannot
    // target it.
    for (int row = 0; row < 2; ++row) EXPECT_NE(upcomingRow(*list, row)->cancelButton->sessionId, "u3");
    // Nothing was cancelled here: the team is not told.
    EXPECT_TRUE(notices().empty());
}

TEST_F(CancelAndRebookTest, LateSessionWarnsAndForcesWithTheButtonOffUntilTheReply) {
    // Two accepted replies whose message is not the exact cancelled text: one mentioning 12 hours
    // and an empty one. Both lead to the warning, because the read back shows u3 standing.
    for (const char* message : {"Session is within 12 hours", ""}) {
        SCOPED_TRACE(message);
        start({375, 667});
        loadThree();
        auto list = showList();
        // Only a text other than the backend's plain "cancelled" says so.
        ordered_json reply = {{"result", "success"}, {"message", message}};
        backend->queue("POST", "workouts", FakeBackend::json(reply));
        // The read back must show u3 still listed; a read without u3 would count as a done cancel
        // instead of a warning.
        readBack();
        confirmCancel(*list, 0);  // u3
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        auto warning = driver->presentedAlert();
        EXPECT_EQ(warning->title, "Warning!");
        EXPECT_EQ(warning->message, "This session is within 12 hours\nYou will be charged in full.\nDo you want to proceed?");
        EXPECT_THAT(warning->actions, ElementsAre("Cancel Workout", "Nevermind"));
        // While the warning is up, nothing is in flight: the button is on and no spinner shows.
        EXPECT_TRUE(upcomingRow(*list, 0)->cancelButton->isEnabled());
        EXPECT_FALSE(spinning());

        // The forced reply is held to observe the in-flight state. Its odd message shows that a
        // forced cancel's success does not depend on the message text.
        backend->queue("POST", "workouts", FakeBackend::json({{"result", "success"}, {"message", "whatever"}}).heldBack());
        driver->tapAlertAction("Cancel Workout");
        driver->settle();
        // One workout cannot be cancelled twice: the button stays off until the reply.
        EXPECT_FALSE(upcomingRow(*list, 0)->cancelButton->isEnabled());
        EXPECT_TRUE(spinning());
        ASSERT_TRUE(backend->releaseHeld("POST", "workouts"));
        ASSERT_TRUE(pump([&] { return ids().size() == 2; }));
        // The forced cancel removes u3, leaving u2 then u1.
        EXPECT_EQ(ids(), (std::vector<std::string>{"u2", "u1"}));
        auto posts = backend->requests("POST", "workouts");
        ASSERT_EQ(posts.size(), 2u);
        // Only the second POST carries force=1, and it names the session that was warned about.
        EXPECT_EQ(posts[1].value("force"), std::optional<std::string>("1"));
        EXPECT_EQ(posts[1].value("sessionId"), std::optional<std::string>("u3"));
        ASSERT_TRUE(pump([&] { return !notices().empty(); }));
        const std::string text = notices()[0]["text"];
        // A forced cancel's notice ends with an extra Message line, which the plain notice lacks.
        EXPECT_TRUE(text.ends_with("\nSession ID - u3\nMessage - Session Cancelled within 12 hours")) << text;
        EXPECT_EQ(notices()[0]["color"], "#dde00c");
        EXPECT_FALSE(spinning());
    }
}

// An accepted plain cancel without the words that say it is cancelled (a
// full stop added, null, missing, not a text), or a reply that says neither
// yes nor no, is told as the list read back shows it: gone is done (the row
// goes, the team hears of it once, no warning, no forced cancel); standing
// after an acceptance is the 12-hour warning; the read failing too is not
// confirmed, and nothing is posted.
TEST_F(CancelAndRebookTest, ACancelWithoutItsWordsIsToldAsTheListReadBackShows) {
    // None means no read is queued, because the exact message needs none. Gone and Standing queue
    // one read back with or without u3. Fails queues a dropped read.
    enum class Read { None, Gone, Standing, Fails };
    // Done removes the row with no alert. Warning shows the 12-hour question. Unconfirmed shows
    // Not Confirmed and leaves the row.
    enum class Told { Done, Warning, Unconfirmed };
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        Read read;
        Told told;
    };
    // Shorthand so each case fits on one line.
    const auto json = [](const ordered_json& body) { return FakeBackend::json(body); };
    // Reading the table: the same near-miss message gives Done when the read shows u3 gone and
    // Warning when it shows u3 standing. A reply with neither yes nor no (dropped or HTML) gives
    // Unconfirmed when the read is standing or fails.
    const Case cases[] = {
        {"plain message", json({{"result", "success"}, {"message", "Workout successfully cancelled"}}), Read::None,
         Told::Done},
        {"a full stop added, gone", json({{"result", "success"}, {"message", "Workout successfully cancelled."}}),
         Read::Gone, Told::Done},
        {"a full stop added, standing", json({{"result", "success"}, {"message", "Workout successfully cancelled."}}),
         Read::Standing, Told::Warning},
        {"null message, gone", json({{"result", "success"}, {"message", nullptr}}), Read::Gone, Told::Done},
        {"null message, standing", json({{"result", "success"}, {"message", nullptr}}), Read::Standing, Told::Warning},
        {"no message, standing", json({{"result", "success"}}), Read::Standing, Told::Warning},
        {"number message, gone", json({{"result", "success"}, {"message", 1}}), Read::Gone, Told::Done},
        {"204, gone", FakeBackend::raw("", "application/json", 204), Read::Gone, Told::Done},
        {"Success, gone", json({{"result", "Success"}}), Read::Gone, Told::Done},
        {"dropped, read fails", FakeBackend::drop(), Read::Fails, Told::Unconfirmed},
        // Neither yes nor no, and the list read back shows it standing: a
        // second read decides; not confirmed meanwhile.
        {"html, standing", FakeBackend::raw("<html>oops</html>"), Read::Standing, Told::Unconfirmed},
        {"dropped, standing", FakeBackend::drop(), Read::Standing, Told::Unconfirmed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        loadThree();
        auto list = showList();
        backend->queue("POST", "workouts", c.reply);
        // A standing read keeps u3 in the reply; a gone read omits it.
        if (c.read == Read::Gone || c.read == Read::Standing) readBack(c.read == Read::Standing);
        // A failed read means the outcome cannot be decided, which must end as Not Confirmed.
        if (c.read == Read::Fails) backend->queue("GET", "workouts", FakeBackend::drop());
        confirmCancel(*list, 0);  // u3
        // The reads made for the cancel, counted as its outcome is told: one
        // not confirming it calls for a second a few seconds on, whose turn
        // the clock's later moves (transitions) may bring.
        std::size_t reads = 0;
        if (c.told == Told::Done) {
            ASSERT_TRUE(pump([&] { return ids().size() == 2; }));
            // Counted once the row is gone, so the Done outcome used exactly the reads it needed.
            reads = backend->requests("GET", "workouts").size();
            EXPECT_EQ(ids(), (std::vector<std::string>{"u2", "u1"}));
            EXPECT_FALSE(driver->presentedAlert().has_value());
            ASSERT_TRUE(pump([&] { return !notices().empty(); }));
            EXPECT_EQ(notices()[0]["title"], "Session Cancelled");
            const std::string text = notices()[0]["text"];
            // A done plain cancel must not be reported as a late one, even though its message was
            // not the exact text.
            EXPECT_EQ(text.find("within 12 hours"), std::string::npos) << text;
            EXPECT_THAT(events(), ElementsAre("Analytics.send(event, category=User, action=Cancelled Workout)"));
        } else {
            ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            reads = backend->requests("GET", "workouts").size();
            auto alert = driver->presentedAlert();
            if (c.told == Told::Warning) {
                EXPECT_EQ(alert->title, "Warning!");
                // Nevermind declines the forced cancel, so only the first POST is ever made.
                driver->tapAlertAction("Nevermind");
            } else {
                EXPECT_EQ(alert->title, "Not Confirmed");
                EXPECT_EQ(alert->message,
                          "We could not confirm your cancellation. Please check My Workouts before trying again.");
                driver->tapAlertAction("OK");
            }
            driver->settle();
            EXPECT_EQ(ids().size(), 3u);
            // Whatever the alert, the row's button is back on once the outcome is told.
            EXPECT_TRUE(upcomingRow(*list, 0)->cancelButton->isEnabled());
            EXPECT_TRUE(notices().empty());
        }
        const auto posts = backend->requests("POST", "workouts");
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].value("force"), std::nullopt);
        // Worked: "plain message" has Read::None, so zero reads; every other case expects exactly
        // one read before it was told.
        EXPECT_EQ(reads, c.read == Read::None ? 0u : 1u);
        if (c.told == Told::Unconfirmed) {
            // The second read comes on its turn.
            driver->advance(ReadBack::secondReadDelay);
            EXPECT_TRUE(requested("GET", "workouts", 2));
        }
    }
}

// A cancel whose reply is lost and whose read back lags: "Not Confirmed";
// the same cancel tapped again on the row is not sent while the first
// waits. The read a few seconds on shows the session gone: the list says
// "This workout is cancelled" once, the team hears once, nothing is sent
// again.
TEST_F(CancelAndRebookTest, ACancelRepeatedWhileTheFirstWaitsIsSettledByIt) {
    loadThree();
    auto list = showList();
    backend->queue("POST", "workouts", FakeBackend::drop());
    // queue supplies this one lagging read. The on call below answers every read after it.
    readBack(true);  // the read back lags
    // This standing answer shows u3 gone; it settles the waiting cancel when the delayed read
    // arrives.
    backend->on("GET", "workouts",
                FakeBackend::json({{"result", "success"},
                                   {"data", {item("u1", "2024-03-11", "09:00:00"), item("u2", "2024-03-12", "17:30:00"),
                                             item("p1", "2024-03-09", "10:00:00", "Alex")}}}));
    confirmCancel(*list, 0);  // u3
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    EXPECT_EQ(driver->presentedAlert()->title, "Not Confirmed");
    driver->tapAlertAction("OK");
    driver->settle();
    // The repeated confirm on the same session is asserted below to send no second POST while the
    // first cancel still waits.
    confirmCancel(*list, 0);  // u3 again
    // Half a second past the delay puts the second read safely due, whatever rounding the
    // scheduler does.
    foundation::clock().advance(ReadBack::secondReadDelay + 0.5);
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    // The settlement speaks of the cancel as made, since the read shows u3 gone, although its
    // reply was lost.
    EXPECT_EQ(driver->presentedAlert()->title, "This workout is cancelled");
    driver->tapAlertAction("OK");
    drain();
    EXPECT_FALSE(driver->presentedAlert().has_value());
    ASSERT_TRUE(pump([&] { return !notices().empty(); }));
    drain();
    // Two confirms on one session give one notice, because only the first cancel was sent and
    // settled.
    EXPECT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0]["title"], "Session Cancelled");
    EXPECT_EQ(backend->requests("POST", "workouts").size(), 1u);
    EXPECT_EQ(ids(), (std::vector<std::string>{"u2", "u1"}));
    // No read back stays scheduled once the cancel is settled.
    EXPECT_EQ(ReadBack::pending(), 0u);
}

// Two cancels whose replies and reads back are lost, both left waiting,
// settled by the reads that come later: each alert names its own workout, so neither reads
// as the other shown twice; the team hears once per session.
TEST_F(CancelAndRebookTest, TwoCancelsSettledLaterAreEachToldByTheirWorkout) {
    loadThree();
    auto list = showList();
    // After u3's cancel stays unconfirmed, u3 is still row 0, so row 1 is u2.
    for (const int row : {0, 1}) {  // u3, then u2
        backend->queue("POST", "workouts", FakeBackend::drop());
        // The read after each cancel is dropped too, so both end as Not Confirmed with a delayed
        // read pending.
        backend->queue("GET", "workouts", FakeBackend::drop());  // and its read back
        confirmCancel(*list, row);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        ASSERT_EQ(driver->presentedAlert()->title, "Not Confirmed") << driver->presentedAlert()->message;
        driver->tapAlertAction("OK");
        driver->settle();
    }
    // Every later read lists only u1 and p1, so both u2 and u3 show as cancelled.
    backend->on("GET", "workouts",
                FakeBackend::json({{"result", "success"},
                                   {"data", {item("u1", "2024-03-11", "09:00:00"), item("p1", "2024-03-09", "10:00:00", "Alex")}}}));
    // One read may settle both, or each its own (a read overlapped by the
    // other's is tried again a few seconds later).
    for (int round = 0; round < 4 && notices().size() < 2; ++round) {
        foundation::clock().advance(ReadBack::secondReadDelay + 0.5);
        drain();
    }
    ASSERT_TRUE(pump([&] { return notices().size() >= 2; }));
    drain();
    std::vector<std::string> told;
    // Collects up to four settlement alerts, dismissing each one; it stops when none is left.
    for (int i = 0; i < 4; ++i) {
        driver->settle();
        auto alert = driver->presentedAlert();
        if (!alert) break;
        EXPECT_EQ(alert->title, "This workout is cancelled");
        told.push_back(alert->message);
        driver->tapAlertAction("OK");
        drain();
    }
    // Sorted because the two settlements may come in either order. Each message names its own
    // session's start, so duplicates would show as equal entries.
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{
                        "Your workout on Tuesday, March 12, 2024 at 5:30\u202fPM is cancelled. Please check My Workouts.",
                        "Your workout on Wednesday, March 13, 2024 at 8:00\u202fAM is cancelled. Please check My Workouts."}));
    // One notice per session, not one per read that saw it gone.
    EXPECT_EQ(notices().size(), 2u);
    EXPECT_EQ(ReadBack::pending(), 0u);
}

// A cancel whose reply is lost and whose read back lags, its "Not
// Confirmed" still up when the second read settles it: the settlement's
// alert takes its place, and after its OK nothing of the cancel is left.
TEST_F(CancelAndRebookTest, TheSettlementsAlertTakesThePlaceOfNotConfirmed) {
    // made chooses whether the delayed read shows u3 gone, giving the cancelled alert, or still
    // standing, giving the not-cancelled alert.
    for (const bool made : {true, false}) {
        SCOPED_TRACE(made ? "cancelled" : "not cancelled");
        start({375, 667});
        loadThree();
        auto list = showList();
        backend->queue("POST", "workouts", FakeBackend::drop());
        // Two reads are queued in order: the first lags with u3 listed, and the second decides.
        readBack(true);  // the read back lags
        readBack(!made);
        confirmCancel(*list, 0);  // u3
        // Waits for Not Confirmed specifically, so the settlement arrives while that alert is
        // still up.
        ASSERT_TRUE(pump([&] {
            auto shown = driver->presentedAlert();
            return shown && shown->title == "Not Confirmed";
        }));
        foundation::clock().advance(ReadBack::secondReadDelay + 0.5);
        // The second GET must have been made before the alerts are collected.
        ASSERT_TRUE(pump([&] { return backend->requests("GET", "workouts").size() >= 2; }));
        drain();
        std::vector<std::string> shown;
        for (int i = 0; i < 4; ++i) {
            driver->settle();
            auto alert = driver->presentedAlert();
            if (!alert) break;
            shown.push_back(alert->title);
            driver->tapAlertAction("OK");
            drain();
        }
        // Exactly one title: the settlement replaces Not Confirmed rather than queueing behind it,
        // and nothing follows its OK.
        EXPECT_EQ(shown, std::vector<std::string>{made ? "This workout is cancelled" : "Not Cancelled"});
    }
}

// A plain cancel whose reply is lost (dropped, empty, success in another
// spelling), of a session the list read back shows standing: within 12
// hours the backend does not cancel plainly, so the client still gets the
// 12-hour warning, whose "Cancel Workout" forces it; a session further off
// may yet show cancelled on a second read, so it is Not Confirmed.
TEST_F(CancelAndRebookTest, ALostPlainCancelOfASessionStillStandingWarnsWithin12Hours) {
    // Each case pairs a lost or unclear plain reply with a session start at some distance from the
    // fixed noon. warned marks the starts under 12 hours away.
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        const char* start;  // on fixedNow's day, 12:00 in this zone
        bool warned;
    };
    const Case cases[] = {
        {"dropped, 8 hours off", FakeBackend::drop(), "20:00:00", true},
        {"204, 11:30 off", FakeBackend::raw("", "application/json", 204), "23:30:00", true},
        {"Success, 8 hours off", FakeBackend::json({{"result", "Success"}}), "20:00:00", true},
        {"dropped, 12:30 off", FakeBackend::drop(), "2024-03-11 00:30:00", false},
        {"dropped, a day off", FakeBackend::drop(), "2024-03-11 12:00:00", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        // Worked: a start of "20:00:00" has 8 characters, so it keeps the default day. A full
        // "YYYY-MM-DD hh:mm:ss" value has more than 8, so it splits into its first ten characters
        // and those from index 11, skipping the space.
        std::string day = "2024-03-10", at = c.start;
        if (at.size() > 8) {
            day = at.substr(0, 10);
            at = at.substr(11);
        }
        // Listed first: the row at the top.
        const std::vector<ordered_json> items = {item("u1", "2024-03-12", "09:00:00"), item("soon", day, at)};
        load(items);
        auto list = showList();
        backend->queue("POST", "workouts", c.reply);
        // The read back lists both sessions, so soon is still standing after the lost cancel.
        backend->queue("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", items}}));
        confirmCancel(*list, 0);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        auto alert = driver->presentedAlert();
        // The list is unchanged while the alert is up, in both outcomes.
        EXPECT_EQ(ids(), (std::vector<std::string>{"soon", "u1"}));
        if (!c.warned) {
            EXPECT_EQ(alert->title, "Not Confirmed");
            driver->tapAlertAction("OK");
            driver->settle();
            // A Not Confirmed session further off sends no forced cancel and no notice.
            EXPECT_EQ(backend->requests("POST", "workouts").size(), 1u);
            EXPECT_TRUE(notices().empty());
            continue;
        }
        EXPECT_EQ(alert->title, "Warning!");
        EXPECT_EQ(alert->message, "This session is within 12 hours\nYou will be charged in full.\nDo you want to proceed?");
        EXPECT_TRUE(notices().empty());
        // This forced reply's message differs from the exact text; the forced path still counts it
        // as done.
        backend->queue("POST", "workouts",
                       FakeBackend::json({{"result", "success"}, {"message", "Workout cancelled; the session is charged in full."}}));
        // Settling once more lets the queued reply be in place before the confirm tap sends the
        // POST.
        driver->settle();
        driver->tapAlertAction("Cancel Workout");
        driver->settle();
        ASSERT_TRUE(pump([&] { return ids().size() == 1; }));
        EXPECT_EQ(ids(), std::vector<std::string>{"u1"});
        auto posts = backend->requests("POST", "workouts");
        ASSERT_EQ(posts.size(), 2u);
        // The lost first POST carried no force field; only the confirmed warning adds force=1.
        EXPECT_EQ(posts[0].value("force"), std::nullopt);
        EXPECT_EQ(posts[1].value("force"), std::optional<std::string>("1"));
        EXPECT_EQ(posts[1].value("sessionId"), std::optional<std::string>("soon"));
        ASSERT_TRUE(pump([&] { return !notices().empty(); }));
        const std::string text = notices()[0]["text"];
        EXPECT_TRUE(text.ends_with("\nSession ID - soon\nMessage - Session Cancelled within 12 hours")) << text;
        // One notice, for the forced cancel only; the lost plain one told nobody.
        EXPECT_EQ(notices().size(), 1u);
    }
}

// A cancel refused without a "result" that says so (none, null, false, a
// number, or a status of 400 or more) cancelled nothing: the reason is
// shown, the row stays, and the team is told nothing.
TEST_F(CancelAndRebookTest, ACancelRefusedWithoutAResultTextKeepsTheSession) {
    const std::string reason = "This workout has already started.";
    // refusalShapes builds replies that refuse without a result text, each carrying the same
    // reason, which must reach the alert unchanged.
    for (const auto& shape : screentest::refusalShapes(reason)) {
        SCOPED_TRACE(shape.name);
        start({375, 667});
        loadThree();
        auto list = showList();
        backend->queue("POST", "workouts", shape.reply);
        confirmCancel(*list, 0);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        auto alert = driver->presentedAlert();
        EXPECT_EQ(alert->title, "There was a problem\nwhile cancelling this Workout");
        EXPECT_EQ(alert->message, reason);
        EXPECT_EQ(ids().size(), 3u);
        driver->tapAlertAction("OK");
        driver->settle();
        EXPECT_TRUE(notices().empty());
        EXPECT_TRUE(events().empty());
        // One POST only: a refusal never turns into a forced retry.
        EXPECT_EQ(backend->requests("POST", "workouts").size(), 1u);
        // The refusal's reload must finish before the next shape queues anything.
        ASSERT_TRUE(pump([] { return !Workouts::isReloading(); }));
    }
}

TEST_F(CancelAndRebookTest, WarningNevermindKeepsTheRow) {
    loadThree();
    auto list = showList();
    // A success whose message mentions 12 hours, with u3 standing in the read back, leads to the
    // warning.
    backend->queue("POST", "workouts", FakeBackend::json({{"result", "success"}, {"message", "Session is within 12 hours"}}));
    readBack();
    confirmCancel(*list, 0);
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    driver->tapAlertAction("Nevermind");
    driver->settle();
    EXPECT_EQ(ids().size(), 3u);
    EXPECT_TRUE(upcomingRow(*list, 0)->cancelButton->isEnabled());
    // Declining the warning sends nothing more than the first POST, and the row's button is back
    // on.
    EXPECT_EQ(backend->requests("POST", "workouts").size(), 1u);
}

TEST_F(CancelAndRebookTest, AReplyAfterARefreshRemovesTheSessionItNames) {
    loadThree();
    auto list = showList();
    // u3 is row 0 now; its cancel answers late.
    backend->queue("POST", "workouts",
                   FakeBackend::json({{"result", "success"}, {"message", "Workout successfully cancelled"}}).heldBack());
    confirmCancel(*list, 0);
    // Meanwhile a refresh brings another order: u3 is last.
    backend->queue("GET", "workouts",
                   FakeBackend::json({{"result", "success"},
                                      {"data", {item("u3", "2024-03-13", "08:00:00"), item("u0", "2024-03-10", "20:00:00"),
                                                item("u2", "2024-03-12", "17:30:00")}}}));
    // Pulling the list down starts a refresh, which takes the GET queued above.
    list->collectionView()->userScroll({0, -250});
    ASSERT_TRUE(pump([&] { return !list->refreshControl->isRefreshing(); }));
    // The refresh's order u3, u0, u2 shows reversed, so u3 is now the last row.
    EXPECT_EQ(ids(), (std::vector<std::string>{"u2", "u0", "u3"}));
    ASSERT_TRUE(backend->releaseHeld("POST", "workouts"));
    ASSERT_TRUE(pump([&] { return ids().size() == 2; }));
    // The late reply removes u3 by its id, not whatever sits at the row that was tapped.
    EXPECT_EQ(ids(), (std::vector<std::string>{"u2", "u0"}));
    ASSERT_TRUE(pump([&] { return !notices().empty(); }));
    // The notice names u3 as well, so the report follows the session, not the row.
    EXPECT_TRUE(std::string(notices()[0]["text"]).ends_with("Session ID - u3"));
}

TEST_F(CancelAndRebookTest, TheConfirmationActsOnTheSessionTappedWhateverTheListDoesMeanwhile) {
    struct Case {
        const char* name;
        std::vector<ordered_json> refill;
        // sent says whether u3 survives the refresh; if it is gone, confirming must send nothing.
        bool sent;
    };
    const Case cases[] = {
        {"moved", {item("u0", "2024-03-10", "20:00:00"), item("u3", "2024-03-13", "08:00:00"),
                   item("u2", "2024-03-12", "17:30:00")}, true},
        {"gone", {item("u0", "2024-03-10", "20:00:00"), item("u2", "2024-03-12", "17:30:00")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        loadThree();
        auto list = showList();
        // The row is kept across the refresh, so the same cell object can be checked after it is
        // reused for another session.
        auto row = upcomingRow(*list, 0);  // u3
        ASSERT_EQ(row->cancelButton->sessionId, std::optional<std::string>("u3"));
        driver->tap(*row->cancelButton);
        driver->settle();
        ASSERT_TRUE(driver->presentedAlert());
        // While the question is up a refresh lands and the reused rows show other sessions.
        backend->queue("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", c.refill}}));
        // The refresh lands while the question is still on screen.
        list->collectionView()->userScroll({0, -250});
        ASSERT_TRUE(pump([&] { return !list->refreshControl->isRefreshing(); }));
        driver->layout();
        if (c.sent) {
            // The kept cell now shows another session; confirming by the cell's current id would
            // cancel the wrong one.
            ASSERT_NE(row->cancelButton->sessionId, std::optional<std::string>("u3"));
        }
        backend->queue("POST", "workouts",
                       FakeBackend::json({{"result", "success"}, {"message", "Workout successfully cancelled"}}));
        driver->tapAlertAction("Cancel Workout");
        driver->settle();
        if (c.sent) {
            ASSERT_TRUE(pump([&] { return ids().size() == 2; }));
            auto posts = backend->requests("POST", "workouts");
            ASSERT_EQ(posts.size(), 1u);
            // The POST still names u3, the session that was tapped.
            EXPECT_EQ(posts[0].value("sessionId"), std::optional<std::string>("u3"));
            EXPECT_EQ(ids(), (std::vector<std::string>{"u2", "u0"}));
            ASSERT_TRUE(pump([&] { return !notices().empty(); }));
            EXPECT_TRUE(std::string(notices()[0]["text"]).ends_with("Session ID - u3"));
        } else {
            // With u3 gone, confirming sends nothing: no spinner, and every row's button stays on.
            EXPECT_FALSE(spinning());
            EXPECT_EQ(ids(), (std::vector<std::string>{"u2", "u0"}));
            for (int r = 0; r < 2; ++r) EXPECT_TRUE(upcomingRow(*list, r)->cancelButton->isEnabled());
        }
        // In both cases the confirmation is dismissed and nothing replaces it.
        EXPECT_FALSE(driver->presentedAlert());
    }
}

TEST_F(CancelAndRebookTest, TheWarningForcesTheSessionItWarnedAboutOrNothingWhenItIsGone) {
    loadThree();
    auto list = showList();
    // A message other than the exact text, plus a standing read back, gives the warning.
    backend->queue("POST", "workouts", FakeBackend::json({{"result", "success"}, {"message", "Within 12 hours"}}));
    readBack();
    confirmCancel(*list, 0);  // u3
    ASSERT_TRUE(pump([&] { return driver->presentedAlert() && driver->presentedAlert()->title == "Warning!"; }));
    // The warning is up when a refresh shows u3 gone.
    backend->queue("GET", "workouts",
                   FakeBackend::json({{"result", "success"},
                                      {"data", {item("u1", "2024-03-11", "09:00:00"), item("u2", "2024-03-12", "17:30:00")}}}));
    // The refresh while the warning is up omits u3.
    list->collectionView()->userScroll({0, -250});
    ASSERT_TRUE(pump([&] { return !list->refreshControl->isRefreshing(); }));
    driver->layout();
    driver->tapAlertAction("Cancel Workout");
    driver->settle();
    // Confirming the warning after u3 vanished sends no forced POST; the single POST is the
    // original one.
    EXPECT_EQ(backend->requests("POST", "workouts").size(), 1u);
    EXPECT_FALSE(spinning());
    EXPECT_EQ(ids(), (std::vector<std::string>{"u2", "u1"}));
}

TEST_F(CancelAndRebookTest, AReplyLandingWhileAnotherAlertIsUpIsShownAfterIt) {
    loadThree();
    auto list = showList();
    // u3's cancel is refused late, while u2's confirmation is up.
    backend->queue("POST", "workouts", FakeBackend::json({{"result", "error"}}).heldBack());
    confirmCancel(*list, 0);
    // The second row is u2; its Cancel opens its own question while u3's cancel waits.
    driver->tap(*upcomingRow(*list, 1)->cancelButton);
    driver->settle();
    ASSERT_EQ(driver->presentedAlert()->title, "Cancel Workout?");
    ASSERT_TRUE(backend->releaseHeld("POST", "workouts"));
    // The reply is handled when it lands (the spinner stops), but its alert is not shown over the
    // open question.
    ASSERT_TRUE(pump([&] { return !spinning(); }));
    driver->settle();
    // The question stays on top until the client answers it.
    EXPECT_EQ(driver->presentedAlert()->title, "Cancel Workout?");
    driver->tapAlertAction("Nevermind");
    driver->settle();
    // The waiting problem alert appears only after Nevermind dismissed the question.
    auto problem = driver->presentedAlert();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->title, "There was a problem\nwhile cancelling this Workout");
    driver->tapAlertAction("OK");
    driver->settle();
    EXPECT_FALSE(driver->presentedAlert());
    EXPECT_EQ(ids().size(), 3u);
}

TEST_F(CancelAndRebookTest, ARefreshAnsweredBeforeTheCancelDoesNotBringTheSessionBack) {
    loadThree();
    auto list = showList();
    // The pull's reply was made before the cancel and still lists u3.
    backend->queue("GET", "workouts",
                   FakeBackend::json({{"result", "success"},
                                      {"data", {item("u1", "2024-03-11", "09:00:00"), item("u2", "2024-03-12", "17:30:00"),
                                                item("u3", "2024-03-13", "08:00:00")}}})
                       .heldBack());
    // The next list read omits u3.
    backend->queue("GET", "workouts",
                   FakeBackend::json({{"result", "success"},
                                      {"data", {item("u1", "2024-03-11", "09:00:00"), item("u2", "2024-03-12", "17:30:00")}}}));
    list->collectionView()->userScroll({0, -250});
    // The pull has sent its read before the cancel begins.
    ASSERT_TRUE(requested("GET", "workouts"));
    backend->queue("POST", "workouts",
                   FakeBackend::json({{"result", "success"}, {"message", "Workout successfully cancelled"}}));
    confirmCancel(*list, 0);  // u3
    ASSERT_TRUE(pump([&] { return ids().size() == 2; }));
    // A second list read must go out before the stale pull reply is released.
    ASSERT_TRUE(requested("GET", "workouts", 2));
    ASSERT_TRUE(backend->releaseHeld("GET", "workouts"));
    ASSERT_TRUE(pump([&] { return !list->refreshControl->isRefreshing(); }));
    drain();
    // The stale pull reply, released last, does not bring u3 back.
    EXPECT_EQ(ids(), (std::vector<std::string>{"u2", "u1"}));
}

// A cancel the backend made after the client logged out: the team is told
// all the same (with the account that cancelled), and nothing of it is
// stored for whoever comes next.
TEST_F(CancelAndRebookTest, ACancelAnsweredAfterLogOutStillTellsTheTeam) {
    loadThree();
    auto list = showList();
    backend->queue("POST", "workouts",
                   FakeBackend::json({{"result", "success"}, {"message", "Workout successfully cancelled"}}).heldBack());
    confirmCancel(*list, 1);  // u2
    ASSERT_TRUE(requested("POST", "workouts"));
    // Cleared so the checks below see only requests made after the log-out.
    backend->clearRequests();
    // Log-out, then another account signs in.
    endSession();
    user()->signOutLocally();
    beginSession();
    user()->accessToken = "other";
    ASSERT_TRUE(backend->releaseHeld("POST", "workouts"));
    ASSERT_TRUE(pump([&] { return !notices().empty(); }));
    drain();
    auto notice = notices()[0];
    EXPECT_EQ(notice["title"], "Session Cancelled");
    // The notice uses the details of the account that cancelled, exactly as in the plain success
    // test.
    EXPECT_EQ(notice["text"], "Client - Dana\nEmail - dana@example.com\nDate/Time - Tuesday, March 12, 2024 at "
                              "5:30\u202fPM\nSession ID - u2");
    EXPECT_EQ(notices().size(), 1u);
    // No profile read and no analytics event are made for the account now signed in.
    EXPECT_TRUE(backend->requests("GET", "profile").empty());
    EXPECT_TRUE(events().empty());
    // No alert is shown to the new account about the old account's cancel.
    EXPECT_FALSE(driver->presentedAlert());
}

// Cancel, then My Workouts left and opened again before the reply (its
// reload still lists the session): once the cancel is answered, the new
// list no longer shows the session as upcoming, nor its Cancel button.
TEST_F(CancelAndRebookTest, ACancelAnsweredAfterTheListWasOpenedAgainLeavesItsNewList) {
    loadThree();
    auto list = showList();
    backend->queue("POST", "workouts",
                   FakeBackend::json({{"result", "success"}, {"message", "Workout successfully cancelled"}}).heldBack());
    confirmCancel(*list, 1);  // u2
    ASSERT_TRUE(requested("POST", "workouts"));
    // Leaving the list and dropping the pointer means the reply finds no original list to update.
    navigation->popViewControllerAnimated(false);
    driver->settle();
    list.reset();
    // Opened again: its reload was answered before the cancel.
    load({item("u1", "2024-03-11", "09:00:00"), item("u2", "2024-03-12", "17:30:00"),
          item("u3", "2024-03-13", "08:00:00")});
    auto again = showList();
    ASSERT_EQ(again->collectionView()->numberOfItemsInSection(0), 3);

    ASSERT_TRUE(backend->releaseHeld("POST", "workouts"));
    ASSERT_TRUE(pump([&] { return ids().size() == 2; }));
    drain();
    driver->layout();
    // The late reply removes u2 from the new list, leaving u3 then u1.
    EXPECT_EQ(ids(), (std::vector<std::string>{"u3", "u1"}));
    ASSERT_EQ(again->collectionView()->numberOfItemsInSection(0), 2);
    for (int row = 0; row < 2; ++row) {
        auto cell = upcomingRow(*again, row);
        ASSERT_TRUE(cell);
        // No reused cell in the new list keeps u2's Cancel button.
        EXPECT_NE(cell->cancelButton->sessionId, std::optional<std::string>("u2"));
    }
    EXPECT_EQ(notices().size(), 1u);
}

TEST_F(CancelAndRebookTest, TwoCancelsAtOnceLeaveNoSpinner) {
    loadThree();
    auto list = showList();
    const auto ok = FakeBackend::json({{"result", "success"}, {"message", "Workout successfully cancelled"}});
    // The first to arrive is answered last.
    backend->queue("POST", "workouts", ok.heldBack());
    backend->queue("POST", "workouts", ok);
    confirmCancel(*list, 0);
    confirmCancel(*list, 1);
    // The second cancel finishes first and removes u2, while u3's cancel is still pending.
    ASSERT_TRUE(pump([&] { return ids().size() == 2; }));
    ASSERT_TRUE(backend->releaseHeld("POST", "workouts"));
    ASSERT_TRUE(pump([&] { return ids().size() == 1; }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"u1"}));
    drain();
    for (const auto& v : driver->findViews<ui::ActivityIndicatorView>()) EXPECT_FALSE(v->isAnimating());
    // Once both cancels are answered, no activity indicator is left, spinning or not.
    EXPECT_TRUE(driver->findViews<ui::ActivityIndicatorView>().empty());
}

TEST_F(CancelAndRebookTest, ARebookReplyAfterTheClientWentElsewhereOpensNothingThere) {
    // The case with free times would otherwise open the filter; the case with none would otherwise
    // show an alert. Neither may happen on the other screen.
    for (bool freeTimes : {true, false}) {
        SCOPED_TRACE(freeTimes ? "free times" : "none");
        start({375, 667});
        loadThree();
        auto list = showList();
        // Cleared so that only the trainer read made by this rebook is counted.
        backend->clearRequests();
        backend->queue("GET", "trainersInfo",
                       FakeBackend::json(freeTimes ? ordered_json{{"slots-available", {{"2024-03-15", {"09:00:00"}}}},
                                                                  {"classType", {"Yoga"}}}
                                                   : ordered_json{{"message", "empty"}})
                           .heldBack());
        auto cell = archivedRow(*list, 0);
        driver->tap(*cell->rebookButton);
        // The side menu takes the client to another screen before the reply.
        auto elsewhere = std::make_shared<ui::ViewController>();
        // Pushed without animation, so the list is no longer on top when the reply lands.
        navigation->pushViewController(elsewhere, false);
        driver->settle();
        ASSERT_TRUE(backend->releaseHeld("GET", "trainersInfo"));
        // The rebooking state ends even though nothing opens, so the list is usable again.
        ASSERT_TRUE(pump([&] { return !list->isRebooking(); }));
        driver->settle();
        EXPECT_EQ(navigation->topViewController(), elsewhere.get());
        EXPECT_FALSE(driver->presentedAlert());
        // The Rebook button is back on for when the client returns.
        EXPECT_TRUE(cell->rebookButton->isEnabled());
        EXPECT_FALSE(spinning());
    }
}

TEST_F(CancelAndRebookTest, WhileRebookTimesLoadTheRowsAreDeafAndTheSideMenuAnswers) {
    loadThree();
    auto list = showList();
    backend->clearRequests();
    backend->queue("GET", "trainersInfo",
                   FakeBackend::json({{"slots-available", {{"2024-03-15", {"09:00:00"}}}}, {"classType", {"Yoga"}}})
                       .heldBack());
    auto cell = archivedRow(*list, 0);
    ASSERT_NE(cell, nullptr);
    driver->tap(*cell->rebookButton);
    // The trainer read has gone out, so the list is now in its rebooking state.
    ASSERT_TRUE(pump([&] { return !backend->requests("GET", "trainersInfo").empty(); }));
    // Rows: no second rebooking, no cancel question, no details.
    list->rebookWorkout(cell->rebookButton.get());
    driver->tap(*upcomingRow(*list, 0)->cancelButton);
    list->collectionViewDidSelectItemAtIndexPath(list->collectionView(), ui::IndexPath::forItem(0, 0));
    driver->settle();
    EXPECT_FALSE(driver->presentedAlert());
    EXPECT_EQ(navigation->topViewController(), list.get());
    // The side menu opens and its entries answer.
    driver->tap(*list->sideMenu.menuButton);
    driver->settle();
    ASSERT_TRUE(list->sideMenu.isOpen);
    driver->tap(*list->sideMenu.menu->myAccountButton);
    driver->settle();
    ASSERT_NE(dynamic_cast<MyAccount*>(navigation->topViewController()), nullptr);
    // Releasing every held reply lets the trainer info land after the client has left.
    backend->releaseHeld();
    ASSERT_TRUE(pump([&] { return !list->isRebooking(); }));
    driver->settle();
    EXPECT_NE(dynamic_cast<MyAccount*>(navigation->topViewController()), nullptr);
    EXPECT_FALSE(driver->presentedAlert());
    // The repeated rebook call made no second trainer read.
    EXPECT_EQ(backend->requests("GET", "trainersInfo").size(), 1u);
    EXPECT_FALSE(spinning());
}

TEST_F(CancelAndRebookTest, RebookCopiesTheWorkoutAndOpensTheFilter) {
    loadThree();
    auto list = showList();
    backend->queue("GET", "trainersInfo",
                   FakeBackend::json({{"slots-available", {{"2024-03-15", {"09:00:00", "10:00:00"}}}},
                                      {"classType", {"Yoga", "Boxing"}}})
                       .heldBack());
    auto cell = archivedRow(*list, 0);
    ASSERT_NE(cell, nullptr);
    driver->tap(*cell->rebookButton);
    // The tapped Rebook button is off while trainer info loads.
    EXPECT_FALSE(cell->rebookButton->isEnabled());
    EXPECT_TRUE(list->isRebooking());
    // The rows are deaf to touches meanwhile.
    driver->tap(*cell->rebookButton);
    list->rebookWorkout(cell->rebookButton.get());
    // The search is filled from the archived workout before the trainer reply arrives.
    EXPECT_EQ(search()->classType, "Yoga");
    EXPECT_EQ(search()->location, "12 Pier St, Springfield");
    EXPECT_EQ(search()->classSize, "1-On-1");
    ASSERT_TRUE(backend->releaseHeld("GET", "trainersInfo"));
    // The filter is pushed on top of the two existing controllers.
    ASSERT_TRUE(pump([&] { return navigation->viewControllers().size() == 3; }));
    driver->settle();
    auto filter = std::dynamic_pointer_cast<RebookFilter>(navigation->topViewController()->shared_from_this());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->title(), "Rebook Alex");
    EXPECT_EQ(filter->locationButton->currentTitle(), "12 Pier St, Springfield");
    EXPECT_EQ(filter->trainerName, std::optional<std::string>("Alex"));
    EXPECT_EQ(filter->trainerID, std::optional<std::string>("tr-Alex"));
    // The trainer's class types come from the reply's classType list, in order.
    EXPECT_EQ(filter->trainerClassTypes, (std::optional<std::vector<std::string>>({"Yoga", "Boxing"})));
    ASSERT_TRUE(filter->availability);
    // Both free times listed for that day reach the filter's availability.
    EXPECT_EQ((*filter->availability)["2024-03-15"].size(), 2u);
    auto asked = backend->requests("GET", "trainersInfo");
    ASSERT_EQ(asked.size(), 1u);
    // The trainer read is keyed by the workout's trainer id.
    EXPECT_EQ(asked[0].value("id"), std::optional<std::string>("tr-Alex"));
    EXPECT_FALSE(list->isRebooking());
    EXPECT_TRUE(cell->rebookButton->isEnabled());
}

// A slow network: the rebooking review shows the trainer's photo that the
// list was still downloading, whether it lands before or after the review
// opened, and the photo is asked for once.
TEST_F(CancelAndRebookTest, TheRebookingReviewShowsAPhotoLandingAfterTheListOpened) {
    for (const bool landsAfterReview : {true, false}) {
        SCOPED_TRACE(landsAfterReview ? "lands after the review opened" : "lands while the form shows");
        start({375, 667});
        // Both photo downloads are held, so the list's request stays outstanding when the rebook
        // begins.
        backend->servePhoto("/photos/p1.png", FakeBackend::raw(png, "image/png").heldBack());
        backend->servePhoto("/photos/p1-t.png", FakeBackend::raw(png, "image/png").heldBack());
        loadThree();
        auto list = showList();
        // The list has asked for p1's photo before the rebook starts.
        ASSERT_TRUE(pump([&] { return !backend->requests("GET", "/photos/p1.png").empty(); }));
        backend->queue("GET", "trainersInfo",
                       FakeBackend::json({{"slots-available", {{"2024-03-15", {"09:00:00"}}}},
                                          {"classType", {"Yoga", "Boxing"}}}));
        auto cell = archivedRow(*list, 0);
        ASSERT_NE(cell, nullptr);
        driver->tap(*cell->rebookButton);
        ASSERT_TRUE(pump([&] { return dynamic_cast<RebookFilter*>(navigation->topViewController()) != nullptr; }));
        driver->settle();
        auto* filter = dynamic_cast<RebookFilter*>(navigation->topViewController());
        // The filter opens before any photo has landed, so it has no trainer image yet.
        EXPECT_EQ(filter->trainerImage, nullptr);
        auto& workout = *pastWorkouts().at(0);
        // In this case the photo lands while the filter shows, before the review opens.
        if (!landsAfterReview) {
            backend->releaseHeld();
            ASSERT_TRUE(pump([&] { return workout.trainerThumbnailImage != nullptr; }));
        }
        driver->tap(*filter->timeButton);
        // The pause lets the time picker settle before Apply is tapped.
        driver->advance(0.6);
        driver->tap(*filter->applyFilterButton);
        driver->settle();
        auto* review = dynamic_cast<RebookTrainer*>(navigation->topViewController());
        ASSERT_TRUE(review);
        if (landsAfterReview) {
            // In this case the review opens with no photo, and the photo is released afterwards.
            EXPECT_EQ(review->reviewHeader->photo->image(), nullptr);
            backend->releaseHeld();
        }
        ASSERT_TRUE(pump([&] { return review->reviewHeader->photo->image() != nullptr; }));
        // The review shows the workout's own thumbnail image, not the bundled placeholder.
        EXPECT_EQ(review->reviewHeader->photo->image(), workout.trainerThumbnailImage);
        EXPECT_NE(review->reviewHeader->photo->image(), ui::Image::named("trevalyne_trainerPhoto"));
        EXPECT_EQ(filter->trainerImage, workout.trainerThumbnailImage);
        // The photo is fetched once; the filter and the review reuse the list's download.
        EXPECT_EQ(backend->requests("GET", "/photos/p1.png").size(), 1u);
    }
}

TEST_F(CancelAndRebookTest, RebookWithoutFreeTimesOrConnectionSaysSo) {
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        const char* title;
        const char* message;
    };
    const char* noTimes = "Currently, this trainer does not have any available times.";
    const Case cases[] = {
        {"empty", FakeBackend::json({{"slots-available", ordered_json::array()}, {"classType", {"Yoga"}}}), "",
         noTimes},
        {"no slots", FakeBackend::json({{"classType", {"Yoga"}}}), "",
         noTimes},
        {"dropped", FakeBackend::drop(), "Error",
         "We could not reach Trevalyne. Please check your connection and try again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        loadThree();
        auto list = showList();
        backend->queue("GET", "trainersInfo", c.reply);
        auto cell = archivedRow(*list, 0);
        driver->tap(*cell->rebookButton);
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        auto alert = driver->presentedAlert();
        EXPECT_EQ(alert->title, c.title);
        EXPECT_EQ(alert->message, c.message);
        // Nothing is pushed: the navigation stack still holds only its two controllers.
        EXPECT_EQ(navigation->viewControllers().size(), 2u);
        EXPECT_FALSE(list->isRebooking());
        EXPECT_TRUE(cell->rebookButton->isEnabled());
    }
}

TEST_F(CancelAndRebookTest, AButtonFromBeforeARefreshDoesNothing) {
    loadThree();
    auto list = showList();
    auto cell = archivedRow(*list, 0);
    // The past list is emptied while the cell still shows p1, as a refresh leaves it before its
    // reply.
    pastWorkouts().clear();  // as a refresh does before its reply
    // A button whose workout is no longer listed sends no trainer read and stays enabled.
    list->rebookWorkout(cell->rebookButton.get());
    EXPECT_TRUE(backend->requests("GET", "trainersInfo").empty());
    EXPECT_TRUE(cell->rebookButton->isEnabled());
    // Selecting the stale archived row pushes no details either.
    list->collectionViewDidSelectItemAtIndexPath(list->collectionView(), ui::IndexPath::forItem(0, 1));
    driver->settle();
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

}  // namespace

namespace {

// Separate fixture name only; it adds nothing to CancelAndRebookTest.
class CancelWhileDetailsShowTest : public CancelAndRebookTest {};

// A cancel's reply that lands while a session's details show over the list
// (the client opened another row meanwhile) shows its alert once the list is
// back, not over those details, which are not the session it speaks of.
TEST_F(CancelWhileDetailsShowTest, TheWarningWaitsForTheListAndActsOnItsSession) {
    loadThree();
    auto list = showList();
    backend->queue("POST", "workouts",
                   FakeBackend::json({{"result", "success"}, {"message", "Session is within 12 hours"}}).heldBack());
    readBack();
    confirmCancel(*list, 0);  // u3
    auto other = upcomingRow(*list, 1);
    ASSERT_NE(other, nullptr);
    // The row's bounds in window coordinates, so a tap inside the row opens its details instead of
    // hitting a button.
    const ui::Rect row = other->convertRect(other->bounds(), nullptr);
    driver->tap(ui::Point{row.x() + 57, row.midY()});
    driver->settle();
    // Details now cover the list; this is the state in which the reply lands.
    ASSERT_NE(top(), list.get());
    const auto* details = top();
    ASSERT_TRUE(backend->releaseHeld("POST", "workouts"));
    ASSERT_TRUE(pump([&] { return !spinning(); }));
    driver->settle();
    // No alert appears over the details, and the details stay on top.
    EXPECT_FALSE(driver->presentedAlert().has_value());
    EXPECT_EQ(top(), details);

    navigation->popViewControllerAnimated(false);
    driver->settle();
    // Once the list is back, the pending warning appears.
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    driver->settle();
    EXPECT_EQ(driver->presentedAlert()->title, "Warning!");
    backend->queue("POST", "workouts", FakeBackend::json({{"result", "success"}, {"message", "whatever"}}));
    driver->tapAlertAction("Cancel Workout");
    driver->settle();
    // On failure, the count of POSTs is printed to show whether the forced cancel went out.
    ASSERT_TRUE(pump([&] { return ids().size() == 2; })) << backend->requests("POST", "workouts").size();
    auto posts = backend->requests("POST", "workouts");
    ASSERT_EQ(posts.size(), 2u);
    // The forced cancel names u3, the warned session, not u2, whose details were opened meanwhile.
    EXPECT_EQ(posts[1].value("sessionId"), std::optional<std::string>("u3"));
    EXPECT_EQ(posts[1].value("force"), std::optional<std::string>("1"));
}

}  // namespace
