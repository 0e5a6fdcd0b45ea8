/*
 * Wraps ICU for dates, zones, calendars and formatting. The current zone and locale are
 * process-wide, each behind its own mutex: the zone is an override or the host zone detected once,
 * and the locale is an override or en_US. Calendar builds a fresh ICU Gregorian calendar in its
 * zone for each call. DateFormatter keeps plain settings and builds its ICU formatter lazily in
 * impl(), rebuilding whenever a setting differs from those the cached Impl recorded. Dates cross
 * to ICU as milliseconds and back as seconds.
 */
#include "foundation/Date.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <mutex>

#include "foundation/RunLoop.h"

namespace foundation {

namespace {

std::mutex zoneMutex;
std::optional<std::string> zoneOverride;
// Filled on the first TimeZone::current() without an override and never refreshed afterwards, so
// later changes to the host zone are not seen.
std::optional<std::string> systemZone;
std::mutex localeMutex;
std::optional<std::string> localeOverride;

icu::UnicodeString u(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// ICU returns its unknown zone, not null, for a name it does not know, so this comparison is what
// rejects bad names.
bool isKnownZone(const icu::TimeZone& tz) { return tz != icu::TimeZone::getUnknown(); }

std::unique_ptr<icu::TimeZone> icuZone(const TimeZone& zone) {
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(u(zone.name())));
    // Unknown names fall back to UTC, so every caller gets a usable zone.
    if (!tz || !isKnownZone(*tz)) tz.reset(icu::TimeZone::createTimeZone("UTC"));
    return tz;
}

icu::Locale icuLocale(const Locale& locale) { return icu::Locale::createFromName(locale.identifier().c_str()); }

std::unique_ptr<icu::Calendar> gregorian(const TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the released zone. Its locale is the current one, which sets week rules
    // such as the first day of the week.
    auto cal = std::make_unique<icu::GregorianCalendar>(icuZone(zone).release(), icuLocale(Locale::current()), status);
    if (U_FAILURE(status)) return nullptr;
    return cal;
}

// UDate counts milliseconds and Date counts seconds: 1.5 s becomes 1500.0.
UDate toUDate(Date d) { return d.timeIntervalSince1970() * 1000.0; }
Date fromUDate(UDate d) { return Date(d / 1000.0); }

icu::DateFormat::EStyle icuStyle(DateFormatter::Style s) {
    switch (s) {
    case DateFormatter::Style::None: return icu::DateFormat::kNone;
    case DateFormatter::Style::Short: return icu::DateFormat::kShort;
    case DateFormatter::Style::Medium: return icu::DateFormat::kMedium;
    case DateFormatter::Style::Long: return icu::DateFormat::kLong;
    case DateFormatter::Style::Full: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

// For weekdays ICU fills index 0 with an empty entry, so eight entries become seven starting at
// index 0.
std::vector<std::string> symbols(const icu::UnicodeString* list, int32_t count, bool skipEmptyFirst) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) {
        if (skipEmptyFirst && i == 0 && list[i].isEmpty()) continue;  // ICU weekdays start at index 1
        out.push_back(utf8(list[i]));
    }
    return out;
}

}  // namespace

// ---- Date

Date Date::now() { return Date(foundation::clock().now()); }

// ---- TimeZone

TimeZone::TimeZone() : name_("UTC") {}

std::optional<TimeZone> TimeZone::named(const std::string& name) {
    if (name.empty()) return std::nullopt;
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(u(name)));
    if (!tz || !isKnownZone(*tz)) return std::nullopt;
    // Only checks the name; the zone keeps the name as given, not ICU's canonical form.
    return TimeZone(name);
}

TimeZone TimeZone::utc() { return TimeZone("UTC"); }

TimeZone TimeZone::fromSecondsFromGMT(int seconds) {
    int a = seconds < 0 ? -seconds : seconds;
    char buf[32];
    // -19800 gives a = 19800, 5 hours and 30 minutes, so "GMT-05:30"; leftover seconds are
    // dropped.
    std::snprintf(buf, sizeof buf, "GMT%c%02d:%02d", seconds < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
    return TimeZone(buf);
}

TimeZone TimeZone::current() {
    std::lock_guard lock(zoneMutex);
    // The override wins. A host zone ICU cannot detect or does not know becomes "UTC".
    if (zoneOverride) return TimeZone(*zoneOverride);
    if (!systemZone) {
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString id;
        if (host && isKnownZone(*host)) host->getID(id);
        systemZone = id.isEmpty() ? std::string("UTC") : utf8(id);
    }
    return TimeZone(*systemZone);
}

bool TimeZone::setCurrent(const std::string& name) {
    // An unknown name returns false and leaves any earlier override in place.
    if (!named(name)) return false;
    std::lock_guard lock(zoneMutex);
    zoneOverride = name;
    return true;
}

std::string TimeZone::databaseName() const {
    UErrorCode status = U_ZERO_ERROR;
    UBool system = false;
    icu::UnicodeString canonical;
    icu::TimeZone::getCanonicalID(u(name_), canonical, system, status);
    // A canonical system name that is not GMT-based comes back unchanged. Names such as
    // "GMT+05:30" go on to be matched by offset.
    if (U_SUCCESS(status) && system && name_.rfind("GMT", 0) != 0) return name_;
    const int seconds = secondsFromGMT();
    // Whole hours from -12 to +14 map to Etc zones: 18000 s gives 5 hours, so "Etc/GMT-5", and 0
    // gives "UTC".
    if (seconds % 3600 == 0 && seconds >= -12 * 3600 && seconds <= 14 * 3600) {
        // The database's Etc zones count the other way: Etc/GMT-5 is five hours ahead.
        const int hours = seconds / 3600;
        return hours == 0 ? "UTC" : "Etc/GMT" + std::string(hours > 0 ? "-" : "+") + std::to_string(std::abs(hours));
    }
    // A zone of that offset all year.
    std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createEnumeration(seconds * 1000));
    status = U_ZERO_ERROR;
    for (const icu::UnicodeString* id = ids ? ids->snext(status) : nullptr; id && U_SUCCESS(status);
         id = ids->snext(status)) {
        std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(*id));
        if (tz && isKnownZone(*tz) && !tz->useDaylightTime() && id->indexOf(u'/') > 0) return utf8(*id);
    }
    // When no zone matches, the offset is lost and the result is "UTC".
    return "UTC";
}

int TimeZone::secondsFromGMT(Date date) const {
    auto tz = icuZone(*this);
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // `false` means the time is read as UTC. The result is the standard offset plus any daylight
    // offset, and a failure gives 0.
    tz->getOffset(toUDate(date), false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

bool TimeZone::isDaylightSavingTime(Date date) const {
    auto tz = icuZone(*this);
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    tz->getOffset(toUDate(date), false, raw, dst, status);
    return U_SUCCESS(status) && dst != 0;
}

// ---- Locale

Locale Locale::current() {
    std::lock_guard lock(localeMutex);
    // With no override the locale is en_US; the host locale is never read.
    return Locale(localeOverride.value_or("en_US"));
}

void Locale::setCurrent(const std::string& identifier) {
    std::lock_guard lock(localeMutex);
    localeOverride = identifier;
}

// ---- Calendar

Calendar::Calendar() : zone_(TimeZone::current()) {}
Calendar::Calendar(TimeZone zone) : zone_(std::move(zone)) {}

DateComponents Calendar::components(Date date) const {
    DateComponents c;
    auto cal = gregorian(zone_);
    if (!cal) return c;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(date), status);
    // Errors build up in `status` and are not checked. ICU months count from 0, hence the +1.
    auto get = [&](UCalendarDateFields f) { return cal->get(f, status); };
    c.year = get(UCAL_YEAR);
    c.month = get(UCAL_MONTH) + 1;
    c.day = get(UCAL_DATE);
    c.hour = get(UCAL_HOUR_OF_DAY);
    c.minute = get(UCAL_MINUTE);
    c.second = get(UCAL_SECOND);
    // ICU numbers weekdays 1 for Sunday through 7 for Saturday.
    c.weekday = get(UCAL_DAY_OF_WEEK);
    c.weekOfYear = get(UCAL_WEEK_OF_YEAR);
    c.weekdayOrdinal = get(UCAL_DAY_OF_WEEK_IN_MONTH);
    return c;
}

Date Calendar::date(const DateComponents& c) const {
    auto cal = gregorian(zone_);
    if (!cal) return Date();
    cal->clear();
    // Lenient mode lets out-of-range fields carry into the next unit.
    cal->setLenient(true);  // month 13 rolls into the next year
    cal->set(UCAL_YEAR, c.year.value_or(1));
    // Year, month and day are used when a day is given or neither week form is complete. {2024,
    // month 11, weekdayOrdinal 4, weekday 5} takes the last branch and gives 28 November 2024, the
    // fourth Thursday.
    if (c.day || (!c.weekOfYear && !(c.weekdayOrdinal && c.weekday))) {
        cal->set(UCAL_MONTH, c.month.value_or(1) - 1);
        cal->set(UCAL_DATE, c.day.value_or(1));
    } else if (c.weekOfYear) {
        // YEAR_WOY counts weeks in the week-based year, so week 1 can begin in the previous
        // December.
        cal->set(UCAL_YEAR_WOY, c.year.value_or(1));
        cal->set(UCAL_WEEK_OF_YEAR, *c.weekOfYear);
        // A missing weekday means the current locale's first day of the week.
        cal->set(UCAL_DAY_OF_WEEK, c.weekday.value_or(cal->getFirstDayOfWeek()));
    } else {
        cal->set(UCAL_MONTH, c.month.value_or(1) - 1);
        cal->set(UCAL_DAY_OF_WEEK_IN_MONTH, *c.weekdayOrdinal);
        cal->set(UCAL_DAY_OF_WEEK, *c.weekday);
    }
    cal->set(UCAL_HOUR_OF_DAY, c.hour.value_or(0));
    cal->set(UCAL_MINUTE, c.minute.value_or(0));
    cal->set(UCAL_SECOND, c.second.value_or(0));
    UErrorCode status = U_ZERO_ERROR;
    UDate t = cal->getTime(status);
    // Any failure gives Date(), not an error.
    return U_SUCCESS(status) ? fromUDate(t) : Date();
}

int Calendar::daysInMonth(Date date) const {
    auto cal = gregorian(zone_);
    if (!cal) return 0;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(date), status);
    // Measured in this calendar's zone: a date in February 2024 gives 29.
    int n = cal->getActualMaximum(UCAL_DATE, status);
    return U_SUCCESS(status) ? n : 0;
}

// ---- DateFormatter

struct DateFormatter::Impl {
    std::unique_ptr<icu::DateFormat> format;
    // The configuration `format` was made for.
    std::string pattern;
    Style dateStyle = Style::None, timeStyle = Style::None;
    bool relative = false;
    std::string zone, locale;
};

DateFormatter::DateFormatter() : zone_(TimeZone::current()), locale_(Locale::current()) {}
DateFormatter::~DateFormatter() = default;
// Only settings are copied; the copy builds its own ICU formatter on first use instead of sharing
// one.
DateFormatter::DateFormatter(const DateFormatter& o)
    : pattern_(o.pattern_), dateStyle_(o.dateStyle_), timeStyle_(o.timeStyle_), relative_(o.relative_),
      zone_(o.zone_), locale_(o.locale_) {}
DateFormatter& DateFormatter::operator=(const DateFormatter& o) {
    if (this != &o) {
        pattern_ = o.pattern_;
        dateStyle_ = o.dateStyle_;
        timeStyle_ = o.timeStyle_;
        relative_ = o.relative_;
        zone_ = o.zone_;
        locale_ = o.locale_;
        // Drops the cache, so the next use rebuilds from the new settings.
        impl_.reset();
    }
    return *this;
}

void DateFormatter::setDateFormat(const std::string& pattern) { pattern_ = pattern; }
// Uses the locale set at the time of the call; a later setLocale does not regenerate the pattern.
// On failure the old pattern stays.
void DateFormatter::setLocalizedDateFormatFromTemplate(const std::string& dateTemplate) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale(locale_), status));
    if (U_FAILURE(status) || !generator) return;
    const icu::UnicodeString best = generator->getBestPattern(u(dateTemplate), status);
    if (U_SUCCESS(status)) pattern_ = utf8(best);
}
void DateFormatter::setDateStyle(Style style) {
    dateStyle_ = style;
    // A pattern outranks styles in impl(), so setting a style has to clear it.
    pattern_.clear();
}
void DateFormatter::setTimeStyle(Style style) {
    timeStyle_ = style;
    pattern_.clear();
}
void DateFormatter::setDoesRelativeDateFormatting(bool relative) { relative_ = relative; }
void DateFormatter::setTimeZone(const TimeZone& zone) { zone_ = zone; }
void DateFormatter::setLocale(const Locale& locale) { locale_ = locale; }

DateFormatter::Impl& DateFormatter::impl() const {
    // All six settings must match the cache, or the formatter is rebuilt.
    if (impl_ && impl_->format && impl_->pattern == pattern_ && impl_->dateStyle == dateStyle_ &&
        impl_->timeStyle == timeStyle_ && impl_->relative == relative_ && impl_->zone == zone_.name() &&
        impl_->locale == locale_.identifier()) {
        return *impl_;
    }
    auto next = std::make_unique<Impl>();
    next->pattern = pattern_;
    next->dateStyle = dateStyle_;
    next->timeStyle = timeStyle_;
    next->relative = relative_;
    next->zone = zone_.name();
    next->locale = locale_.identifier();
    icu::Locale loc = icuLocale(locale_);
    UErrorCode status = U_ZERO_ERROR;
    // Styles apply only with no pattern and at least one style other than None.
    bool styled = pattern_.empty() && (dateStyle_ != Style::None || timeStyle_ != Style::None);
    if (styled) {
        auto ds = icuStyle(dateStyle_);
        // Relative wording applies only to the date part, and only when there is one.
        if (relative_ && ds != icu::DateFormat::kNone) {
            ds = static_cast<icu::DateFormat::EStyle>(ds | icu::DateFormat::kRelative);
        }
        next->format.reset(icu::DateFormat::createDateTimeInstance(ds, icuStyle(timeStyle_), loc));
        if (next->format && relative_) {
            // "Today", not "today": the text stands on its own.
            next->format->setContext(UDISPCTX_CAPITALIZATION_FOR_STANDALONE, status);
            // A failed setContext is ignored so it cannot fail the steps below.
            status = U_ZERO_ERROR;
        }
    }
    if (!next->format) {
        status = U_ZERO_ERROR;
        next->format = std::make_unique<icu::SimpleDateFormat>(u(styled ? std::string() : pattern_), loc, status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            next->format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(), loc, status);
        }
    }
    if (next->format) {
        // Proleptic Gregorian, the zone of this formatter, no guessing when reading.
        status = U_ZERO_ERROR;
        auto cal = std::make_unique<icu::GregorianCalendar>(icuZone(zone_).release(), loc, status);
        // If the calendar cannot be made, the formatter keeps its own, and the zone below is set
        // either way.
        if (U_SUCCESS(status)) next->format->adoptCalendar(cal.release());
        next->format->setTimeZone(*icuZone(zone_));
        // Strict reading: date() rejects out-of-range values such as 30 February.
        next->format->setLenient(false);
    }
    impl_ = std::move(next);
    return *impl_;
}

std::string DateFormatter::dateFormat() const {
    // With no set pattern, this reports the built formatter's pattern if it is a SimpleDateFormat,
    // otherwise "".
    if (!pattern_.empty()) return pattern_;
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(impl().format.get());
    if (!simple) return {};
    icu::UnicodeString p;
    simple->toPattern(p);
    return utf8(p);
}

std::string DateFormatter::string(Date date) const {
    auto& f = impl();
    if (!f.format) return {};
    UDate when = toUDate(date);
    icu::DateFormat* format = f.format.get();
    std::unique_ptr<icu::DateFormat> plain;
    if (relative_ && pattern_.empty() && dateStyle_ != Style::None && foundation::clock().isManual()) {
        // ICU words "Today"/"Yesterday" against the wall clock. Near days move
        // by whole days so they stand to the wall clock's day as they stand to
        // the manual clock's; far ones are written without words.
        if (auto cal = gregorian(zone_)) {
            UErrorCode status = U_ZERO_ERROR;
            cal->setTime(toUDate(Date::now()), status);
            int32_t manualDay = cal->get(UCAL_JULIAN_DAY, status);
            cal->setTime(icu::Calendar::getNow(), status);
            int32_t realDay = cal->get(UCAL_JULIAN_DAY, status);
            cal->setTime(when, status);
            int32_t day = cal->get(UCAL_JULIAN_DAY, status);
            // With the manual day at Julian day 2460000 and the wall day at 2460100, a date on
            // 2459999 moves to 2460099, so ICU says "Yesterday". A date 10 days away goes to the
            // branch below.
            if (day - manualDay >= -2 && day - manualDay <= 2) {
                cal->add(UCAL_DATE, realDay - manualDay, status);
                UDate moved = cal->getTime(status);
                if (U_SUCCESS(status)) when = moved;
            } else {
                // This formatter has no kRelative flag, so far dates carry no words.
                plain.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle_), icuStyle(timeStyle_),
                                                                    icuLocale(locale_)));
                if (plain) {
                    plain->setTimeZone(*icuZone(zone_));
                    format = plain.get();
                }
            }
        }
    }
    icu::UnicodeString out;
    format->format(when, out);
    return utf8(out);
}

std::optional<Date> DateFormatter::date(const std::string& text) const {
    auto& f = impl();
    if (!f.format || text.empty()) return std::nullopt;
    icu::UnicodeString s = u(text);
    // Parses into a clone so the cached formatter's calendar is left untouched.
    std::unique_ptr<icu::Calendar> cal(f.format->getCalendar()->clone());
    // Fields the pattern does not mention come from 2000-01-01 00:00:00.
    cal->clear();
    cal->set(2000, UCAL_JANUARY, 1, 0, 0, 0);
    icu::ParsePosition pos(0);
    f.format->parse(s, *cal, pos);
    // The whole text must be consumed: "2024-01-05x" gives none.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != s.length()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UDate t = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(t);
}

namespace {

enum class SymbolKind { Weekdays, Months };

std::vector<std::string> symbolList(const Locale& locale, SymbolKind kind,
                                    icu::DateFormatSymbols::DtContextType context,
                                    icu::DateFormatSymbols::DtWidthType width) {
    UErrorCode status = U_ZERO_ERROR;
    // Built again on every call from the formatter's locale.
    icu::DateFormatSymbols syms(icuLocale(locale), status);
    if (U_FAILURE(status)) return {};
    int32_t n = 0;
    const icu::UnicodeString* list =
        kind == SymbolKind::Weekdays ? syms.getWeekdays(n, context, width) : syms.getMonths(n, context, width);
    return symbols(list, n, kind == SymbolKind::Weekdays);
}

}  // namespace

std::vector<std::string> DateFormatter::weekdaySymbols() const {
    // Full names in format form, starting with Sunday as in ICU's order.
    return symbolList(locale_, SymbolKind::Weekdays, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
}
std::vector<std::string> DateFormatter::shortWeekdaySymbols() const {
    return symbolList(locale_, SymbolKind::Weekdays, icu::DateFormatSymbols::FORMAT,
                      icu::DateFormatSymbols::ABBREVIATED);
}
std::vector<std::string> DateFormatter::veryShortWeekdaySymbols() const {
    // The very short forms use standalone narrow names; the other forms use format names.
    return symbolList(locale_, SymbolKind::Weekdays, icu::DateFormatSymbols::STANDALONE,
                      icu::DateFormatSymbols::NARROW);
}
std::vector<std::string> DateFormatter::monthSymbols() const {
    return symbolList(locale_, SymbolKind::Months, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
}
std::vector<std::string> DateFormatter::shortMonthSymbols() const {
    return symbolList(locale_, SymbolKind::Months, icu::DateFormatSymbols::FORMAT,
                      icu::DateFormatSymbols::ABBREVIATED);
}
// Months come in ICU's order, starting with January.
std::vector<std::string> DateFormatter::veryShortMonthSymbols() const {
    return symbolList(locale_, SymbolKind::Months, icu::DateFormatSymbols::STANDALONE,
                      icu::DateFormatSymbols::NARROW);
}

}  // namespace foundation
