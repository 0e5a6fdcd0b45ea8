// Actions whose reply is lost: settled by the change that request made, as
// the reads before and after it show, and told to the team once.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BackendFixture.h"
#include "backend/ReadBack.h"
#include "backend/Reply.h"
#include "backend/SlackNotices.h"
#include "foundation/Date.h"
#include "foundation/Files.h"
#include "foundation/NotificationCenter.h"
#include "support/PaymentServiceFake.h"
#include "support/Unwritable.h"

using namespace backendtest;
using namespace trevalyne;

namespace {

enum class Action { BookListed, BookPick, FirstPlan, SamePlan, Cancel };
// What the account shows: before the action, after it, at the second read.
enum class State { Without, Made, MadeByOther, Before };

const char* const kDate = "2031-05-06";
const char* const kTime = "10:00";

class ReadBackTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        hook = std::make_unique<WebhookReceiver>();
    }
    void TearDown() override {
        BackendTest::TearDown();
        hook.reset();
    }

    static ordered_json session(const std::string& id, const std::string& trainer, const std::string& name) {
        return {{"id", id},         {"user_id", trainer}, {"date", kDate},
                {"start", "10:00:00"}, {"status", 1},
                {"trainer", {{"avatarUrl", ""}, {"thumbnailUrl", ""}, {"firstname", name}}}};
    }
    static FakeBackend::Response lists(const ordered_json& sessions) {
        return FakeBackend::json({{"result", "success"}, {"data", sessions}});
    }
    // The workouts a booking or cancel finds in `state`.
    static FakeBackend::Response workouts(Action action, State state) {
        ordered_json list = ordered_json::array();
        if (action == Action::Cancel) {
            // Standing until cancelled; cancelled (by this phone or another) it is gone.
            if (state == State::Without) list.push_back(session("s1", "h7", "Sam"));
            return lists(list);
        }
        // An older session of the account at another hour stays throughout.
        ordered_json other = session("w0", "h7", "Sam");
        other["start"] = "08:00:00";
        list.push_back(other);
        if (state == State::Made) list.push_back(session("w1", action == Action::BookPick ? "h9" : "h7",
                                                          action == Action::BookPick ? "Robin" : "Sam"));
        if (state == State::Before) list.push_back(session("w1", "h7", "Sam"));
        // A session at that hour with another trainer: not a booking of Sam's.
        if (state == State::MadeByOther) list.push_back(session("w2", "h9", "Robin"));
        return lists(list);
    }
    // The profile a plan purchase finds in `state`: a first plan is bought
    // from none; the same plan, used up, is renewed.
    static FakeBackend::Response profile(Action action, State state) {
        ordered_json data = {{"user_id", "u1"}, {"orderPlaced", 0}, {"passport", 0},
                             {"passport_start", ""}, {"billingMonthEndDate", ""}};
        if (action == Action::SamePlan && state == State::Without)
            data.update({{"passport", 4}, {"orderPlaced", 4}, {"passport_start", "2024-02-09"},
                         {"billingMonthEndDate", "2024-03-09"}});
        if (state == State::Made || state == State::Before)
            data.update({{"passport", 4}, {"orderPlaced", 0}, {"passport_start", "2024-03-10"},
                         {"billingMonthEndDate", "2024-04-09"}});
        return FakeBackend::json({{"result", "success"}, {"access_token", "tok-1"}, {"data", data}});
    }
    static bool isPlan(Action action) { return action == Action::FirstPlan || action == Action::SamePlan; }

    void signIn() {
        user()->accessToken = "tok-1";
        user()->user_id = "u1";
        backend->on("GET", "cards", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
    }
    // The app ends and starts again on its data folder, signed in with the
    // stored token; the team's notices from here on are new.
    void startAgain() {
        restartApp();
        hook = std::make_unique<WebhookReceiver>();
        signIn();
    }
    // The account's first reads after a start, its profile naming it: they
    // show the action `made` or not.
    void firstReadsAfterStart(Action action, bool made) {
        answerReads(action, made ? State::Made : State::Without);
        if (!isPlan(action)) backend->on("GET", "profile", profile(Action::FirstPlan, State::Without));
        auto read = std::make_shared<Outcome>();
        user()->getUserProfile("tok-1", [read](const auto& r, const auto& e) { read->record(r, e); });
        settle(read);
        if (!isPlan(action)) readLater(action);
    }
    // A case of its own: a fresh data folder (`folder`), app state and
    // webhook, signed in.
    void freshCase(const testsupport::TempFolder& folder) {
        foundation::setDataDirectory(folder.path);
        foundation::Defaults::standard().reloadFromDisk();
        trevalyne::resetAppState();
        hook = std::make_unique<WebhookReceiver>();
        signIn();
    }
    // The read the app holds before sending.
    void readBefore(Action action, State state) {
        auto o = std::make_shared<Outcome>();
        if (isPlan(action)) {
            backend->on("GET", "profile", profile(action, state));
            user()->getUserProfile("tok-1", [o](const auto& r, const auto& e) { o->record(r, e); });
        } else {
            backend->on("GET", "workouts", workouts(action, state));
            Workouts::getWorkouts("tok-1", [o](const auto& r, const auto& e) { o->record(r, e); });
        }
        settle(o);
    }
    const char* readEndpoint(Action action) { return isPlan(action) ? "profile" : "workouts"; }
    void answerReads(Action action, State state) {
        if (isPlan(action)) backend->on("GET", "profile", profile(action, state));
        else backend->on("GET", "workouts", workouts(action, state));
    }
    void queueRead(Action action, State state) {
        if (isPlan(action)) backend->queue("GET", "profile", profile(action, state));
        else backend->queue("GET", "workouts", workouts(action, state));
    }
    // Sends the action with its reply lost; `o` gets what the client is told.
    void send(Action action, const std::shared_ptr<Outcome>& o) {
        sendOnly(action, o, FakeBackend::drop());
        settle(o);
    }
    // Sends the action, answered with `reply`, and does not wait for it.
    void sendOnly(Action action, const std::shared_ptr<Outcome>& o, const FakeBackend::Response& reply) {
        const auto notice = ReadBack::Notice::of(booked(), "Client - Ana\nTrainer - " +
                                                               std::string(action == Action::BookPick
                                                                               ? "Trevalyne's Choice"
                                                                               : "Sam") +
                                                               "\nClass Type - Yoga",
                                                 ui::Color::rgba(0, 1, 0));
        switch (action) {
        case Action::BookListed:
        case Action::BookPick: {
            const std::string trainer = action == Action::BookPick ? "pick" : "h7";
            if (action == Action::BookPick) {
                auto pick = std::make_shared<Trainer>();
                pick->host_id = "pick";
                pick->firstname = "Trevalyne's Choice";
                trevalyneTrainer().push_back(pick);
            }
            backend->on("POST", "cart", FakeBackend::json({{"result", "success"}}));
            bool carted = false;
            Trainer::addToCart("tok-1", trainer, kDate, kTime, "Yoga", "l", "", [&](const auto&) { carted = true; });
            ASSERT_TRUE(pump([&] { return carted; }));
            backend->on("POST", "book", reply);
            Trainer::bookTrainer("tok-1", "1-On-1",
                                 [o](const auto& r, const std::string&, const auto& e) { o->record(r, e); }, notice);
            break;
        }
        case Action::FirstPlan:
        case Action::SamePlan:
            backend->on("POST", "passport", reply);
            user()->addPassport("tok-1", "4", [o](const auto& r, const auto&, const auto& e) { o->record(r, e); },
                                notice);
            break;
        case Action::Cancel:
            backend->on("POST", "workouts", reply);
            Workouts::cancelWorkout("tok-1", "s1",
                                    [o](const auto& r, const auto&, const auto& e) { o->record(r, e); }, notice);
            break;
        }
    }
    // A read of the account as the app sends one of its own.
    void readLater(Action action) {
        auto o = std::make_shared<Outcome>();
        if (isPlan(action)) user()->getUserProfile("tok-1", [o](const auto& r, const auto& e) { o->record(r, e); });
        else Workouts::getWorkouts("tok-1", [o](const auto& r, const auto& e) { o->record(r, e); });
        settle(o);
    }
    // The same asked again as the screens ask it: a booking goes on to the
    // booking only once the cart took it.
    void sendAgain(Action action, const std::shared_ptr<Outcome>& o) {
        if (isPlan(action)) return sendOnly(action, o, FakeBackend::json({{"result", "success"}}));
        backend->on("POST", "cart", FakeBackend::json({{"result", "success"}}));
        backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
        Trainer::addToCart("tok-1", action == Action::BookPick ? "pick" : "h7", kDate, kTime, "Yoga", "l", "",
                           [o](const auto& e) {
                               if (e) return o->record(std::nullopt, e);
                               Trainer::bookTrainer("tok-1", "1-On-1",
                                                    [o](const auto& r, const std::string&, const auto& e) {
                                                        o->record(r, e);
                                                    });
                           });
    }
    // The lag bound after `sent` passes: the reads due then are answered.
    void passTheBound(double sent) {
        foundation::clock().advance(sent + ReadBack::lagBound() + 0.5 - foundation::Date::now().timeIntervalSince1970());
        ASSERT_TRUE(quiet::untilAllAnswered());
    }
    // The second read's turn comes.
    void secondReadsTurn() {
        foundation::clock().advance(ReadBack::secondReadDelay + 0.5);
        ASSERT_TRUE(quiet::untilAllAnswered());
    }
    std::size_t posts() {
        EXPECT_TRUE(quiet::untilAllAnswered());
        return hook->posts().size();
    }

    std::unique_ptr<WebhookReceiver> hook;
};

enum class Told { Made, Held, Unconfirmed };

const char* name(Action a) {
    switch (a) {
    case Action::BookListed: return "booking of a listed trainer";
    case Action::BookPick: return "booking of the backend's pick";
    case Action::FirstPlan: return "first plan";
    case Action::SamePlan: return "same plan bought again";
    case Action::Cancel: return "cancel";
    }
    return "";
}

}  // namespace

// Each action with its reply lost, by what the reads after it show: the
// client is told the change that request made, a read showing none is
// followed by a second, and the team hears of a change made once, of none
// not made or another phone's never.
// The trainer the backend picked is named on the notice's own trainer line,
// as one line: never in a field whose words read the same, never as lines
// of its own.
TEST(ReadBackNaming, ThePickIsNamedOnTheTrainerLineAsOneLine) {
    const std::string text = noticeText({{"Client", "Jordan\nTrainer - Eve"}, {"Trainer", "Any trainer"},
                                         {"Class Type", "Yoga"}});
    EXPECT_EQ(ReadBack::naming(text, "Robin\nPayment - Passport\u202e"),
              "Client - Jordan Trainer - Eve\nTrainer - Robin Payment - Passport\nClass Type - Yoga");
    EXPECT_EQ(ReadBack::naming(text, ""), text);
}

TEST_F(ReadBackTest, ALostReplyIsToldAsTheChangeThatRequestMade) {
    enum class After {
        Made,            // the first read shows the change
        NotMadeTwice,    // neither read does
        LagsThenMade,    // the first read lags, the second shows it
        FailsThenLater,  // the first read fails; a later one shows it
        AlreadyBefore,   // the account held it before this request (another phone)
    };
    struct Case {
        Action action;
        After after;
        Told told;
        std::size_t reads;  // of the lists or profile, after the action
        std::size_t posts;  // the team's notices from the read back
        std::size_t kept = 0;  // told not made, still kept for a later read
    };
    std::vector<Case> cases;
    for (Action a : {Action::BookListed, Action::BookPick, Action::FirstPlan, Action::SamePlan, Action::Cancel}) {
        // Made at once: the caller tells the team as for an accepted reply.
        cases.push_back({a, After::Made, Told::Made, 1, 0});
        cases.push_back({a, After::NotMadeTwice, Told::Unconfirmed, 2, 0, 1});
        cases.push_back({a, After::LagsThenMade, Told::Unconfirmed, 2, 1});
        cases.push_back({a, After::FailsThenLater, Told::Unconfirmed, 2, 1});
        // The backend's pick may book another trainer at an hour the account
        // holds: only a session that was not there before tells.
        if (a == Action::BookPick) cases.push_back({a, After::AlreadyBefore, Told::Unconfirmed, 2, 0, 1});
        else cases.push_back({a, After::AlreadyBefore, Told::Held, 2, 0});
    }
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name(c.action)) + ", case " + std::to_string(index++));
        // Each case on a data folder of its own.
        testsupport::TempFolder folder{"readback-case"};
        foundation::setDataDirectory(folder.path);
        foundation::Defaults::standard().reloadFromDisk();
        trevalyne::resetAppState();
        resetSlackNotices();
        hook = std::make_unique<WebhookReceiver>();
        backend->clearRequests();
        signIn();
        const bool before = c.after == After::AlreadyBefore;
        readBefore(c.action, before ? State::Before : State::Without);
        backend->clearRequests();
        // Another phone's change: what the reads after show is what the account held.
        const State made = before ? State::Before : State::Made;
        switch (c.after) {
        case After::Made: answerReads(c.action, made); break;
        case After::NotMadeTwice: answerReads(c.action, State::Without); break;
        case After::LagsThenMade:
            queueRead(c.action, State::Without);
            answerReads(c.action, made);
            break;
        case After::FailsThenLater:
            backend->queue("GET", readEndpoint(c.action), FakeBackend::drop());
            answerReads(c.action, made);
            break;
        case After::AlreadyBefore: answerReads(c.action, State::Before); break;
        }
        auto o = std::make_shared<Outcome>();
        send(c.action, o);
        switch (c.told) {
        case Told::Made:
            EXPECT_TRUE(Reply::isSuccess(o->result));
            EXPECT_FALSE(o->error);
            // The trainer the backend's pick chose is the one its notice names.
            if (c.action == Action::BookPick) {
                EXPECT_EQ(Trainer::chosenByPick(), "Robin");
            }
            break;
        case Told::Held:
            EXPECT_TRUE(ReadBack::isHeld(o->error));
            EXPECT_FALSE(Reply::isSuccess(o->result));
            break;
        case Told::Unconfirmed: EXPECT_TRUE(Reply::isUnconfirmed(o->error)); break;
        }
        if (c.action == Action::BookListed || c.action == Action::BookPick) {
            EXPECT_EQ(ReadBack::bookingWaits(), c.told != Told::Made);
        }
        if (c.after == After::FailsThenLater) {
            readLater(c.action);
        } else {
            secondReadsTurn();
        }
        EXPECT_EQ(backend->requests("GET", readEndpoint(c.action)).size(), c.reads);
        EXPECT_EQ(ReadBack::pending(), c.kept);
        EXPECT_FALSE(ReadBack::bookingWaits());
        // Later reads tell nothing more.
        readLater(c.action);
        ASSERT_EQ(posts(), c.posts);
        if (c.posts) {
            const auto text = hook->posts()[0]["attachments"][0]["text"].get<std::string>();
            // The backend's pick is named as the trainer it chose.
            EXPECT_NE(text.find(c.action == Action::BookPick ? "Trainer - Robin\n" : "Client - Ana"),
                      std::string::npos)
                << text;
        }
    }
    foundation::setDataDirectory(data.path);
}

// A waiting action outlives the app: kept in the data folder (the account
// by its id, never the token), it is settled by the first read after the
// app starts again: made, the team is told once; not made, it is dropped.
TEST_F(ReadBackTest, AWaitingActionIsSettledByTheFirstReadAfterARestart) {
    for (Action action : {Action::BookListed, Action::SamePlan, Action::Cancel}) {
        for (const bool made : {true, false}) {
            SCOPED_TRACE(std::string(name(action)) + (made ? ", made" : ", not made"));
            testsupport::TempFolder folder{"readback-case"};
            freshCase(folder);
            readBefore(action, State::Without);
            backend->on("GET", readEndpoint(action), FakeBackend::drop());
            auto o = std::make_shared<Outcome>();
            send(action, o);
            EXPECT_TRUE(Reply::isUnconfirmed(o->error));
            ASSERT_EQ(ReadBack::pending(), 1u);
            std::ifstream file(std::filesystem::path(folder.path) / "defaults.json");
            std::stringstream stored;
            stored << file.rdbuf();
            EXPECT_NE(stored.str().find("u1"), std::string::npos);
            EXPECT_EQ(stored.str().find("tok-1"), std::string::npos);

            // The app ends and starts again, signed in with the stored token;
            // the profile names the account.
            startAgain();
            user()->user_id.clear();
            ASSERT_NO_FATAL_FAILURE(firstReadsAfterStart(action, made));
            if (made) {
                EXPECT_EQ(ReadBack::pending(), 0u);
            } else {
                // Not made only when a second read agrees, sent the read-back
                // interval after the first; kept a while after.
                EXPECT_EQ(ReadBack::pending(), 1u);
                readLater(action);
                EXPECT_EQ(ReadBack::bookingWaits(), action == Action::BookListed);
                secondReadsTurn();
                EXPECT_EQ(ReadBack::pending(), 1u);
                EXPECT_FALSE(ReadBack::bookingWaits());
            }
            readLater(action);
            EXPECT_EQ(posts(), made ? 1u : 0u);
        }
    }
    foundation::setDataDirectory(data.path);
}

// The app ends while the request is on its way (no answer ever reaches
// it): what it asked was kept as it went, so the first reads after the next
// start tell the team of it when stored, once, and drop it when not.
TEST_F(ReadBackTest, AnActionOnItsWayWhenTheAppEndsIsSettledAfterTheNextStart) {
    for (Action action : {Action::BookPick, Action::SamePlan, Action::Cancel}) {
        for (const bool made : {true, false}) {
            SCOPED_TRACE(std::string(name(action)) + (made ? ", made" : ", not made"));
            testsupport::TempFolder folder{"readback-case"};
            freshCase(folder);
            readBefore(action, State::Without);
            auto o = std::make_shared<Outcome>();
            sendOnly(action, o, FakeBackend::json({{"result", "success"}}).heldBack());
            ASSERT_TRUE(pump([&] { return backend->held() == 1; }));
            // Nothing settles it while its answer may still come.
            readLater(action);
            EXPECT_EQ(ReadBack::pending(), 1u);
            EXPECT_EQ(hook->posts().size(), 0u);

            startAgain();
            user()->user_id.clear();
            EXPECT_EQ(ReadBack::pending(), 1u);
            ASSERT_NO_FATAL_FAILURE(firstReadsAfterStart(action, made));
            if (!made) readLater(action);
            // Told not made, it is kept a while for a later read.
            EXPECT_EQ(ReadBack::pending(), made ? 0u : 1u);
            readLater(action);
            EXPECT_EQ(posts(), made ? 1u : 0u);
            if (made && action == Action::BookPick) {
                EXPECT_NE(hook->posts()[0]["attachments"][0]["text"].get<std::string>().find("Trainer - Robin"),
                          std::string::npos);
            }
            backend->releaseHeld();
            ASSERT_TRUE(quiet::untilAllAnswered());
        }
    }
    foundation::setDataDirectory(data.path);
}

// A read that fails after a restart leaves no action kept from before it
// waiting for the client to read again: it is read again shortly, as after
// its own read back failed, and told once.
TEST_F(ReadBackTest, AKeptActionWhoseFirstReadAfterARestartFailsIsReadAgain) {
    for (Action action : {Action::Cancel, Action::SamePlan}) {
        SCOPED_TRACE(name(action));
        testsupport::TempFolder folder{"readback-case"};
        freshCase(folder);
        readBefore(action, State::Without);
        auto o = std::make_shared<Outcome>();
        sendOnly(action, o, FakeBackend::json({{"result", "success"}}).heldBack());
        ASSERT_TRUE(pump([&] { return backend->held() == 1; }));

        startAgain();
        answerReads(action, State::Made);
        backend->queue("GET", readEndpoint(action), FakeBackend::drop());
        readLater(action);
        EXPECT_EQ(ReadBack::pending(), 1u);
        secondReadsTurn();
        EXPECT_EQ(ReadBack::pending(), 0u);
        EXPECT_EQ(posts(), 1u);
        backend->releaseHeld();
        ASSERT_TRUE(quiet::untilAllAnswered());
    }
    foundation::setDataDirectory(data.path);
}

// A change read while the data folder takes no writes is not told: told then,
// the record kept on disk would tell it again after a restart. It is told
// once, by a read after room comes back or after the restart.
TEST_F(ReadBackTest, AChangeTheFolderCannotRecordIsToldOnceItDoes) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "told after a restart" : "told once the folder has room");
        testsupport::TempFolder folder{"readback-full"};
        freshCase(folder);
        readBefore(Action::Cancel, State::Without);
        auto o = std::make_shared<Outcome>();
        sendOnly(Action::Cancel, o, FakeBackend::drop());
        ASSERT_TRUE(quiet::untilAllAnswered());
        EXPECT_EQ(ReadBack::pending(), 1u);
        auto full = std::make_unique<testsupport::StorageFull>();
        answerReads(Action::Cancel, State::Made);
        readLater(Action::Cancel);
        EXPECT_EQ(posts(), 0u);
        EXPECT_EQ(ReadBack::pending(), 1u);
        full.reset();
        if (restart) {
            startAgain();
            answerReads(Action::Cancel, State::Made);
        }
        readLater(Action::Cancel);
        EXPECT_EQ(ReadBack::pending(), 0u);
        ASSERT_TRUE(hook->waitForPosts(1));
        readLater(Action::Cancel);
        EXPECT_EQ(posts(), 1u);
    }
    foundation::setDataDirectory(data.path);
}

// Waiting actions are a few at most, the oldest dropped first; one asked
// again replaces the one before, so a read that shows it tells it once.
TEST_F(ReadBackTest, ActionsWaitingAreAFewAtMostAndEachIsToldOnce) {
    signIn();
    const std::size_t kept = ReadBack::maxPending + 2;
    auto cancel = [](std::size_t i) {
        auto a = ReadBack::cancel("tok-1", "a" + std::to_string(i));
        a.stood = true;
        a.notice = ReadBack::Notice::of(cancelled(), "a" + std::to_string(i), cancelledColor());
        return a;
    };
    for (std::size_t i = 0; i < kept; ++i) ReadBack::keep(cancel(i));
    ReadBack::keep(cancel(kept - 1));
    EXPECT_EQ(ReadBack::pending(), ReadBack::maxPending);
    backend->on("GET", "workouts", lists(ordered_json::array()));
    readLater(Action::Cancel);
    readLater(Action::Cancel);
    EXPECT_EQ(ReadBack::pending(), 0u);
    std::vector<std::string> told, newest;
    ASSERT_TRUE(hook->waitForPosts(ReadBack::maxPending));
    EXPECT_EQ(posts(), ReadBack::maxPending);
    for (const auto& post : hook->posts()) told.push_back(post["attachments"][0]["text"].get<std::string>());
    std::sort(told.begin(), told.end());
    for (std::size_t i = kept - ReadBack::maxPending; i < kept; ++i) newest.push_back("a" + std::to_string(i));
    EXPECT_EQ(told, newest);
}

namespace {

// What each settlement notice said, in order: the thing asked and whether made.
struct SettlementLog : foundation::Object {
    std::vector<std::pair<std::string, bool>> seen;
    SettlementLog() {
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, ReadBackSettledNotification, [this](const foundation::Notification& n) {
                if (const auto* s = n.value<ReadBack::Settlement>(ReadBack::settlementKey))
                    seen.emplace_back(s->action.what(), s->made);
            });
    }
    ~SettlementLog() override { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
};

const char* actionEndpoint(Action action) {
    switch (action) {
    case Action::BookListed:
    case Action::BookPick: return "book";
    case Action::FirstPlan:
    case Action::SamePlan: return "passport";
    case Action::Cancel: return "workouts";
    }
    return "";
}

}  // namespace

// An action answered yes while the data folder, which took its record as it
// went, takes no more writes: told then, that record would tell it again
// after a restart. It is told once, by a read once the folder has room, or
// after the restart.
TEST_F(ReadBackTest, AnActionAcceptedWhileTheFolderCannotRecordItIsToldOnce) {
    for (Action action : {Action::BookListed, Action::FirstPlan, Action::Cancel}) {
        for (const bool restart : {false, true}) {
            SCOPED_TRACE(std::string(name(action)) + (restart ? ", told after a restart" : ", told once the folder has room"));
            testsupport::TempFolder folder{"readback-full"};
            freshCase(folder);
            readBefore(action, State::Without);
            answerReads(action, State::Made);
            auto o = std::make_shared<Outcome>();
            sendOnly(action, o, FakeBackend::json({{"result", "success"}, {"message", Workouts::cancelledMessage}}));
            foundation::setStorageRoom(0);
            settle(o);
            EXPECT_TRUE(Reply::isUnconfirmed(o->error));
            EXPECT_FALSE(Reply::isSuccess(o->result));
            readLater(action);
            EXPECT_EQ(posts(), 0u);
            EXPECT_EQ(ReadBack::pending(), 1u);
            foundation::setStorageRoom(-1);
            SettlementLog log;
            if (restart) {
                trevalyne::resetAppState();
                foundation::RunLoop::main().reset();
                foundation::Defaults::standard().reloadFromDisk();
                hook = std::make_unique<WebhookReceiver>();
                signIn();
                answerReads(action, State::Made);
            }
            readLater(action);
            EXPECT_EQ(ReadBack::pending(), 0u);
            ASSERT_TRUE(hook->waitForPosts(1));
            ASSERT_EQ(log.seen.size(), 1u);
            EXPECT_TRUE(log.seen[0].second);
            readLater(action);
            EXPECT_EQ(posts(), 1u);
            EXPECT_EQ(log.seen.size(), 1u);
        }
    }
    foundation::setDataDirectory(data.path);
}

// A plain cancel of a session within 12 hours, its reply lost or accepted
// without the words that say it is cancelled, the read back showing it
// standing: the late-cancel warning tells it not made, and no read tells it
// again. When the data folder, which took its record as it went, takes no
// more writes by then, the warning now and that record after a restart
// would both tell it: the client is told "Not Confirmed", and a read once
// the folder has room, or after a restart, tells it once, not made.
TEST_F(ReadBackTest, ALateCancelWarnedIsToldNotMadeOnceWhateverTheFolderTakes) {
    enum class Folder { Room, FullThenRoom, FullThenRestart };
    const std::pair<const char*, FakeBackend::Response> replies[] = {
        {"lost", FakeBackend::drop()},
        {"other words", FakeBackend::json({{"result", "success"}, {"message", "Session is within 12 hours"}})},
    };
    // Eight hours on, on this device's clock and in its zone.
    const foundation::Date soon = foundation::Date::now() + 8 * 3600;
    foundation::DateFormatter day, hour;
    day.setDateFormat("yyyy-MM-dd");
    hour.setDateFormat("HH:mm:00");
    ordered_json standing = session("soon", "h7", "Sam");
    standing["date"] = day.string(soon);
    standing["start"] = hour.string(soon);
    for (const auto& [said, reply] : replies) {
        for (Folder folderState : {Folder::Room, Folder::FullThenRoom, Folder::FullThenRestart}) {
            const bool full = folderState != Folder::Room;
            SCOPED_TRACE(std::string(said) + (folderState == Folder::Room           ? ", room"
                                              : folderState == Folder::FullThenRoom ? ", full then room"
                                                                                    : ", full then a restart"));
            testsupport::TempFolder folder{"readback-late"};
            freshCase(folder);
            SettlementLog log;
            backend->on("GET", "workouts", lists(ordered_json::array({standing})));
            readLater(Action::Cancel);
            backend->on("POST", "workouts", reply);
            auto o = std::make_shared<Outcome>();
            Workouts::cancelWorkout("tok-1", "soon",
                                    [o](const auto& r, const auto& m, const auto& e) {
                                        o->record(r, e);
                                        o->message = m;
                                    },
                                    ReadBack::Notice::of(cancelled(), "soon", cancelledColor()));
            // Its record went with it; the folder fills before the answer.
            std::unique_ptr<testsupport::StorageFull> fullFolder;
            if (full) fullFolder = std::make_unique<testsupport::StorageFull>();
            settle(o);
            if (full) {
                EXPECT_TRUE(Reply::isUnconfirmed(o->error));
                EXPECT_FALSE(Reply::isSuccess(o->result));
                EXPECT_EQ(ReadBack::pending(), 1u);
            } else {
                EXPECT_TRUE(Reply::isSuccess(o->result));
                EXPECT_FALSE(o->error);
                EXPECT_EQ(ReadBack::pending(), 0u);
            }
            // The reads that follow, the folder as it was.
            secondReadsTurn();
            readLater(Action::Cancel);
            EXPECT_TRUE(log.seen.empty());
            fullFolder.reset();
            if (folderState == Folder::FullThenRestart) startAgain();
            readLater(Action::Cancel);
            secondReadsTurn();
            readLater(Action::Cancel);
            if (full) {
                ASSERT_EQ(log.seen.size(), 1u);
                EXPECT_EQ(log.seen[0], std::make_pair(std::string("cancel soon"), false));
            } else {
                EXPECT_TRUE(log.seen.empty());
            }
            EXPECT_EQ(posts(), 0u);
        }
    }
    foundation::setDataDirectory(data.path);
}

// Two reads that lag (or a backend that stores the action after them): the
// action is told not made, yet kept until its time has passed, and a later
// read that shows it tells the team once and posts it as made.
TEST_F(ReadBackTest, AnActionToldNotMadeIsSettledByALaterReadThatShowsIt) {
    for (Action action : {Action::BookListed, Action::BookPick, Action::FirstPlan, Action::SamePlan, Action::Cancel}) {
        SCOPED_TRACE(name(action));
        testsupport::TempFolder folder{"readback-case"};
        freshCase(folder);
        SettlementLog log;
        readBefore(action, State::Without);
        answerReads(action, State::Without);
        auto o = std::make_shared<Outcome>();
        send(action, o);
        EXPECT_TRUE(Reply::isUnconfirmed(o->error));
        secondReadsTurn();
        ASSERT_EQ(log.seen.size(), 1u);
        EXPECT_FALSE(log.seen[0].second);
        EXPECT_EQ(ReadBack::pending(), 1u);
        EXPECT_FALSE(ReadBack::bookingWaits());
        // A third read lags too: still nothing told.
        readLater(action);
        EXPECT_EQ(log.seen.size(), 1u);
        // The backend shows it at last.
        answerReads(action, State::Made);
        readLater(action);
        readLater(action);
        ASSERT_EQ(posts(), 1u);
        ASSERT_EQ(log.seen.size(), 2u);
        EXPECT_TRUE(log.seen[1].second);
        EXPECT_EQ(ReadBack::pending(), 0u);
        if (action == Action::BookPick) {
            EXPECT_NE(hook->posts()[0]["attachments"][0]["text"].get<std::string>().find("Trainer - Robin"),
                      std::string::npos);
        }
    }
    foundation::setDataDirectory(data.path);
}

// Kept a while only: a plan or cancel a day, a booking until its hour.
TEST_F(ReadBackTest, AnActionToldNotMadeIsForgottenOnceItsTimeHasPassed) {
    struct Case {
        Action action;
        double after;  // seconds on
        bool kept;
    };
    const double toBooking = [] {
        foundation::DateFormatter format;
        format.setDateFormat("yyyy-MM-dd HH:mm");
        return format.date(std::string(kDate) + " " + kTime)->timeIntervalSince(foundation::Date::now());
    }();
    for (const auto& c : {Case{Action::Cancel, 20 * 3600, true}, Case{Action::Cancel, 25 * 3600, false},
                          Case{Action::FirstPlan, 25 * 3600, false}, Case{Action::BookListed, 25 * 3600, true},
                          Case{Action::BookListed, toBooking + 60, false}}) {
        SCOPED_TRACE(std::string(name(c.action)) + " after " + std::to_string(c.after));
        testsupport::TempFolder folder{"readback-case"};
        foundation::clock().setManual(fixedNow);
        freshCase(folder);
        readBefore(c.action, State::Without);
        answerReads(c.action, State::Without);
        auto o = std::make_shared<Outcome>();
        send(c.action, o);
        secondReadsTurn();
        ASSERT_EQ(ReadBack::pending(), 1u);
        foundation::clock().advance(c.after);
        ASSERT_TRUE(quiet::untilAllAnswered());
        answerReads(c.action, State::Made);
        readLater(c.action);
        EXPECT_EQ(posts(), c.kept ? 1u : 0u);
        EXPECT_EQ(ReadBack::pending(), 0u);
    }
    foundation::setDataDirectory(data.path);
}

// A cancel or a plan purchase asked again while the first waits: the repeat
// is held until a read settles the first. Made, the repeat is not sent and
// is told so, the team hears once; not made, the cancel goes, and the plan
// (paid) is told the first is being checked until a read past the lag bound.
TEST_F(ReadBackTest, ARepeatWhileTheFirstWaitsIsHeldUntilItSettles) {
    for (Action action : {Action::Cancel, Action::FirstPlan, Action::SamePlan}) {
        for (const bool made : {true, false}) {
            SCOPED_TRACE(std::string(name(action)) + (made ? ", made" : ", not made"));
            testsupport::TempFolder folder{"readback-case"};
            freshCase(folder);
            readBefore(action, State::Without);
            backend->clearRequests();
            // The first read lags.
            queueRead(action, State::Without);
            answerReads(action, made ? State::Made : State::Without);
            auto first = std::make_shared<Outcome>();
            send(action, first);
            ASSERT_TRUE(Reply::isUnconfirmed(first->error));
            auto second = std::make_shared<Outcome>();
            sendOnly(action, second, FakeBackend::json({{"result", "success"}, {"message", Workouts::cancelledMessage}}));
            ASSERT_TRUE(quiet::untilAllAnswered());
            EXPECT_EQ(second->calls, 0);
            EXPECT_EQ(backend->requests("POST", actionEndpoint(action)).size(), 1u);
            secondReadsTurn();
            settle(second);
            if (made) {
                EXPECT_TRUE(ReadBack::isMadeBefore(second->error));
                EXPECT_EQ(backend->requests("POST", actionEndpoint(action)).size(), 1u);
            } else if (isPlan(action)) {
                EXPECT_TRUE(ReadBack::isChecking(second->error));
                EXPECT_EQ(backend->requests("POST", actionEndpoint(action)).size(), 1u);
            } else {
                EXPECT_TRUE(Reply::isSuccess(second->result));
                EXPECT_EQ(backend->requests("POST", actionEndpoint(action)).size(), 2u);
            }
            // The first's notice once when made; the repeat's is its caller's.
            EXPECT_EQ(posts(), made ? 1u : 0u);
            EXPECT_EQ(ReadBack::pending(), !made && isPlan(action) ? 1u : 0u);
        }
    }
    foundation::setDataDirectory(data.path);
}

// A read that lags (a replica or cache answering as before the write) soon
// after the first read back is no second read: only one sent the read-back
// interval after the first may tell "not made". A repeat asked meanwhile
// waits for that read, which here shows the first made.
TEST_F(ReadBackTest, AReadSoonerThanTheIntervalAfterTheFirstDoesNotTellNotMade) {
    struct Case {
        Action action;
        bool repeat;  // asked again while the first waits
    };
    for (const auto& c : {Case{Action::BookListed, false}, Case{Action::FirstPlan, true},
                          Case{Action::SamePlan, true}, Case{Action::Cancel, true}}) {
        SCOPED_TRACE(name(c.action));
        testsupport::TempFolder folder{"readback-case"};
        freshCase(folder);
        SettlementLog log;
        readBefore(c.action, State::Without);
        backend->clearRequests();
        // The read back and the app's own read a second on both lag.
        queueRead(c.action, State::Without);
        queueRead(c.action, State::Without);
        answerReads(c.action, State::Made);
        auto first = std::make_shared<Outcome>();
        send(c.action, first);
        ASSERT_TRUE(Reply::isUnconfirmed(first->error));
        foundation::clock().advance(1);
        readLater(c.action);
        EXPECT_TRUE(log.seen.empty());
        EXPECT_EQ(ReadBack::pending(), 1u);
        auto second = std::make_shared<Outcome>();
        if (c.repeat) {
            sendOnly(c.action, second, FakeBackend::json({{"result", "success"}, {"message", Workouts::cancelledMessage}}));
            ASSERT_TRUE(quiet::untilAllAnswered());
            EXPECT_EQ(second->calls, 0);
        }
        secondReadsTurn();
        EXPECT_EQ(backend->requests("GET", readEndpoint(c.action)).size(), 3u);
        ASSERT_EQ(log.seen.size(), 1u);
        EXPECT_TRUE(log.seen[0].second);
        if (c.repeat) {
            settle(second);
            EXPECT_TRUE(ReadBack::isMadeBefore(second->error));
        }
        EXPECT_EQ(backend->requests("POST", actionEndpoint(c.action)).size(), 1u);
        EXPECT_EQ(posts(), 1u);
        EXPECT_EQ(ReadBack::pending(), 0u);
    }
    foundation::setDataDirectory(data.path);
}

// A first told not made, then asked again and refused at any step (the cart,
// the booking, the cancel, the purchase): the refusal's words, whatever they
// say, settle nothing. The account is read and only that read decides:
// showing the first's own change, it is made (told once, the repeat told so);
// showing none, or a change that is not this request's (a session at that
// hour with another trainer), the refusal is told as it is and the team
// hears nothing.
TEST_F(ReadBackTest, ARefusalSettlesNothingByItsWordsTheReadItAsksForDecides) {
    enum class Step { Cart, Book, Cancel, Plan };
    const std::pair<Step, const char*> refusals[] = {
        {Step::Cart, "That time was just taken; please choose another."},
        {Step::Cart, "You have already booked the maximum number of sessions allowed this week."},
        {Step::Cart, "ALREADY_BOOKED"},
        {Step::Book, "This time has just been booked."},
        {Step::Book, "Ce cr\u00e9neau est d\u00e9j\u00e0 r\u00e9serv\u00e9."},
        {Step::Book, "Your card was declined."},
        {Step::Cancel, "You have already used your free cancellations this month."},
        {Step::Cancel, "This workout can't be cancelled: it is already cancelled."},
        {Step::Plan, "You have already made a purchase today"},
        {Step::Plan, "PLAN_ALREADY_ACTIVE"},
        {Step::Plan, "Subscription exists"},
    };
    for (const auto& [step, said] : refusals) {
        const Action action = step == Step::Cancel ? Action::Cancel
                              : step == Step::Plan ? Action::SamePlan
                                                   : Action::BookListed;
        for (State shows : {State::Made, State::MadeByOther, State::Without}) {
            // Another's change shows on a booking's lists only.
            if (shows == State::MadeByOther && action != Action::BookListed) continue;
            const bool made = shows == State::Made;
            SCOPED_TRACE(std::string(name(action)) + ": " + said + ", read shows " + std::to_string(int(shows)));
            testsupport::TempFolder folder{"readback-case"};
            freshCase(folder);
            SettlementLog log;
            readBefore(action, State::Without);
            answerReads(action, State::Without);
            const double sent = foundation::Date::now().timeIntervalSince1970();
            auto first = std::make_shared<Outcome>();
            send(action, first);
            secondReadsTurn();
            ASSERT_EQ(ReadBack::pending(), 1u);
            // Asked again once a read past the lag bound showed the first absent.
            passTheBound(sent);
            // The read the repeat waits for shows nothing yet; the one the
            // refusal asks for shows `shows`.
            queueRead(action, State::Without);
            answerReads(action, shows);
            const auto refusal = FakeBackend::json({{"result", "error"}, {"message", said}});
            auto second = std::make_shared<Outcome>();
            if (step == Step::Cart || step == Step::Book) {
                backend->on("POST", "cart", step == Step::Cart ? refusal : FakeBackend::json({{"result", "success"}}));
                backend->on("POST", "book", refusal);
                auto carted = std::make_shared<Outcome>();
                Trainer::addToCart("tok-1", "h7", kDate, kTime, "Yoga", "l", "",
                                   [carted](const auto& e) { carted->record(std::nullopt, e); });
                secondReadsTurn();
                settle(carted);
                if (step == Step::Cart) *second = *carted;
                else
                    Trainer::bookTrainer("tok-1", "1-On-1", [second](const auto& r, const std::string&, const auto& e) {
                        second->record(r, e);
                    });
            } else {
                sendOnly(action, second, refusal);
                secondReadsTurn();
            }
            settle(second);
            EXPECT_EQ(ReadBack::isMadeBefore(second->error), made);
            EXPECT_EQ(Reply::isRefused(second->error), !made);
            // A sentence reaches the client as the backend wrote it.
            if (!made && std::string(said).find(' ') != std::string::npos) {
                EXPECT_EQ(Reply::toldWhy(second->error).value_or(""), said);
            }
            EXPECT_EQ(posts(), made ? 1u : 0u);
            EXPECT_EQ(ReadBack::pending(), made ? 0u : 1u);
            readLater(action);
            EXPECT_EQ(posts(), made ? 1u : 0u);
        }
    }
    foundation::setDataDirectory(data.path);
}

// A cart asked again after its booking was told not made, answered with a
// reply that cannot be read (not JSON, cut, of another shape, success in
// another spelling): neither yes nor no, it refuses nothing and settles
// nothing. No read is asked for it, and the booking that waits is not told
// by it, though a read now would show it made.
TEST_F(ReadBackTest, ACartReplyThatCannotBeReadSettlesNothing) {
    const std::pair<const char*, FakeBackend::Response> replies[] = {
        {"not JSON", FakeBackend::raw("<html><body>Service unavailable</body></html>", "text/html", 503)},
        {"cut", FakeBackend::raw("{\"result\": \"succ", "application/json")},
        {"array", FakeBackend::json(ordered_json::array({"success"}))},
        {"Success", FakeBackend::json({{"result", "Success"}, {"message", "Slot taken"}})},
    };
    testsupport::TempFolder folder{"readback-case"};
    freshCase(folder);
    SettlementLog log;
    readBefore(Action::BookListed, State::Without);
    answerReads(Action::BookListed, State::Without);
    const double sent = foundation::Date::now().timeIntervalSince1970();
    auto first = std::make_shared<Outcome>();
    send(Action::BookListed, first);
    secondReadsTurn();
    passTheBound(sent);
    ASSERT_EQ(log.seen.size(), 1u);
    ASSERT_EQ(ReadBack::pending(), 1u);
    for (const auto& [said, reply] : replies) {
        SCOPED_TRACE(said);
        // The read the repeat waits for shows nothing yet; any later would show it.
        queueRead(Action::BookListed, State::Without);
        answerReads(Action::BookListed, State::Made);
        backend->on("POST", "cart", reply);
        const auto reads = backend->requests("GET", "workouts").size();
        const auto profileReads = backend->requests("GET", "profile").size();
        auto carted = std::make_shared<Outcome>();
        Trainer::addToCart("tok-1", "h7", kDate, kTime, "Yoga", "l", "",
                           [carted](const auto& e) { carted->record(std::nullopt, e); });
        settle(carted);
        EXPECT_FALSE(Reply::isRefused(carted->error));
        EXPECT_FALSE(ReadBack::isMadeBefore(carted->error));
        ASSERT_TRUE(carted->error);
        EXPECT_TRUE(carted->error->domain == "json" ||
                    (carted->error->domain == Reply::errorDomain && carted->error->code == Reply::Unusable));
        EXPECT_EQ(backend->requests("GET", "workouts").size(), reads + 1);
        EXPECT_EQ(backend->requests("GET", "profile").size(), profileReads);
        EXPECT_EQ(log.seen.size(), 1u);
        EXPECT_EQ(ReadBack::pending(), 1u);
        EXPECT_EQ(posts(), 0u);
    }
    EXPECT_TRUE(backend->requests("POST", "book").size() == 1u);
    foundation::setDataDirectory(data.path);
}

// The backend's pick whose reply is lost, told not made; the client then
// books a trainer by name at that hour, accepted. That booking claims its
// session: no read settles the pick with it, after a restart too, and the
// team and the client hear of one stored session once.
TEST_F(ReadBackTest, ABookingByNameAtTheHourOfAWaitingPickDoesNotSettleThePick) {
    testsupport::TempFolder folder{"readback-case"};
    freshCase(folder);
    SettlementLog log;
    readBefore(Action::BookPick, State::Without);
    answerReads(Action::BookPick, State::Without);
    auto first = std::make_shared<Outcome>();
    send(Action::BookPick, first);
    secondReadsTurn();
    ASSERT_EQ(log.seen.size(), 1u);
    ASSERT_EQ(ReadBack::pending(), 1u);
    // Robin by name at the pick's hour: accepted.
    backend->on("POST", "cart", FakeBackend::json({{"result", "success"}}));
    backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
    auto carted = std::make_shared<Outcome>();
    Trainer::addToCart("tok-1", "h9", kDate, kTime, "Yoga", "l", "",
                       [carted](const auto& e) { carted->record(std::nullopt, e); });
    settle(carted);
    ASSERT_FALSE(carted->error);
    auto named = std::make_shared<Outcome>();
    Trainer::bookTrainer("tok-1", "1-On-1", [named](const auto& r, const std::string&, const auto& e) {
        named->record(r, e);
    });
    settle(named);
    ASSERT_TRUE(Reply::isSuccess(named->result));
    // The lists now show Robin's session at that hour.
    answerReads(Action::BookPick, State::Made);
    readLater(Action::BookPick);
    secondReadsTurn();
    EXPECT_EQ(posts(), 0u);
    EXPECT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(ReadBack::pending(), 1u);
    // Started again: the claim holds.
    trevalyne::resetAppState();
    signIn();
    readLater(Action::BookPick);
    EXPECT_EQ(posts(), 0u);
    EXPECT_EQ(log.seen.size(), 1u);
    foundation::setDataDirectory(data.path);
}

// A plan or the backend's pick told not made by reads that lag (6 s), asked
// again before the lag bound the app assumes: nothing is sent, the client is
// told the first is being checked. The read due at the bound, the lag over
// by then, shows the first made: told once. A purchase or pick of what the
// app has then read on the account is not sent either.
TEST_F(ReadBackTest, APlanOrPickWhoseReadsLagPastTheIntervalIsBoughtOnce) {
    constexpr double lag = 6;
    for (Action action : {Action::FirstPlan, Action::BookPick}) {
        SCOPED_TRACE(name(action));
        testsupport::TempFolder folder{"readback-case"};
        freshCase(folder);
        SettlementLog log;
        readBefore(action, State::Without);
        backend->clearRequests();
        const double written = foundation::Date::now().timeIntervalSince1970();
        answerReads(action, State::Without);
        auto first = std::make_shared<Outcome>();
        send(action, first);
        secondReadsTurn();
        ASSERT_EQ(log.seen.size(), 1u);
        EXPECT_FALSE(log.seen[0].second);
        // Asked again while the reads still lag.
        foundation::clock().advance(0.5);
        ASSERT_LT(foundation::Date::now().timeIntervalSince1970(), written + lag);
        auto second = std::make_shared<Outcome>();
        sendAgain(action, second);
        settle(second);
        EXPECT_TRUE(ReadBack::isChecking(second->error));
        EXPECT_EQ(backend->requests("POST", actionEndpoint(action)).size(), 1u);
        // The lag ends; the read at the bound tells what is stored.
        foundation::clock().advance(written + lag - foundation::Date::now().timeIntervalSince1970());
        answerReads(action, State::Made);
        passTheBound(written);
        EXPECT_EQ(backend->requests("POST", actionEndpoint(action)).size(), 1u);
        ASSERT_EQ(log.seen.size(), 2u);
        EXPECT_TRUE(log.seen[1].second);
        EXPECT_EQ(posts(), 1u);
        // The account as read shows it: not sent again.
        readLater(action);
        auto third = std::make_shared<Outcome>();
        sendAgain(action, third);
        settle(third);
        EXPECT_TRUE(ReadBack::isMadeBefore(third->error));
        EXPECT_EQ(backend->requests("POST", actionEndpoint(action)).size(), 1u);
        EXPECT_EQ(backend->requests("POST", "cart").size(), isPlan(action) ? 0u : 1u);
        EXPECT_EQ(posts(), 1u);
        EXPECT_EQ(log.seen.size(), 2u);
    }
    foundation::setDataDirectory(data.path);
}

// The backend's pick told made to the client (a screen claimed its
// settlement), then asked again at the same hour: the backend may book
// another trainer, so it is sent and booked, not told made once more.
// Untold, the same repeat is the first's and is not sent.
TEST_F(ReadBackTest, APickAskedAgainAfterTheClientWasToldItsFirstMadeIsSent) {
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "told" : "not told yet");
        testsupport::TempFolder folder{"readback-case"};
        freshCase(folder);
        std::vector<ReadBack::Settlement> settled;
        foundation::Object listener;
        foundation::NotificationCenter::defaultCenter().addObserver(
            &listener, ReadBackSettledNotification, [&](const foundation::Notification& n) {
                if (const auto* s = n.value<ReadBack::Settlement>(ReadBack::settlementKey)) settled.push_back(*s);
            });
        readBefore(Action::BookPick, State::Without);
        backend->clearRequests();
        const double written = foundation::Date::now().timeIntervalSince1970();
        answerReads(Action::BookPick, State::Without);
        auto first = std::make_shared<Outcome>();
        send(Action::BookPick, first);
        secondReadsTurn();
        answerReads(Action::BookPick, State::Made);
        passTheBound(written);
        ASSERT_FALSE(settled.empty());
        ASSERT_TRUE(settled.back().made);
        if (told) {
            EXPECT_TRUE(ReadBack::claim(settled.back()));
        }
        readLater(Action::BookPick);
        auto again = std::make_shared<Outcome>();
        sendAgain(Action::BookPick, again);
        settle(again);
        EXPECT_EQ(backend->requests("POST", "book").size(), told ? 2u : 1u);
        if (told) {
            EXPECT_FALSE(again->error) << again->error->description;
        } else {
            EXPECT_TRUE(ReadBack::isMadeBefore(again->error));
        }
        foundation::NotificationCenter::defaultCenter().removeObserver(&listener);
    }
    foundation::setDataDirectory(data.path);
}

// A card booking or a plan told not made by reads that may lag: asked again
// before the lag bound, nothing is sent and the client is told the first is
// being checked, also when the app started again in between and no read of
// the account has come since. The read due at the bound decides: showing the
// first absent, the repeat goes; showing it made, it is told once and the
// repeat is told so, not sent.
TEST_F(ReadBackTest, APaidRepeatWaitsForAReadPastTheLagBound) {
    for (Action action : {Action::BookListed, Action::FirstPlan})
    for (const bool restart : {false, true}) {
        for (const bool made : {false, true}) {
            SCOPED_TRACE(std::string(name(action)) + (made ? ", made" : ", absent") +
                         (restart ? ", asked again first thing after a restart" : ""));
            testsupport::TempFolder folder{"readback-case"};
            freshCase(folder);
            SettlementLog log;
            readBefore(action, State::Without);
            backend->clearRequests();
            const double sent = foundation::Date::now().timeIntervalSince1970();
            answerReads(action, State::Without);
            auto first = std::make_shared<Outcome>();
            send(action, first);
            ASSERT_TRUE(Reply::isUnconfirmed(first->error));
            secondReadsTurn();
            ASSERT_EQ(log.seen.size(), 1u);
            EXPECT_FALSE(log.seen[0].second);
            if (restart) startAgain();
            auto again = [&] {
                auto o = std::make_shared<Outcome>();
                sendAgain(action, o);
                settle(o);
                return o;
            };
            EXPECT_TRUE(ReadBack::isChecking(again()->error));
            EXPECT_EQ(backend->requests("POST", actionEndpoint(action)).size(), 1u);
            answerReads(action, made ? State::Made : State::Without);
            passTheBound(sent);
            EXPECT_EQ(log.seen.size(), made ? 2u : 1u);
            const auto repeat = again();
            if (made) EXPECT_TRUE(ReadBack::isMadeBefore(repeat->error));
            else EXPECT_TRUE(Reply::isSuccess(repeat->result));
            EXPECT_EQ(backend->requests("POST", actionEndpoint(action)).size(), made ? 1u : 2u);
            EXPECT_EQ(posts(), made ? 1u : 0u);
        }
    }
    foundation::setDataDirectory(data.path);
}

// The backend's pick told not made by reads that lagged past both reads,
// then asked again (before the lag bound: not sent; past it: booked): the
// first was made after all. A read showing
// only the session the repeat made tells nothing of the first; one showing a
// second session at that hour tells it, once.
TEST_F(ReadBackTest, APickToldNotMadeThenBookedAgainIsToldWhenAReadShowsBoth) {
    signIn();
    SettlementLog log;
    readBefore(Action::BookPick, State::Without);
    answerReads(Action::BookPick, State::Without);
    const double sent = foundation::Date::now().timeIntervalSince1970();
    auto first = std::make_shared<Outcome>();
    send(Action::BookPick, first);
    secondReadsTurn();
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_FALSE(log.seen[0].second);
    EXPECT_EQ(posts(), 0u);
    // Asked again past the interval after "not made", with the reads still
    // behind and the lag bound not passed: not sent.
    foundation::clock().advance(ReadBack::secondReadDelay + 0.5);
    auto early = std::make_shared<Outcome>();
    sendAgain(Action::BookPick, early);
    settle(early);
    EXPECT_TRUE(ReadBack::isChecking(early->error));
    EXPECT_EQ(backend->requests("POST", "book").size(), 1u);
    // Past the bound, a read still showing none lets it go: booked.
    passTheBound(sent);
    auto second = std::make_shared<Outcome>();
    sendAgain(Action::BookPick, second);
    settle(second);
    ASSERT_TRUE(Reply::isSuccess(second->result));
    EXPECT_EQ(backend->requests("POST", "book").size(), 2u);

    ordered_json earlier = session("w0", "h7", "Sam");
    earlier["start"] = "08:00:00";
    backend->on("GET", "workouts", lists({earlier, session("w1", "h9", "Robin")}));
    readLater(Action::BookPick);
    EXPECT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(posts(), 0u);

    backend->on("GET", "workouts", lists({earlier, session("w1", "h9", "Robin"), session("w2", "h8", "Kai")}));
    readLater(Action::BookPick);
    ASSERT_EQ(log.seen.size(), 2u);
    EXPECT_TRUE(log.seen[1].second);
    EXPECT_EQ(posts(), 1u);
    readLater(Action::BookPick);
    EXPECT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(posts(), 1u);
}

// A data folder that cannot take the waiting record: said in the log, and
// the action still settled in this run.
TEST_F(ReadBackTest, AFolderThatCannotKeepTheRecordIsSaidAndTheActionSettledInThisRun) {
    signIn();
    readBefore(Action::Cancel, State::Without);
    testsupport::Unwritable locked({data.path});
    if (!locked.held()) GTEST_SKIP() << "the folder cannot be made unwritable here";
    backend->queue("GET", "workouts", FakeBackend::drop());
    answerReads(Action::Cancel, State::Made);
    auto o = std::make_shared<Outcome>();
    send(Action::Cancel, o);
    EXPECT_TRUE(Reply::isUnconfirmed(o->error));
    const auto lines = foundation::Console::shared().lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("data folder did not take") != std::string::npos;
    }));
    EXPECT_EQ(ReadBack::pending(), 1u);
    secondReadsTurn();
    EXPECT_EQ(ReadBack::pending(), 0u);
    EXPECT_EQ(posts(), 1u);
}

// The backend's pick accepted in so many words: the reply does not name the
// trainer it chose, the lists read then do, for the team's notice.
TEST_F(ReadBackTest, ThePickWhoseReplyArrivedNamesTheTrainerItChose) {
    signIn();
    readBefore(Action::BookPick, State::Without);
    answerReads(Action::BookPick, State::Made);
    auto o = std::make_shared<Outcome>();
    sendOnly(Action::BookPick, o, FakeBackend::json({{"result", "success"}}));
    settle(o);
    EXPECT_TRUE(Reply::isSuccess(o->result));
    EXPECT_EQ(Trainer::chosenByPick(), "Robin");
    EXPECT_EQ(ReadBack::pending(), 0u);
}

// A pick answered yes while the lists that name its trainer are on their
// way when the app ends: it is still told, once, after the next start.
TEST_F(ReadBackTest, APickAcceptedWhoseAppEndedBeforeItsTrainerWasReadIsToldAfterTheNextStart) {
    signIn();
    readBefore(Action::BookPick, State::Without);
    backend->queue("GET", "workouts", workouts(Action::BookPick, State::Made).heldBack());
    auto o = std::make_shared<Outcome>();
    sendOnly(Action::BookPick, o, FakeBackend::json({{"result", "success"}}));
    ASSERT_TRUE(pump([&] { return backend->held() == 1; }));
    EXPECT_EQ(o->calls, 0);

    startAgain();
    user()->user_id.clear();
    EXPECT_EQ(ReadBack::pending(), 1u);
    ASSERT_NO_FATAL_FAILURE(firstReadsAfterStart(Action::BookPick, true));
    EXPECT_EQ(ReadBack::pending(), 0u);
    ASSERT_EQ(posts(), 1u);
    EXPECT_NE(hook->posts()[0]["attachments"][0]["text"].get<std::string>().find("Trainer - Robin"),
              std::string::npos);
    backend->releaseHeld();
    ASSERT_TRUE(quiet::untilAllAnswered());
    EXPECT_EQ(o->calls, 0);
}

// A cancel on its way when the client logs out, its reply cut: that reply
// never came whole, so what it did is unknown (not "failed, not sent"); the
// account's next log-in, a new session, reads it back and tells it once, to
// the team and to the client.
TEST_F(ReadBackTest, ACancelCutByALogOutIsSettledAtTheAccountsNextLogIn) {
    for (const bool made : {true, false}) {
        SCOPED_TRACE(made ? "cancelled" : "not cancelled");
        testsupport::TempFolder folder{"readback-case"};
        freshCase(folder);
        SettlementLog log;
        readBefore(Action::Cancel, State::Without);
        auto o = std::make_shared<Outcome>();
        sendOnly(Action::Cancel, o, FakeBackend::drop().heldBack());
        ASSERT_TRUE(pump([&] { return backend->held() == 1; }));
        endSession();
        user()->signOutLocally();
        backend->releaseHeld();
        settle(o);
        EXPECT_FALSE(Reply::wasNotMade(o->error));
        EXPECT_EQ(ReadBack::pending(), 1u);

        beginSession();
        user()->accessToken = "tok-2";
        user()->user_id = "u1";
        answerReads(Action::Cancel, made ? State::Made : State::Without);
        for (int read = 0; read < 3; ++read) {
            auto lists = std::make_shared<Outcome>();
            Workouts::getWorkouts("tok-2", [lists](const auto& r, const auto& e) { lists->record(r, e); });
            settle(lists);
            secondReadsTurn();
        }
        EXPECT_EQ(posts(), made ? 1u : 0u);
        ASSERT_EQ(log.seen.size(), 1u);
        EXPECT_EQ(log.seen[0], std::make_pair(std::string("cancel s1"), made));
    }
    foundation::setDataDirectory(data.path);
}
