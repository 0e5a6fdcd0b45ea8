/*
 * Tests the Date helpers against a manual clock fixed at kNow, with the en_US locale and the UTC
 * zone set in SetUp; some tests switch to America/New_York to cover daylight-saving days. Covered
 * are relative-time wording and its thresholds, reading and writing the DotNet, ISO 8601, RSS and
 * custom formats, nearest hour, day and week boundaries, fixed-length day arithmetic, comparisons,
 * and component and name accessors. local() builds wall-clock dates through the current calendar,
 * so it must be called after the zone is set. Text that fails to parse reads back as the clock's
 * current time.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "ui/DateExtension.h"

using namespace trevalyne;
using foundation::DateFormatter;

namespace {

// 2015-06-10 12:00:00 UTC, a Wednesday.
constexpr double kNow = 1433937600;

class DateExtensionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main run loop is bound to this thread and reset before each test.
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        // Relative wording, the today and week checks, and the parse fallback all read this clock,
        // so the results do not depend on real time.
        foundation::clock().setManual(kNow);
        foundation::Locale::setCurrent("en_US");
        ASSERT_TRUE(foundation::TimeZone::setCurrent("UTC"));
    }
    // The zone set by one test would otherwise carry into the next, so it is put back to UTC.
    void TearDown() override { foundation::TimeZone::setCurrent("UTC"); }

    // A wall-clock time in the current zone.
    static Date local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        foundation::DateComponents c;
        c.year = y; c.month = mo; c.day = d; c.hour = h; c.minute = mi; c.second = s;
        // The fields are read in whichever zone is current when this runs.
        return foundation::Calendar::current().date(c);
    }
};

}  // namespace

TEST_F(DateExtensionTest, RelativeTimeBoundaries) {
    struct Case { double ago; std::string text; };
    // Under 10 s reads "just now", and so does a future date. Seconds are truncated (59.9 gives
    // 59). Minutes round (89 s gives 1, 90 s gives 2), and 59:30 rounds to 60, giving "1 hour
    // ago". Hours round (89 min gives 1, 90 min gives 2), and so do days (35 h gives 1, 36 h gives
    // 2).
    const Case cases[] = {
        {9.9, "just now"},          {10, "10 seconds ago"},      {59.9, "59 seconds ago"},
        {60, "1 minute ago"},       {89, "1 minute ago"},        {90, "2 minutes ago"},
        {59 * 60 + 29, "59 minutes ago"}, {59 * 60 + 30, "1 hour ago"}, {89 * 60, "1 hour ago"},
        {90 * 60, "2 hours ago"},   {35 * 3600, "1 day ago"},    {36 * 3600, "2 days ago"},
        {155 * 3600, "6 days ago"}, {-3600, "just now"},
    };
    for (const auto& c : cases) EXPECT_EQ(relativeTimeToString(Date(kNow - c.ago)), c.text) << c.ago;
    // 156 h is 6.5 days, which would round to 7, so the wording gives way to the full short date
    // and time. June 10 12:00 minus 6 days 12 hours is June 4 00:00, hence "6/4/15".
    const Date weekAgo(kNow - 156 * 3600);
    EXPECT_EQ(relativeTimeToString(weekAgo), toString(weekAgo));
    EXPECT_EQ(toString(weekAgo), toString(weekAgo, DateFormatter::Style::Short, DateFormatter::Style::Short));
    EXPECT_NE(toString(weekAgo).find("6/4/15"), std::string::npos);
}

TEST_F(DateExtensionTest, DotNetReadsWholeSecondsAndIgnoresTheOffset) {
    struct Case { std::string text; double seconds; };
    // Milliseconds are cut toward zero to whole seconds: 999 and -999 give 0, -1500 gives -1, and
    // the +0200 or -0700 offset does not move the result. Non-numeric digits read as 0, and a
    // leading space is accepted.
    const Case cases[] = {
        {"/Date(999+0200)/", 0},
        {"/Date(-999+0200)/", 0},
        {"/Date(1433937600123-0700)/", 1433937600},
        {"/Date(-1500)/", -1},
        {"/Date(abc)/", 0},
        {"/Date( 42000)/", 42},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(dateFromString(c.text, DateFormat::DotNet()).timeIntervalSince1970(), c.seconds) << c.text;
    // Text without both parentheses, or empty text, falls back to the clock, that is kNow.
    for (const std::string text : {"/Date1000/", "/Date(1000/", ""})
        EXPECT_DOUBLE_EQ(dateFromString(text, DateFormat::DotNet()).timeIntervalSince1970(), kNow) << text;
}

// Milliseconds in plain decimals with a fraction, then the zone hours: the
// zone digit never fuses onto the number and no exponent appears, so the
// text reads back as the same second.
TEST_F(DateExtensionTest, DotNetWritesMillisecondsAndWholeZoneHours) {
    struct Case { std::string zone; double seconds; std::string text; };
    // The expected texts are milliseconds with one decimal and then the whole zone hours, with a
    // sign only when negative. UTC adds 0 ("1500.00"), Phoenix adds -7, and Kolkata's +5:30 adds
    // just 5, its half hour dropped.
    for (const auto& c : {Case{"UTC", 1.5, "/Date(1500.00)/"}, Case{"America/Phoenix", 1.5, "/Date(1500.0-7)/"},
                          Case{"Asia/Kolkata", 1.5, "/Date(1500.05)/"},
                          Case{"UTC", 1700000000, "/Date(1700000000000.00)/"},
                          Case{"Asia/Kolkata", 1700000000, "/Date(1700000000000.05)/"},
                          Case{"America/Phoenix", 1700000000.25, "/Date(1700000000250.0-7)/"},
                          Case{"UTC", 0.0015, "/Date(1.50)/"}}) {
        ASSERT_TRUE(foundation::TimeZone::setCurrent(c.zone));
        const std::string text = toString(Date(c.seconds), DateFormat::DotNet());
        EXPECT_EQ(text, c.text) << c.zone;
        // Searching from index 6 skips the e in "/Date(".
        EXPECT_EQ(text.find_first_of("eE", 6), std::string::npos);  // no exponent
        // Reading back keeps only whole seconds, so 0.0015 s returns 0 and the comparison uses
        // trunc.
        EXPECT_DOUBLE_EQ(dateFromString(text, DateFormat::DotNet()).timeIntervalSince1970(), std::trunc(c.seconds))
            << text;
    }
}

TEST_F(DateExtensionTest, ReadsTheFixedFormsWithTheirSuffixRewrites) {
    ASSERT_TRUE(foundation::TimeZone::setCurrent("America/New_York"));
    const double expected = 1425464430;  // 2015-03-04 10:20:30 UTC
    struct Case { std::string text; DateFormat format; };
    // Seven spellings of the same instant. The custom form has no zone, so it is read in New York:
    // 05:20:30 EST is 10:20:30 UTC. The second ISO case has a space in place of the offset's sign.
    const Case cases[] = {
        {"2015-03-04T10:20:30Z", DateFormat::ISO8601()},
        {"2015-03-04T10:20:30 00:00", DateFormat::ISO8601()},
        {"2015-03-04T11:20:30+0100", DateFormat::ISO8601()},
        {"Wed, 4 Mar 2015 10:20:30 Z", DateFormat::RSS()},
        {"Wed, 4 Mar 2015 05:20:30 -0500", DateFormat::RSS()},
        {"4 Mar 2015 10:20:30 Z", DateFormat::AltRSS()},
        {"2015-03-04 05:20:30", DateFormat::Custom("yyyy-MM-dd HH:mm:ss")},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(dateFromString(c.text, c.format).timeIntervalSince1970(), expected) << c.text;
    // Empty text gives the clock's time in every format.
    for (const auto& format : {DateFormat::ISO8601(), DateFormat::RSS(), DateFormat::AltRSS(),
                               DateFormat::Custom("yyyy"), DateFormat::DotNet()}) {
        EXPECT_DOUBLE_EQ(dateFromString("", format).timeIntervalSince1970(), kNow);
    }
    EXPECT_DOUBLE_EQ(dateFromString("yesterday-ish", DateFormat::ISO8601()).timeIntervalSince1970(), kNow);
}

TEST_F(DateExtensionTest, WritesTheFixedForms) {
    const Date d(1425464430);
    // Output uses the current zone with a four-digit numeric offset, +0000 in UTC.
    EXPECT_EQ(toString(d, DateFormat::ISO8601()), "2015-03-04T10:20:30+0000");
    EXPECT_EQ(toString(d, DateFormat::RSS()), "Wed, 4 Mar 2015 10:20:30 +0000");
    EXPECT_EQ(toString(d, DateFormat::AltRSS()), "4 Mar 2015 10:20:30 +0000");
    EXPECT_EQ(toString(d, DateFormat::Custom("HH:mm")), "10:20");
    ASSERT_TRUE(foundation::TimeZone::setCurrent("America/New_York"));
    // The same instant in New York, still on EST on March 4, is 05:20:30 with -0500.
    EXPECT_EQ(toString(d, DateFormat::ISO8601()), "2015-03-04T05:20:30-0500");
    EXPECT_EQ(toString(d, DateFormat::Custom("yyyy-MM-dd HH:mm:00")), "2015-03-04 05:20:00");
}

TEST_F(DateExtensionTest, NearestHourLooksAtTheSeconds) {
    struct Case { int h, m, s, hour; };
    // Each expected hour equals moving 30 minutes forward when the seconds are 30 or more and 30
    // minutes back otherwise, then taking the hour: 10:10:29 minus 30 min is 09:40, giving 9, and
    // 10:40:30 plus 30 min is 11:10, giving 11.
    for (const auto& c : {Case{10, 45, 10, 10}, Case{10, 20, 40, 10}, Case{10, 40, 30, 11}, Case{10, 10, 29, 9}}) {
        EXPECT_EQ(nearestHour(local(2015, 6, 10, c.h, c.m, c.s)), c.hour) << c.h << ":" << c.m << ":" << c.s;
    }
}

TEST_F(DateExtensionTest, FirstAndLastDayOfWeek) {
    struct Case { int month, day, first, last; };
    for (const std::string zone : {"UTC", "America/New_York"}) {
        ASSERT_TRUE(foundation::TimeZone::setCurrent(zone));
        // Weeks run Sunday to Saturday, and results are day-of-month numbers, so June 3 gives 31
        // (May) and 6. A Sunday and a Saturday each give their own week's ends.
        for (const auto& c : {Case{6, 10, 7, 13}, Case{6, 3, 31, 6}, Case{6, 7, 7, 13}, Case{6, 13, 7, 13}}) {
            const Date d = local(2015, c.month, c.day, 15);
            EXPECT_EQ(firstDayOfWeek(d), c.first) << zone << " " << c.day;
            EXPECT_EQ(lastDayOfWeek(d), c.last) << zone << " " << c.day;
        }
    }
}

TEST_F(DateExtensionTest, DayAndWeekBoundaries) {
    ASSERT_TRUE(foundation::TimeZone::setCurrent("America/New_York"));
    const Date wednesday = local(2015, 6, 3, 15, 20, 10);
    EXPECT_EQ(dateAtStartOfDay(wednesday), local(2015, 6, 3));
    EXPECT_EQ(dateAtEndOfDay(wednesday), local(2015, 6, 3, 23, 59, 59));
    EXPECT_EQ(dateAtStartOfWeek(wednesday), local(2015, 5, 31));
    EXPECT_EQ(dateAtEndOfWeek(wednesday), local(2015, 6, 6));  // its first second, not its last
    // Across a year's end the week is still the receiver's.
    EXPECT_EQ(dateAtStartOfWeek(local(2016, 1, 1, 9)), local(2015, 12, 27));
    // The day clocks change: midnight is still EST, the end is EDT.
    const Date changeDay = local(2015, 3, 8, 12);
    // 82799 s separate start and end, so the day the clocks go forward is an hour short.
    EXPECT_DOUBLE_EQ(dateAtStartOfDay(changeDay).timeIntervalSince1970(), 1425790800);  // 05:00 UTC
    EXPECT_DOUBLE_EQ(dateAtEndOfDay(changeDay).timeIntervalSince1970(), 1425873599);    // 03:59:59 UTC next day
}

TEST_F(DateExtensionTest, DaysAreFixedLengthsAcrossDaylightSaving) {
    ASSERT_TRUE(foundation::TimeZone::setCurrent("America/New_York"));
    const Date saturdayNoon = local(2015, 3, 7, 12);
    // One day is 86400 s rather than a calendar day, so Saturday noon lands at 13:00 on Sunday.
    const Date next = dateByAddingDays(saturdayNoon, 1);
    EXPECT_EQ(next - saturdayNoon, 86400);
    EXPECT_EQ(hour(next), 13);  // the clocks went forward overnight
    EXPECT_EQ(day(next), 8);
    EXPECT_EQ(dateBySubtractingDays(next, 1), saturdayNoon);
    EXPECT_EQ(dateByAddingHours(saturdayNoon, -2), dateBySubtractingHours(saturdayNoon, 2));
    EXPECT_EQ(minute(dateByAddingMinutes(saturdayNoon, 45)), 45);
    EXPECT_EQ(minute(dateBySubtractingMinutes(saturdayNoon, 15)), 45);

    // From here on today is March 7, so tomorrow covers all of March 8 up to its last hour, but
    // not 00:30 on the 9th.
    foundation::clock().setManual(saturdayNoon.timeIntervalSince1970());
    EXPECT_TRUE(isToday(local(2015, 3, 7, 0, 30)));
    EXPECT_TRUE(isTomorrow(local(2015, 3, 8, 23)));
    EXPECT_FALSE(isTomorrow(local(2015, 3, 9, 0, 30)));
    EXPECT_TRUE(isYesterday(local(2015, 3, 6, 1)));
}

TEST_F(DateExtensionTest, ComparisonsAndDifferences) {
    const Date a(kNow), b(kNow + 90);
    // Both comparisons hold for equal dates, so each one includes equality.
    EXPECT_TRUE(isEarlierThanDate(a, a));
    EXPECT_TRUE(isLaterThanDate(a, a));
    EXPECT_TRUE(isEarlierThanDate(a, b));
    EXPECT_FALSE(isLaterThanDate(a, b));
    // 90 s is cut to 1 minute, not rounded to 2 as in the relative wording; the sign says which
    // date is later.
    EXPECT_EQ(minutesAfterDate(a, b), -1);
    EXPECT_EQ(minutesBeforeDate(a, b), 1);
    // 7199 s is cut to 1 hour, and 3 days and 5 s to 3 days.
    EXPECT_EQ(hoursAfterDate(Date(kNow + 7199), a), 1);
    EXPECT_EQ(hoursBeforeDate(Date(kNow + 7199), a), -1);
    EXPECT_EQ(daysAfterDate(Date(kNow - 3 * 86400 - 5), a), -3);
    EXPECT_EQ(daysBeforeDate(Date(kNow - 3 * 86400 - 5), a), 3);

    EXPECT_TRUE(isThisYear(local(2015, 1, 1)));
    // Calendar years, not spans: 2016-12-31 is next year, while 2017-01-01 is not.
    EXPECT_TRUE(isNextYear(local(2016, 12, 31)));
    EXPECT_TRUE(isLastYear(local(2014, 1, 1)));
    EXPECT_FALSE(isNextYear(local(2017, 1, 1)));
    EXPECT_FALSE(isLastYear(local(2013, 12, 31)));

    // kNow's week runs from Sunday June 7 to Saturday June 13, so June 14 is next week and June 6
    // last week.
    EXPECT_TRUE(isThisWeek(local(2015, 6, 7)));
    EXPECT_TRUE(isThisWeek(local(2015, 6, 13, 23)));
    EXPECT_FALSE(isThisWeek(local(2015, 6, 14)));
    EXPECT_TRUE(isNextWeek(local(2015, 6, 14)));
    EXPECT_TRUE(isLastWeek(local(2015, 6, 6)));
    // Same week number a year apart is not the same week.
    EXPECT_FALSE(isSameWeekAsDate(local(2015, 6, 10), local(2014, 6, 11)));

    // June 13 and 14 are Saturday and Sunday; Monday June 15 is a weekday.
    EXPECT_TRUE(isWeekend(local(2015, 6, 13)));
    EXPECT_TRUE(isWeekend(local(2015, 6, 14)));
    EXPECT_TRUE(isWeekday(local(2015, 6, 15)));
}

TEST_F(DateExtensionTest, ComponentsAndNames) {
    const Date d = local(2015, 6, 10, 14, 25, 36);
    EXPECT_EQ(year(d), 2015);
    EXPECT_EQ(month(d), 6);
    EXPECT_EQ(day(d), 10);
    EXPECT_EQ(hour(d), 14);
    EXPECT_EQ(minute(d), 25);
    EXPECT_EQ(seconds(d), 36);
    // Wednesday is 4 because Sunday counts as 1; nthWeekday 2 marks June 10 as June's second
    // Wednesday, after June 3.
    EXPECT_EQ(weekday(d), 4);
    EXPECT_EQ(nthWeekday(d), 2);
    EXPECT_EQ(week(d), 24);
    EXPECT_EQ(monthDays(d), 30);
    // February 2016 has 29 days because 2016 is a leap year.
    EXPECT_EQ(monthDays(local(2016, 2, 3)), 29);

    const Date sunday = local(2015, 6, 7);
    EXPECT_EQ(weekdayToString(sunday), "Sunday");
    EXPECT_EQ(shortWeekdayToString(sunday), "Sun");
    EXPECT_EQ(veryShortWeekdayToString(sunday), "S");
    const Date january = local(2015, 1, 20);
    EXPECT_EQ(monthToString(january), "January");
    EXPECT_EQ(shortMonthToString(january), "Jan");
    EXPECT_EQ(veryShortMonthToString(january), "J");
    const std::string time = toString(d, DateFormatter::Style::None, DateFormatter::Style::Short);
    // Only the "2:25" prefix and the "PM" suffix are checked, leaving whatever separates them in
    // the en_US short time unchecked.
    EXPECT_EQ(time.rfind("2:25", 0), 0u) << time;
    EXPECT_EQ(time.substr(time.size() - 2), "PM") << time;
}

TEST_F(DateExtensionTest, RelativeTimeCountsElapsedSecondsAcrossAClockChange) {
    ASSERT_TRUE(foundation::TimeZone::setCurrent("America/New_York"));
    const double now = local(2015, 3, 8, 12).timeIntervalSince1970();  // the morning the clocks went forward
    foundation::clock().setManual(now);
    struct Case { double ago; std::string text; };
    const Case cases[] = {
        {9.9, "just now"},     {59.9, "59 seconds ago"}, {89 * 60, "1 hour ago"},  {90 * 60, "2 hours ago"},
        {13 * 3600, "13 hours ago"}, {35 * 3600, "1 day ago"}, {36 * 3600, "2 days ago"}, {155 * 3600, "6 days ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(relativeTimeToString(Date(now - c.ago)), c.text) << c.ago;
    const Date weekAgo(now - 156 * 3600);
    EXPECT_EQ(relativeTimeToString(weekAgo), toString(weekAgo));
    // 16:00 UTC on March 8 minus 156 h is 04:00 UTC on March 2, which is 23:00 EST on March 1.
    EXPECT_NE(toString(weekAgo).find("3/1/15, 11:00"), std::string::npos) << toString(weekAgo);
}

TEST_F(DateExtensionTest, NearestHourAndWeekDaysAcrossClockChanges) {
    ASSERT_TRUE(foundation::TimeZone::setCurrent("America/New_York"));
    struct HourCase { double utc; int hour; const char* what; };
    // The same 30-minute rule applies: 01:40:40 EST plus 30 min passes 02:00, which does not exist
    // that night, and lands at 03:10 EDT, giving 3.
    const HourCase hours[] = {
        {1425796840, 3, "01:40:40 EST, forward into the skipped hour"},   // 2015-03-08 06:40:40 UTC
        {1425799210, 1, "03:20:10 EDT, back over the skipped hour"},      // 2015-03-08 07:20:10 UTC
        {1446357040, 1, "01:50:40 EDT, forward into the repeated hour"},  // 2015-11-01 05:50:40 UTC
        {1446361210, 1, "01:20:10 EST, back into the first 01:00"},       // 2015-11-01 06:20:10 UTC
    };
    for (const auto& c : hours) EXPECT_EQ(nearestHour(Date(c.utc)), c.hour) << c.what;

    // Whole days of 86400 s: just after midnight in the week the clocks went
    // forward, stepping back lands an hour early, on the day before.
    struct WeekCase { Date date; int first, last; };
    // Tuesday March 10 00:30 EDT is 04:30 UTC, and two days of 86400 s back is 04:30 UTC on March
    // 8, which is 23:30 EST on the 7th, so the first day is 7. In November, Tuesday 23:30 EST
    // stepped back two days still reaches Sunday November 1, after the clocks have gone back.
    const WeekCase weeks[] = {
        {local(2015, 3, 11, 15), 8, 14},
        {local(2015, 3, 10, 0, 30), 7, 14},
        {local(2015, 11, 4, 15), 1, 7},
        {local(2015, 11, 3, 23, 30), 1, 7},
    };
    for (const auto& c : weeks) {
        EXPECT_EQ(firstDayOfWeek(c.date), c.first) << c.date.timeIntervalSince1970();
        EXPECT_EQ(lastDayOfWeek(c.date), c.last) << c.date.timeIntervalSince1970();
    }
}
