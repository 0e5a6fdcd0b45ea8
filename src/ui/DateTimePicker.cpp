/*
 * Builds the workout date panel. createPicker works out the earliest allowed choice from now plus
 * the booking lead time and rounds it with nearestHalfHour. It then makes that choice both the
 * wheel's minimum and its first value, on a wheel that steps in half hours. The constructor calls
 * createPicker once, so minimumDate holds now only until then.
 */
#include "ui/DateTimePicker.h"

#include <algorithm>

#include "backend/AppState.h"
#include "ui/DateExtension.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

foundation::Date nearestHalfHour(foundation::Date start) {
    const int m = minute(start);
    // Only the minute is looked at and seconds stay: 10:37:20 has m = 37, below 45, so 7 minutes
    // are taken off, giving 10:30:20.
    if (m < 15) return dateBySubtractingMinutes(start, m);
    if (m < 30) return dateByAddingMinutes(start, 30 - m);
    if (m < 45) return dateBySubtractingMinutes(start, m - 30);
    return dateByAddingMinutes(start, 60 - m);
}

DateTimePicker::DateTimePicker(const ui::Rect& frame)
    : ui::View(frame), datePicker(std::make_shared<ui::DatePicker>()), minimumDate(foundation::Date::now()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::clear());
    createPicker();
}

ui::Size DateTimePicker::intrinsicContentSize() const { return {screenWidth(), 180}; }

void DateTimePicker::createPicker() {
    const foundation::Date now = foundation::Date::now();
    // A negative lead time counts as zero, so the rounding never starts from before now.
    const foundation::Date start = dateByAddingHours(now, std::max(advanceHour(), 0));
    minimumDate = nearestHalfHour(start);
    // Without a lead time the rounding may fall on a half hour already gone,
    // which the backend refuses: the first choice is then the next one.
    if (minimumDate <= now) minimumDate = dateByAddingMinutes(minimumDate, 30);

    datePicker->setTranslatesAutoresizingMaskIntoConstraints(false);
    datePicker->setDatePickerMode(ui::DatePickerMode::DateAndTime);
    // Half-hour steps match nearestHalfHour, so minimumDate falls on a step of the wheel.
    datePicker->setMinuteInterval(30);
    datePicker->setMinimumDate(minimumDate);
    datePicker->setDate(minimumDate);

    addSubview(datePicker);
    ui::setSize(*datePicker, {screenWidth(), 160});
    ui::centerInParent(*datePicker);
}

}  // namespace trevalyne
