/*
 * Tests DateTimePicker's earliest bookable time and wheel set-up, and MapView's layout and Set
 * Location button. The picker reads the clock and advanceHour() when it is built. That is why
 * pickerAt sets the manual clock before constructing it, and why a later change of lead time does
 * not reach an existing picker. `at` turns a wall-clock time into an instant in the current zone.
 * The traced rule: add the lead in hours, round the minute to the nearest half hour with the
 * seconds kept, and move on one half hour if the result is not later than now.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "backend/AppState.h"
#include "backend/Search.h"
#include "ui/DateTimePicker.h"
#include "ui/Layout.h"
#include "ui/MapView.h"

using namespace trevalyne;

namespace {

class MapAndPickerTest : public kittest::KitTest {
protected:
    // The instant of a local wall-clock time on 2017-07-14.
    static foundation::Date at(int hour, int minute, int second = 0, int day = 14) {
        // The calendar reads the time zone current at the call: UTC from KitTest, or whatever zone
        // a test sets.
        foundation::DateComponents c;
        c.year = 2017;
        c.month = 7;
        c.day = day;
        c.hour = hour;
        c.minute = minute;
        c.second = second;
        return foundation::Calendar::current().date(c);
    }
    std::shared_ptr<DateTimePicker> pickerAt(foundation::Date now) {
        // The clock must be set before construction, because the picker takes "now" while it is
        // being built.
        foundation::clock().setManual(now.timeIntervalSince1970());
        return std::make_shared<DateTimePicker>();
    }
};

TEST_F(MapAndPickerTest, EarliestChoiceIsNowPlusTheLeadRoundedToTheNearestHalfHour) {
    struct Case {
        int hour, minute;
        foundation::Date expected;
    };
    // With a lead of one hour, now 9:07 starts at 10:07.
    const Case cases[] = {
        {9, 7, at(10, 0)},  {9, 15, at(10, 30)}, {9, 29, at(10, 30)}, {9, 30, at(10, 30)},
        {9, 44, at(10, 30)}, {9, 45, at(11, 0)}, {9, 0, at(10, 0)},   {9, 14, at(10, 0)},
        {22, 50, at(0, 0, 0, 15)},
    };
    screen({375, 667});
    advanceHour() = 1;
    // The last case: 22:50 + 1 hour = 23:50, which rounds to midnight on the 15th. A quarter past
    // rounds up: 9:15 becomes 10:15, then 10:30.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hour * 100 + c.minute);
        auto picker = pickerAt(at(c.hour, c.minute));
        // The stored minimum, the wheel's minimum and the wheel's starting date must all agree.
        EXPECT_EQ(picker->minimumDate, c.expected);
        EXPECT_EQ(picker->datePicker->minimumDate(), c.expected);
        EXPECT_EQ(picker->datePicker->date(), c.expected);
    }
}

// With no lead time (the class list's 0, or one it could not read), rounding
// down would offer a half hour already gone: the panel opens on the next.
TEST_F(MapAndPickerTest, WithoutALeadTimeThePanelOpensOnTheNextHalfHour) {
    struct Case {
        int hour, minute, second;
        foundation::Date expected;
    };
    std::vector<Case> cases;
    // Every whole minute from 10:00 to 10:14 rounds down to 10:00, which is not after now, so the
    // picker moves on to 10:30.
    for (int minute = 0; minute <= 14; ++minute) cases.push_back({10, minute, 0, at(10, 30)});
    const Case boundaries[] = {
        {10, 14, 59, at(10, 30, 59)}, {10, 15, 0, at(10, 30)}, {10, 29, 0, at(10, 30)},
        {10, 30, 0, at(11, 0)},       {10, 30, 1, at(11, 0, 1)}, {10, 44, 0, at(11, 0)},
        {10, 45, 0, at(11, 0)},       {23, 30, 0, at(0, 0, 0, 15)}, {23, 44, 0, at(0, 0, 0, 15)},
    };
    cases.insert(cases.end(), std::begin(boundaries), std::end(boundaries));
    screen({375, 667});
    // A class list whose lead time cannot be read leaves this default.
    ASSERT_EQ(advanceHour(), Search::defaultAdvanceHour);
    // Pinning the default to 0 makes sure these cases really run with no lead.
    ASSERT_EQ(advanceHour(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute) + ":" + std::to_string(c.second));
        const foundation::Date now = at(c.hour, c.minute, c.second);
        auto picker = pickerAt(now);
        EXPECT_EQ(picker->minimumDate, c.expected);
        EXPECT_EQ(picker->datePicker->minimumDate(), c.expected);
        EXPECT_EQ(picker->datePicker->date(), c.expected);
        // The earliest time is strictly later than now, never now itself.
        EXPECT_GT(picker->datePicker->date(), now);
    }
}

TEST_F(MapAndPickerTest, LeadTimeIsAddedBeforeRounding) {
    screen({375, 667});
    advanceHour() = 2;
    // 10:07 + 2 h = 12:07, which rounds to 12:00. 22:45 + 2 h = 00:45, which rounds to 01:00 on
    // the 15th.
    EXPECT_EQ(pickerAt(at(10, 7))->minimumDate, at(12, 0));
    EXPECT_EQ(pickerAt(at(22, 45))->minimumDate, at(1, 0, 0, 15));
    // A later change of the lead time does not reach an existing panel.
    auto picker = pickerAt(at(10, 7));
    advanceHour() = 5;
    EXPECT_EQ(picker->minimumDate, at(12, 0));
}

TEST_F(MapAndPickerTest, SecondsAreKept) {
    screen({375, 667});
    // With no lead, 10:16:40 rounds its minute to 30 and keeps its 40 seconds, giving 10:30:40.
    EXPECT_EQ(pickerAt(at(10, 16, 40))->minimumDate, at(10, 30, 40));
}

TEST_F(MapAndPickerTest, MinuteIsReadInTheDevicesZone) {
    screen({375, 667});
    // The zone changes after at() is first used here, so each later at() call means Kolkata
    // wall-clock time.
    ASSERT_TRUE(foundation::TimeZone::setCurrent("Asia/Kolkata"));  // UTC+5:30
    advanceHour() = 1;
    // 4:40 in Kolkata, 5:40 an hour on: down to 5:30 there.
    const foundation::Date now(at(0, 0).timeIntervalSince1970() + 4 * 3600 + 40 * 60);
    // Kolkata's midnight plus 5.5 hours is 5:30 local time.
    EXPECT_EQ(pickerAt(now)->minimumDate.timeIntervalSince1970(), at(0, 0).timeIntervalSince1970() + 5.5 * 3600);
}

TEST_F(MapAndPickerTest, PickerWheelIsConfiguredForHalfHours) {
    screen({320, 568});
    auto picker = pickerAt(at(9, 12));
    EXPECT_EQ(picker->datePicker->datePickerMode(), ui::DatePickerMode::DateAndTime);
    // A 30-minute wheel step matches the half-hour rounding, so the wheel can show the computed
    // minimum exactly.
    EXPECT_EQ(picker->datePicker->minuteInterval(), 30);
    EXPECT_FALSE(picker->datePicker->maximumDate().has_value());
    // The wheel has no target-action pairs; any host must wire its own.
    EXPECT_EQ(picker->datePicker->targetActionCount(), 0u);
    EXPECT_EQ(picker->backgroundColor(), ui::Color::clear());
}

TEST_F(MapAndPickerTest, PickerAsksForOneEightyAndCentresAOneSixtyWheel) {
    for (ui::Size size : kittest::phoneSizes) {
        SCOPED_TRACE(size.width * 1000 + size.height);
        ui::View& view = screen(size);
        auto picker = std::make_shared<DateTimePicker>();
        // The intrinsic width follows the screen width. A 160-tall wheel centred in 180 leaves 10
        // above it, hence y 100 + 10 = 110.
        EXPECT_EQ(picker->intrinsicContentSize(), (ui::Size{size.width, 180}));
        view.addSubview(picker);
        ui::alignToParent(*picker, ui::Edge::Top, 100);
        ui::alignToParent(*picker, ui::Edge::Left);
        layout();
        kittest::expectRect(frameOf(*picker), {0, 100, size.width, 180});
        kittest::expectRect(frameOf(*picker->datePicker), {0, 110, size.width, 160});
    }
}

TEST_F(MapAndPickerTest, MapFillsTheScreenWhateverTheViewsSize) {
    for (ui::Size size : kittest::phoneSizes) {
        SCOPED_TRACE(size.width * 1000 + size.height);
        ui::View& view = screen(size);
        auto mapView = std::make_shared<MapView>();
        view.addSubview(mapView);
        // A host that gives the view a size of its own.
        ui::setSize(*mapView, {200, 300});
        ui::alignToParent(*mapView, ui::Edge::Left, 10);
        ui::alignToParent(*mapView, ui::Edge::Top, 10);
        layout();
        // On 375x667, the view at (10, 10) sized 200x300 has its centre at (110, 160). The
        // screen-sized map centred there starts at (-77.5, -173.5). The button's bottom is the
        // view's bottom: 10 + 300 - 60 = 250.
        kittest::expectRect(frameOf(*mapView->map), {110 - size.width / 2, 160 - size.height / 2, size.width, size.height});
        kittest::expectRect(frameOf(*mapView->setLocationButton), {110 - size.width / 2, 250, size.width, 60});

        // And the usual host, which makes it the screen's size.
        mapView->removeFromSuperview();
        mapView = std::make_shared<MapView>();
        view.addSubview(mapView);
        ui::setSize(*mapView, {size.width, size.height});
        ui::alignToParent(*mapView, ui::Edge::Left);
        ui::alignToParent(*mapView, ui::Edge::Top);
        layout();
        kittest::expectRect(frameOf(*mapView->map), {0, 0, size.width, size.height});
        kittest::expectRect(frameOf(*mapView->setLocationButton), {0, size.height - 60, size.width, 60});
    }
}

TEST_F(MapAndPickerTest, SetLocationButtonLiesAboveTheMapAndRunsTheHostsAction) {
    ui::View& view = screen({375, 667});
    auto mapView = std::make_shared<MapView>();
    view.addSubview(mapView);
    ui::fillParent(*mapView);
    layout();
    EXPECT_EQ(mapView->setLocationButton->currentTitle(), "Set Location");
    // The map carries no long-press or other gesture recognizer, so a location is set only through
    // the button.
    EXPECT_EQ(mapView->longPress, nullptr);
    EXPECT_TRUE(mapView->map->gestureRecognizers().empty());
    int taps = 0;
    foundation::Object host;
    host.defineAction("setLocation", [&](foundation::Object*) { ++taps; });
    mapView->setLocationButton->addTarget(&host, "setLocation", ui::ControlEvents::TouchUpInside);
    // The tap finds the button by its title and must run the host's action exactly once.
    driver->tapText("Set Location");
    EXPECT_EQ(taps, 1);
}

}  // namespace
