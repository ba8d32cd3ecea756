#pragma once
// What a printed month or year shows, from the data folder: the marked days'
// notes (as the organiser's calendar shows them) and the contacts' birthdays
// and anniversaries. The folder's marks must be loaded (folder.h).

#include <vector>

#include "exchange/anniversaries.h"
#include "exchange/calendarpage.h"

// The month's noted days' lines and the anniversaries that fall in it; with
// withNotes false (no data folder yet) the anniversaries alone. Only the marks'
// window (last, this and next year) has noted days.
MonthContent monthContent(int year, int month, CivilDay today,
                          const std::vector<Anniversary>& anniversaries, bool withNotes = true);

// The year's noted days; none with withNotes false.
YearContent yearContent(int year, CivilDay today, bool withNotes = true);
