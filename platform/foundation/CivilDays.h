#pragma once
// Days since 1 January 1970 of a date of the proleptic Gregorian calendar,
// and back, for any year (eras of 400 years, so no table and no time zone).

namespace foundation {

struct CivilDay {
    long year = 1970;
    int month = 1, day = 1;  // month 1...12
};

inline long daysFromCivil(long year, long month, long day) {
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yoe = year - era * 400;
    const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

inline CivilDay civilFromDays(long n) {
    n += 719468;
    const long era = (n >= 0 ? n : n - 146096) / 146097;
    const long doe = n - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    CivilDay out;
    out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    out.year = yoe + era * 400 + (out.month <= 2);
    return out;
}

}  // namespace foundation
