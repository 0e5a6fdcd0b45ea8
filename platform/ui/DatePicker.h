#pragma once
// A date and time wheel. Programmatic dates are clamped to the minimum and
// maximum; the user's choices land on the minute interval and send
// ValueChanged, programmatic ones never do.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "ui/Control.h"

namespace ui {

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
public:
    DatePicker();
    explicit DatePicker(const Rect& frame);

    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode mode);
    // 1...30 and a divisor of 60; other values are ignored.
    int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int minutes);

    // Date mode: the day wheel offers every `days`th day only, counted from
    // the minimum date (else from 1 January 1970); 1 offers every day.
    int dayInterval() const { return dayInterval_; }
    void setDayInterval(int days);

    // The wheels offer only base + k * step, in the mode's unit: seconds of
    // the day (Time), seconds since 1970 as the wall clock reads them (date
    // and time), days since 1970 (Date); a form field's step counted as the
    // field counts it. 0: any value (the intervals above).
    void setStep(long long step, long long base);
    long long step() const { return step_; }
    long long stepBase() const { return stepBase_; }

    foundation::Date date() const { return date_; }
    void setDate(foundation::Date date, bool animated = false);
    std::optional<foundation::Date> minimumDate() const { return minimumDate_; }
    void setMinimumDate(std::optional<foundation::Date> date);
    std::optional<foundation::Date> maximumDate() const { return maximumDate_; }
    void setMaximumDate(std::optional<foundation::Date> date);

    // The user turns the wheels to `date`: it lands on the minute interval
    // (seconds dropped), then within the bounds; ValueChanged when the date
    // changed.
    void userSelect(foundation::Date date);

    // The date as the wheels show it (current zone and locale).
    std::string displayText() const;

    // The wheels side by side (date and time mode: day, hour, minute,
    // AM/PM): a tap above or below the middle band turns the wheel under it
    // by that many rows, as the user's choice.
    static constexpr double rowHeight = 36;
    void touchesEnded(Point p) override;

    Size intrinsicContentSize() const override;
    void draw(DrawContext& context) const override;
    std::string accessibilityText() const override { return displayText(); }
    std::string className() const override { return "DatePicker"; }

private:
    foundation::Date clamped(foundation::Date date) const;
    // A date as the step counts it (the mode's unit), and back (a Time
    // keeps the day of `day`).
    long long stepNumber(foundation::Date date) const;
    foundation::Date stepDate(long long n, foundation::Date day) const;
    // Onto the nearest offered value within the bounds.
    foundation::Date stepped(foundation::Date date) const;

    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    int minuteInterval_ = 1;
    int dayInterval_ = 1;
    long long step_ = 0, stepBase_ = 0;
    foundation::Date date_;
    std::optional<foundation::Date> minimumDate_;
    std::optional<foundation::Date> maximumDate_;
};

using DatePickerPtr = std::shared_ptr<DatePicker>;

}  // namespace ui
