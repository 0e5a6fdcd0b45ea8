// The date a date field's picker sends both ways is read strictly: either
// side may be a process that went wrong.
#include <gtest/gtest.h>

#include "web/Wire.h"

namespace {

using web::wire::Day;

TEST(DayTest, OnlyARealDayWrittenInFullIsRead) {
    struct Case {
        const char* text;
        bool read;
    };
    const Case cases[] = {
        {"2026-12-15", true}, {"2028-02-29", true}, {"2000-02-29", true}, {"0001-01-01", true},
        {"9999-12-31", true}, {"2027-02-29", false}, {"1900-02-29", false}, {"2026-04-31", false},
        {"2026-13-01", false}, {"2026-00-10", false}, {"2026-01-00", false}, {"0000-01-01", false},
        {"2026-1-15", false}, {"2026/12/15", false}, {"2026-12-15 ", false}, {"+026-12-15", false},
        {"2026-12-1x", false}, {"", false},
    };
    for (const auto& c : cases) {
        Day day{1, 2, 3};
        EXPECT_EQ(Day::read(c.text, day), c.read) << c.text;
        if (c.read) EXPECT_EQ(day.text(), c.text);
        else EXPECT_EQ(day.text(), "0001-02-03") << "a refused text leaves the day as it was";
    }
}

}  // namespace
