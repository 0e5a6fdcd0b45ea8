/*
 * Exercises the date picker, picker view, activity indicator, web view and search bar through
 * their public API. Each control is driven two ways: from code (setDate, selectRow, setText) and
 * through a user-style entry point (userSelect, sendTouch, insertText). The tests check that only
 * the user path sends ValueChanged or delegate calls, and that both paths clamp to bounds and
 * round to intervals. The fixture pins the main run loop, a manual clock at kTen and the UTC time
 * zone, so expected dates and texts are the same on every run.
 */
#include <gtest/gtest.h>

#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Application.h"
#include "ui/DatePicker.h"
#include "ui/Keyboard.h"
#include "ui/PickerView.h"
#include "ui/SearchBar.h"
#include "ui/WebView.h"
#include "ui/Window.h"

using namespace ui;
using foundation::Date;

namespace {

// Serves as "now" for every test: SetUp sets the manual clock to it, and every expected date below
// is an offset from it in seconds.
constexpr double kTen = 1'700'042'400;  // 2023-11-15 10:00:00 UTC

// Counts ValueChanged actions by defining the "datePickerChanged:" selector that each test passes
// to addTarget.
class Changes : public foundation::Object {
public:
    Changes() { defineAction("datePickerChanged:", [this](Object*) { ++count; }); }
    int count = 0;
};

class PickerTest : public ::testing::Test {
protected:
    // The current zone name is saved before switching to UTC so that TearDown can restore it. The
    // shared notification center, keyboard and application are reset so that no state carries over
    // from an earlier test.
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(kTen);
        zone = foundation::TimeZone::current().name();
        foundation::TimeZone::setCurrent("UTC");
        foundation::NotificationCenter::defaultCenter().reset();
        Keyboard::shared().reset();
        Application::shared().reset();
    }
    // gtest runs TearDown even after a failed assertion, so the saved zone is restored either way.
    void TearDown() override {
        Application::shared().reset();
        foundation::TimeZone::setCurrent(zone);
    }
    std::string zone;
};

TEST_F(PickerTest, DatePickerClampsCodeDatesSilently) {
    DatePicker picker;
    Changes changes;
    picker.addTarget(&changes, "datePickerChanged:", ControlEvents::ValueChanged);
    picker.setDatePickerMode(DatePickerMode::DateAndTime);
    picker.setMinuteInterval(30);
    picker.setMinimumDate(Date(kTen + 7 * 60));
    EXPECT_EQ(picker.date(), Date(kTen + 7 * 60));  // "now" moved up to the minimum
    // A date set below the minimum is clamped up to it, not refused.
    picker.setDate(Date(kTen - 3600));
    EXPECT_EQ(picker.date(), Date(kTen + 7 * 60));
    picker.setDate(Date(kTen + 3600 + 13));  // no rounding for code
    EXPECT_EQ(picker.date(), Date(kTen + 3600 + 13));
    // Lowering the maximum below the current date (kTen + 3613) pulls the date down to kTen +
    // 1800.
    picker.setMaximumDate(Date(kTen + 1800));
    EXPECT_EQ(picker.date(), Date(kTen + 1800));
    picker.setMinuteInterval(7);  // not a divisor of 60: ignored
    EXPECT_EQ(picker.minuteInterval(), 30);
    // Every change above came from code, so none of them sent ValueChanged.
    EXPECT_EQ(changes.count, 0);
}

// A user choice rounds to the nearest multiple of the minute interval and is clamped to the
// minimum, and each choice sends one ValueChanged. For example, 10 min 42 s past an hour is nearer
// 0 than 30, so it shows the hour. 16 min is past the halfway point of 15, so it rounds up to :30.
// 50 min rounds to the next hour, and two hours before kTen clamps to kTen.
TEST_F(PickerTest, DatePickerUserChoicesLandOnTheIntervalAndSendValueChanged) {
    DatePicker picker;
    Changes changes;
    picker.addTarget(&changes, "datePickerChanged:", ControlEvents::ValueChanged);
    picker.setMinuteInterval(30);
    picker.setMinimumDate(Date(kTen));
    struct Case {
        double chosen, shown;
    };
    for (const Case& c : std::vector<Case>{{kTen + 3 * 3600 + 10 * 60 + 42, kTen + 3 * 3600},
                                           {kTen + 3 * 3600 + 16 * 60, kTen + 3 * 3600 + 1800},
                                           {kTen + 50 * 60, kTen + 3600},
                                           {kTen - 7200, kTen}}) {
        // Resetting from code to a day later makes every user choice a real change. Each choice
        // must add exactly one to the count, and the reset itself adds none.
        picker.setDate(Date(kTen + 86400));
        const int before = changes.count;
        picker.userSelect(Date(c.chosen));
        EXPECT_EQ(picker.date(), Date(c.shown)) << c.chosen - kTen;
        EXPECT_EQ(changes.count, before + 1);
    }
    // The last case left the date at kTen, so choosing kTen again changes nothing and sends no
    // event. The count stays at 4, one per case.
    picker.userSelect(Date(kTen));  // the wheel rests where it was
    EXPECT_EQ(changes.count, 4);
    // The accessibility text is the shown date in the default format, with two spaces between the
    // date part and the time.
    EXPECT_EQ(picker.accessibilityText(), "Wed Nov 15  10:00 AM");
}

TEST_F(PickerTest, ADayIntervalOffersOnlyEveryNthDayFromTheMinimumWithinTheBounds) {
    // Days of November 2023 (UTC), noon.
    const auto day = [](int d) { return Date(kTen - 14 * 86400 + (d - 1) * 86400.0 + 2 * 3600); };
    DatePicker picker;
    picker.setDatePickerMode(DatePickerMode::Date);
    // Offered days run every 7 from the minimum's day. Between the bounds set below, only day(3),
    // day(10), day(17) and day(24) can be chosen; day(31) would lie past the maximum.
    picker.setDayInterval(7);
    picker.setMinimumDate(Date(kTen - 14 * 86400 - 10 * 3600 + 2 * 86400));  // 3 November, 00:00
    picker.setMaximumDate(Date(kTen - 14 * 86400 - 10 * 3600 + 26 * 86400 - 60));  // 26 November, 23:59
    struct Case {
        int chosen, shown;
    };
    // Each choice goes to the nearest offered day. 5 is 2 from 3 and 5 from 10, so it goes to 3; 7
    // is 3 from 10, so it goes to 10. 26 and 30 go to 24 because 31 is out of bounds, and 1 is
    // below the minimum, so it goes to 3. The time of day is kept.
    for (const Case& c : std::vector<Case>{{3, 3}, {5, 3}, {7, 10}, {16, 17}, {26, 24}, {30, 24}, {1, 3}}) {
        picker.setDate(day(15));
        picker.userSelect(day(c.chosen));
        EXPECT_EQ(picker.date(), day(c.shown)) << c.chosen;
    }
    // A zero interval is not stored; dayInterval reads back 1.
    picker.setDayInterval(0);
    EXPECT_EQ(picker.dayInterval(), 1);
}

// A tap above or below the band turns the wheel under it by one row per 36 points. Each row moves
// the date by that wheel's unit: a day, an hour, one minute interval (30 here), or twelve hours
// for AM/PM. Running total: kTen + 1 d − 1 d + 2 h + 30 min + 12 h = kTen + 14.5 h.
TEST_F(PickerTest, DatePickerWheelsTurnByTouch) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    auto picker = std::make_shared<DatePicker>(Rect{0, 0, 320, 180});
    window->addSubview(picker);
    Changes changes;
    picker->addTarget(&changes, "datePickerChanged:", ControlEvents::ValueChanged);
    picker->setMinuteInterval(30);
    picker->setMinimumDate(Date(kTen));
    // Points in the picker: the band is at y 90; wheels day | hour | minute | AM/PM.
    struct Case {
        Point at;
        double moved;
    } cases[] = {
        {{80, 90 + 36}, 86400},      // day wheel, one row down
        {{80, 90 - 36}, -86400},     // and back up
        {{180, 90 + 72}, 2 * 3600},  // hour wheel, two rows down
        {{240, 90 + 36}, 1800},      // minute wheel, one step of 30
        {{300, 90 + 36}, 12 * 3600}, // AM/PM
        {{240, 90 + 5}, 0},          // on the band: nothing
    };
    double expected = kTen;
    int changed = 0;
    for (const auto& c : cases) {
        window->sendTouch(TouchPhase::Began, c.at);
        window->sendTouch(TouchPhase::Ended, c.at);
        expected += c.moved;
        if (c.moved != 0) ++changed;
        EXPECT_EQ(picker->date(), Date(expected)) << c.at.x << "," << c.at.y;
        EXPECT_EQ(changes.count, changed);
    }
    // Never below the minimum.
    window->sendTouch(TouchPhase::Began, {80, 90 - 72});
    window->sendTouch(TouchPhase::Ended, {80, 90 - 72});
    // Two day rows up from kTen + 14.5 h would give kTen − 33.5 h, below the minimum, so the date
    // is clamped to kTen.
    EXPECT_EQ(picker->date(), Date(kTen));
}

// Serves one component whose titles come from the mutable rows vector, and records each reported
// selection as (row, component). Tests can therefore change the rows under the picker and see
// exactly which selections were reported.
class Wheels : public foundation::Object, public PickerViewDataSource, public PickerViewDelegate {
public:
    int numberOfComponentsInPickerView(PickerView*) override { return 1; }
    int pickerViewNumberOfRowsInComponent(PickerView*, int) override { return static_cast<int>(rows.size()); }
    std::optional<std::string> pickerViewTitleForRow(PickerView*, int row, int) override { return rows[row]; }
    void pickerViewDidSelectRow(PickerView*, int row, int component) override {
        chosen.push_back({row, component});
    }
    std::vector<std::string> rows{"Mon, Nov 20", "Tue, Nov 21", "Wed, Nov 22"};
    std::vector<std::pair<int, int>> chosen;
};

TEST_F(PickerTest, PickerViewReadsRowsLiveAndTellsOnlyUserChoices) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    auto picker = std::make_shared<PickerView>(Rect{0, 100, 320, 180});
    Wheels wheels;
    picker->setDataSource(&wheels);
    picker->setDelegate(&wheels);
    window->addSubview(picker);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    // Selecting from code moves the selection but tells the delegate nothing; the check comes at
    // the empty chosen list below.
    picker->selectRow(2, 0, true);
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    picker->selectRow(7, 0, false);  // out of range: ignored
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    EXPECT_TRUE(wheels.chosen.empty());
    // The accessibility text is the title of the selected row.
    EXPECT_EQ(picker->accessibilityText(), "Wed, Nov 22");

    picker->userSelect(1, 0);
    EXPECT_EQ(wheels.chosen, (std::vector<std::pair<int, int>>{{1, 0}}));
    // A tap one row below the middle turns the wheel one row on.
    window->sendTouch(TouchPhase::Began, {160, 190 + PickerView::rowHeight});
    window->sendTouch(TouchPhase::Ended, {160, 190 + PickerView::rowHeight});
    // The picker spans window y 100 to 280, so its middle is at y 190. A tap one rowHeight below
    // it moves row 1 to row 2 and reports it.
    EXPECT_EQ(wheels.chosen.back(), (std::pair<int, int>{2, 0}));

    wheels.rows = {"9:00 AM"};
    picker->reloadAllComponents();
    // After the reload, the old row 2 no longer exists and row 0 is selected.
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    wheels.rows.clear();
    // With no reload after clearing, -1 shows that the selection is checked against the data
    // source's row count on every read.
    EXPECT_EQ(picker->selectedRowInComponent(0), -1);
}

TEST_F(PickerTest, ActivityIndicatorHidesWhenStopped) {
    ActivityIndicatorView spinner(ActivityIndicatorViewStyle::WhiteLarge);
    EXPECT_TRUE(spinner.isHidden());
    EXPECT_EQ(spinner.intrinsicContentSize(), (Size{37, 37}));
    spinner.startAnimating();
    EXPECT_TRUE(spinner.isAnimating());
    EXPECT_FALSE(spinner.isHidden());
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());
    // Turning hidesWhenStopped off while stopped shows the spinner at once.
    spinner.setHidesWhenStopped(false);
    EXPECT_FALSE(spinner.isHidden());
}

// The web view keeps the request it was given and counts the load. Its accessibility text stays
// empty even with an address loaded.
TEST_F(PickerTest, WebViewKeepsTheRequestAndNeverShowsItsAddress) {
    WebView web;
    EXPECT_FALSE(web.request().has_value());
    net::URLRequest request;
    request.url = "http://www.example.com/index.php/site/faq";
    web.loadRequest(request);
    ASSERT_TRUE(web.request().has_value());
    EXPECT_EQ(web.request()->url, request.url);
    EXPECT_EQ(web.accessibilityText(), "");
    EXPECT_EQ(web.loadCount(), 1);
}

// Records each text the search bar reports and counts search-button presses.
class SearchLog : public foundation::Object, public SearchBarDelegate {
public:
    void searchBarTextDidChange(SearchBar*, const std::string& text) override { texts.push_back(text); }
    void searchBarSearchButtonClicked(SearchBar*) override { ++searches; }
    std::vector<std::string> texts;
    int searches = 0;
};

TEST_F(PickerTest, SearchBarReportsTypedTextButNotCodeChanges) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    auto bar = std::make_shared<SearchBar>(Rect{0, 20, 260, 44});
    SearchLog log;
    bar->setDelegate(&log);
    bar->setPlaceholder("Search Address");
    window->addSubview(bar);
    EXPECT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    // Each keystroke and each deletion reports the whole current text.
    bar->insertText("1");
    bar->insertText("0");
    bar->deleteBackward();
    EXPECT_EQ(log.texts, (std::vector<std::string>{"1", "10", "1"}));
    // Text set from code is not reported, so the log keeps its three entries.
    bar->setText("");
    EXPECT_EQ(log.texts.size(), 3u);
    bar->pressReturn();
    EXPECT_EQ(log.searches, 1);
    EXPECT_TRUE(bar->resignFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

}  // namespace
