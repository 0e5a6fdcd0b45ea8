/*
 * Tests Control's target-action table, its touch tracking and its state flags, using a control at
 * (20, 20, 100, 40) in a window. Recorder objects define named actions that append to a shared
 * log, so each test reads which actions ran and in what order.
 */
#include <gtest/gtest.h>

#include <optional>

#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/GestureRecognizer.h"
#include "ui/Window.h"
#include "WindowFixture.h"

using namespace ui;

namespace {

class Recorder : public foundation::Object {
public:
    explicit Recorder(std::vector<std::string>* log, std::string prefix = "") {
        // Each action appends the optional prefix and its own name, so with prefix "a." the action
        // "second" logs "a.second".
        for (const char* name : {"first", "second", "third", "tap", "down", "upOutside"})
            defineAction(name, [log, prefix, name](Object*) { log->push_back(prefix + name); });
    }
};

class ControlTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        openWindow({320, 480});
        control = std::make_shared<Control>(Rect{20, 20, 100, 40});
        window->addSubview(control);
    }
    std::shared_ptr<Control> control;
    std::vector<std::string> log;
};

TEST_F(ControlTest, TargetActionRegisteredOnceAndRunInOrder) {
    Recorder a(&log, "a."), b(&log, "b.");
    control->addTarget(&a, "second", ControlEvents::TouchUpInside);
    control->addTarget(&b, "first", ControlEvents::TouchUpInside);
    control->addTarget(&a, "second", ControlEvents::TouchUpInside);  // again: still once
    control->addTarget(&a, "first", ControlEvents::TouchUpInside);
    control->addTarget(&b, "first", ControlEvents::TouchUpInside | ControlEvents::ValueChanged);
    // Entries count per target, action and event: a.second, b.first and a.first on TouchUpInside,
    // plus b.first on ValueChanged; repeating an existing pair adds nothing.
    EXPECT_EQ(control->targetActionCount(), 4u);
    control->sendActionsForControlEvents(ControlEvents::TouchUpInside);
    // Actions run in the order their pairs were first added, and b.first runs once despite two
    // registrations for TouchUpInside.
    EXPECT_EQ(log, (std::vector<std::string>{"a.second", "b.first", "a.first"}));
    log.clear();
    control->sendActionsForControlEvents(ControlEvents::ValueChanged);
    EXPECT_EQ(log, (std::vector<std::string>{"b.first"}));
    log.clear();
    control->removeTarget(&a, "second", ControlEvents::TouchUpInside);
    control->sendActionsForControlEvents(ControlEvents::TouchUpInside);
    // Removing one pair leaves the others in their order.
    EXPECT_EQ(log, (std::vector<std::string>{"b.first", "a.first"}));
}

TEST_F(ControlTest, DeadTargetsAreSkipped) {
    {
        Recorder gone(&log);
        // gone is destroyed at the end of this block while the control still has it registered.
        control->addTarget(&gone, "first", ControlEvents::TouchUpInside);
    }
    Recorder alive(&log);
    control->addTarget(&alive, "second", ControlEvents::TouchUpInside);
    control->sendActionsForControlEvents(ControlEvents::TouchUpInside);
    EXPECT_EQ(log, (std::vector<std::string>{"second"}));
}

TEST_F(ControlTest, ATargetBornWhereADeadOneLivedIsRegistered) {
    std::optional<Recorder> slot;
    slot.emplace(&log, "old.");
    // Keeping the address lets the test confirm the new Recorder occupies the old one's storage.
    const void* address = &*slot;
    control->addTarget(&*slot, "tap", ControlEvents::TouchUpInside);
    slot.reset();
    slot.emplace(&log, "new.");
    ASSERT_EQ(static_cast<const void*>(&*slot), address);  // same storage, new object
    control->addTarget(&*slot, "tap", ControlEvents::TouchUpInside);
    control->sendActionsForControlEvents(ControlEvents::TouchUpInside);
    // Only the new object's action runs and it is registered once, so the dead registration at the
    // same address neither fires nor counts as a duplicate.
    EXPECT_EQ(log, (std::vector<std::string>{"new.tap"}));
    EXPECT_EQ(control->actionsForTarget(&*slot, ControlEvents::TouchUpInside).size(), 1u);
}

TEST_F(ControlTest, TouchesSendDownAndUpInsideOrOutside) {
    Recorder r(&log);
    control->addTarget(&r, "down", ControlEvents::TouchDown);
    control->addTarget(&r, "tap", ControlEvents::TouchUpInside);
    control->addTarget(&r, "upOutside", ControlEvents::TouchUpOutside);
    // (30, 30) lies inside the control's frame, which spans 20 to 120 across and 20 to 60 down.
    window->sendTouch(TouchPhase::Began, {30, 30});
    EXPECT_TRUE(control->isHighlighted());
    window->sendTouch(TouchPhase::Ended, {30, 30});
    EXPECT_FALSE(control->isHighlighted());
    EXPECT_EQ(log, (std::vector<std::string>{"down", "tap"}));
    log.clear();
    // This tap begins inside and ends at (300, 300), outside the frame, so the release reports
    // TouchUpOutside.
    tap({30, 30}, {300, 300});
    EXPECT_EQ(log, (std::vector<std::string>{"down", "upOutside"}));
}

TEST_F(ControlTest, DisabledControlSwallowsTheTouch) {
    Recorder r(&log);
    control->addTarget(&r, "tap", ControlEvents::TouchUpInside);
    auto tapRecognizer = std::make_shared<TapGestureRecognizer>(&r, "first");
    window->addGestureRecognizer(tapRecognizer);
    control->setEnabled(false);
    // A disabled control is still the hit view, so the touch goes to it rather than past it.
    EXPECT_EQ(window->hitTest({30, 30}), control.get());
    tap({30, 30});
    // Neither the control's action nor the window's tap recognizer fires.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(control->isHighlighted());
    control->setEnabled(true);
    tap({30, 30});
    EXPECT_EQ(log, (std::vector<std::string>{"tap"}));  // the control's own action wins
    log.clear();
    tap({200, 200});
    // Outside the control the window's recognizer gets the tap and runs the Recorder's "first"
    // action.
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST_F(ControlTest, StateFlags) {
    EXPECT_EQ(control->state(), ControlState::Normal);
    control->setSelected(true);
    control->setEnabled(false);
    // State is a bit set, so selected and disabled combine.
    EXPECT_EQ(control->state(), ControlState::Selected | ControlState::Disabled);
}

}  // namespace
