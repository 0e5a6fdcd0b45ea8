/*
 * Date helpers over the current calendar: reading and writing dates in several wire formats,
 * comparing dates by day, week and year, shifting them by whole units, reading calendar fields,
 * and writing dates as text for people. Most helpers split a date into fields through
 * components(), so their results follow the current calendar and time zone. The unit shifts and
 * the before/after counts work instead on raw seconds. Parsing gives the present moment for text
 * it cannot read.
 */
#include "ui/DateExtension.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "foundation/Numbers.h"

namespace trevalyne {

namespace {

// Fixed lengths in seconds: days and weeks built from these take no account of the calendar or of
// daylight-saving changes.
constexpr double minuteInSeconds = 60;
constexpr double hourInSeconds = 3600;
constexpr double dayInSeconds = 86400;
constexpr double weekInSeconds = 604800;

// Every field reader below goes through here, so they all use the current calendar and its zone at
// the moment of the call.
foundation::DateComponents components(Date date) { return foundation::Calendar::current().components(date); }

Date now() { return Date::now(); }

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A leading whole number the way the platform reads one from text: spaces,
// an optional sign, digits; 0 without digits; saturating on overflow.
long long leadingInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Checks before multiplying: value * 10 + digit stays within LLONG_MAX exactly when value
        // <= (LLONG_MAX - digit) / 10. Past that, a minus sign gives LLONG_MIN, so even
        // -9223372036854775808 reads back exactly.
        if (value > (LLONG_MAX - digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::string formatWith(const std::string& pattern, Date date) {
    foundation::DateFormatter formatter;
    formatter.setDateFormat(pattern);
    return formatter.string(date);
}

// Texts meant for people pass through the localised-string table; the app
// ships no translations, so they come back unchanged.
std::string localized(const std::string& text) { return text; }

// Plain decimal digits, never an exponent, and always a fraction (".0" when
// whole), so that digits written after it cannot fuse onto the number.
std::string fixedDecimal(double value) {
    char buffer[1200];  // the longest fixed form of a double fits
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // Infinity and NaN are left as to_chars writes them, with no ".0" added.
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

// Keeps the date's calendar day and replaces its time of day; start and end of day call this with
// 0:00:00 and 23:59:59.
Date dateAtTime(Date date, int hour, int minute, int second) {
    const auto c = components(date);
    foundation::DateComponents at;
    at.year = c.year;
    at.month = c.month;
    at.day = c.day;
    at.hour = hour;
    at.minute = minute;
    at.second = second;
    return foundation::Calendar::current().date(at);
}

}  // namespace

std::string DateFormat::readingPattern() const {
    switch (kind_) {
    case Kind::ISO8601: return "yyyy-MM-dd'T'HH:mm:ssZZZ";
    case Kind::DotNet: return {};
    case Kind::RSS: return "EEE, d MMM yyyy HH:mm:ss ZZZ";
    case Kind::AltRSS: return "d MMM yyyy HH:mm:ss ZZZ";
    case Kind::Custom: return pattern_;
    }
    return {};
}

std::string DateFormat::writingPattern() const {
    // Only ISO8601 writes with a different pattern than it reads: a single Z where reading uses
    // ZZZ.
    if (kind_ == Kind::ISO8601) return "yyyy-MM-dd'T'HH:mm:ssZ";
    return readingPattern();
}

Date dateFromString(const std::string& text, const DateFormat& format) {
    // Empty text, like text of any kind that cannot be read, gives the present moment rather than
    // an error.
    if (text.empty()) return now();
    std::string input = text;
    switch (format.kind()) {
    case DateFormat::Kind::DotNet: {
        const auto open = text.find('(');
        if (open == std::string::npos) return now();
        const auto close = text.find(')', open + 1);
        if (close == std::string::npos) return now();
        // Reads the digits just after the parenthesis up to the first non-digit, so
        // "(1234567890000+0100)" yields 1234567890000 and the zone part is ignored. The integer
        // division then drops the milliseconds, truncating toward zero.
        const long long milliseconds = leadingInteger(text.substr(open + 1, close - open - 1));
        return Date(static_cast<double>(milliseconds / 1000));
    }
    case DateFormat::Kind::ISO8601:
        // A trailing " 00:00" or "Z" is rewritten as GMT before the pattern is applied:
        // "…T10:00:00Z" becomes "…T10:00:00GMT".
        if (endsWith(input, " 00:00")) input = input.substr(0, input.size() - 6) + "GMT";
        else if (endsWith(input, "Z")) input = input.substr(0, input.size() - 1) + "GMT";
        break;
    case DateFormat::Kind::RSS:
    case DateFormat::Kind::AltRSS:
        if (endsWith(input, "Z")) input = input.substr(0, input.size() - 1) + "GMT";
        break;
    case DateFormat::Kind::Custom:
        break;
    }
    foundation::DateFormatter formatter;
    formatter.setDateFormat(format.readingPattern());
    if (auto date = formatter.date(input)) return *date;
    return now();
}

bool isEqualToDateIgnoringTime(Date date, Date other) {
    const auto a = components(date), b = components(other);
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool isToday(Date date) { return isEqualToDateIgnoringTime(date, now()); }
bool isTomorrow(Date date) { return isEqualToDateIgnoringTime(date, dateByAddingDays(now(), 1)); }
bool isYesterday(Date date) { return isEqualToDateIgnoringTime(date, dateBySubtractingDays(now(), 1)); }

bool isSameWeekAsDate(Date date, Date other) {
    if (components(date).weekOfYear != components(other).weekOfYear) return false;
    // Week numbers repeat every year, so the distance check keeps week 10 of one year from
    // matching week 10 of the next.
    return std::fabs(date - other) < weekInSeconds;
}

bool isThisWeek(Date date) { return isSameWeekAsDate(date, now()); }
bool isNextWeek(Date date) { return isSameWeekAsDate(date, now() + weekInSeconds); }
bool isLastWeek(Date date) { return isSameWeekAsDate(date, now() - weekInSeconds); }

bool isSameYearAsDate(Date date, Date other) { return components(date).year == components(other).year; }
bool isThisYear(Date date) { return isSameYearAsDate(date, now()); }
// This is year arithmetic, not a moving window: any date in the following calendar year counts,
// even one eleven months away.
bool isNextYear(Date date) { return year(date) == year(now()) + 1; }
bool isLastYear(Date date) { return year(now()) == year(date) + 1; }

// Inclusive: equal dates count as earlier here and as later in isLaterThanDate.
bool isEarlierThanDate(Date date, Date other) { return date <= other; }
bool isLaterThanDate(Date date, Date other) { return date >= other; }

bool isWeekend(Date date) {
    const int w = weekday(date);
    // Weekdays 1 and 7 are the two ends of the calendar's week numbering; a missing weekday reads
    // as 0 and so counts as a weekday.
    return w == 1 || w == 7;
}

bool isWeekday(Date date) { return !isWeekend(date); }

// Adds whole multiples of 86400, 3600 or 60 seconds to the instant without consulting the
// calendar, so across a daylight-saving change the clock time of the result moves by that change.
Date dateByAddingDays(Date date, long days) { return date + dayInSeconds * static_cast<double>(days); }
Date dateBySubtractingDays(Date date, long days) { return date - dayInSeconds * static_cast<double>(days); }
Date dateByAddingHours(Date date, long hours) { return date + hourInSeconds * static_cast<double>(hours); }
Date dateBySubtractingHours(Date date, long hours) { return date - hourInSeconds * static_cast<double>(hours); }
Date dateByAddingMinutes(Date date, long minutes) { return date + minuteInSeconds * static_cast<double>(minutes); }
Date dateBySubtractingMinutes(Date date, long minutes) {
    return date - minuteInSeconds * static_cast<double>(minutes);
}

Date dateAtStartOfDay(Date date) { return dateAtTime(date, 0, 0, 0); }
Date dateAtEndOfDay(Date date) { return dateAtTime(date, 23, 59, 59); }

Date dateAtStartOfWeek(Date date) {
    // Back to weekday 1 by calendar days (the day field rolls over into the
    // month before), so the week is the receiver's even across a year's end.
    const auto c = components(date);
    foundation::DateComponents at;
    at.year = c.year;
    at.month = c.month;
    at.day = *c.day - (*c.weekday - 1);
    at.hour = 0;
    at.minute = 0;
    at.second = 0;
    // Example: for a weekday-4 date on day 3, day becomes 0, and the calendar turns that into the
    // last day of the previous month, at midnight.
    return foundation::Calendar::current().date(at);
}

Date dateAtEndOfWeek(Date date) {
    const auto c = components(date);
    foundation::DateComponents at;
    at.year = c.year;
    at.month = c.month;
    // Moves forward to weekday 7 the same way: weekday 5 on day 28 gives day 30, which rolls into
    // the next month when the month is shorter. The time is midnight at the start of that day.
    at.day = *c.day + (7 - *c.weekday);
    at.hour = 0;
    at.minute = 0;
    at.second = 0;
    return foundation::Calendar::current().date(at);
}

// The after-counts subtract other from date and the before-counts do the reverse, so each pair
// differs only in sign; the quotient in units goes through clampedInteger to become a long.
long minutesAfterDate(Date date, Date other) { return foundation::clampedInteger<long>((date - other) / minuteInSeconds); }
long minutesBeforeDate(Date date, Date other) { return foundation::clampedInteger<long>((other - date) / minuteInSeconds); }
long hoursAfterDate(Date date, Date other) { return foundation::clampedInteger<long>((date - other) / hourInSeconds); }
long hoursBeforeDate(Date date, Date other) { return foundation::clampedInteger<long>((other - date) / hourInSeconds); }
long daysAfterDate(Date date, Date other) { return foundation::clampedInteger<long>((date - other) / dayInSeconds); }
long daysBeforeDate(Date date, Date other) { return foundation::clampedInteger<long>((other - date) / dayInSeconds); }

int year(Date date) { return components(date).year.value_or(0); }
int month(Date date) { return components(date).month.value_or(0); }
int day(Date date) { return components(date).day.value_or(0); }
int hour(Date date) { return components(date).hour.value_or(0); }
int minute(Date date) { return components(date).minute.value_or(0); }
int week(Date date) { return components(date).weekOfYear.value_or(0); }
int seconds(Date date) { return components(date).second.value_or(0); }
int weekday(Date date) { return components(date).weekday.value_or(0); }
int nthWeekday(Date date) { return components(date).weekdayOrdinal.value_or(0); }
int monthDays(Date date) { return foundation::Calendar::current().daysInMonth(date); }

// Steps back weekday - 1 days in seconds and returns that day of the month: for a weekday-4 date
// on day 2, this gives a day near the end of the previous month.
int firstDayOfWeek(Date date) { return day(date - static_cast<double>(weekday(date) - 1) * dayInSeconds); }

int lastDayOfWeek(Date date) {
    const Date first = date - static_cast<double>(weekday(date) - 1) * dayInSeconds;
    return day(first + 6 * dayInSeconds);
}

int nearestHour(Date date) {
    const double halfHour = 30 * minuteInSeconds;
    return hour(seconds(date) >= 30 ? date + halfHour : date - halfHour);
}

std::string toString(Date date) {
    using Style = foundation::DateFormatter::Style;
    return toString(date, Style::Short, Style::Short, false);
}

std::string toString(Date date, foundation::DateFormatter::Style dateStyle, foundation::DateFormatter::Style timeStyle,
                     bool doesRelativeDateFormatting) {
    foundation::DateFormatter formatter;
    formatter.setDateStyle(dateStyle);
    formatter.setTimeStyle(timeStyle);
    formatter.setDoesRelativeDateFormatting(doesRelativeDateFormatting);
    return formatter.string(date);
}

std::string toString(Date date, const DateFormat& format) {
    if (format.kind() != DateFormat::Kind::DotNet) return formatWith(format.writingPattern(), date);
    // Milliseconds since 1970 in fixed notation from fixedDecimal, then the current zone's
    // whole-hour offset, all inside "/Date(" and ")/".
    const double milliseconds = date.timeIntervalSince1970() * 1000;
    const int zoneHours = foundation::TimeZone::current().secondsFromGMT() / 3600;  // truncates toward zero
    return "/Date(" + fixedDecimal(milliseconds) + std::to_string(zoneHours) + ")/";
}

std::string sessionTimeText(const std::string& date, const std::string& start) {
    foundation::DateFormatter reader;
    // The reader and the writer both use UTC, so the session's clock time is printed as given and
    // not shifted into the device's zone.
    reader.setTimeZone(foundation::TimeZone::utc());
    reader.setDateFormat("yyyy-MM-dd HH:mm");
    // Only the first five characters of start (HH:mm) are read, so "18:30:00" counts as 18:30;
    // text that does not parse gives an empty string.
    const auto when = reader.date(date + " " + start.substr(0, 5));
    if (!when) return "";
    foundation::DateFormatter writer;
    writer.setTimeZone(foundation::TimeZone::utc());
    writer.setDateStyle(foundation::DateFormatter::Style::Full);
    writer.setTimeStyle(foundation::DateFormatter::Style::Short);
    return writer.string(*when);
}

std::string relativeTimeToString(Date date) {
    const double s = now().timeIntervalSince1970() - date.timeIntervalSince1970();
    // Minutes, hours and days are each rounded from the already rounded value before them: 3570
    // seconds give m = round(59.5) = 60, then h = 1, so the result is "1 hour ago".
    const double m = std::round(s / 60);
    const double h = std::round(m / 60);
    const double d = std::round(h / 24);
    auto whole = [](double v) { return std::to_string(foundation::clampedInteger<long long>(v)); };
    // A date in the future makes s negative, so it also reads as just now.
    if (s < 10) return localized("just now");
    if (s < 60) return localized(whole(std::trunc(s)) + " seconds ago");
    if (m < 60) return localized(m == 1 ? "1 minute ago" : whole(m) + " minutes ago");
    if (h < 24) return localized(h == 1 ? "1 hour ago" : whole(h) + " hours ago");
    if (d < 7) return localized(d == 1 ? "1 day ago" : whole(d) + " days ago");
    // A week or more back (d of 7 or over) falls back to the short date and time.
    return toString(date);
}

namespace {
// Symbol lists start at 0 while calendar fields start at 1; an index out of range, as when a
// missing field reads 0, gives an empty string.
std::string entry(const std::vector<std::string>& names, int oneBased) {
    if (oneBased < 1 || static_cast<std::size_t>(oneBased) > names.size()) return {};
    return names[static_cast<std::size_t>(oneBased - 1)];
}
}  // namespace

std::string weekdayToString(Date date) { return entry(foundation::DateFormatter().weekdaySymbols(), weekday(date)); }
std::string shortWeekdayToString(Date date) {
    return entry(foundation::DateFormatter().shortWeekdaySymbols(), weekday(date));
}
std::string veryShortWeekdayToString(Date date) {
    return entry(foundation::DateFormatter().veryShortWeekdaySymbols(), weekday(date));
}
std::string monthToString(Date date) { return entry(foundation::DateFormatter().monthSymbols(), month(date)); }
std::string shortMonthToString(Date date) {
    return entry(foundation::DateFormatter().shortMonthSymbols(), month(date));
}
std::string veryShortMonthToString(Date date) {
    return entry(foundation::DateFormatter().veryShortMonthSymbols(), month(date));
}

}  // namespace trevalyne
