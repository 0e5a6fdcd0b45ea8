/*
 * Implements a date picker that keeps one clamped date and turns taps above or below its centre
 * row into wheel moves. A tap maps to a row count and a per-column duration. userSelect rounds the
 * candidate to the minute interval, clamps it, snaps Date mode to the day interval, then snaps to
 * the optional step grid, and sends ValueChanged only when the value changes. Step numbers are
 * days in Date mode, seconds of the day in Time mode, and day * 86400 plus seconds otherwise, all
 * read from local calendar fields.
 */
#include "ui/DatePicker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/CivilDays.h"
#include "ui/Draw.h"

namespace ui {

namespace {

// Days since 1 January 1970 of the day `date` falls on in the calendar's zone.
long dayNumber(const foundation::Calendar& calendar, foundation::Date date) {
    const auto p = calendar.components(date);
    // Missing fields fall back to 1 January 1970, which is day 0.
    return foundation::daysFromCivil(p.year.value_or(1970), p.month.value_or(1), p.day.value_or(1));
}

// Noon of day `n` (as dayNumber counts) in the calendar's zone.
foundation::Date dayDate(const foundation::Calendar& calendar, long n) {
    const foundation::CivilDay civil = foundation::civilFromDays(n);
    foundation::DateComponents parts;
    parts.day = civil.day;
    parts.month = civil.month;
    parts.year = static_cast<int>(civil.year);
    parts.hour = 12;
    return calendar.date(parts);
}

}  // namespace

DatePicker::DatePicker() : date_(foundation::Date::now()) { setClipsToBounds(true); }

DatePicker::DatePicker(const Rect& frame) : Control(frame), date_(foundation::Date::now()) { setClipsToBounds(true); }

void DatePicker::setDatePickerMode(DatePickerMode mode) { mode_ = mode; }

void DatePicker::setMinuteInterval(int minutes) {
    // Only divisors of 60 up to 30 are accepted, such as 15 but not 7 or 45; any other value
    // leaves the interval unchanged.
    if (minutes < 1 || minutes > 30 || 60 % minutes != 0) return;
    minuteInterval_ = minutes;
}

void DatePicker::setDayInterval(int days) { dayInterval_ = std::max(1, days); }

void DatePicker::setStep(long long step, long long base) {
    // A negative step becomes 0, which turns stepping off.
    step_ = std::max(0LL, step);
    stepBase_ = base;
}

long long DatePicker::stepNumber(foundation::Date date) const {
    const foundation::Calendar calendar;
    const long day = dayNumber(calendar, date);
    if (mode_ == DatePickerMode::Date) return day;
    const auto p = calendar.components(date);
    const long long clock = p.hour.value_or(0) * 3600LL + p.minute.value_or(0) * 60LL + p.second.value_or(0);
    // In DateAndTime mode, day 2 at 01:00:30 gives 2 * 86400 + 3630 = 176430.
    return mode_ == DatePickerMode::Time ? clock : day * 86400LL + clock;
}

foundation::Date DatePicker::stepDate(long long n, foundation::Date day) const {
    const foundation::Calendar calendar;
    if (mode_ == DatePickerMode::Date) return dayDate(calendar, static_cast<long>(n));
    // Division that rounds toward negative infinity, so n = -1 falls on day -1 at clock 86399.
    const auto floorDiv = [](long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); };
    // Time mode keeps the given day's date and uses n as the clock; the other modes split n into a
    // day and the seconds within it.
    const long long days = mode_ == DatePickerMode::Time ? dayNumber(calendar, day) : floorDiv(n, 86400);
    const long long clock = mode_ == DatePickerMode::Time ? n : n - floorDiv(n, 86400) * 86400;
    auto parts = calendar.components(dayDate(calendar, static_cast<long>(days)));
    parts.hour = static_cast<int>(clock / 3600);
    parts.minute = static_cast<int>(clock % 3600 / 60);
    parts.second = static_cast<int>(clock % 60);
    return calendar.date(parts);
}

foundation::Date DatePicker::stepped(foundation::Date date) const {
    if (step_ <= 0) return date;
    const long long n = stepNumber(date);
    const auto floorDiv = [](long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); };
    // The nearest, then the bounds' (a time's day too); past both, the bound.
    long long k = floorDiv(n - stepBase_ + step_ / 2, step_);
    // An unbounded side uses a quarter of the long long range, leaving headroom for the sums
    // below.
    long long lo = std::numeric_limits<long long>::min() / 4, hi = std::numeric_limits<long long>::max() / 4;
    if (minimumDate_) lo = stepNumber(*minimumDate_);
    if (maximumDate_) hi = stepNumber(*maximumDate_);
    if (mode_ == DatePickerMode::Time) {
        // In Time mode, a bound that falls on another day does not limit this day's clock; that
        // side opens to 0 or 86399.
        if (!minimumDate_ || dayNumber(foundation::Calendar(), *minimumDate_) < dayNumber(foundation::Calendar(), date)) lo = 0;
        if (!maximumDate_ || dayNumber(foundation::Calendar(), *maximumDate_) > dayNumber(foundation::Calendar(), date)) hi = 86399;
    }
    if (lo > hi) return date;
    if (stepBase_ + k * step_ > hi) k = floorDiv(hi - stepBase_, step_);
    // Rounds up to the first grid value at or above lo.
    if (stepBase_ + k * step_ < lo) k = floorDiv(lo - stepBase_ + step_ - 1, step_);
    if (stepBase_ + k * step_ > hi) return date;  // no offered value within the bounds
    return stepDate(stepBase_ + k * step_, date);
}

foundation::Date DatePicker::clamped(foundation::Date date) const {
    if (minimumDate_ && date < *minimumDate_) date = *minimumDate_;
    if (maximumDate_ && date > *maximumDate_) date = *maximumDate_;
    return date;
}

// The second argument is unused. Setting the date this way sends no event.
void DatePicker::setDate(foundation::Date date, bool) { date_ = clamped(date); }

void DatePicker::setMinimumDate(std::optional<foundation::Date> date) {
    minimumDate_ = date;
    date_ = clamped(date_);
}

void DatePicker::setMaximumDate(std::optional<foundation::Date> date) {
    maximumDate_ = date;
    date_ = clamped(date_);
}

void DatePicker::userSelect(foundation::Date date) {
    if (!isEnabled()) return;
    // The wheels hold whole minutes on the interval, in local time.
    const foundation::Calendar calendar;
    const auto parts = calendar.components(date);
    // Removing the seconds and minutes and adding the slot back rounds to the interval. 10:37:45
    // with interval 15 gives slot lround(37/15) * 15 = 30, so 10:30:00. Minute 53 gives 60, the
    // next hour.
    const double whole = std::floor(date.timeIntervalSince1970());
    const int minute = parts.minute.value_or(0);
    const int second = parts.second.value_or(0);
    const int slot = static_cast<int>(std::lround(static_cast<double>(minute) / minuteInterval_)) * minuteInterval_;
    foundation::Date chosen(whole - second - minute * 60.0 + slot * 60.0);
    chosen = clamped(chosen);
    if (mode_ == DatePickerMode::Date && dayInterval_ > 1) {
        // Onto the nearest offered day within the bounds, at noon.
        const long anchor = minimumDate_ ? dayNumber(calendar, *minimumDate_) : 0;
        // Offered days count in whole intervals from the minimum date's day, or from day 0 with no
        // minimum; k is clamped between first and last.
        const long first = minimumDate_ ? 0 : std::numeric_limits<long>::min() / 4;
        const long last = maximumDate_ ? (dayNumber(calendar, *maximumDate_) - anchor) / dayInterval_
                                       : std::numeric_limits<long>::max() / 4;
        const double offset = static_cast<double>(dayNumber(calendar, chosen) - anchor) / dayInterval_;
        // With interval 7, anchor 100 and chosen day 111, the offset 11/7 ≈ 1.57 rounds to 2,
        // giving day 114 at noon.
        const long k = std::clamp(static_cast<long>(std::lround(offset)), first, std::max(first, last));
        chosen = dayDate(calendar, anchor + k * dayInterval_);
    }
    chosen = stepped(chosen);
    // A result equal to the current date returns before sending, so a move that lands on the same
    // value sends nothing.
    if (chosen == date_) return;
    date_ = chosen;
    sendActionsForControlEvents(ControlEvents::ValueChanged);
}

std::string DatePicker::displayText() const {
    foundation::DateFormatter formatter;
    switch (mode_) {
        case DatePickerMode::Time: formatter.setDateFormat("h:mm a"); break;
        case DatePickerMode::Date: formatter.setDateFormat("MMMM d, yyyy"); break;
        case DatePickerMode::DateAndTime: formatter.setDateFormat("EEE MMM d  h:mm a"); break;
        case DatePickerMode::CountDownTimer: formatter.setDateFormat("H:mm"); break;
    }
    return formatter.string(date_);
}

void DatePicker::touchesEnded(Point p) {
    Control::touchesEnded(p);
    const Rect b = bounds();
    if (!isEnabled() || !b.contains(p) || b.width() <= 0) return;
    // Counts whole rows from the centre; a tap within half a row of the middle does nothing.
    const int rows = static_cast<int>(std::lround((p.y - b.midY()) / rowHeight));
    if (rows == 0) return;
    const double x = (p.x - b.minX()) / b.width();
    // Seconds one row of the wheel under the finger stands for.
    double step = 86400.0 * (mode_ == DatePickerMode::Date ? dayInterval_ : 1);
    if (mode_ == DatePickerMode::DateAndTime) {
        // In DateAndTime mode the columns, by fraction of the width, are: the left half moves by
        // days, then hours, then one minute interval, and the last sixth by 12 hours.
        step = x < 0.5 ? 86400 : x < 2.0 / 3 ? 3600 : x < 5.0 / 6 ? minuteInterval_ * 60.0 : 12 * 3600.0;
    } else if (mode_ == DatePickerMode::Time || mode_ == DatePickerMode::CountDownTimer) {
        step = x < 0.4 ? 3600 : x < 0.7 ? minuteInterval_ * 60.0 : 12 * 3600.0;
    }
    if (step_ > 0) {
        // A row is at least one offered value on: the wheel's unit in whole steps.
        const double unit = mode_ == DatePickerMode::Date ? 86400.0 : 1.0;
        // With the minute column, interval 5 and step_ 60, 300 / 60 gives 5 steps per row.
        const double steps = std::max(1.0, std::round(step / (static_cast<double>(step_) * unit)));
        step = steps * static_cast<double>(step_) * unit;
        long long n = stepNumber(date_) + rows * static_cast<long long>(steps) * step_;
        // Wraps within 0 to 86399, so -600 becomes 85800.
        if (mode_ == DatePickerMode::Time) n = (n % 86400 + 86400) % 86400;  // the wheels go round
        return userSelect(stepDate(n, date_));
    }
    // Without a step grid the row moves the date by the column's duration, and userSelect then
    // rounds and clamps it.
    userSelect(foundation::Date(date_.timeIntervalSince1970() + rows * step));
}

Size DatePicker::intrinsicContentSize() const { return {320, 216}; }

void DatePicker::draw(DrawContext& context) const {
    const Rect b = bounds();
    const double row = rowHeight;
    // One row tall through the vertical centre, where the value's text is drawn.
    const Rect band{b.minX(), b.midY() - row / 2, b.width(), row};
    context.fillRect(band, Color::white(0.9, isEnabled() ? 0.6 : 0.3));
    if (auto f = Font::systemFont(21))
        context.drawText(displayText(), *f, isEnabled() ? Color::black() : Color::gray(), band, TextAlignment::Center,
                         1, LineBreakMode::TruncateTail, VerticalTextAlignment::Center);
}

}  // namespace ui
