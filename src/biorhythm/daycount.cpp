// The day count: which day of a person's life the 1st of the chosen month is,
// the birthday being day 1, counted with the organiser's own leap years.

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

// The leap years are 2008, 2004, 2000 and every fourth year below but 1700, 1800
// and 1900; none comes after 2008. Counts those from the birthday up to the 1st
// of the target month, and sets leapFlag when the target year is one.
int32_t countLeapDays(int32_t birthMonth, int32_t birthYear, int32_t targetMonth,
                      int32_t targetYear) {
    int32_t leaps = 0;
    for (int32_t year = 2008; year >= birthYear; year -= 4) {
        if (year > targetYear || year == 1700 || year == 1800 || year == 1900) continue;
        ++leaps;
        if (year == birthYear && birthMonth > 2) --leaps;  // its 29 February is before the birthday
        if (year == targetYear) {
            if (targetMonth < 3) --leaps;  // its 29 February is after the 1st of the month
            biorhythm.leapFlag = true;
        }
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
