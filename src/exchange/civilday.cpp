// Day arithmetic of the civil calendar, by the standard library's calendar.

#include <chrono>
#include <cstdio>

#include "exchange/calendarevent.h"

namespace {

// A day past the end of a valid month is counted on from that month's first day, so 31 April comes
// out as 1 May; callers that must refuse such a date ask isCalendarDay first.
std::chrono::sys_days toSysDays(CivilDay d) {
    using namespace std::chrono;
    return sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} /
                    day{static_cast<unsigned>(d.day)}};
}

}  // namespace

CivilDay nextDay(CivilDay d) {
    using namespace std::chrono;
    // Adding to the day count carries over month and year ends: 2024-02-28 gives 2024-02-29, and
    // 2024-12-31 gives 2025-01-01.
    const year_month_day next{toSysDays(d) + days{1}};
    return {static_cast<int>(next.year()), static_cast<int>(static_cast<unsigned>(next.month())),
            static_cast<int>(static_cast<unsigned>(next.day()))};
}

int weekdayOf(CivilDay d) {
    // Counted from 0 for Sunday to 6 for Saturday, the order of the names in englishWeekday.
    return static_cast<int>(std::chrono::weekday{toSysDays(d)}.c_encoding());
}

int daysInMonth(int year, int month) {
    const std::chrono::year_month_day_last end{std::chrono::year{year} /
                                               std::chrono::month{static_cast<unsigned>(month)} /
                                               std::chrono::last};
    return static_cast<int>(static_cast<unsigned>(end.day()));
}

bool isCalendarDay(CivilDay d) {
    // The month is tested first, so daysInMonth is asked only about months 1 to 12.
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= daysInMonth(d.year, d.month);
}

std::string isoDate(CivilDay d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

const char* englishWeekday(CivilDay d) {
    static const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    return names[weekdayOf(d)];
}
