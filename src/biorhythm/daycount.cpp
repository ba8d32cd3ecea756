// The day count: which day of a person's life the 1st of the chosen month is,
// the birthday being day 1, counted with the leap years of the calendar.

#include <algorithm>

#include "biorhythm/biorhythmparts.h"

namespace {

// Days of a common year before the 1st of month m ([1] … [12]); [13] is the
// year's length.
constexpr int16_t cumulativeDays[14] = {0,   0,   31,  59,  90,  120, 151,
                                        181, 212, 243, 273, 304, 334, 365};

// The checked texts only hold months 1 … 12; the clamp keeps any other text from
// reading outside the table.
int32_t daysBefore(int month) { return cumulativeDays[std::clamp(month, 1, 13)]; }

// Every fourth year is a leap year, but from 1600 on the Gregorian rule leaves
// out the centuries not divisible by 400 (1700, 1800, 1900, 2100, ...). Up to
// 2008 these are exactly the years of the organiser's first table, so every
// chart of those years is drawn as it always was; the table stopped at 2008,
// which made every later chart a day late for each leap year since.
bool isLeapYear(int32_t year) {
    return year % 4 == 0 && (year < 1600 || year % 100 != 0 || year % 400 == 0);
}

// The last year of the first table: a chosen February up to it has 29 columns
// only when the first person was born in that year or earlier, as it always had.
constexpr int32_t FirstTableEnd = 2008;

// Counts the leap days from the birthday up to the 1st of the target month, and
// sets leapFlag when the target year is a leap year.
int32_t countLeapDays(int32_t birthMonth, int32_t birthYear, int32_t targetMonth,
                      int32_t targetYear) {
    if (isLeapYear(targetYear) && (targetYear > FirstTableEnd || targetYear >= birthYear))
        biorhythm.leapFlag = true;
    int32_t leaps = 0;
    for (int32_t year = birthYear; year <= targetYear; ++year) {
        if (!isLeapYear(year)) continue;
        ++leaps;
        if (year == birthYear && birthMonth > 2) --leaps;  // its 29 February is before the birthday
        if (year == targetYear && targetMonth < 3) --leaps;  // ... is after the 1st of the month
    }
    return leaps;
}

}  // namespace

int16_t dateTextNumber(const ShortString<255>& text, int from, int count) {
    int16_t value = 0;
    for (int i = from; i < from + count; ++i) {
        const int digit =
            i <= text.length() && text.at(i) >= '0' && text.at(i) <= '9' ? text.at(i) - '0' : 0;
        value = static_cast<int16_t>(value * 10 + digit);
    }
    return value;
}

void countDays(int person) {
    const ShortString<255>& birth = biorhythm.dateText[person];
    const ShortString<255>& month = biorhythm.dateText[3];
    const int32_t birthDay = dateTextNumber(birth, 1, 2);
    const int32_t birthMonth = dateTextNumber(birth, 4, 2);
    const int32_t birthYear = dateTextNumber(birth, 7, 4);
    const int32_t targetMonth = dateTextNumber(month, 1, 2);
    biorhythm.targetYear = dateTextNumber(month, 4, 4);

    // From the birthday to 31 December of its year, both counted.
    const int32_t daysToYearEnd = 365 - (daysBefore(birthMonth) + birthDay - 1);
    const int32_t wholeYears = (biorhythm.targetYear - birthYear - 1) * 365;
    const int32_t firstOfMonth = daysBefore(targetMonth) + 1;
    biorhythm.dayCount = daysToYearEnd + wholeYears + firstOfMonth +
                         countLeapDays(birthMonth, birthYear, targetMonth, biorhythm.targetYear);
}
