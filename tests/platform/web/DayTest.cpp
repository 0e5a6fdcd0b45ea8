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
        // The day starts as 0001-02-03, so a refused text can be told apart from an accepted one:
        // a refusal must leave exactly that value.
        Day day{1, 2, 3};
        EXPECT_EQ(Day::read(c.text, day), c.read) << c.text;
        // An accepted text must come back unchanged from text(). "0001-01-01" therefore proves the
        // year is written with four digits and zero padding.
        if (c.read) EXPECT_EQ(day.text(), c.text);
        else EXPECT_EQ(day.text(), "0001-02-03") << "a refused text leaves the day as it was";
    }
}

TEST(DayTest, OnlyARealTimeOfDayAndDateAndTimeAreRead) {
    struct Case {
        const char* text;
        const char* read;  // as written back ("day time"), null: refused
    };
    // Seconds and a fraction are accepted but dropped from the written-back minute. A fraction of
    // three digits passes, while a bare dot or five digits fail. Hour 24, minute 60 and second 61
    // are refused, and so is a date alone.
    const Case cases[] = {
        {"2027-06-10T18:45", "2027-06-10 18:45"}, {"2027-06-10 18:45", "2027-06-10 18:45"},
        {"2027-06-10T18:45:30", "2027-06-10 18:45"}, {"2027-06-10T00:00:00.125", "2027-06-10 00:00"},
        {"2027-06-10T24:00", nullptr}, {"2027-06-10T18:60", nullptr}, {"2027-06-10T18:4", nullptr},
        {"2027-06-10T18:45:61", nullptr}, {"2027-06-10T18:45:30.", nullptr}, {"2027-06-10T18:45:30.12345", nullptr},
        {"2027-06-10T18:45x", nullptr}, {"2027-06-31T10:00", nullptr}, {"2027-06-10", nullptr}, {"", nullptr},
        {"2027-06-10T18:45');alert(1)//", nullptr},
    };
    for (const auto& c : cases) {
        web::wire::Day day{1, 2, 3};
        // The time starts at 04:05 as a marker, so a refusal must leave both the day and the time
        // untouched, as the combined check below expects.
        web::wire::TimeOfDay time{4, 5};
        const bool read = web::wire::readDateTime(c.text, day, time);
        EXPECT_EQ(read, c.read != nullptr) << c.text;
        EXPECT_EQ(day.text() + " " + time.text(), c.read ? c.read : "0001-02-03 04:05") << c.text;
    }
}

TEST(DayTest, ADateFieldsQuestionKeepsItsValueAndBoundsOnTheWire) {
    web::wire::Ask ask;
    ask.id = 7;
    ask.type = web::wire::Ask::Type::Date;
    ask.field = "datetime-local";
    ask.value = "2027-06-10T18:45";
    ask.min = "2027-01-01T00:00";
    // The 200-byte value must come back cut to kMaxFieldBytes rather than make the whole read
    // fail.
    ask.max = std::string(200, '9');  // past its bound: cut
    ask.step = "900";
    std::string bytes;
    ask.write(bytes);
    web::wire::Ask back;
    ASSERT_TRUE(web::wire::Ask::read(bytes, back));
    EXPECT_EQ(back.field, "datetime-local");
    EXPECT_EQ(back.value, "2027-06-10T18:45");
    EXPECT_EQ(back.min, "2027-01-01T00:00");
    EXPECT_EQ(back.max, std::string(web::wire::kMaxFieldBytes, '9'));
    EXPECT_EQ(back.step, "900");
    // A question closed names only its id; a type past the last is refused.
    web::wire::Ask closed;
    closed.id = 7;
    closed.type = web::wire::Ask::Type::Closed;
    closed.write(bytes);
    ASSERT_TRUE(web::wire::Ask::read(bytes, back));
    EXPECT_EQ(back.type, web::wire::Ask::Type::Closed);
    // The byte at offset 4 of the closed question's valid bytes is set to 6, so this one change
    // alone must make the read fail.
    bytes[4] = 6;
    EXPECT_FALSE(web::wire::Ask::read(bytes, back));
}

}  // namespace
