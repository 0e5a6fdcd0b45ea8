/*
 * Drives taps and long presses through a window fixture to check how gesture recognizers choose a
 * winner, cancel competing touches and keep their targets. The fixture places an inner 100-point
 * square at (10, 10) inside an outer view that fills the window. A Handler defines one action per
 * name; each action logs its name, plus the recognizer's state when the sender is a recognizer.
 * Long-press timing is driven by advancing foundation::clock().
 */
#include <gtest/gtest.h>

#include <optional>

#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Window.h"
#include "WindowFixture.h"

using namespace ui;

namespace {

class Handler : public foundation::Object {
public:
    std::vector<std::string> log;
    // Senders that are not recognizers, such as a Button, log the bare name, which is why button
    // entries carry no state.
    Handler() {
        for (const char* name : {"inner", "outer", "press", "button"})
            defineAction(name, [this, name](Object* sender) {
                std::string entry = name;
                if (auto* g = dynamic_cast<GestureRecognizer*>(sender)) {
                    static const char* states[] = {"possible", "began", "changed", "ended", "cancelled", "failed", "recognized"};
                    // The state's integer value indexes the list, so the names must follow the
                    // order of GestureState's values.
                    entry += std::string(":") + states[static_cast<int>(g->state())];
                }
                log.push_back(entry);
            });
    }
};

class Refuser : public foundation::Object, public GestureRecognizerDelegate {
public:
    // Refuses every touch, which takes its recognizer out of the competition for that tap.
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, Point) override { return false; }
};

class GestureTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        openWindow({320, 480});
        outer = std::make_shared<View>(Rect{0, 0, 320, 480});
        inner = std::make_shared<View>(Rect{10, 10, 100, 100});
        window->addSubview(outer);
        outer->addSubview(inner);
    }
    // Members are destroyed in reverse order, so outer and inner are released before the handler.
    Handler handler;
    std::shared_ptr<View> outer, inner;
};

TEST_F(GestureTest, OneTapFiresOneRecognizerOfTheNearestView) {
    auto innerTap = std::make_shared<TapGestureRecognizer>(&handler, "inner");
    auto innerTap2 = std::make_shared<TapGestureRecognizer>(&handler, "inner");
    auto outerTap = std::make_shared<TapGestureRecognizer>(&handler, "outer");
    inner->addGestureRecognizer(innerTap);
    inner->addGestureRecognizer(innerTap2);
    outer->addGestureRecognizer(outerTap);
    // (20, 20) lies inside inner, so just one of inner's two identical recognizers fires and
    // outer's tap does not.
    tap({20, 20});
    EXPECT_EQ(handler.log, (std::vector<std::string>{"inner:recognized"}));
    EXPECT_EQ(innerTap->view(), inner.get());
    handler.log.clear();
    // (200, 200) is outside inner's 10 to 110 range, so outer is the nearest view with a
    // recognizer.
    tap({200, 200});
    EXPECT_EQ(handler.log, (std::vector<std::string>{"outer:recognized"}));
    handler.log.clear();
    // A refused or disabled recogniser lets the next one take the tap.
    Refuser refuser;
    innerTap->delegate = &refuser;
    innerTap2->setEnabled(false);
    // With both inner recognizers out, the tap passes up to the ancestor's recognizer.
    tap({20, 20});
    EXPECT_EQ(handler.log, (std::vector<std::string>{"outer:recognized"}));
}

TEST_F(GestureTest, TapFailsWhenTheTouchWanders) {
    inner->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(&handler, "inner"));
    window->sendTouch(TouchPhase::Began, {20, 20});
    // A 60-point move between touch-down and touch-up makes the tap fail, so nothing is logged.
    window->sendTouch(TouchPhase::Moved, {80, 20});
    window->sendTouch(TouchPhase::Ended, {80, 20});
    EXPECT_TRUE(handler.log.empty());
}

TEST_F(GestureTest, ButtonActionWinsOverAnAncestorsTap) {
    auto button = std::make_shared<Button>(Rect{150, 150, 100, 40});
    outer->addSubview(button);
    button->addTarget(&handler, "button", ControlEvents::TouchUpInside);
    outer->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(&handler, "outer"));
    tap({160, 160});
    // Only the button action is logged: the ancestor's tap does not fire when a control handles
    // the touch.
    EXPECT_EQ(handler.log, (std::vector<std::string>{"button"}));
}

TEST_F(GestureTest, RecognizedTapCancelsTheViewsOwnTouch) {
    auto button = std::make_shared<Button>(Rect{150, 150, 100, 40});
    outer->addSubview(button);
    button->addTarget(&handler, "button", ControlEvents::TouchUpInside);
    button->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(&handler, "inner"));
    tap({160, 160});
    // A recognizer on the button itself wins, so the button's own TouchUpInside action is not sent
    // and its highlight is cleared.
    EXPECT_EQ(handler.log, (std::vector<std::string>{"inner:recognized"}));
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(GestureTest, LongPressBeginsAfterTheMinimumDurationAndEndsOnRelease) {
    auto press = std::make_shared<LongPressGestureRecognizer>(&handler, "press");
    auto tapper = std::make_shared<TapGestureRecognizer>(&handler, "inner");
    inner->addGestureRecognizer(press);
    inner->addGestureRecognizer(tapper);
    EXPECT_DOUBLE_EQ(press->minimumPressDuration, 0.5);

    window->sendTouch(TouchPhase::Began, {20, 30});
    foundation::clock().advance(0.4);
    EXPECT_TRUE(handler.log.empty());
    EXPECT_EQ(press->state(), GestureState::Possible);
    // The total of 0.5 seconds reaches minimumPressDuration, so the press begins from the clock
    // alone, with no new touch event.
    foundation::clock().advance(0.1);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"press:began"}));
    // The touch at (20, 30) minus inner's origin (10, 10) gives (10, 20) in inner's coordinates.
    EXPECT_EQ(press->locationInView(inner.get()), (Point{10, 20}));
    window->sendTouch(TouchPhase::Ended, {20, 30});
    EXPECT_EQ(handler.log, (std::vector<std::string>{"press:began", "press:ended"}));
    EXPECT_EQ(press->state(), GestureState::Ended);

    // Released early: no press, the tap fires instead.
    handler.log.clear();
    window->sendTouch(TouchPhase::Began, {20, 30});
    foundation::clock().advance(0.3);
    window->sendTouch(TouchPhase::Ended, {20, 30});
    // Advancing well past 0.5 seconds after the release checks that the press timer no longer
    // fires.
    foundation::clock().advance(1);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"inner:recognized"}));
}

TEST_F(GestureTest, RecognizersAreRegisteredOncePerTarget) {
    auto t = std::make_shared<TapGestureRecognizer>(&handler, "inner");
    t->addTarget(&handler, "inner");
    inner->addGestureRecognizer(t);
    // Adding the same recognizer twice keeps a single entry, and the duplicate target-action pair
    // still fires only once.
    inner->addGestureRecognizer(t);
    EXPECT_EQ(inner->gestureRecognizers().size(), 1u);
    tap({20, 20});
    EXPECT_EQ(handler.log.size(), 1u);
    inner->removeGestureRecognizer(t.get());
    // Removing the recognizer sets its view back to null.
    EXPECT_EQ(t->view(), nullptr);
}

TEST_F(GestureTest, ATargetBornWhereADeadOneLivedIsRegistered) {
    std::optional<Handler> slot;
    slot.emplace();
    const void* address = &*slot;
    auto t = std::make_shared<TapGestureRecognizer>(&*slot, "inner");
    inner->addGestureRecognizer(t);
    slot.reset();
    slot.emplace();
    // std::optional reuses its storage, so the new Handler sits at the dead one's address. This
    // assertion makes sure the test really exercises a reused address.
    ASSERT_EQ(static_cast<const void*>(&*slot), address);  // same storage, new object
    // A target at a reused address must still be added rather than treated as a duplicate of the
    // dead entry, so exactly one action reaches the new handler.
    t->addTarget(&*slot, "inner");
    tap({20, 20});
    EXPECT_EQ(slot->log.size(), 1u);
}

}  // namespace
