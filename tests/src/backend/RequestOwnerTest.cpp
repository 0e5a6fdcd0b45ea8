// A request belongs to the screen and session that sent it: its screen part
// runs only while both are current, its spinner stops whatever happened.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/AppState.h"
#include "backend/Reply.h"
#include "backend/Request.h"
#include "support/NavigationFixture.h"
#include "ui/AlertController.h"

using namespace trevalyne;

namespace {

// A screen with a counter that the screen part bumps, so a handler can show that it touched its
// owner.
class Screen : public ui::ViewController {
public:
    int shown = 0;
};

class RequestOwnerTest : public screentest::NavigationTest {
protected:
    RequestOwnerTest() : NavigationTest("/tmp/trevalyne-request-XXXXXX") {}

    using Completion = std::function<void(const std::optional<std::string>&, const std::optional<net::Error>&)>;

    // Counts users, not a single flag, so overlapping requests on one view are tracked apart; the
    // view spins while at least one is left.
    bool spinning(const ui::View& view) const { return indicatorUsers(view) > 0; }
};

TEST_F(RequestOwnerTest, TheScreenPartRunsOnlyWhileTheOwnerCanBeSeenInItsSession) {
    // Each move changes the owner's situation before the reply arrives; the bool in cases says
    // whether the screen part should still run.
    enum class Move { None, OwnAlert, PushedOver, PoppedAndGone, PoppedButHeld, SessionEnded, NewerSignIn };
    // Only no move and an alert presented over the screen keep it current. Pushing something over
    // it, a pop, an ended session or a newer sign-in all make the reply go to the left handler
    // instead.
    const std::pair<Move, bool> cases[] = {
        {Move::None, true},           {Move::OwnAlert, true},      {Move::PushedOver, false},
        {Move::PoppedAndGone, false}, {Move::PoppedButHeld, false}, {Move::SessionEnded, false},
        {Move::NewerSignIn, false},
    };
    for (const auto& [move, runs] : cases) {
        SCOPED_TRACE(static_cast<int>(move));
        // Dropping this reference after a pop (PoppedAndGone) lets the screen go; PoppedButHeld
        // keeps it alive but out of view.
        auto screen = show(std::make_shared<Screen>());
        int ran = 0, left = 0;
        // A weak reference lets the handler compare owners without keeping the screen alive
        // itself.
        std::weak_ptr<Screen> weak = screen;
        // The completion is built before the move, the way a model call captures it when sending.
        // The screen part receives the owner as a reference when it runs.
        Completion completion = Request(*screen).ifLeft([&] { ++left; }).then(
            [&](Screen& owner, const auto& result, const auto&) {
                EXPECT_EQ(&owner, weak.lock().get());
                EXPECT_EQ(result, std::optional<std::string>("success"));
                ++ran;
                ++owner.shown;
            });
        switch (move) {
            case Move::None:
                break;
            case Move::OwnAlert: {
                auto alert = ui::AlertController::make("Busy", "");
                alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default));
                navigation->presentViewController(alert, false);
                break;
            }
            case Move::PushedOver:
                navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
                break;
            case Move::PoppedAndGone:
                navigation->popViewControllerAnimated(false);
                // Settling before the reset lets the navigation finish the pop and let go of the
                // screen first.
                driver->settle();
                screen.reset();
                break;
            case Move::PoppedButHeld:
                navigation->popViewControllerAnimated(false);
                break;
            case Move::SessionEnded:
                endSession();
                break;
            case Move::NewerSignIn:
                // Starting a new session makes the one the request was sent in no longer current,
                // though nothing ended it.
                beginSession();
                break;
        }
        // Settles the move's transitions before the reply comes, so the owner is judged in its
        // final state.
        driver->settle();
        completion(std::string("success"), std::nullopt);
        EXPECT_EQ(ran, runs ? 1 : 0);
        EXPECT_EQ(left, runs ? 0 : 1);
        // A later call finds the owner as it is then; the left handler ran once.
        completion(std::string("success"), std::nullopt);
        EXPECT_EQ(left, runs ? 0 : 1);
        // Leaves the stack at its root for the next case; only the alert case has something
        // presented.
        if (navigation->presentedViewController()) navigation->dismissViewControllerAnimated(false);
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(RequestOwnerTest, AReplyOfAnOlderCallOrAnEndedSessionShowsNothing) {
    auto screen = show(std::make_shared<Screen>());
    // Both errors mean the reply must not reach the screen: the left handler runs instead, and the
    // spinner that busy started still stops.
    for (const auto& error : {Reply::superseded(), Reply::stale()}) {
        int ran = 0, left = 0;
        Completion completion = Request(*screen).busy(*screen->view()).ifLeft([&] { ++left; }).then(
            [&](const auto&, const auto&) { ++ran; });
        // busy counts the request as a user of the view's indicator as soon as the completion is
        // built.
        EXPECT_TRUE(spinning(*screen->view()));
        completion(std::nullopt, error);
        EXPECT_EQ(ran, 0);
        EXPECT_EQ(left, 1);
        EXPECT_FALSE(spinning(*screen->view()));
    }
    // Any other error is the screen's to show.
    int ran = 0;
    Completion completion = Request(*screen).then([&](const auto&, const auto&) { ++ran; });
    // An unusable reply is an ordinary failure, so the screen part runs with it.
    completion(std::nullopt, Reply::unusable("no result"));
    EXPECT_EQ(ran, 1);
}

// What the action must do anyway runs for every reply, first, whatever
// became of the owner or the session; only a superseded reply skips it.
TEST_F(RequestOwnerTest, TheAnywayPartRunsWhateverTheOwnerOrSession) {
    enum class Move { None, PoppedAndGone, SessionEnded };
    // For each move the anyway part runs first with the reply's result, followed by exactly one of
    // the screen part and the left handler.
    for (const Move move : {Move::None, Move::PoppedAndGone, Move::SessionEnded}) {
        SCOPED_TRACE(static_cast<int>(move));
        auto screen = show(std::make_shared<Screen>());
        std::vector<std::string> order;
        Completion completion = Request(*screen)
                                    .busy(*screen->view())
                                    .ifLeft([&] { order.push_back("left"); })
                                    .anyway([&](const std::optional<std::string>& result, const auto&) {
                                        order.push_back("anyway " + result.value_or("none"));
                                    })
                                    .then([&](const auto&, const auto&) { order.push_back("screen"); });
        // Only the ended session's reply arrives marked stale; a popped screen's reply comes
        // without an error.
        const bool stale = move == Move::SessionEnded;
        if (move == Move::PoppedAndGone) {
            navigation->popViewControllerAnimated(false);
            driver->settle();
            screen.reset();
        }
        if (stale) endSession();
        // The stale case still passes "success", which checks that anyway receives the result even
        // when the error says stale.
        completion(std::string("success"), stale ? std::optional(Reply::stale()) : std::nullopt);
        // For example, SessionEnded expects {"anyway success", "left"} and None expects {"anyway
        // success", "screen"}.
        const std::vector<std::string> expected{"anyway success", move == Move::None ? "screen" : "left"};
        EXPECT_EQ(order, expected);
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
    auto screen = show(std::make_shared<Screen>());
    int anyway = 0, ran = 0;
    Completion superseded =
        Request(*screen).anyway([&](const auto&, const auto&) { ++anyway; }).then([&](const auto&, const auto&) { ++ran; });
    // A superseded reply skips both the anyway part and the screen part.
    superseded(std::nullopt, Reply::superseded());
    EXPECT_EQ(anyway, 0);
    EXPECT_EQ(ran, 0);
}

// An action's reply still comes after a log-out, marked stale, so that what
// the backend did can be acted on; any other request's reply brings nothing.
TEST_F(RequestOwnerTest, AnActionsReplyComesAfterALogOutMarkedStale) {
    // heldBack keeps the reply until it is released, so the log-out can happen while the request
    // is in flight.
    backend->on("POST", "act", FakeBackend::json({{"result", "success"}}).heldBack());
    for (const bool action : {true, false}) {
        SCOPED_TRACE(action ? "action" : "plain");
        std::optional<net::JSON> got;
        std::optional<net::Error> error;
        bool done = false;
        auto handler = [&](const std::optional<net::JSON>& reply, const std::optional<net::Error>& e) {
            got = reply;
            error = e;
            done = true;
        };
        const net::Parameters parameters{{"access_token", "tok"}};
        // Both calls send the same request; only the kind differs, action or plain.
        if (action) Reply::sendAction(net::Method::POST, "act", parameters, handler);
        else Reply::send(net::Method::POST, "act", parameters, handler);
        // Waits until the request has reached the fake backend, so the session ends after it was
        // sent and not before.
        ASSERT_TRUE(pump([&] { return backend->requests("POST", "act").size() == 1; }));
        endSession();
        ASSERT_TRUE(backend->releaseHeld("POST", "act"));
        ASSERT_TRUE(pump([&] { return done; }));
        ASSERT_TRUE(error);
        // Both kinds get Stale, but only the action also gets the reply's body.
        EXPECT_EQ(error->code, Reply::Stale);
        EXPECT_EQ(got.has_value(), action);
        if (action) {
            EXPECT_EQ((*got)["result"], "success");
        }
        // Clears the record so the second pass waits for its own request only.
        backend->clearRequests();
    }
}

TEST_F(RequestOwnerTest, EachRequestStopsOnlyTheSpinnerItStarted) {
    auto screen = show(std::make_shared<Screen>());
    auto other = std::make_shared<Screen>();
    // A second screen is presented over the first; each has its own view and spinner.
    navigation->presentViewController(other, false);
    driver->settle();

    Completion first = Request(*screen).busy(*screen->view()).then([](const auto&, const auto&) {});
    Completion second = Request(*screen).busy(*screen->view()).then([](const auto&, const auto&) {});
    Completion elsewhere = Request(*other).busy(*other->view()).then([](const auto&, const auto&) {});
    // Two requests on one view count as two users of a single spinner, which stops only when both
    // are done.
    EXPECT_EQ(indicatorUsers(*screen->view()), 2);
    EXPECT_TRUE(spinning(*other->view()));

    // The screen went out of sight meanwhile: its spinner still stops.
    navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver->settle();
    first(std::nullopt, std::nullopt);
    first(std::nullopt, std::nullopt);  // a second call takes no second user away
    // The count goes from 2 to 1: the first completion released its one use and left the other
    // view's spinner untouched.
    EXPECT_EQ(indicatorUsers(*screen->view()), 1);
    EXPECT_TRUE(spinning(*other->view()));
    elsewhere(std::nullopt, std::nullopt);
    EXPECT_FALSE(spinning(*other->view()));
    EXPECT_TRUE(spinning(*screen->view()));
    // Dropped unanswered (the model let go of its completion): stopped too.
    second = nullptr;
    EXPECT_FALSE(spinning(*screen->view()));
}

TEST_F(RequestOwnerTest, ARequestBelongsToTheSessionItWasSentIn) {
    auto screen = show(std::make_shared<Screen>());
    // beginSession returns the new session's number, which is used below to name the session and
    // to end it.
    const auto attempt = beginSession();
    int ran = 0;
    // Without inSession, a request takes the session that is current when it is built, here the
    // attempt.
    Completion completion = Request(*screen).then([&](const auto&, const auto&) { ++ran; });
    // A sign-in attempt's session, named: current while no newer began.
    Completion named = Request(*screen).inSession(attempt).then([&](const auto&, const auto&) { ++ran; });
    EXPECT_EQ(Request(*screen).owner().session(), attempt);
    EXPECT_TRUE(Request(*screen).owner().isCurrent());

    const auto newer = beginSession();
    // endSession ends the given session only if it is the current one; otherwise it returns false
    // and the newer session stays current.
    EXPECT_FALSE(endSession(attempt));  // abandoned late: the newer one stays
    EXPECT_TRUE(isCurrentSession(newer));
    // Both requests belong to the attempt, which is no longer current, so neither screen part
    // runs.
    completion(std::nullopt, std::nullopt);
    named(std::nullopt, std::nullopt);
    EXPECT_EQ(ran, 0);

    EXPECT_TRUE(endSession(newer));
    EXPECT_FALSE(isCurrentSession(newer));
    // Ending the newer session moves the generation past its number.
    EXPECT_GT(sessionGeneration(), newer);
}

TEST_F(RequestOwnerTest, AFlowOwnerIsCurrentWhileAliveAndSeen) {
    // A flow owner pairs a shared object that must still exist with a predicate that says whether
    // the flow is seen.
    auto flow = std::make_shared<int>(0);
    bool seen = true;
    int ran = 0;
    // Each make builds a fresh completion that reads seen by reference, so the owner is judged at
    // the moment of the call.
    auto make = [&] {
        return Completion(Request(RequestOwner(flow, [&] { return seen; })).then([&](const auto&, const auto&) { ++ran; }));
    };
    make()(std::nullopt, std::nullopt);
    EXPECT_EQ(ran, 1);
    seen = false;
    make()(std::nullopt, std::nullopt);
    EXPECT_EQ(ran, 1);
    seen = true;
    auto completion = make();
    // The object is gone before the reply arrives, so the screen part does not run even though
    // seen is true.
    flow.reset();
    completion(std::nullopt, std::nullopt);
    EXPECT_EQ(ran, 1);
    // App state reset meanwhile: nothing.
    flow = std::make_shared<int>(0);
    completion = make();
    // The flow object is still alive, yet after resetAppState the completion no longer runs its
    // screen part.
    resetAppState();
    completion(std::nullopt, std::nullopt);
    EXPECT_EQ(ran, 1);
}

TEST(NewestCallTest, OnlyTheNewestCallsReplyIsKept) {
    // Numbers calls in the order they are made; keep decides whether a reply may replace what an
    // earlier one stored.
    NewestCall calls;
    const auto a = calls.next();
    const auto b = calls.next();
    EXPECT_FALSE(calls.isNewest(a));
    EXPECT_TRUE(calls.isNewest(b));
    // Replacing replies: the newer one landing first keeps the older out.
    EXPECT_TRUE(calls.keep(b));
    // Once b's reply was kept, the reply of the older call a can no longer overwrite it.
    EXPECT_FALSE(calls.keep(a));
    // In order, both are kept and the last one stands.
    const auto c = calls.next();
    const auto d = calls.next();
    EXPECT_TRUE(calls.keep(c));
    // d is newer than c, so both pass, and d's reply is the one stored last.
    EXPECT_TRUE(calls.keep(d));
}

}  // namespace
