#include "ui/DateTimePicker.h"

#include "backend/AppState.h"
#include "ui/DateExtension.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

foundation::Date nearestHalfHour(foundation::Date start) {
    const int m = minute(start);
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
    const foundation::Date start = dateByAddingHours(foundation::Date::now(), advanceHour());
    minimumDate = nearestHalfHour(start);

    datePicker->setTranslatesAutoresizingMaskIntoConstraints(false);
    datePicker->setDatePickerMode(ui::DatePickerMode::DateAndTime);
    datePicker->setMinuteInterval(30);
    datePicker->setMinimumDate(minimumDate);
    datePicker->setDate(minimumDate);

    addSubview(datePicker);
    ui::setSize(*datePicker, {screenWidth(), 160});
    ui::centerInParent(*datePicker);
}

}  // namespace trevalyne
