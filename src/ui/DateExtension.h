#pragma once
// Date helpers: reading and writing dates in fixed text forms, calendar
// comparisons, fixed-length arithmetic, day and week boundaries, differences,
// components and "how long ago" texts. Calendar work uses the Gregorian
// calendar of the device's locale in the device's time zone; every read or
// write makes a fresh formatter with the device's locale and zone.
#include <string>

#include "foundation/Date.h"

namespace trevalyne {

// A text form of a date, with the pattern it is read with and written with.
class DateFormat {
public:
    enum class Kind { ISO8601, DotNet, RSS, AltRSS, Custom };

    static DateFormat ISO8601() { return DateFormat(Kind::ISO8601); }
    static DateFormat DotNet() { return DateFormat(Kind::DotNet); }
    static DateFormat RSS() { return DateFormat(Kind::RSS); }
    static DateFormat AltRSS() { return DateFormat(Kind::AltRSS); }
    static DateFormat Custom(std::string pattern) { return DateFormat(Kind::Custom, std::move(pattern)); }

    Kind kind() const { return kind_; }
    const std::string& customPattern() const { return pattern_; }
    // Patterns of the date formatter (empty for DotNet, which has its own).
    std::string readingPattern() const;
    std::string writingPattern() const;

private:
    explicit DateFormat(Kind kind, std::string pattern = {}) : kind_(kind), pattern_(std::move(pattern)) {}
    Kind kind_;
    std::string pattern_;
};

using Date = foundation::Date;

// Creation: the instant the text names in the form, or now when the text is
// empty or unreadable.
Date dateFromString(const std::string& text, const DateFormat& format);

// Comparisons.
bool isEqualToDateIgnoringTime(Date date, Date other);
bool isToday(Date date);
bool isTomorrow(Date date);
bool isYesterday(Date date);
bool isSameWeekAsDate(Date date, Date other);
bool isThisWeek(Date date);
bool isNextWeek(Date date);
bool isLastWeek(Date date);
bool isSameYearAsDate(Date date, Date other);
bool isThisYear(Date date);
bool isNextYear(Date date);
bool isLastYear(Date date);
// Both hold for two dates at the same instant.
bool isEarlierThanDate(Date date, Date other);
bool isLaterThanDate(Date date, Date other);
bool isWeekend(Date date);
bool isWeekday(Date date);

// Arithmetic in fixed lengths (a day is always 86400 s).
Date dateByAddingDays(Date date, long days);
Date dateBySubtractingDays(Date date, long days);
Date dateByAddingHours(Date date, long hours);
Date dateBySubtractingHours(Date date, long hours);
Date dateByAddingMinutes(Date date, long minutes);
Date dateBySubtractingMinutes(Date date, long minutes);

// Boundaries.
Date dateAtStartOfDay(Date date);
Date dateAtEndOfDay(Date date);    // 23:59:59
Date dateAtStartOfWeek(Date date); // 00:00 of weekday 1 of its week
Date dateAtEndOfWeek(Date date);   // 00:00 (not 23:59:59) of weekday 7

// Differences, truncated toward zero.
long minutesAfterDate(Date date, Date other);
long minutesBeforeDate(Date date, Date other);
long hoursAfterDate(Date date, Date other);
long hoursBeforeDate(Date date, Date other);
long daysAfterDate(Date date, Date other);
long daysBeforeDate(Date date, Date other);

// Components.
int year(Date date);
int month(Date date);
int day(Date date);
int hour(Date date);
int minute(Date date);
int week(Date date);
int seconds(Date date);
int weekday(Date date);      // 1 is Sunday
int nthWeekday(Date date);   // which occurrence of its weekday in the month
int monthDays(Date date);
int firstDayOfWeek(Date date);
int lastDayOfWeek(Date date);
// The hour after moving half an hour forward (seconds of 30 or more) or
// back (otherwise); it looks at the seconds, not the minutes.
int nearestHour(Date date);

// Text output.
std::string toString(Date date);  // short date and short time
std::string toString(Date date, foundation::DateFormatter::Style dateStyle,
                     foundation::DateFormatter::Style timeStyle, bool doesRelativeDateFormatting = false);
std::string toString(Date date, const DateFormat& format);
// A session's backend wall-clock date ("yyyy-MM-dd") and start ("HH:mm",
// seconds ignored), full date and short time, shifted by no zone; empty
// when either cannot be read.
std::string sessionTimeText(const std::string& date, const std::string& start);
std::string relativeTimeToString(Date date);
std::string weekdayToString(Date date);
std::string shortWeekdayToString(Date date);
std::string veryShortWeekdayToString(Date date);
std::string monthToString(Date date);
std::string shortMonthToString(Date date);
std::string veryShortMonthToString(Date date);

}  // namespace trevalyne
