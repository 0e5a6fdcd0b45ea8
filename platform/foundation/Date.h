#pragma once
// Dates, time zones, locales, calendars and the date formatter, on ICU.
// A Date is an instant: seconds since 1970-01-01 00:00 UTC.
#include <compare>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace foundation {

class Date {
public:
    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}
    // The clock's current time (manual in tests).
    static Date now();

    constexpr double timeIntervalSince1970() const { return seconds_; }
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    constexpr Date operator+(double seconds) const { return Date(seconds_ + seconds); }
    constexpr Date operator-(double seconds) const { return Date(seconds_ - seconds); }
    constexpr double operator-(Date other) const { return seconds_ - other.seconds_; }
    Date& operator+=(double seconds) { seconds_ += seconds; return *this; }
    Date& operator-=(double seconds) { seconds_ -= seconds; return *this; }
    constexpr auto operator<=>(const Date&) const = default;

private:
    double seconds_ = 0;
};

class TimeZone {
public:
    // UTC.
    TimeZone();
    // An Olson name ("Europe/Paris"), "UTC"/"GMT", or an offset like
    // "GMT+05:30"; none when ICU does not know it.
    static std::optional<TimeZone> named(const std::string& name);
    static TimeZone utc();
    static TimeZone fromSecondsFromGMT(int seconds);

    // The device's zone: from setCurrent(), else the system's, else UTC.
    static TimeZone current();
    // False (and no change) for an unknown name.
    static bool setCurrent(const std::string& name);

    const std::string& name() const { return name_; }
    // A zone database name ("Europe/Paris") of the same offsets, as other
    // programs' TZ reads it: the name itself when it is one, else one of
    // the database's fixed zones at this zone's offset now.
    std::string databaseName() const;
    // Offset from GMT at `date`, daylight saving included.
    int secondsFromGMT(Date date = Date::now()) const;
    bool isDaylightSavingTime(Date date = Date::now()) const;
    bool operator==(const TimeZone& o) const { return name_ == o.name_; }

private:
    explicit TimeZone(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

class Locale {
public:
    Locale() : identifier_("en_US") {}
    explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}
    // The device's locale: from setCurrent(), else "en_US".
    static Locale current();
    static void setCurrent(const std::string& identifier);
    const std::string& identifier() const { return identifier_; }
    bool operator==(const Locale& o) const { return identifier_ == o.identifier_; }

private:
    std::string identifier_;
};

// Gregorian calendar components. Weekday 1 is Sunday.
struct DateComponents {
    std::optional<int> year, month, day, hour, minute, second;
    std::optional<int> weekday;         // 1...7
    std::optional<int> weekOfYear;      // used by date() when day is absent
    std::optional<int> weekdayOrdinal;  // used by date() with weekday when day is absent
};

class Calendar {
public:
    // The Gregorian calendar in `zone` (the current zone by default).
    Calendar();
    explicit Calendar(TimeZone zone);
    static Calendar current() { return Calendar(); }

    const TimeZone& timeZone() const { return zone_; }
    // Every component of `date` in this calendar's zone.
    DateComponents components(Date date) const;
    // The instant the components name; missing ones take their smallest
    // value (year 1, month 1, day 1, 00:00:00). Out-of-range values roll
    // over (month 13 is January of the next year).
    Date date(const DateComponents& components) const;
    // Days in the month of `date`.
    int daysInMonth(Date date) const;

private:
    TimeZone zone_;
};

class DateFormatter {
public:
    enum class Style { None, Short, Medium, Long, Full };

    // Uses the current time zone and locale, no pattern, no styles.
    DateFormatter();
    ~DateFormatter();
    DateFormatter(const DateFormatter&);
    DateFormatter& operator=(const DateFormatter&);

    // A fixed pattern (Unicode date pattern: "yyyy-MM-dd'T'HH:mm:ssZ").
    void setDateFormat(const std::string& pattern);
    // The locale's own pattern for the fields a template names ("yMMMEd"
    // gives "EEE, MMM d, y" in English), read for the formatter's locale now.
    void setLocalizedDateFormatFromTemplate(const std::string& dateTemplate);
    // The fixed pattern, or the pattern the styles stand for.
    std::string dateFormat() const;
    // Setting a style drops the fixed pattern, as on the phone.
    void setDateStyle(Style style);
    void setTimeStyle(Style style);
    Style dateStyle() const { return dateStyle_; }
    Style timeStyle() const { return timeStyle_; }
    // "Today"/"Yesterday" in place of the date part (styles only).
    void setDoesRelativeDateFormatting(bool relative);
    bool doesRelativeDateFormatting() const { return relative_; }
    void setTimeZone(const TimeZone& zone);
    const TimeZone& timeZone() const { return zone_; }
    void setLocale(const Locale& locale);
    const Locale& locale() const { return locale_; }

    std::string string(Date date) const;
    // Strict: the whole text must match the pattern; none otherwise. Fields
    // the pattern lacks default to 2000-01-01 00:00:00 in the formatter's zone.
    std::optional<Date> date(const std::string& text) const;

    // Names in the formatter's locale, Sunday / January first.
    std::vector<std::string> weekdaySymbols() const;
    std::vector<std::string> shortWeekdaySymbols() const;
    std::vector<std::string> veryShortWeekdaySymbols() const;
    std::vector<std::string> monthSymbols() const;
    std::vector<std::string> shortMonthSymbols() const;
    std::vector<std::string> veryShortMonthSymbols() const;

private:
    struct Impl;
    Impl& impl() const;  // the ICU formatter for the current configuration
    std::string pattern_;
    Style dateStyle_ = Style::None;
    Style timeStyle_ = Style::None;
    bool relative_ = false;
    TimeZone zone_;
    Locale locale_;
    mutable std::unique_ptr<Impl> impl_;
};

}  // namespace foundation
