/*
 * Exercises the date layer against a manual clock. It covers Date arithmetic, time zones and their
 * daylight-saving offsets, DateFormatter formatting and strict parsing, styles, templates and
 * relative words, the locale's symbol lists, and Calendar conversion both ways. Before each test
 * the fixture pins the clock to kMarch8, the current zone to UTC and the locale to en_US. Most
 * instants are kMarch8 or kNYSwitch plus a count of seconds, so each expected string can be traced
 * by hand.
 */
#include <gtest/gtest.h>

#include "foundation/Date.h"
#include "foundation/RunLoop.h"

using namespace foundation;

namespace {

// 2015-03-08 02:00:00 UTC; New York moves to daylight time at 07:00 UTC that day.
constexpr double kMarch8 = 1425780000;
// kNYSwitch is kMarch8 plus 18000 seconds, five hours later. One second before it New York is
// still on standard time, and at it New York is on daylight time.
constexpr double kNYSwitch = 1425798000;

// The zone name must be known, because the optional from TimeZone::named is dereferenced without a
// check.
DateFormatter formatter(const std::string& pattern, const std::string& zone) {
    DateFormatter f;
    f.setDateFormat(pattern);
    f.setTimeZone(*TimeZone::named(zone));
    return f;
}

class DateTest : public ::testing::Test {
protected:
    // Gives every test the same start: the main run loop is bound to this thread and emptied, the
    // manual clock reads kMarch8, and UTC and en_US become current, which a DateFormatter built
    // without a zone takes up.
    void SetUp() override {
        RunLoop::main().adoptCurrentThread();
        RunLoop::main().reset();
        foundation::clock().setManual(kMarch8);
        ASSERT_TRUE(TimeZone::setCurrent("UTC"));
        Locale::setCurrent("en_US");
    }
};

}  // namespace

TEST_F(DateTest, NowReadsTheClockAndArithmeticWorks) {
    EXPECT_EQ(Date::now().timeIntervalSince1970(), kMarch8);
    foundation::clock().advance(90);
    Date later = Date::now();
    EXPECT_EQ(later - Date(kMarch8), 90);
    EXPECT_EQ(Date(kMarch8) + 90, later);
    EXPECT_LT(Date(kMarch8), later);
    EXPECT_EQ(later.addingTimeInterval(-90), Date(kMarch8));
}

TEST_F(DateTest, UnknownZoneIsRefusedAndLeavesTheCurrentOne) {
    EXPECT_FALSE(TimeZone::named("Mars/Olympus").has_value());
    EXPECT_FALSE(TimeZone::setCurrent("Mars/Olympus"));
    EXPECT_EQ(TimeZone::current().name(), "UTC");
    ASSERT_TRUE(TimeZone::setCurrent("America/New_York"));
    EXPECT_EQ(TimeZone::current().name(), "America/New_York");
    EXPECT_EQ(DateFormatter().timeZone().name(), "America/New_York");
}

// The offset depends on the instant: New York is -18000 one second before kNYSwitch and -14400 at
// it. Kolkata's 19800 is five and a half hours, and a zone made from a fixed offset reports that
// offset.
TEST_F(DateTest, OffsetsFollowDaylightSaving) {
    auto ny = *TimeZone::named("America/New_York");
    EXPECT_EQ(ny.secondsFromGMT(Date(kNYSwitch - 1)), -5 * 3600);
    EXPECT_EQ(ny.secondsFromGMT(Date(kNYSwitch)), -4 * 3600);
    EXPECT_FALSE(ny.isDaylightSavingTime(Date(kNYSwitch - 1)));
    EXPECT_TRUE(ny.isDaylightSavingTime(Date(kNYSwitch)));
    EXPECT_EQ(TimeZone::named("Asia/Kolkata")->secondsFromGMT(Date(kMarch8)), 19800);
    EXPECT_EQ(TimeZone::fromSecondsFromGMT(-25200).secondsFromGMT(Date(kMarch8)), -25200);
}

TEST_F(DateTest, FormatsPatternsInTheFormattersZone) {
    struct Case { std::string pattern, zone; double when; std::string text; };
    // kNYSwitch - 1 is 06:59:59 UTC, which less five hours is 01:59:59. kNYSwitch is 07:00 UTC,
    // which less four hours is 03:00, so local hour 02 never appears. kMarch8 at 02:00 UTC plus
    // 5:30 gives Kolkata's 07:30.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "UTC", kMarch8, "2015-03-08 02:00:00"},
        {"yyyy-MM-dd HH:mm:ss", "America/New_York", kNYSwitch - 1, "2015-03-08 01:59:59"},
        {"yyyy-MM-dd HH:mm:ss", "America/New_York", kNYSwitch, "2015-03-08 03:00:00"},
        {"yyyy-MM-dd'T'HH:mm:ssZ", "America/New_York", kNYSwitch, "2015-03-08T03:00:00-0400"},
        {"yyyy-MM-dd'T'HH:mm:ssZ", "America/New_York", kNYSwitch - 3600, "2015-03-08T01:00:00-0500"},
        {"EEE, d MMM yyyy HH:mm:ss ZZZ", "UTC", kMarch8, "Sun, 8 Mar 2015 02:00:00 +0000"},
        {"HH:mm:00", "Asia/Kolkata", kMarch8, "07:30:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatter(c.pattern, c.zone).string(Date(c.when)), c.text) << c.pattern << " " << c.zone;
    }
}

TEST_F(DateTest, ParsesStrictlyAndWhole) {
    struct Case { std::string pattern, zone, text; std::optional<double> when; };
    // Text is read in the formatter's zone unless it carries its own offset. 03:30 New York is
    // daylight time, 07:30 UTC or kNYSwitch + 1800, and 01:30 is standard time, kNYSwitch - 1800.
    // A date alone gives local midnight, kMarch8 + 10800. The -0400 in the text wins over UTC.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm", "America/New_York", "2015-03-08 03:30", kNYSwitch + 1800},
        {"yyyy-MM-dd HH:mm", "America/New_York", "2015-03-08 01:30", kNYSwitch - 1800},
        {"yyyy-MM-dd", "America/New_York", "2015-03-08", 1425790800},      // local midnight
        {"HH:mm", "UTC", "10:30", 946722600},                            // 2000-01-01
        {"yyyy-MM-dd'T'HH:mm:ssZ", "UTC", "2015-03-08T03:00:00-0400", kNYSwitch},
        {"yyyy-MM-dd", "UTC", "2015-13-01", std::nullopt},
        {"yyyy-MM-dd", "UTC", "2015-02-30", std::nullopt},
        {"yyyy-MM-dd", "UTC", "2015-03-08x", std::nullopt},
        {"yyyy-MM-dd", "UTC", "08/03/2015", std::nullopt},
        {"yyyy-MM-dd", "UTC", "", std::nullopt},
    };
    for (const Case& c : cases) {
        auto d = formatter(c.pattern, c.zone).date(c.text);
        if (c.when) {
            ASSERT_TRUE(d.has_value()) << c.text;
            EXPECT_EQ(d->timeIntervalSince1970(), *c.when) << c.text;
        } else {
            EXPECT_FALSE(d.has_value()) << c.text;
        }
    }
}

TEST_F(DateTest, StylesFollowTheLocale) {
    DateFormatter f;
    f.setTimeZone(TimeZone::utc());
    f.setDateStyle(DateFormatter::Style::Full);
    EXPECT_EQ(f.string(Date(kMarch8)), "Sunday, March 8, 2015");
    f.setDateStyle(DateFormatter::Style::Short);
    f.setTimeStyle(DateFormatter::Style::Short);
    EXPECT_EQ(f.string(Date(kMarch8)), "3/8/15, 2:00\u202FAM");
    f.setLocale(Locale("de_DE"));
    EXPECT_EQ(f.string(Date(kMarch8)), "08.03.15, 02:00");

    f.setDateFormat("yyyy");
    EXPECT_EQ(f.dateFormat(), "yyyy");
    f.setDateStyle(DateFormatter::Style::Medium);  // a style replaces the pattern
    EXPECT_NE(f.dateFormat(), "yyyy");
}

// A template names the fields; the locale orders and punctuates them.
TEST_F(DateTest, ATemplateGivesTheLocalesOwnPattern) {
    DateFormatter f;
    f.setTimeZone(TimeZone::utc());
    f.setLocalizedDateFormatFromTemplate("yMMMEdjmm");
    EXPECT_EQ(f.string(Date(kMarch8)), "Sun, Mar 8, 2015, 2:00\u202FAM");
    f.setLocale(Locale("de_DE"));
    f.setLocalizedDateFormatFromTemplate("yMMMEdjmm");
    EXPECT_EQ(f.string(Date(kMarch8)), "So., 8. M\u00e4rz 2015, 02:00");
}

// Days are worded against the manual clock's kMarch8 in UTC: one day either side reads Yesterday
// or Tomorrow, and five days ahead falls back to the plain medium style.
TEST_F(DateTest, RelativeStyleWordsDaysAgainstTheClock) {
    DateFormatter f;
    f.setDateStyle(DateFormatter::Style::Medium);
    f.setDoesRelativeDateFormatting(true);
    EXPECT_EQ(f.string(Date(kMarch8)), "Today");
    EXPECT_EQ(f.string(Date(kMarch8 - 86400)), "Yesterday");
    EXPECT_EQ(f.string(Date(kMarch8 + 86400)), "Tomorrow");
    EXPECT_EQ(f.string(Date(kMarch8 + 5 * 86400)), "Mar 13, 2015");
}

TEST_F(DateTest, SymbolsStartOnSundayAndJanuary) {
    DateFormatter f;
    ASSERT_EQ(f.weekdaySymbols().size(), 7u);
    ASSERT_EQ(f.monthSymbols().size(), 12u);
    EXPECT_EQ(f.weekdaySymbols().front(), "Sunday");
    EXPECT_EQ(f.shortWeekdaySymbols()[6], "Sat");
    EXPECT_EQ(f.veryShortWeekdaySymbols()[1], "M");
    EXPECT_EQ(f.monthSymbols()[11], "December");
    EXPECT_EQ(f.shortMonthSymbols()[0], "Jan");
    EXPECT_EQ(f.veryShortMonthSymbols().size(), 12u);
}

// kNYSwitch reads 03:00 local in the New York calendar; weekdayOrdinal 2 means the second Sunday
// of the month, and date() maps the same components back to the instant.
TEST_F(DateTest, CalendarComponentsAndBack) {
    Calendar ny(*TimeZone::named("America/New_York"));
    auto c = ny.components(Date(kNYSwitch));
    EXPECT_EQ(c.year, 2015);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 8);
    EXPECT_EQ(c.hour, 3);
    EXPECT_EQ(c.minute, 0);
    EXPECT_EQ(c.weekday, 1);  // Sunday
    EXPECT_EQ(c.weekdayOrdinal, 2);
    EXPECT_EQ(ny.date(c), Date(kNYSwitch));

    DateComponents midnight;
    midnight.year = 2015;
    midnight.month = 3;
    midnight.day = 8;
    EXPECT_EQ(ny.date(midnight), Date(1425790800));
    midnight.month = 13;  // rolls into January 2016
    EXPECT_EQ(Calendar(TimeZone::utc()).components(Calendar(TimeZone::utc()).date(midnight)).year, 2016);

    DateComponents week;  // Sunday of the week of 2015-03-11
    week.year = 2015;
    week.weekOfYear = ny.components(Date(kMarch8 + 3 * 86400)).weekOfYear;
    week.weekday = 1;
    EXPECT_EQ(ny.date(week), Date(1425790800));

    EXPECT_EQ(ny.daysInMonth(Date(kMarch8)), 31);
    // 1425772800 is kMarch8 - 7200, midnight UTC at the start of that day; ten days earlier lands
    // in February, which has 28 days that year.
    EXPECT_EQ(Calendar(TimeZone::utc()).daysInMonth(Date(1425772800 - 86400 * 10)), 28);  // Feb 2015
    EXPECT_EQ(Calendar().timeZone().name(), "UTC");
}
