// The day count of a birthday at the 1st of the chosen month, with every leap
// day of the calendar, and the chart's month lengths.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "biorhythm/biorhythmparts.h"

namespace {

// Checks how a birthday and a month, given as texts in the shared biorhythm state, become a signed
// day count, and how that count becomes a day of a cycle. The texts go in first, then countDays
// runs for a person and leaves dayCount, leapFlag and targetYear in the same state to be read
// back. Fixed rows pin the organiser's own leap years, and a sweep compares the rest with
// std::chrono. The cycle day and the month lengths are checked apart, from plain arguments.
struct DayCountCase {
    const char* birthday;  // dateText[1]
    const char* month;     // dateText[3]
    int32_t dayCount;
    bool leapFlag;
};

int32_t countFor(const char* birthday, const char* month) {
    biorhythm.dateText[1].assign(birthday);
    biorhythm.dateText[3].assign(month);
    // Cleared before each count, or a true left by an earlier row could show up in a row that
    // expects false.
    biorhythm.leapFlag = false;
    countDays(1);
    return biorhythm.dayCount;
}

TEST(CountDays, TableOfBirthdaysAndMonths) {
    const DayCountCase cases[] = {
        {"15 06 1970 ", "07 1970 ", 17, false},
        {"01 01 2000", "01 2000", 1, true},     // 2000's 29 February lies ahead
        {"29 02 1996", "03 1996", 2, true},     // the birthday is a day of February
        {"01 01 2010", "01 2020", 3653, true},  // 2012 and 2016 add theirs
        {"31 02 1970", "04 1970", 30, false},   // counts as 3 March
        {"31 02 1970", "03 1970", -1, false},   // ... so 1 March is before it
        {"02 07 1970", "07 1970", 0, false},    // the day before the birthday
        {"15 06 1970", "06 1970", -13, false},
        {"01 01 2008", "02 2008", 32, true},
        {"10 05 1990", "02 2008", 6477, true},
        {"01 01 2009", "02 2008", -333, false},  // born after: up to 2008, no leap flag
        {"15 08 1985", "02 2004", 6745, true},
        {"01 01 2005", "02 2004", -333, false},
        {"01 01 2000", "02 2012", 4415, true},  // 2012's 29 February lies ahead
        {"01 01 2000", "03 2012", 4444, true},  // ... and then counts
        {"01 03 2008", "03 2012", 1462, true},
        {"31 12 2008", "03 2012", 1157, true},
        {"29 02 2012", "03 2012", 2, true},
        {"10 05 1990", "01 2027", 13386, false},
        {"15 06 2030", "02 2028", -863, true},  // born after, yet February 2028 has 29 days
        {"01 01 2096", "01 2101", 1827, false},
        {"01 01 2100", "01 2101", 366, false},  // 2100 is not a leap year
        {"01 01 1990", "02 2100", 40209, false},
        {"01 01 1990", "02 2400", 149781, true},
        {"01 01 2000", "01 2001", 367, false},  // 2000 is one
        {"01 01 1900", "01 1901", 366, false},  // 1900 is not
        {"01 01 1500", "01 1501", 367, false},  // 1500 is
        {"01 03 2004", "03 2005", 366, false},  // 29 February 2004 lies before the birthday
        {"28 02 2008", "03 2008", 3, true},
    };
    for (const DayCountCase& c : cases) {
        SCOPED_TRACE(std::string(c.birthday) + " / " + c.month);
        EXPECT_EQ(countFor(c.birthday, c.month), c.dayCount);
        EXPECT_EQ(biorhythm.leapFlag, c.leapFlag);
        EXPECT_EQ(biorhythm.targetYear, std::stoi(std::string(c.month).substr(3, 4)));
    }
}

TEST(CountDays, AgreesWithTheCalendarFrom1600To2400) {
    using namespace std::chrono;
    const year_month_day births[] = {1600y / 3 / 1,      1899y / December / 31, 1901y / 1 / 1,
                                     1937y / March / 17, 1964y / 2 / 29,        1970y / 6 / 15,
                                     1999y / 12 / 31,    2004y / 2 / 1,         2008y / 2 / 29,
                                     2011y / 7 / 4,      2096y / 2 / 29,        2100y / 3 / 1};
    for (const year_month_day birth : births) {
        for (int y = int(birth.year()); y <= 2400; y += 3) {
            for (unsigned m = 1; m <= 12; ++m) {
                const year_month_day first = year{y} / month{m} / 1;
                if (first < birth) continue;
                char birthday[16], target[16];
                std::snprintf(birthday, sizeof birthday, "%02u %02u %04d", unsigned(birth.day()),
                              unsigned(birth.month()), int(birth.year()));
                std::snprintf(target, sizeof target, "%02u %04d", m, y);
                const auto lived = (sys_days{first} - sys_days{birth}).count() + 1;
                ASSERT_EQ(countFor(birthday, target), lived) << birthday << " / " << target;
            }
        }
    }
}

// February's columns follow the calendar in every year from 2009 on, whoever
// is born when; up to 2008 they are as they always were: 29 in a leap year when
// the first person was born in that year or earlier.
TEST(CountDays, FebruaryHasTheCalendarsDaysAfter2008) {
    using namespace std::chrono;
    for (int y = 2009; y <= 2500; ++y) {
        for (const char* birthday : {"01 01 1950", "31 12 2600"}) {
            char target[16];
            std::snprintf(target, sizeof target, "02 %04d", y);
            countFor(birthday, target);
            EXPECT_EQ(chartMonthDays(2, biorhythm.leapFlag),
                      unsigned((year{y} / February / last).day()))
                << birthday << " / " << target;
        }
    }
    countFor("01 01 1950", "02 2004");
    EXPECT_TRUE(biorhythm.leapFlag);
    countFor("01 01 2005", "02 2004");
    EXPECT_FALSE(biorhythm.leapFlag);
}

TEST(CountDays, ReadsOnlyTheSecondPersonsTextForPersonTwo) {
    // Person one's text would give 7487 here, so reading the wrong field cannot pass as 17.
    biorhythm.dateText[1].assign("01 01 1950");
    biorhythm.dateText[2].assign("15 06 1970");
    biorhythm.dateText[3].assign("07 1970");
    countDays(2);
    EXPECT_EQ(biorhythm.dayCount, 17);
}

TEST(CycleDayOfFirst, RemainderWithZeroAsTheLastDay) {
    const struct {
        int32_t dayCount;
        int period;
        int day;
    } cases[] = {{0, 23, 23},  {1, 23, 1},   {22, 23, 22},   {23, 23, 23},       {24, 23, 1},
                 {17, 28, 17}, {56, 28, 28}, {3651, 33, 21}, {2147483647, 33, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(cycleDayOfFirst(c.dayCount, c.period), c.day) << c.dayCount;
}

TEST(ChartMonthDays, LengthsOfTheMonths) {
    // Entry 0 is a filler, so that the month number is the index.
    const int common[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(chartMonthDays(m, false), common[m]) << m;
        // The leap flag may lengthen February alone.
        EXPECT_EQ(chartMonthDays(m, true), m == 2 ? 29 : common[m]) << m;
    }
}

}  // namespace
