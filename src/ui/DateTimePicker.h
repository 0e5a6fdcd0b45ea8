#pragma once
// The panel in which the workout's date and time are picked: a date-and-time
// wheel in half-hour steps starting at now plus the booking lead time, moved
// to the nearest half hour, and never at or before now (with no lead time, a
// half hour rounded down to is passed for the next).
#include <memory>

#include "foundation/Date.h"
#include "ui/DatePicker.h"
#include "ui/View.h"

namespace trevalyne {

class DateTimePicker : public ui::View {
public:
    explicit DateTimePicker(const ui::Rect& frame = {});

    // Hosts add their own value-changed target and read the date from it.
    ui::DatePickerPtr datePicker;
    // The earliest choice, fixed when the panel is made.
    foundation::Date minimumDate;

    // screenWidth x 180.
    ui::Size intrinsicContentSize() const override;
    void createPicker();
    std::string className() const override { return "DateTimePicker"; }
};

// `start` moved to the nearest half hour by its minute in the current
// calendar (0-14 down to the hour, 15-29 up to the half hour, 30-44 down to
// the half hour, 45-59 up to the next hour); seconds are kept.
foundation::Date nearestHalfHour(foundation::Date start);

}  // namespace trevalyne
