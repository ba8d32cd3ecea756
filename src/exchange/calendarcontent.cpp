/*
 * Gathers what a month or year page shows, leaving the layout to the page code. Anniversaries are
 * entered first and need no folder, so a null folder still gives a month with its birthdays but no
 * notes, and a year with no noted days.
 */
#include "exchange/calendarcontent.h"

#include "exchange/folder.h"
#include "exchange/noteexchange.h"

MonthContent monthContent(int year, int month, CivilDay today,
                          const std::vector<Anniversary>& anniversaries, OpenFolder* folder) {
    MonthContent content{year, month, today, {}};
    const int days = daysInMonth(year, month);
    // One entry a day up front, since both loops below index by day - 1.
    content.days.resize(static_cast<size_t>(days));
    for (int day = 1; day <= days; ++day)
        for (const AnniversaryOnDay& a : anniversariesOn(anniversaries, {year, month, day}))
            content.days[static_cast<size_t>(day - 1)].anniversaries.push_back(anniversaryLabel(a));
    if (folder == nullptr) return content;
    for (const NotedDay& noted : notedDays(*folder, {year, month, 1}, {year, month, days}))
        content.days[static_cast<size_t>(noted.day.day - 1)].lines = shownLines(noted.note);
    return content;
}

YearContent yearContent(int year, CivilDay today, OpenFolder* folder) {
    YearContent content{year, today, {}};
    if (folder == nullptr) return content;
    for (const NotedDay& noted : notedDays(*folder, {year, 1, 1}, {year, 12, 31}))
        content.noted.push_back(noted.day);
    return content;
}
