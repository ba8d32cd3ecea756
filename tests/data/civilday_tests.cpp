// The one reader and writer of dates and clock times: every string each form
// takes and refuses, and the text written back.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/civilday.h"

namespace {

// Checks the date and clock readers and writers with fixed tables. Each row pairs a string with
// the one result the parser must give, where nullopt means the string is refused, and a loop runs
// the rows and prints the string of a failing one. The writing tests go from values to text, and
// the date test also feeds that text back to the parser. The tests share nothing but constant
// data, so they can run in any order.
struct DateCase {
    const char* text;
    DateForm form;
    std::optional<CivilDay> day;
};

// The century rows pin the leap rule: 2000 divides by 400 and has a 29 February, 1900 does not.
// Several refused strings have the right length, such as "+026-12-24" with its ten characters, so
// a length check followed by a number reader that takes signs or spaces would wrongly accept them.
const DateCase dateCases[] = {
    {"2026-12-24", DateForm::Extended, CivilDay{2026, 12, 24}},
    {"2028-02-29", DateForm::Extended, CivilDay{2028, 2, 29}},
    {"2000-02-29", DateForm::Extended, CivilDay{2000, 2, 29}},
    {"0000-01-01", DateForm::Extended, CivilDay{0, 1, 1}},
    {"9999-12-31", DateForm::Extended, CivilDay{9999, 12, 31}},
    {"2027-02-29", DateForm::Extended, std::nullopt},
    {"1900-02-29", DateForm::Extended, std::nullopt},
    {"2026-04-31", DateForm::Extended, std::nullopt},
    {"2026-13-01", DateForm::Extended, std::nullopt},
    {"2026-00-10", DateForm::Extended, std::nullopt},
    {"2026-01-00", DateForm::Extended, std::nullopt},
    {"2026-1-01", DateForm::Extended, std::nullopt},
    {"20-12-2026", DateForm::Extended, std::nullopt},
    {"2026/12/24", DateForm::Extended, std::nullopt},
    {"2026-12-24 ", DateForm::Extended, std::nullopt},
    {" 2026-12-24", DateForm::Extended, std::nullopt},
    {"+026-12-24", DateForm::Extended, std::nullopt},
    {"-026-12-24", DateForm::Extended, std::nullopt},
    {"2026-+1-24", DateForm::Extended, std::nullopt},
    {"2026-12-2x", DateForm::Extended, std::nullopt},
    {"20261224", DateForm::Extended, std::nullopt},
    {"", DateForm::Extended, std::nullopt},
    {"20261224", DateForm::Basic, CivilDay{2026, 12, 24}},
    {"00000101", DateForm::Basic, CivilDay{0, 1, 1}},
    {"20280229", DateForm::Basic, CivilDay{2028, 2, 29}},
    {"20270229", DateForm::Basic, std::nullopt},
    {"20261340", DateForm::Basic, std::nullopt},
    {"2026122", DateForm::Basic, std::nullopt},
    {"202612245", DateForm::Basic, std::nullopt},
    {"2026-12-24", DateForm::Basic, std::nullopt},
    {"2026122x", DateForm::Basic, std::nullopt},
    {"-2026122", DateForm::Basic, std::nullopt},
};

TEST(CivilDate, ReadsExactlyTheDigitsOfADayTheCalendarHas) {
    for (const DateCase& c : dateCases) {
        EXPECT_EQ(parseDate(c.text, c.form), c.day)
            << "\"" << c.text << "\" " << (c.form == DateForm::Basic ? "basic" : "extended");
    }
}

TEST(CivilDate, WritesBothFormsWithLeadingZerosAndReadsThemBack) {
    // The three arrays run in parallel, so a new day needs its text at the same index in both
    // others.
    const CivilDay days[] = {{2026, 12, 24}, {1, 2, 3}, {0, 1, 1}, {9999, 12, 31}};
    const char* extended[] = {"2026-12-24", "0001-02-03", "0000-01-01", "9999-12-31"};
    const char* basic[] = {"20261224", "00010203", "00000101", "99991231"};
    for (size_t i = 0; i < std::size(days); ++i) {
        EXPECT_EQ(isoDate(days[i]), extended[i]);
        EXPECT_EQ(basicDate(days[i]), basic[i]);
        // Called without a form, so this also holds the default form to the text that isoDate
        // writes.
        EXPECT_EQ(parseDate(isoDate(days[i])), days[i]);
        EXPECT_EQ(parseDate(basicDate(days[i]), DateForm::Basic), days[i]);
    }
}

TEST(ClockTime, ReadsHoursAndMinutesOfOneDay) {
    // The result is minutes since midnight: "09:05" is 9 * 60 + 5 = 545. The last minute is 1439,
    // and "24:00" is refused instead of giving 1440.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"00:00", 0},
        {"09:05", 545},
        {"23:59", 1439},
        {"24:00", std::nullopt},
        {"10:60", std::nullopt},
        {"9:00", std::nullopt},
        {"09:5", std::nullopt},
        {"0900", std::nullopt},
        {"09.00", std::nullopt},
        {"09:00 ", std::nullopt},
        {"+9:00", std::nullopt},
        {"09:-1", std::nullopt},
        {"0a:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, minute] : cases) EXPECT_EQ(parseClockTime(text), minute) << text;
}

TEST(ClockTime, WritesTwoDigitsEachAndWrapsAtMidnight) {
    EXPECT_EQ(clockTime(0), "00:00");
    EXPECT_EQ(clockTime(545), "09:05");
    EXPECT_EQ(clockTime(1439), "23:59");
    // 1440 + 61 is one whole day and 61 minutes; the day drops out and 61 minutes read as 01:01.
    EXPECT_EQ(clockTime(1440 + 61), "01:01");
}

}  // namespace
