// The workouts load and split, the cancel requests, and the photo downloads.
#include "BackendFixture.h"
#include "backend/ReadBack.h"
#include "backend/Reply.h"
#include "foundation/Date.h"

#include <zlib.h>

using namespace backendtest;
using namespace trevalyne;

namespace {

// The bytes the fake backend serves as a good photo in the download tests.
const char pngBytes[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00"
    "\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x44\x0c\x10\x0a\x00\x1f"
    "\xee\x03\xfd\x8b\x5f\x14\xd4\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
// The length constructor keeps every byte, including embedded zeros a C-string constructor would
// stop at, and sizeof minus one drops the terminator the literal adds.
const std::string png(pngBytes, sizeof pngBytes - 1);

// Fixture for the workout tests: it builds backend items, loads them through
// Workouts::getWorkouts, and starts pairs of overlapping reloads.
class WorkoutsTest : public BackendTest {
protected:
    // The zone is set after the base setup, so the expected date and time strings in the tests are
    // read in UTC.
    void SetUp() override {
        BackendTest::SetUp();
        // fixedNow is 2024-03-10 12:00:00 in this zone.
        foundation::TimeZone::setCurrent("UTC");
    }
    // Builds one item as the backend sends it, with a nested trainer object. The default status 1
    // is one the digits test shows stays listed; -1 and 2 do not.
    static ordered_json item(const std::string& id, const std::string& date, const std::string& start,
                             int status = 1) {
        return {{"id", id},
                {"date", date},
                {"start", start},
                {"status", status},
                {"trainer", {{"avatarUrl", "https://p.example/a.png"}, {"thumbnailUrl", "https://p.example/t.png"},
                             {"firstname", "Sam"}}}};
    }
    // Serves the items under a success envelope and runs one load. It uses the account's token, or
    // "tok-1" when none is set, and returns once settle has been given the outcome. When
    // upcomingSeen is given, the upcoming ids are copied inside the completion, so a test can
    // compare the lists during the callback with the lists after it.
    std::shared_ptr<Outcome> load(const ordered_json& items, std::vector<std::string>* upcomingSeen = nullptr) {
        backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", items}}));
        auto o = std::make_shared<Outcome>();
        // The outcome is captured by shared_ptr, so the record stays valid for however long the
        // request takes.
        Workouts::getWorkouts(account().accessToken.empty() ? "tok-1" : account().accessToken, [o, upcomingSeen](const auto& r, const auto& e) {
            o->record(r, e);
            if (upcomingSeen) *upcomingSeen = ids(upcomingWorkouts());
        });
        settle(o);
        return o;
    }
    // Wraps items in the same success envelope as load, but returns the Response so a caller can
    // hold it back before queueing.
    static FakeBackend::Response sessions(const std::vector<ordered_json>& items) {
        return FakeBackend::json({{"result", "success"}, {"data", ordered_json(items)}});
    }
    // Two reloads in flight together, the first sent before the second.
    std::pair<std::shared_ptr<Outcome>, std::shared_ptr<Outcome>> twoReloads(FakeBackend::Response first,
                                                                             FakeBackend::Response second) {
        // Queued replies answer requests in turn: the first request sent gets the first reply.
        backend->queue("GET", "workouts", std::move(first));
        backend->queue("GET", "workouts", std::move(second));
        // Clearing the log makes waitForRequests(1) count only the first reload, not the load that
        // came before it.
        backend->clearRequests();
        auto older = std::make_shared<Outcome>();
        Workouts::getWorkouts("tok-1", [older](const auto& r, const auto& e) { older->record(r, e); });
        // Waiting until the first GET has gone out fixes which reload is older before the second
        // one is started.
        EXPECT_TRUE(backend->waitForRequests(1));
        auto newer = std::make_shared<Outcome>();
        Workouts::getWorkouts("tok-1", [newer](const auto& r, const auto& e) { newer->record(r, e); });
        return {older, newer};
    }
    // Reduces a list to its ids, so order and membership can be compared in one assertion.
    static std::vector<std::string> ids(const std::vector<std::shared_ptr<Workouts>>& list) {
        std::vector<std::string> out;
        for (const auto& w : list) out.push_back(w->id);
        return out;
    }
};

}  // namespace

// Cancelled (-1) and done (2) never enter either list. "now", at exactly 12:00:00, counts as past.
// "next" and "soon" are upcoming and come out in the reverse of their arrival order, while past
// keeps arrival order.
TEST_F(WorkoutsTest, SessionsSplitByDateAndTimeAgainstTheFirstLoadsMoment) {
    auto o = load({item("cancelled", "2024-03-12", "09:00:00", -1), item("done", "2024-03-12", "09:00:00", 2),
                   item("next", "2024-03-12", "09:00:00", 0), item("now", "2024-03-10", "12:00:00"),
                   item("soon", "2024-03-10", "12:01:00"), item("old", "2024-03-09", "23:00:00")});
    EXPECT_EQ(o->result, std::optional<std::string>("success"));
    EXPECT_EQ(todaysDate(), "2024-03-10");
    EXPECT_EQ(todaysTime(), "12:00:00");
    EXPECT_EQ(ids(upcomingWorkouts()), (std::vector<std::string>{"soon", "next"}));
    EXPECT_EQ(ids(pastWorkouts()), (std::vector<std::string>{"now", "old"}));

    // An hour later the split still uses the first load's moment.
    upcomingWorkouts().clear();
    pastWorkouts().clear();
    foundation::clock().advance(3600);
    // 12:30 is already past at the advanced clock of 13:00, so it can only land in upcoming if the
    // first load's 12:00:00 is still the cut-off.
    load(ordered_json::array({item("halfPast", "2024-03-10", "12:30:00")}));
    EXPECT_EQ(todaysTime(), "12:00:00");
    EXPECT_EQ(ids(upcomingWorkouts()), std::vector<std::string>{"halfPast"});
}

// Items from earlier days are capped at ten, but today's past sessions are still added after that
// cap.
TEST_F(WorkoutsTest, EarlierDaysStopAtTenButTodaysPastSessionsDoNot) {
    ordered_json items = ordered_json::array();
    // i % 9 gives d0 to d8 the dates 1 to 9 March, then d9 gets 1 March and d10 gets 2 March, so
    // eleven earlier-day items arrive ahead of "today".
    for (int i = 0; i < 11; ++i) items.push_back(item("d" + std::to_string(i), "2024-03-0" + std::to_string(1 + i % 9), "08:00:00"));
    items.push_back(item("today", "2024-03-10", "07:00:00"));
    load(items);
    auto past = ids(pastWorkouts());
    // Ten earlier-day items plus "today" make eleven. d10, the eleventh earlier item, is the one
    // dropped.
    ASSERT_EQ(past.size(), 11u);
    EXPECT_EQ(past[9], "d9");
    // "today" at 07:00 is before the 12:00 cut-off, so it is past, and it sits after the ten kept
    // earlier-day items.
    EXPECT_EQ(past[10], "today");
}

TEST_F(WorkoutsTest, UpcomingAreReversedOnlyAfterTheCompletion) {
    std::vector<std::string> seen;
    // The snapshot is taken inside the completion, so it shows the upcoming list before the
    // reversal.
    load({item("A", "2024-03-11", "09:00:00"), item("B", "2024-03-12", "09:00:00"), item("C", "2024-03-13", "09:00:00")},
         &seen);
    // During the callback the list is still in arrival order; it is reversed only once the
    // completion has returned.
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(ids(upcomingWorkouts()), (std::vector<std::string>{"C", "B", "A"}));
}

// When an item's own key and its trainer's key clash, the item wins; a key present only on the
// trainer still fills the field.
TEST_F(WorkoutsTest, ItemKeysWinOverTheTrainerObjectAndKindsAreChecked) {
    ordered_json it = item("x", "2024-03-11", "09:00:00");
    it["avatarUrl"] = "https://p.example/own.png";
    // A number where text is expected, and text where a number is expected, leave the field at its
    // default. A key the model does not read, like "description", changes nothing.
    it["session_type"] = 5;
    it["rating"] = "four";
    it["description"] = "ignored";
    load(ordered_json::array({it}));
    ASSERT_EQ(upcomingWorkouts().size(), 1u);
    const Workouts& w = *upcomingWorkouts()[0];
    EXPECT_EQ(w.avatarUrl, "https://p.example/own.png");
    // The item has no thumbnailUrl of its own, so the trainer's value fills the field.
    EXPECT_EQ(w.thumbnailUrl, "https://p.example/t.png");
    EXPECT_EQ(w.trainerName, "Sam");
    EXPECT_EQ(w.session_type, "");
    EXPECT_EQ(w.rating, 0);
}

// A state or rating sent as a whole number in digits reads as that number:
// a session cancelled or done stays out of the lists whichever way its
// status came. Any other text is no number and leaves the field as it was.
TEST_F(WorkoutsTest, NumbersSentInDigitsReadAsNumbers) {
    // status is kept as raw JSON so that strings and numbers can sit side by side in one table.
    struct Case {
        ordered_json status;
        bool listed;
    };
    // "2" and "-1" read as numbers and drop out, just as the number 2 does. "2.0", " 2", "two", ""
    // and "-" are not whole numbers in digits, so status keeps its earlier value and the item
    // stays listed.
    const Case cases[] = {
        {"2", false}, {"-1", false}, {"0", true}, {"1", true}, {2, false},
        {"2.0", true}, {" 2", true}, {"two", true}, {"", true}, {"-", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.dump());
        ordered_json it = item("x", "2024-03-11", "09:00:00");
        it["status"] = c.status;
        it["rating"] = "4";
        // Each case runs its own load with a single item, and the size check expects only that
        // item.
        load(ordered_json::array({it}));
        ASSERT_EQ(upcomingWorkouts().size(), c.listed ? 1u : 0u);
        if (c.listed) {
            // The rating "4", sent as digits, reads as 4 in every listed case.
            EXPECT_EQ(upcomingWorkouts()[0]->rating, 4);
        }
    }
}

// One item that is not an object fails the whole load: no entry from that reply reaches the lists,
// not even the good item before it.
TEST_F(WorkoutsTest, AnItemThatIsNoObjectFailsTheWholeLoad) {
    // The lists are filled by hand beforehand, so the test can show that a failed load leaves them
    // untouched.
    upcomingWorkouts().push_back(std::make_shared<Workouts>());
    upcomingWorkouts().back()->id = "first";
    upcomingWorkouts().push_back(std::make_shared<Workouts>());
    upcomingWorkouts().back()->id = "second";
    auto o = load({item("a", "2024-03-11", "09:00:00"), "not a workout"});
    EXPECT_FALSE(o->result);
    EXPECT_TRUE(o->error);
    // "a" parsed fine before the bad entry was reached, yet it is absent, so nothing is stored
    // part-way.
    EXPECT_EQ(ids(upcomingWorkouts()), (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(pastWorkouts().empty());
}

// A trainer's text that is null, missing or of another kind costs only itself.
TEST_F(WorkoutsTest, ATrainersMissingTextCostsOnlyThatText) {
    // A missing firstname, a null avatarUrl and a number thumbnailUrl each leave only their own
    // field empty, and the item is still listed.
    ordered_json broken = item("b", "2024-03-12", "09:00:00");
    broken["trainer"].erase("firstname");
    broken["trainer"]["avatarUrl"] = nullptr;
    broken["trainer"]["thumbnailUrl"] = 3;
    ordered_json none = item("c", "2024-03-13", "09:00:00");
    // A null trainer object empties all three trainer fields, but the item is still kept.
    none["trainer"] = nullptr;
    auto o = load({item("a", "2024-03-11", "09:00:00"), broken, none});
    EXPECT_EQ(o->result, std::optional<std::string>("success"));
    ASSERT_EQ(ids(upcomingWorkouts()), (std::vector<std::string>{"c", "b", "a"}));
    // After the reversal, indexes 0 and 1 are "c" and "b", the two damaged items. Index 2 is "a",
    // which keeps its trainer.
    for (std::size_t i : {0u, 1u}) {
        const Workouts& w = *upcomingWorkouts()[i];
        EXPECT_EQ(w.trainerName, "");
        EXPECT_EQ(w.avatarUrl, "");
        EXPECT_EQ(w.thumbnailUrl, "");
    }
    EXPECT_EQ(upcomingWorkouts()[2]->trainerName, "Sam");
}

// Each item is printed once under the "Workout Data: " prefix, with access_token values masked.
TEST_F(WorkoutsTest, EachItemIsPrintedWithTokensMasked) {
    ordered_json it = item("x", "2024-03-11", "09:00:00");
    it["access_token"] = "sekrit";
    load({it, item("y", "2024-03-01", "09:00:00")});
    int printed = 0;
    for (const auto& line : foundation::Console::shared().lines()) {
        // rfind with position 0 tests whether a line starts with the prefix, without scanning the
        // rest of the line.
        if (line.rfind("Workout Data: ", 0) == 0) ++printed;
        EXPECT_EQ(line.find("sekrit"), std::string::npos);
    }
    // Both items are printed: the past one as well as the upcoming one.
    EXPECT_EQ(printed, 2);
}

// What a cancel hands on: an answer as it came; an accepted plain cancel
// without the words that say it is cancelled, and a reply that says neither
// yes nor no, only once the list read back has told whether the session
// still stands.
TEST_F(WorkoutsTest, CancelHandsOnWhatTheBackendHoldsWhateverTheWording) {
    // Read is what the read-back GET returns after the cancel. None means no read-back is
    // expected; Gone, an empty list; Standing, the list still holding s1; Fails, a dropped
    // request.
    enum class Read { None, Gone, Standing, Fails };
    // Told is how the completion ends: Done, a plain success; Warn, success with a message that
    // makes needsForce true; Refused and Unconfirmed, errors recognised by Reply.
    enum class Told { Done, Warn, Refused, Unconfirmed };
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        bool forced;
        Read read;
        Told told;
        std::optional<std::string> message = std::nullopt;  // for Warn: what is handed on
    };
    const auto json = [](const ordered_json& body) { return FakeBackend::json(body); };
    const std::string done = Workouts::cancelledMessage;
    // Only an exact cancelledMessage under a lowercase "success" skips the read-back. "Success"
    // with the same words still reads the list, and ends Done only because the list comes back
    // empty. A dropped reply or a 204 also ends Done once the list confirms the session is gone. A
    // forced cancel with a null message and s1 still standing ends Unconfirmed instead of Warn.
    const std::vector<Case> cases = {
        {"the contract's words", json({{"result", "success"}, {"message", done}}), false, Read::None, Told::Done},
        {"a full stop added, gone", json({{"result", "success"}, {"message", done + "."}}), false, Read::Gone, Told::Done},
        {"a full stop added, standing", json({{"result", "success"}, {"message", done + "."}}), false, Read::Standing,
         Told::Warn, done + "."},
        {"no message, standing", json({{"result", "success"}}), false, Read::Standing, Told::Warn, ""},
        {"null message, standing", json({{"result", "success"}, {"message", nullptr}}), false, Read::Standing,
         Told::Warn, ""},
        {"null message, gone", json({{"result", "success"}, {"message", nullptr}}), false, Read::Gone, Told::Done},
        {"number message, read fails", json({{"result", "success"}, {"message", 12}}), false, Read::Fails,
         Told::Unconfirmed},
        {"204, gone", FakeBackend::raw("", "application/json", 204), false, Read::Gone, Told::Done},
        {"empty body, standing", FakeBackend::raw("", "text/plain"), false, Read::Standing, Told::Unconfirmed},
        {"Success, gone", json({{"result", "Success"}, {"message", done}}), false, Read::Gone, Told::Done},
        {"an array, read fails", json(ordered_json::array({"success"})), false, Read::Fails, Told::Unconfirmed},
        {"lost, gone", FakeBackend::drop(), false, Read::Gone, Told::Done},
        {"a refusal", json({{"result", "error"}, {"message", "This workout has already started."}}), false,
         Read::None, Told::Refused},
        {"no text result", json({{"message", "x"}}), false, Read::None, Told::Refused},
        {"success false", json({{"result", "Success"}, {"success", false}}), false, Read::None, Told::Refused},
        {"forced, charged", json({{"result", "success"}, {"message", "Workout cancelled; charged in full."}}), true,
         Read::None, Told::Done},
        {"forced, lost, gone", FakeBackend::drop(), true, Read::Gone, Told::Done},
        // A late cancel answered without words is cancelled only if the list
        // says so; standing, a second read decides meanwhile.
        {"forced, null message, standing", json({{"result", "success"}, {"message", nullptr}}), true, Read::Standing,
         Told::Unconfirmed},
        {"forced, no message, gone", json({{"result", "success"}}), true, Read::Gone, Told::Done},
        {"forced, lost, standing", FakeBackend::drop(), true, Read::Standing, Told::Unconfirmed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list the client cancelled from shows the session standing.
        trevalyne::resetAppState();
        // The token is set after the reset, so load sends "t" and not the "tok-1" fallback.
        account().accessToken = "t";
        const ordered_json standing = ordered_json::array({item("s1", "2024-03-12", "10:00:00")});
        load(standing);
        // The log is cleared after the setup load, so the count checked after the cancel covers
        // only read-backs.
        backend->clearRequests();
        // The same path answers both kinds of cancel; only the request method and the chosen call
        // differ between cases.
        backend->on("POST", "workouts", c.reply);
        if (c.read == Read::Fails) {
            // A dropped GET makes the read-back fail, which the table expects to end Unconfirmed
            // whatever the cancel said.
            backend->on("GET", "workouts", FakeBackend::drop());
        } else {
            backend->on("GET", "workouts",
                        FakeBackend::json({{"result", "success"},
                                           {"data", c.read == Read::Standing ? standing : ordered_json::array()}}));
        }
        auto o = std::make_shared<Outcome>();
        // The cancel completion also carries a message, which is kept so needsForce can be checked
        // on it.
        auto completion = [o](const auto& r, const auto& m, const auto& e) {
            o->record(r, e);
            o->message = m;
        };
        if (c.forced) Workouts::forceCancelWorkout("t", "s1", completion);
        else Workouts::cancelWorkout("t", "s1", completion);
        settle(o);
        // A case either triggers exactly one read-back or none; a second GET would break this
        // count.
        EXPECT_EQ(backend->requests("GET", "workouts").size(), c.read == Read::None ? 0u : 1u);
        switch (c.told) {
        case Told::Done:
            EXPECT_EQ(o->result, std::optional<std::string>("success"));
            EXPECT_FALSE(o->error);
            // needsForce is checked only for plain cancels, because the forced path already is the
            // forced call.
            if (!c.forced) {
                EXPECT_FALSE(Workouts::needsForce(o->result, o->message));
            }
            break;
        case Told::Warn:
            EXPECT_EQ(o->result, std::optional<std::string>("success"));
            EXPECT_EQ(o->message, c.message);
            // Warn hands on the backend's text unchanged, such as done + "." or "" for a missing
            // or null message. needsForce must then be true.
            EXPECT_TRUE(Workouts::needsForce(o->result, o->message));
            break;
        case Told::Refused:
            EXPECT_FALSE(Reply::isSuccess(o->result));
            EXPECT_TRUE(Reply::isRefused(o->error));
            break;
        case Told::Unconfirmed:
            EXPECT_FALSE(Reply::isSuccess(o->result));
            EXPECT_TRUE(Reply::isUnconfirmed(o->error));
            break;
        }
    }
}

// Each address is requested with spaces percent-encoded, while a plus sign is sent as written.
TEST_F(WorkoutsTest, PhotosDownloadIntoTheirPairedFieldsWithBlanksEscaped) {
    backend->servePhoto("/photos/a b.png", png);
    backend->servePhoto("/photos/c+d.png", png);
    auto trainer = std::make_shared<Trainer>();
    trainer->avatarUrl = backend->origin() + "/photos/a b.png";
    trainer->thumbnailUrl = backend->origin() + "/photos/c+d.png";
    int calls = 0;
    bool allTrue = true;
    trainer->fetchImage([&](const auto& ok, const auto& e) {
        ++calls;
        allTrue = allTrue && ok == std::optional<bool>(true) && !e;
    });
    // The test drops its own reference before pumping, and both callbacks still fire.
    trainer.reset();  // the downloads keep it alive
    // There are two callbacks, one for each of the avatar and the thumbnail.
    ASSERT_TRUE(pump([&] { return calls == 2; }));
    EXPECT_TRUE(allTrue);
    std::vector<std::string> targets;
    for (const auto& r : backend->requests()) targets.push_back(r.target);
    // Sorting makes the check independent of which download reaches the backend first.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/photos/a%20b.png", "/photos/c+d.png"}));
}

// A thumbnail address that ends in exactly "?timestamp=" is treated as the placeholder and
// replaced by the avatar address.
TEST_F(WorkoutsTest, PlaceholderThumbnailAddressIsReplacedByTheAvatar) {
    backend->servePhoto("/photos/a.png", png);
    const std::string placeholderAddress = backend->origin() + "/images/Profile-Picture.jpg?timestamp=";
    auto trainer = std::make_shared<Trainer>();
    trainer->avatarUrl = backend->origin() + "/photos/a.png";
    trainer->thumbnailUrl = placeholderAddress;
    int calls = 0;
    trainer->fetchImage([&](const auto&, const auto&) { ++calls; });
    ASSERT_TRUE(pump([&] { return calls == 2; }));
    // After the replacement both fields hold the same address, and both images are downloaded
    // ones; an empty assetName marks an image that did not come from the bundled placeholder.
    EXPECT_EQ(trainer->thumbnailUrl, trainer->avatarUrl);
    ASSERT_TRUE(trainer->image && trainer->thumbnailImage);
    EXPECT_EQ(trainer->image->assetName(), "");
    EXPECT_EQ(trainer->thumbnailImage->assetName(), "");
    // Both downloads wait for the one request of that address.
    EXPECT_EQ(backend->requests("GET", "/photos/a.png").size(), 1u);

    auto other = std::make_shared<Workouts>();
    other->avatarUrl = backend->origin() + "/photos/a.png";
    // With "123" appended the address no longer ends in "?timestamp=", so it is kept and fetched
    // as it stands.
    other->thumbnailUrl = placeholderAddress + "123";
    calls = 0;
    other->fetchImage([&](const auto&, const auto&) { ++calls; });
    ASSERT_TRUE(pump([&] { return calls == 2; }));
    EXPECT_EQ(other->thumbnailUrl, placeholderAddress + "123");
    ASSERT_TRUE(other->trainerThumbnailImage && other->trainerImage);
    EXPECT_EQ(other->trainerThumbnailImage->assetName(), "");
    // For a Workouts the placeholder lands in trainerImage, so that field is the one filled from
    // thumbnailUrl, while trainerThumbnailImage comes from avatarUrl.
    EXPECT_EQ(other->trainerImage->assetName(), "trevalyne_trainerPhoto");  // the error page is no photo
}

// Callers asking for a photo on its way share its one request; a photo that
// came is handed out again without one; one that failed is asked for anew.
TEST_F(WorkoutsTest, APhotoIsRequestedOnceAtATimeAndOnlyAPhotoThatCameIsKept) {
    // heldBack keeps the reply until releaseHeld, so all six downloads are waiting on the address
    // at the same time.
    backend->servePhoto("/photos/a.png", FakeBackend::raw(png, "image/png").heldBack());
    std::vector<std::shared_ptr<Workouts>> rows;
    int calls = 0;
    for (int i = 0; i < 3; ++i) {
        auto w = std::make_shared<Workouts>();
        w->avatarUrl = backend->origin() + "/photos/a.png";
        w->thumbnailUrl = backend->origin() + "/photos/a.png";
        w->fetchImage([&](const auto& ok, const auto& e) {
            EXPECT_EQ(ok, std::optional<bool>(true));
            EXPECT_FALSE(e);
            ++calls;
        });
        rows.push_back(w);
    }
    ASSERT_TRUE(backend->releaseHeld("GET", "/photos/a.png"));
    // Three rows with two fields each give six callbacks, all served by the one held request.
    ASSERT_TRUE(pump([&] { return calls == 6; }));
    for (const auto& w : rows) {
        ASSERT_TRUE(w->trainerImage && w->trainerThumbnailImage);
        EXPECT_EQ(w->trainerThumbnailImage->assetName(), "");
        // Every row holds the same image object as the first row, not a copy decoded separately.
        EXPECT_EQ(w->trainerImage, rows[0]->trainerImage);
    }
    // A new caller after the photo has arrived is answered from what was kept; the request count
    // below stays at 1.
    auto again = std::make_shared<Trainer>();
    again->avatarUrl = again->thumbnailUrl = backend->origin() + "/photos/a.png";
    calls = 0;
    again->fetchImage([&](const auto&, const auto&) { ++calls; });
    ASSERT_TRUE(pump([&] { return calls == 2; }));
    EXPECT_EQ(again->image, rows[0]->trainerImage);
    EXPECT_EQ(backend->requests("GET", "/photos/a.png").size(), 1u);

    // A failure is not kept: the next call asks again.
    for (int round = 1; round <= 2; ++round) {
        auto w = std::make_shared<Workouts>();
        w->avatarUrl = w->thumbnailUrl = backend->origin() + "/photos/missing.png";
        calls = 0;
        w->fetchImage([&](const auto&, const auto&) { ++calls; });
        ASSERT_TRUE(pump([&] { return calls == 2; }));
        EXPECT_EQ(w->trainerImage->assetName(), "trevalyne_trainerPhoto");
        // Each round adds one more request for the missing photo, so a failure is never stored.
        EXPECT_EQ(backend->requests("GET", "/photos/missing.png").size(), static_cast<std::size_t>(round));
    }
}

// Both callbacks report true even when the placeholder is used. Only one of the two carries an
// error, and only the http address is requested.
TEST_F(WorkoutsTest, ErrorPagesAndNonWebAddressesGiveThePlaceholder) {
    auto trainer = std::make_shared<Trainer>();
    trainer->avatarUrl = backend->origin() + "/photos/missing.png";
    trainer->thumbnailUrl = "file:///etc/passwd";
    std::vector<std::optional<net::Error>> errors;
    trainer->fetchImage([&](const auto& ok, const auto& e) {
        EXPECT_EQ(ok, std::optional<bool>(true));
        errors.push_back(e);
    });
    ASSERT_TRUE(pump([&] { return errors.size() == 2; }));
    ASSERT_TRUE(trainer->image && trainer->thumbnailImage);
    EXPECT_EQ(trainer->thumbnailImage->assetName(), "trevalyne_trainerPhoto");
    EXPECT_EQ(trainer->image->assetName(), "trevalyne_trainerPhoto");
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(), [](const auto& e) { return e.has_value(); }), 1);
    // Only the web address was requested.
    EXPECT_EQ(backend->requestCount(), 1u);

    // An empty string, non-web schemes and a path without an origin all give the placeholder and
    // an error, and none of them is sent.
    for (const std::string address : {"", "ftp://p.example/a.png", "javascript:alert(1)", "/photos/a.png"}) {
        SCOPED_TRACE(address);
        auto w = std::make_shared<Workouts>();
        w->avatarUrl = address;
        w->thumbnailUrl = address;
        int calls = 0;
        w->fetchImage([&](const auto&, const auto& e) {
            ++calls;
            EXPECT_TRUE(e);
        });
        ASSERT_TRUE(pump([&] { return calls == 2; }));
        ASSERT_TRUE(w->trainerImage);
        EXPECT_EQ(w->trainerImage->assetName(), "trevalyne_trainerPhoto");
    }
    // The count is still the single request from the first part of the test.
    EXPECT_EQ(backend->requestCount(), 1u);
}

namespace {

// A valid grey PNG far larger than any photo (8000 x 8000), yet a small file.
std::string hugePNG() {
    // Appends one PNG chunk: a big-endian length, the four-letter type with its data, then a
    // CRC-32 computed over the type and data together.
    auto chunk = [](std::string& png, const char* type, const std::string& data) {
        auto be32 = [&](std::uint32_t v) {
            for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((v >> s) & 0xff);
        };
        be32(static_cast<std::uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        png += body;
        be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    const std::uint32_t side = 8000;
    std::string png = "\x89PNG\r\n\x1a\n", ihdr;
    for (int i = 0; i < 2; ++i)
        for (int s = 24; s >= 0; s -= 8) ihdr += static_cast<char>((side >> s) & 0xff);
    // Completes the header that follows the width and height; the existing comment calls the image
    // grey.
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    // Sixty-four rows of 8001 zero bytes each, that is 8000 pixels plus one filter byte per row,
    // reused as the input for every block.
    const std::string raw(static_cast<std::size_t>(side + 1) * 64, '\0');
    z_stream z{};
    // Level 1 keeps the build fast; runs of zeros shrink to a small stream anyway.
    deflateInit(&z, 1);
    std::string idat(1 << 20, '\0');
    z.next_out = reinterpret_cast<Bytef*>(idat.data());
    z.avail_out = static_cast<uInt>(idat.size());
    // 8000 / 64 = 125 passes. The pass starting at row 7936 satisfies rows + 64 >= side, so it
    // alone uses Z_FINISH and closes the stream.
    for (std::uint32_t rows = 0; rows < side; rows += 64) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
        z.avail_in = static_cast<uInt>(raw.size());
        deflate(&z, rows + 64 >= side ? Z_FINISH : Z_NO_FLUSH);
    }
    // total_out is the number of compressed bytes written, which trims the 1 MiB buffer down to
    // the real stream.
    idat.resize(z.total_out);
    deflateEnd(&z);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace

TEST_F(WorkoutsTest, OversizedAndCraftedPhotosGiveThePlaceholder) {
    // The fixed segments and filler runs are appended in order. std::string(ptr, n) is used where
    // the bytes include zeros, which a plain literal append would cut short.
    std::string crafted = "\xFF\xD8";
    crafted += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    crafted += std::string("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
    crafted += std::string("\xFF\xC4\x01\x23\x00", 5) + std::string(16, '\x11') + std::string(272, '\x07');
    crafted += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) + std::string(16, '\xAA') + "\xFF\xD9";
    backend->servePhoto("/photos/huge.png", hugePNG());
    backend->servePhoto("/photos/crafted.jpg", crafted, "image/jpeg");
    auto w = std::make_shared<Workouts>();
    w->avatarUrl = backend->origin() + "/photos/huge.png";
    w->thumbnailUrl = backend->origin() + "/photos/crafted.jpg";
    int calls = 0;
    // Callbacks report true even when both images end as the placeholder.
    w->fetchImage([&](const auto& ok, const auto&) {
        EXPECT_EQ(ok, std::optional<bool>(true));
        ++calls;
    });
    ASSERT_TRUE(pump([&] { return calls == 2; }));
    ASSERT_TRUE(w->trainerImage && w->trainerThumbnailImage);
    EXPECT_EQ(w->trainerImage->assetName(), "trevalyne_trainerPhoto");
    EXPECT_EQ(w->trainerThumbnailImage->assetName(), "trevalyne_trainerPhoto");
}

// A reload replaces both lists. A reply from an older reload that arrives after a newer one has
// been applied is reported as superseded and changes nothing.
TEST_F(WorkoutsTest, AReloadReplacesTheListsAndTheNewestReplyWins) {
    load({item("A", "2024-03-11", "09:00:00"), item("P", "2024-03-09", "09:00:00")});
    // The older reload answers last; the newer, answered first, is what stays.
    auto [older, newer] = twoReloads(
        sessions({item("A", "2024-03-11", "09:00:00")}).heldBack(),
        sessions({item("A", "2024-03-11", "09:00:00"), item("B", "2024-03-12", "09:00:00"), item("P", "2024-03-09", "09:00:00")}));
    // Both reloads are still in flight here.
    EXPECT_TRUE(Workouts::isReloading());
    // The newer reload ends first, since the older one's reply is held back.
    settle(newer);
    EXPECT_EQ(newer->result, std::optional<std::string>("success"));
    EXPECT_EQ(ids(upcomingWorkouts()), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(ids(pastWorkouts()), (std::vector<std::string>{"P"}));
    // Reloading is already false while the older request is still held, so the flag follows only
    // the newest reload.
    EXPECT_FALSE(Workouts::isReloading());

    ASSERT_TRUE(backend->releaseHeld("GET", "workouts"));
    settle(older);
    // The older reply is a valid list, yet it yields no result, and the lists stay as the newer
    // reply left them.
    EXPECT_FALSE(older->result);
    EXPECT_TRUE(Workouts::isSuperseded(older->error));
    EXPECT_EQ(ids(upcomingWorkouts()), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(ids(pastWorkouts()), (std::vector<std::string>{"P"}));
}

// An older reply that comes in first is dropped as superseded. The newest failing then leaves the
// earlier lists in place.
TEST_F(WorkoutsTest, AnOlderReloadAnsweredFirstIsDroppedAndAFailedNewestKeepsTheLists) {
    load(ordered_json::array({item("A", "2024-03-11", "09:00:00")}));
    auto [older, newer] =
        twoReloads(sessions({item("X", "2024-03-11", "09:00:00")}), FakeBackend::raw("<html>down</html>").heldBack());
    settle(older);
    EXPECT_TRUE(Workouts::isSuperseded(older->error));
    EXPECT_EQ(ids(upcomingWorkouts()), (std::vector<std::string>{"A"}));
    // The superseded reply does not end the reloading state; the newer request is still held.
    EXPECT_TRUE(Workouts::isReloading());
    ASSERT_TRUE(backend->releaseHeld("GET", "workouts"));
    settle(newer);
    EXPECT_FALSE(newer->result);
    // The HTML body fails as an ordinary error, not as superseded, and the lists stay as the first
    // load left them.
    EXPECT_FALSE(Workouts::isSuperseded(newer->error));
    EXPECT_EQ(ids(upcomingWorkouts()), (std::vector<std::string>{"A"}));
    EXPECT_FALSE(Workouts::isReloading());
}

// A reload still in flight when the session ends reports no result and fills nothing.
TEST_F(WorkoutsTest, AReloadOfASignedOutSessionFillsNothing) {
    load(ordered_json::array({item("A", "2024-03-11", "09:00:00")}));
    backend->queue("GET", "workouts", sessions({item("A", "2024-03-11", "09:00:00")}).heldBack());
    backend->clearRequests();
    auto late = std::make_shared<Outcome>();
    Workouts::getWorkouts("tok-1", [late](const auto& r, const auto& e) { late->record(r, e); });
    // Ending the session clears the reloading state at once, before the held reply is released.
    endSession();
    upcomingWorkouts().clear();
    EXPECT_FALSE(Workouts::isReloading());
    ASSERT_TRUE(backend->releaseHeld("GET", "workouts"));
    settle(late);
    EXPECT_FALSE(late->result);
    // The lists emptied after sign-out stay empty once the late reply arrives.
    EXPECT_TRUE(upcomingWorkouts().empty());
}
